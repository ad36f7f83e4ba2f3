#include "uRenameUnitHelper.h"

#include "ide/uIDEHelpers.h"
#include "pascal/uUsesParser.h"
#include "pascal/uUsesWalk.h"
#include "platform/uDialogs.h"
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
    return fileName.substr(0, fileName.size() - platform::ExtractFileExt(fileName).size()) + ext;
}

// Two names of one file (a case-insensitive file system, a link): such a file is kept.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

std::string EditorText(IOTASourceEditor* Editor)
{
    TComPtr<IOTAEditReader> reader = Editor->CreateReader();
    return ReadEditorText(reader.Get());
}
} // namespace

TRenameUnitHelper::TRenameUnitHelper(IOTAModule* Module) : FModule(Module) {}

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

void TRenameUnitHelper::Execute()
{
    std::vector<std::string> oldFiles;
    GetModuleFileNames(FModule.Get(), oldFiles);
    std::string oldFileName = FModule->GetFileName();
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
    DeleteFiles(oldFiles, newFiles);
    DeleteDcu(oldFileName);
    CorrectReferences(oldFileName, newFileName);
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
}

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
    return attr != -1 && (attr & platform::faReadOnly) != 0;
}

void TRenameUnitHelper::ClearReadOnly(const std::string& FileName)
{
    int32_t attr = platform::FileGetAttr(FileName);
    if (attr != -1)
        platform::FileSetAttr(FileName, attr & ~platform::faReadOnly);
}

void TRenameUnitHelper::CorrectReferences(const std::string& OldFileName,
                                          const std::string& NewFileName)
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
    if (projectEditor)
        ReplaceInEditor(projectEditor.Get(), oldUnit, newUnit);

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
        if (fileName.empty())
            continue;
        try {
            if (TComPtr<IOTAModule> module = entry->OpenModule())
                if (TComPtr<IOTASourceEditor> editor = GetSourceEditor(module.Get())) {
                    visited.emplace_back(fileName, editor);
                    ReplaceInEditor(editor.Get(), oldUnit, newUnit);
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

void TRenameUnitHelper::ReplaceInEditor(IOTASourceEditor* Editor, const std::string& OldUnit,
                                        const std::string& NewUnit)
{
    const std::string text = EditorText(Editor);
    // Most files of a large project never name the unit: they are passed over without a walk.
    if (!pascal::MayNameUnit(text, OldUnit))
        return;
    int32_t clauseIndex = 0;
    int32_t entryEnd = -1;
    int32_t offset = pascal::FindUsedUnit(text, OldUnit, clauseIndex, &entryEnd);
    if (offset == -1)
        return;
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
}

void TRenameUnitHelper::ReportLeftovers(IOTASourceEditor* Editor, const std::string& OldUnit)
{
    const std::string text = EditorText(Editor);
    if (!pascal::MayNameUnit(text, OldUnit))
        return;
    for (const pascal::TUsesWalkEntry& entry : pascal::FindUsesEntries(text, OldUnit))
        AddToolMessage(Editor->GetFileName(), LeftoverText(OldUnit), RenameUnitCaption, entry.Line,
                       entry.Column);
}

} // namespace lokset
