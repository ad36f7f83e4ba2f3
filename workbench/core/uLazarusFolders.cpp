#include "uLazarusFolders.h"

#include "uFileIO.h"
#include "uLazarusProjects.h"
#include "uWorkbenchCore.h"

#include "platform/uSysUtils.h"

#include <filesystem>

namespace workbench {

std::string ResolveSearchPathPieces(const std::string& path, const std::string& baseDir,
                                    bool (*keepAsWritten)(const std::string& piece))
{
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t semi = path.find(';', start);
        if (semi == std::string::npos)
            semi = path.size();
        std::string piece = path.substr(start, semi - start);
        if (start > 0)
            out += ';';
        if (!piece.empty() && !keepAsWritten(piece))
            piece = ResolveWrittenPath(piece, baseDir);
        out += piece;
        start = semi + 1;
    }
    return out;
}

std::string ResolveLazarusSearchPath(const std::string& path, const std::string& baseDir)
{
    return ResolveSearchPathPieces(path, baseDir, [](const std::string& piece) {
        return piece.find('$') != std::string::npos;
    });
}

std::string ExpandLazarusTargetMacros(const std::string& path)
{
#if defined(__x86_64__) || defined(_M_X64)
    constexpr const char* cpu = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    constexpr const char* cpu = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    constexpr const char* cpu = "i386";
#elif defined(__arm__)
    constexpr const char* cpu = "arm";
#else
    constexpr const char* cpu = "";
#endif
#if defined(_WIN64)
    constexpr const char* os = "win64";
#elif defined(_WIN32)
    constexpr const char* os = "win32";
#elif defined(__APPLE__)
    constexpr const char* os = "darwin";
#elif defined(__FreeBSD__)
    constexpr const char* os = "freebsd";
#else
    constexpr const char* os = "linux";
#endif
    std::string out;
    for (size_t i = 0; i < path.size();) {
        if (path[i] != '$') {
            out += path[i++];
            continue;
        }
        size_t close = path.find(')', i);
        std::string macro = close == std::string::npos ? "" : path.substr(i, close + 1 - i);
        if (platform::SameText(macro, "$(TargetCPU)") && *cpu)
            out += cpu;
        else if (platform::SameText(macro, "$(TargetOS)"))
            out += os;
        else
            return {};
        i = close + 1;
    }
    return out;
}

std::string LazarusUnitOutputFolder(const std::string& projectFile)
{
    std::string bytes;
    TLazarusProjectInfo info;
    if (!ReadFileBytes(projectFile, bytes, nullptr) ||
        !ReadLazarusProject(projectFile, bytes, info, nullptr) || info.UnitOutputDirectory.empty())
        return {};
    std::string folder = ExpandLazarusTargetMacros(info.UnitOutputDirectory);
    if (folder.empty())
        return {};
    return ResolveWrittenPath(folder, std::filesystem::path(projectFile).parent_path().string());
}

} // namespace workbench
