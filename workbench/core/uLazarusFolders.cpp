/*
 * Works on the folder settings of Lazarus project and package files. It resolves search paths
 * piece by piece, expands target macros, adds a unit folder to a project's XML text and finds the
 * folder its compiled units go to. The edit of the XML is made in the caller's string by inserting
 * at offsets found in a walk over its tags, so the rest of the text keeps its layout; saving it is
 * left to the caller.
 */
#include "uLazarusFolders.h"

#include "uFileIO.h"
#include "uLazarusProjects.h"
#include "uProjectFiles.h"
#include "uWorkbenchCore.h"

#include "platform/uSysUtils.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

namespace workbench {

// Empty pieces are kept, so the result has as many semicolons as the path unless a resolved piece
// brings its own.
std::string ResolveSearchPathPieces(const std::string& path, const std::string& baseDir,
                                    bool (*keepAsWritten)(const std::string& piece))
{
    std::string out;
    size_t start = 0;
    // `<=` rather than `<` gives a trailing semicolon its empty last piece: for "a;" the second
    // round starts at 2, the size, and adds the ';' back.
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

// A piece with a '$' anywhere stays as written, so that a macro is not taken for a folder name
// below `baseDir`: in "$(Other)/x;src" only "src" is resolved.
std::string ResolveLazarusSearchPath(const std::string& path, const std::string& baseDir)
{
    return ResolveSearchPathPieces(path, baseDir, [](const std::string& piece) {
        return piece.find('$') != std::string::npos;
    });
}

// Gives the path with the CPU and system this program was built for, such as
// "lib/$(TargetCPU)-$(TargetOS)" to "lib/x86_64-linux". Any other '$' makes the whole result
// empty, as a half-expanded path would name a wrong folder.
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
    // An empty name makes $(TargetCPU) count as a macro that cannot be expanded.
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
        // Without a closing parenthesis the macro is empty, matches neither name and ends in the
        // empty return, so `close + 1` below is never computed from npos.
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

namespace {
// True for the tag CONFIG/names... (below the root element, whatever its name).
bool TagPathIs(const TXmlStartTag& tag, const std::vector<std::string_view>& names)
{
    // The size is compared first: it keeps std::equal within the tag's path and rules out tags
    // nested deeper.
    return tag.Path.size() == names.size() + 1 &&
           std::equal(names.begin(), names.end(), tag.Path.begin() + 1);
}
} // namespace

// Changes `bytes` only on success, with a single insertion. An existing OtherUnitFiles value is
// extended; otherwise a new element is put before UnitOutputDirectory, and without either the call
// fails.
bool AddLazarusUnitFolder(const std::string& projectFile, std::string& bytes,
                          const std::string& folder, std::string* error)
{
    TLazarusProjectInfo info;
    if (!ReadLazarusProject(projectFile, bytes, info, error))
        return false;
    const std::string projectDir = std::filesystem::path(projectFile).parent_path().string();
    std::string written =
        std::filesystem::path(folder).lexically_relative(projectDir).generic_string();
    // lexically_relative gives an empty path when there is no relative form, as between different
    // roots; the folder is then written as given.
    if (written.empty())
        written = folder;
    if (info.PathDelim == '\\')
        std::replace(written.begin(), written.end(), '/', '\\');
    // Escaped last, since the text goes straight into an attribute value.
    written = XmlEscape(written);

    std::vector<std::string_view> searchPaths{"CompilerOptions", "SearchPaths"};
    if (info.Package)
        searchPaths.insert(searchPaths.begin(), "Package");
    auto child = [&](std::string_view name) {
        std::vector<std::string_view> path = searchPaths;
        path.push_back(name);
        return path;
    };
    // Offsets into `bytes`, -1 while not found; the first match of each counts. They hold only
    // until the insertion, which is why nothing is changed during the walk.
    int32_t pathStart = -1, pathEnd = -1, outputAt = -1;
    WalkXmlStartTags(bytes, [&](const TXmlStartTag& tag) {
        const TXmlAttribute* value = tag.Attribute("Value");
        if (!value)
            return;
        if (pathStart < 0 && TagPathIs(tag, child("OtherUnitFiles"))) {
            pathStart = value->Start;
            pathEnd = value->End;
        } else if (outputAt < 0 && TagPathIs(tag, child("UnitOutputDirectory"))) {
            outputAt = value->Start;
        }
    });
    if (pathStart >= 0) {
        const std::string_view path(bytes.data() + pathStart, size_t(pathEnd - pathStart));
        // The separator is added only where needed: "" becomes "b", "a;" becomes "a;b", and "a"
        // becomes "a;b".
        bytes.insert(size_t(pathEnd), path.empty() || path.back() == ';' ? written : ";" + written);
        return true;
    }
    if (outputAt < 0) {
        if (error)
            *error = "\"" + projectFile +
                     "\" has no CompilerOptions/SearchPaths/UnitOutputDirectory to put a unit "
                     "search path beside";
        return false;
    }
    // A start tag holds no '<' of its own: the one before the attribute opens it.
    const size_t tagStart = bytes.rfind('<', size_t(outputAt));
    const size_t lineStart = bytes.rfind('\n', tagStart);
    const size_t indentStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::string indent = bytes.substr(indentStart, tagStart - indentStart);
    // Other text before the tag on its line is not indentation and must not be repeated.
    if (indent.find_first_not_of(" \t") != std::string::npos)
        indent.clear();
    // The new line ends as the one before the tag does, so that a CRLF file stays uniform.
    const bool crlf =
        lineStart != std::string::npos && lineStart > 0 && bytes[lineStart - 1] == '\r';
    // The new element takes over the indentation already there, and the copy after the line break
    // indents the old tag again.
    bytes.insert(tagStart,
                 "<OtherUnitFiles Value=\"" + written + "\"/>" + (crlf ? "\r\n" : "\n") + indent);
    return true;
}

// Empty when the project cannot be read, names no output directory, or names one with a macro that
// cannot be expanded here.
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
