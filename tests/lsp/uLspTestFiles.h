#pragma once
// The files of the language server's tests: written and read as bytes, a folder's files with
// their bytes for comparing a whole project, and texts given the line ends of a platform.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace lsp_test {

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// Every file under `root`, by relative path, with its bytes.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), root).string()] = ReadFile(e.path());
    return files;
}

/// `text` with each "\n" written as `end`.
inline std::string WithLineEnds(const std::string& text, const std::string& end)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

} // namespace lsp_test
