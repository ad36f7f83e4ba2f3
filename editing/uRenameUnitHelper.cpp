#include "uRenameUnitHelper.h"

#include "ide/uIDEHelpers.h"
#include "pascal/uUsesParser.h"
#include "pascal/uUsesWalk.h"
#include "platform/uDialogs.h"
#include "platform/uFilePaths.h"
#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace ota;

namespace lokset {

namespace {
const char* const RenameUnitCaption = "Rename Unit";

std::string ChangeFileExt(const std::string& fileName, const std::string& ext)
{
    // The extension is cut with its dot, so "dir/Foo.pas" and ".dcu" give "dir/Foo.dcu"; a name
    // without an extension simply gets ext appended.
    return fileName.substr(0, fileName.size() - platform::ExtractFileExt(fileName).size()) + ext;
}

// Two names of one file (a case-insensitive file system, a link): such a file is kept.
bool SameFile(const std::string& a, const std::string& b)
{
    // With an error code, equivalent returns false instead of throwing when the paths cannot be
    // compared, so such files count as different.
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

std::string EditorText(IOTASourceEditor* Editor)
{
    TComPtr<IOTAEditReader> reader = Editor->CreateReader();
    return ReadEditorText(reader.Get());
}

void AddOnce(std::vector<TComPtr<IOTAModule>>& Modules, TComPtr<IOTAModule> Module)
{
    if (std::none_of(Modules.begin(), Modules.end(),
                     [&](const TComPtr<IOTAModule>& m) { return m.Get() == Module.Get(); }))
        Modules.push_back(std::move(Module));
}

// The open projects with an entry for the file: the save-as renames their entries. Entries and
// file names are the host's full paths, compared as they are, as the host compares them.
std::vector<TComPtr<IOTAModule>> ProjectsListing(const std::string& FileName)
{
    std::vector<TComPtr<IOTAModule>> projects;
    TComPtr<IOTAModuleServices> modules = Service<IOTAModuleServices>();
    for (int32_t m = 0; m < modules->GetModuleCount(); ++m) {
        TComPtr<IOTAProject> project = Supports<IOTAProject>(modules->GetModule(m));
        if (!project)
            continue;
        for (int32_t i = 0; i < project->GetModuleCount(); ++i)
            if (project->GetModule(i)->GetFileName() == FileName) {
                projects.push_back(project);
                break;
            }
    }
    return projects;
}

// 1-based line and column of an offset, as the message view counts them.
std::pair<int32_t, int32_t> LineAndColumn(const std::string& Text, size_t Offset)
{
    int32_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < Offset; ++i)
        if (Text[i] == '\n' || (Text[i] == '\r' && (i + 1 >= Text.size() || Text[i + 1] != '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    return {line, int32_t(Offset - lineStart) + 1};
}

// Where a project file's entry names the file `Name` (no folder): the start of a quoted value
// that ends in it, with or without folders before it. -1 when there is none.
int64_t EntryValueNaming(const std::string& Text, const std::string& Name)
{
    for (size_t at = Text.find(Name); at != std::string::npos; at = Text.find(Name, at + 1)) {
        const size_t end = at + Name.size();
        if (end >= Text.size() || (Text[end] != '"' && Text[end] != '\''))
            continue;
        if (at > 0 && Text[at - 1] != '/' && Text[at - 1] != '\\' && Text[at - 1] != Text[end])
            continue;
        size_t start = at;
        while (start > 0 && Text[start - 1] != Text[end] && Text[start - 1] != '\n' &&
               Text[start - 1] != '<' && Text[start - 1] != '>')
            --start;
        if (start > 0 && Text[start - 1] == Text[end])
            return int64_t(start);
    }
    return -1;
}

// The lines for the entries the save-as renamed in a project: in its source's uses clause and,
// for a project kept in a file of its own (.dproj, .lpi), in that file as saved.
void ReportProjectEntries(IOTAModule* Project, const std::string& OldUnit,
                          const std::string& NewUnit, const std::string& NewFileName)
{
    TComPtr<IOTASourceEditor> source = GetSourceEditor(Project);
    if (source)
        for (const pascal::TUsesWalkEntry& entry :
             pascal::FindUsesEntries(EditorText(source.Get()), NewUnit)) {
            AddToolMessage(source->GetFileName(), "Replaced " + OldUnit + " with " + NewUnit,
                           RenameUnitCaption, entry.Line, entry.Column);
            platform::ProcessMessages();
            break;
        }
    const std::string projectFile = Project->GetFileName();
    if (source && source->GetFileName() == projectFile)
        return;
    std::string text, reason;
    if (!platform::ReadRegularFile(projectFile, text, reason))
        return;
    const int64_t at =
        EntryValueNaming(text, std::filesystem::path(NewFileName).filename().string());
    if (at < 0)
        return;
    const auto [line, column] = LineAndColumn(text, size_t(at));
    AddToolMessage(projectFile, "Replaced " + OldUnit + " with " + NewUnit, RenameUnitCaption, line,
                   column);
    platform::ProcessMessages();
}
} // namespace

TRenameUnitHelper::TRenameUnitHelper(IOTAModule* Module, TRenameWrites Writes)
    : FModule(Module), FWrites(Writes)
{
}

TRenameUnitHelper::~TRenameUnitHelper() = default;

std::string TRenameUnitHelper::LeftoverText(const std::string& OldUnit)
{
    return "still uses " + OldUnit;
}

std::string TRenameUnitHelper::UnitNameOf(const std::string& FileName)
{
    size_t separator = FileName.find_last_of("/\\");
    std::string name = separator == std::string::npos ? FileName : FileName.substr(separator + 1);
    return name.substr(0, name.size() - platform::ExtractFileExt(name).size());
}

void TRenameUnitHelper::SetPassOver(std::function<bool(const std::string& FileName)> PassOver)
{
    FPassOver = std::move(PassOver);
}

void TRenameUnitHelper::Execute()
{
    std::vector<std::string> oldFiles;
    GetModuleFileNames(FModule.Get(), oldFiles);
    std::string oldFileName = FModule->GetFileName();
    const bool save = FWrites == TRenameWrites::rwSaveBeforeDeleting;
    std::vector<TComPtr<IOTAModule>> projects;
    if (save)
        projects = ProjectsListing(oldFileName);
    if (!FModule->Save(true, true))
        return;
    std::string newFileName = FModule->GetFileName();
    if (platform::SameText(newFileName, oldFileName))
        return;

    platform::TCursorScope cursor;
    // The old files go only once every new one is on disk: a save that claimed success without
    // writing must not cost the unit.
    std::vector<std::string> newFiles;
    newFiles.push_back(newFileName);
    GetModuleFileNames(FModule.Get(), newFiles);
    for (const std::string& fileName : newFiles)
        if (!platform::FileExists(fileName))
            throw platform::Exception("File " + fileName +
                                      " was not found after saving. The old files were kept.");

    // Deleting comes last: until every project and every corrected file names the unit anew on
    // disk, a kill or a discarded buffer would leave them naming a file that is gone.
    if (save) {
        SaveChanged(projects);
        for (const TComPtr<IOTAModule>& project : projects)
            ReportProjectEntries(project.Get(), UnitNameOf(oldFileName), UnitNameOf(newFileName),
                                 newFileName);
    }
    std::vector<TComPtr<IOTAModule>> corrected;
    CorrectReferences(oldFileName, FModule->GetFileName(), corrected);
    if (save)
        SaveChanged(corrected);
    DeleteFiles(oldFiles, newFiles);
    DeleteDcu(oldFileName);
}

void TRenameUnitHelper::SaveChanged(const std::vector<TComPtr<IOTAModule>>& Modules)
{
    for (const TComPtr<IOTAModule>& module : Modules)
        if (!module->Save(false, false))
            throw platform::Exception(module->GetFileName() +
                                      " could not be saved. The old files were kept.");
}

void TRenameUnitHelper::DeleteFiles(const std::vector<std::string>& FileNames,
                                    const std::vector<std::string>& Keep)
{
    for (const std::string& fileName : FileNames)
        if (std::none_of(Keep.begin(), Keep.end(),
                         [&](const std::string& kept) { return SameFile(fileName, kept); }))
            DeleteFileChecked(fileName);
}

void TRenameUnitHelper::DeleteDcu(const std::string& FileName)
{
    DeleteFileChecked(ChangeFileExt(FileName, ".dcu"));
    // Free Pascal's compiled unit and object file stand where the .dcu would, named in lower
    // case as the compiler writes them (and as the source is, where someone renamed them so).
    for (const char* ext : {".ppu", ".o"}) {
        const std::string named = ChangeFileExt(FileName, ext);
        const std::string lower = platform::ExtractFilePath(named) +
                                  platform::LowerCase(platform::ExtractFileName(named));
        DeleteFileChecked(named);
        if (lower != named)
            DeleteFileChecked(lower);
    }
}

// Deletion is tried first, and the user is asked only if it fails on a read-only file. No keeps
// the file and goes on to the next; Cancel leaves Execute altogether, so references are not
// corrected, though files already deleted stay deleted.
void TRenameUnitHelper::DeleteFileChecked(const std::string& FileName)
{
    if (platform::FileDelete(FileName))
        return;
    if (!IsReadOnly(FileName))
        return; // missing or in use: nothing to ask
    int answer = platform::MessageBox("File " + FileName + " is read only. Delete anyway?",
                                      RenameUnitCaption,
                                      platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
    if (answer == platform::IDCANCEL)
        throw platform::EAbort();
    if (answer == platform::IDYES) {
        ClearReadOnly(FileName);
        platform::FileDelete(FileName);
    }
}

bool TRenameUnitHelper::IsReadOnly(const std::string& FileName)
{
    int32_t attr = platform::FileGetAttr(FileName);
    // The test for -1 has to come first: that value has all bits set, so a missing file would
    // otherwise look read-only.
    return attr != -1 && (attr & platform::faReadOnly) != 0;
}

void TRenameUnitHelper::ClearReadOnly(const std::string& FileName)
{
    int32_t attr = platform::FileGetAttr(FileName);
    // Attributes derived from -1 would switch on nearly every flag, so a failed query changes
    // nothing.
    if (attr != -1)
        platform::FileSetAttr(FileName, attr & ~platform::faReadOnly);
}

void TRenameUnitHelper::CorrectReferences(const std::string& OldFileName,
                                          const std::string& NewFileName,
                                          std::vector<TComPtr<IOTAModule>>& Changed)
{
    std::string oldUnit = UnitNameOf(OldFileName);
    std::string newUnit = UnitNameOf(NewFileName);
    TComPtr<IOTAProject> project = GetCurrentProject();
    if (!project)
        return;
    std::string question = "Unit " + oldUnit + " was successfully renamed to " + newUnit +
                           ".\rWould you like to scan " + UnitNameOf(project->GetFileName()) +
                           " files and correct all " + oldUnit + " references to " + newUnit + "?";
    if (platform::MessageBox(question, RenameUnitCaption,
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;

    // The correction takes the first reference of a file only, and only one the locator can
    // read; the files it looked at are read again once all are done.
    TComPtr<IOTASourceEditor> projectEditor = GetSourceEditor(project.Get());
    if (projectEditor && ReplaceInEditor(projectEditor.Get(), oldUnit, newUnit))
        AddOnce(Changed, project);

    std::vector<std::pair<std::string, TComPtr<IOTASourceEditor>>> visited;
    for (int32_t i = 0; i < project->GetModuleCount(); ++i) {
        TComPtr<IOTAModuleInfo> entry = project->GetModule(i);
        if (!entry) {
            AddToolMessage(project->GetFileName(),
                           "The IDE gave no module for entry " + std::to_string(i + 1) +
                               " of the project",
                           RenameUnitCaption, 0, 0);
            continue;
        }
        std::string fileName = entry->GetFileName();
        if (fileName.empty() || (FPassOver && FPassOver(fileName)))
            continue;
        try {
            if (TComPtr<IOTAModule> module = entry->OpenModule())
                if (TComPtr<IOTASourceEditor> editor = GetSourceEditor(module.Get())) {
                    visited.emplace_back(fileName, editor);
                    if (ReplaceInEditor(editor.Get(), oldUnit, newUnit))
                        AddOnce(Changed, module);
                }
        } catch (const std::exception& e) {
            AddToolMessage(fileName, e.what(), RenameUnitCaption, 0, 0);
        }
    }

    std::unordered_set<std::string> checked;
    if (projectEditor) {
        ReportLeftovers(projectEditor.Get(), oldUnit);
        checked.insert(projectEditor->GetFileName());
    }
    for (const auto& [fileName, editor] : visited) {
        // A file listed twice is reported once.
        if (!checked.insert(editor->GetFileName()).second)
            continue;
        try {
            ReportLeftovers(editor.Get(), oldUnit);
        } catch (const std::exception& e) {
            AddToolMessage(fileName, e.what(), RenameUnitCaption, 0, 0);
        }
    }
}

bool TRenameUnitHelper::ReplaceInEditor(IOTASourceEditor* Editor, const std::string& OldUnit,
                                        const std::string& NewUnit)
{
    const std::string text = EditorText(Editor);
    // Most files of a large project never name the unit: they are passed over without a walk.
    if (!pascal::MayNameUnit(text, OldUnit))
        return false;
    int32_t clauseIndex = 0;
    int32_t entryEnd = -1;
    int32_t offset = pascal::FindUsedUnit(text, OldUnit, clauseIndex, &entryEnd);
    if (offset == -1)
        return false;
    int32_t line, column;
    {
        TComPtr<IOTAEditWriter> writer = Editor->CreateUndoableWriter();
        writer->CopyTo(offset);
        TOTACharPos pos = writer->GetCurrentPos();
        line = pos.Line;
        column = pos.CharIndex + 1;
        // The whole entry goes, dotted parts included.
        writer->DeleteTo(entryEnd);
        writer->Insert(NewUnit.c_str());
    }
    AddToolMessage(Editor->GetFileName(), "Replaced " + OldUnit + " with " + NewUnit,
                   RenameUnitCaption, line, column);
    platform::ProcessMessages();
    return true;
}

void TRenameUnitHelper::ReportLeftovers(IOTASourceEditor* Editor, const std::string& OldUnit)
{
    const std::string text = EditorText(Editor);
    if (!pascal::MayNameUnit(text, OldUnit))
        return;
    for (const pascal::TUsesWalkEntry& entry : pascal::FindUsesEntries(text, OldUnit))
        AddToolMessage(Editor->GetFileName(), LeftoverText(OldUnit), RenameUnitCaption, entry.Line,
                       entry.Column);
    // Code that qualifies a name by the unit (`OldUnit.Foo`) no longer compiles once the unit
    // has its new name; it is told, not changed: a variable named like the unit reads the same.
    for (const pascal::TUsesWalkEntry& entry : pascal::FindQualifiedReferences(text, OldUnit))
        AddToolMessage(Editor->GetFileName(), LeftoverText(OldUnit), RenameUnitCaption, entry.Line,
                       entry.Column);
}

} // namespace lokset
