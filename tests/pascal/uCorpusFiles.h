#pragma once
// The corpus the corpus tests walk: the installed Free Pascal and Lazarus source trees (their
// roots found at configure time, see PascalCorpus.cmake), or the committed samples without them.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::filesystem::path> CorpusRoots()
{
    std::vector<std::filesystem::path> roots;
    for (const char* root : {TESSALY_FPC_SOURCE_ROOT, TESSALY_LAZARUS_SOURCE_ROOT})
        if (*root && std::filesystem::is_directory(root))
            roots.emplace_back(root);
    if (roots.empty())
        roots.emplace_back(std::filesystem::path(TESSALY_SOURCE_DIR) / "examples" / "samples");
    return roots;
}

/// True when the file's extension, in any case, is one of `extensions` (".pas", ...).
inline bool HasExtension(const std::filesystem::path& path,
                         std::initializer_list<const char*> extensions)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const char* e) { return ext == e; });
}

/// Sanitizer builds take every n-th file, so that they finish in reasonable time;
/// TESSALY_CORPUS_STRIDE sets n.
inline size_t CorpusStride()
{
    if (const char* s = std::getenv("TESSALY_CORPUS_STRIDE"))
        return size_t(std::max(1, std::atoi(s)));
#if defined(NDEBUG)
    return 1;
#else
    return 8;
#endif
}

/// Calls `visit(path, text)` with the bytes of every CorpusStride()-th regular file under the
/// corpus roots whose extension is one of `extensions`.
template <class TVisit>
void ForEachCorpusFile(std::initializer_list<const char*> extensions, TVisit&& visit)
{
    const size_t stride = CorpusStride();
    size_t seen = 0;
    for (const std::filesystem::path& root : CorpusRoots()) {
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file() || !HasExtension(it->path(), extensions) ||
                seen++ % stride != 0)
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            visit(it->path(), text.str());
        }
    }
}
