/*
 * Works out which projects stop finding a unit by name when its file moves to another folder.
 * ProjectsOffPath compares a project's search folders with the old and the new folder, leaves out
 * projects whose source names the unit's file itself, and notes whether a use of the unit is
 * already known. ProjectsLosingUnit takes that list with the corrected files and keeps the
 * projects that use the unit. It returns plain pointers, so the projects must outlive the result.
 */
#include "uUnitSearchPath.h"

#include "uEditingHost.h"

#include "pascal/uUsesWalk.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uEditBuffer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <unordered_set>

namespace fs = std::filesystem;

namespace tessaly {

namespace {

// Judged by the extension alone, so that other files of a project are not taken for its source.
bool IsPascalSource(const std::string& path)
{
    const std::string ext = platform::ExtractFileExt(path);
    for (const char* pascal : {".dpr", ".dpk", ".lpr", ".pas", ".pp"})
        if (platform::SameText(ext, pascal))
            return true;
    return false;
}

// The folders where the project's program finds units by name: its own folder and those of its
// unit search path that name no macro (what a macro stands for is the IDE's to say).
std::vector<std::string> SearchFoldersOf(ota::IOTAProject* project)
{
    // The project's own folder is in the list even when there are no options or the path is empty.
    std::vector<std::string> folders{fs::path(FullPath(project->GetFileName())).parent_path()};
    ota::TComPtr<ota::IOTAProjectOptions> options = project->GetProjectOptions();
    std::istringstream in(options ? options->GetOptionValue("UnitDir") : std::string());
    for (std::string folder; std::getline(in, folder, ';');)
        if (!folder.empty() && folder.find('$') == std::string::npos)
            folders.push_back(FullPath(folder));
    return folders;
}

// True when the entry ending at `end` has an `in 'file'` part: past blanks and comments, the word
// `in`.
bool FollowedByIn(const std::string& text, size_t end)
{
    // In "Foo {x} in 'a.pas'" with end at 3, the blanks and the comment are passed and `in` is
    // met. A comment left open runs to the end of the text and gives false.
    size_t i = end;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (text[i] == '{') {
            const size_t close = text.find('}', i);
            i = close == std::string::npos ? text.size() : close + 1;
        } else if (text.compare(i, 2, "(*") == 0) {
            const size_t close = text.find("*)", i + 2);
            i = close == std::string::npos ? text.size() : close + 2;
        } else if (text.compare(i, 2, "//") == 0) {
            const size_t close = text.find('\n', i);
            i = close == std::string::npos ? text.size() : close + 1;
        } else {
            break;
        }
    }
    // The character after `in` must not continue a word, or a name such as `index` would pass.
    return i + 2 <= text.size() && platform::SameText(text.substr(i, 2), "in") &&
           (i + 2 == text.size() ||
            !(std::isalnum(static_cast<unsigned char>(text[i + 2])) || text[i + 2] == '_'));
}

// The text of the project's Pascal source (its program or package source); "" for none.
std::string ProgramSourceOf(ota::IOTAProject* project)
{
    // The first Pascal file that has a buffer wins; the text is the buffer's, not the disk's.
    for (int32_t k = 0; k < project->GetModuleFileCount(); ++k)
        if (workbench::TEditBuffer* b = workbench::EditBufferOf(project, k);
            b && IsPascalSource(b->FileName()))
            return b->Text();
    return {};
}

} // namespace

std::vector<TOffPathProject>
ProjectsOffPath(const std::vector<ota::TComPtr<ota::IOTAProject>>& projects,
                const std::string& oldPath, const std::string& newPath, const std::string& unit)
{
    std::vector<TOffPathProject> offPath;
    const std::string oldFolder = fs::path(FullPath(oldPath)).parent_path(),
                      newFolder = fs::path(FullPath(newPath)).parent_path();
    // A rename within one folder changes nothing about where the unit is searched.
    if (oldFolder == newFolder)
        return offPath;
    for (const ota::TComPtr<ota::IOTAProject>& project : projects) {
        const std::vector<std::string> folders = SearchFoldersOf(project.Get());
        auto searched = [&](const std::string& folder) {
            return std::find(folders.begin(), folders.end(), folder) != folders.end();
        };
        // With folders /p and /p/lib, a move from /p/lib to /p/new goes on to the checks below; a
        // move from /p/lib to /p does not, as the new place is searched too.
        if (!searched(oldFolder) || searched(newFolder))
            continue;
        bool listed = false;
        // Matched by the old path, so the project must still list the unit under it at the time of
        // this call.
        for (int32_t i = 0; i < project->GetModuleCount() && !listed; ++i)
            listed = FullPath(project->GetModule(i)->GetFileName()) == FullPath(oldPath);
        bool named = false, givesFile = false;
        const std::string source = ProgramSourceOf(project.Get());
        for (const pascal::TUsesWalkEntry& entry : pascal::FindUsesEntries(source, unit)) {
            named = true;
            // One entry with an `in` part is enough to leave the project out: the unit's file is
            // then given and not searched for by name.
            givesFile = givesFile || FollowedByIn(source, size_t(entry.End));
        }
        if (!givesFile)
            offPath.push_back({project.Get(), listed || named});
    }
    return offPath;
}

std::vector<ota::IOTAProject*> ProjectsLosingUnit(const std::vector<TOffPathProject>& offPath,
                                                  const std::vector<std::string>& correctedFiles)
{
    std::vector<ota::IOTAProject*> losing;
    // A rename among thousands of units may correct thousands of them.
    const std::unordered_set<std::string> corrected(correctedFiles.begin(), correctedFiles.end());
    for (const TOffPathProject& p : offPath) {
        // A use noted earlier settles it; otherwise one module among the corrected files does. The
        // lookup compares whole strings, so correctedFiles must hold paths in the form that
        // FullPath gives.
        bool uses = p.UsesUnit;
        for (int32_t i = 0; i < p.Project->GetModuleCount() && !uses; ++i)
            uses = corrected.count(FullPath(p.Project->GetModule(i)->GetFileName())) > 0;
        if (uses)
            losing.push_back(p.Project);
    }
    return losing;
}

} // namespace tessaly
