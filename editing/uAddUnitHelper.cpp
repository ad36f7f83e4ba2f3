/*
 * Turns a unit name into an edit of a `uses` clause in three stages: read the buffer, judge the
 * text, write. AddUnit fills FText, lets CheckAlreadyUsed refuse the name, ask about it or move
 * it, then takes the program or the unit path, which locates the clause and inserts through an
 * undoable writer. The stages share FText, so it must match the buffer whenever an offset found in
 * it reaches a writer. A structural problem met before the insertion stage reaches the caller as
 * EUsesClauseErrors; one met during it ends in the clipboard offer.
 */
#include "uAddUnitHelper.h"

#include "ide/uFileKinds.h"
#include "ide/uIDEHelpers.h"
#include "pascal/uReservedWords.h"
#include "pascal/uUsesParser.h"
#include "platform/uDialogs.h"
#include "platform/uFilePaths.h"
#include "platform/uSysUtils.h"

using namespace ota;

namespace lokset {

namespace {
const char* const AddUnitCaption = "Add Unit";
} // namespace

TAddUnitHelper::TAddUnitHelper(IOTASourceEditor* SourceEditor)
    : FSourceEditor(SourceEditor),
      FEditBuffer(Supports<IOTAEditBuffer>(static_cast<IInterface*>(SourceEditor)))
{
    // DefaultSection and EditorRightMargin use FEditBuffer without a check of their own, so an
    // editor that is no edit buffer has to stop here.
    platform::Assert(bool(FEditBuffer), "uAddUnitHelper", 50);
}

// The temporary that holds the current editor lives until the delegated constructor is done, and
// by then FSourceEditor has been set from it.
TAddUnitHelper::TAddUnitHelper() : TAddUnitHelper(GetCurrentSourceEditor().Get()) {}

void TAddUnitHelper::ReadBuffer()
{
    TComPtr<IOTAEditReader> reader = FSourceEditor->CreateReader();
    FText = ReadEditorText(reader.Get());
}

TUsesSection TAddUnitHelper::DefaultSection()
{
    ReadBuffer();
    if (IsProgramSource(FSourceEditor->GetFileName()) || pascal::StartsAsProgram(FText))
        return usProgram;
    // The cursor is known as a view position, while the parser wants an offset into FText: it is
    // converted to a character position first, then to that offset.
    TComPtr<IOTAEditView> view = FEditBuffer->GetTopView();
    TOTAEditPos editPos = view->GetCursorPos();
    TOTACharPos charPos;
    view->ConvertPos(true, editPos, charPos);
    int32_t offset = view->CharPosToPos(charPos);
    return pascal::IsBeforeImplementation(FText, offset) ? usInterface : usImplementation;
}

void TAddUnitHelper::AddUnit(const std::string& UnitName, TUsesSection Section)
{
    // A name typed in the dialog goes into the clause as it is: anything but a unit name would
    // break it.
    if (!pascal::IsUnitName(UnitName))
        throw EUsesClauseErrors("\"" + UnitName + "\" is not a valid unit name");
    // Has to come before CheckAlreadyUsed, which searches FText and not the buffer.
    ReadBuffer();
    // False means the user declined the move: the command ends with nothing written and no error.
    if (!CheckAlreadyUsed(UnitName, Section))
        return;
    if (Section == usProgram)
        AddToProgramUses(UnitName);
    else
        AddToUnitUses(UnitName, Section);
}

bool InImplementationPart(const std::string& Text, int32_t Offset)
{
    return !pascal::IsBeforeImplementation(Text, Offset);
}

bool UsedForSection(const std::string& Text, const std::string& UnitName, TUsesSection Section)
{
    int32_t clauseIndex = 0;
    const int32_t offset = pascal::FindUsedUnit(Text, UnitName, clauseIndex);
    // For a name found only in the implementation clause this gives false for usInterface and true
    // for usImplementation. CheckAlreadyUsed tests the same condition before it offers the move,
    // so the two must change together.
    return offset != -1 && !(Section == usInterface && InImplementationPart(Text, offset));
}

bool TAddUnitHelper::FindExistingUse(const std::string& UnitName, int32_t& ClauseIndex,
                                     int32_t& Offset)
{
    Offset = pascal::FindUsedUnit(FText, UnitName, ClauseIndex);
    return Offset != -1;
}

bool TAddUnitHelper::CheckAlreadyUsed(const std::string& UnitName, TUsesSection Section)
{
    // Every unit and program uses System without naming it, and is known by its own name (its
    // file's): named in a uses clause, either is a duplicate identifier to the compiler.
    if (platform::SameText(UnitName, "System"))
        throw EUsesClauseErrors("System is used by every unit without being named");
    // The extension is cut by length: `Unit1.pas` has 9 characters, less 4 for `.pas`, which
    // leaves `Unit1` to compare.
    const std::string fileName = platform::ExtractFileName(FSourceEditor->GetFileName());
    if (platform::SameText(
            UnitName,
            fileName.substr(0, fileName.size() - platform::ExtractFileExt(fileName).size())))
        throw EUsesClauseErrors(UnitName + " is the file being edited");
    int32_t clauseIndex = 0;
    int32_t offset = -1;
    if (!FindExistingUse(UnitName, clauseIndex, offset))
        return true;
    if (Section == usInterface && InImplementationPart(FText, offset)) {
        int answer = platform::MessageBox(
            "Unit " + UnitName +
                " is already used in the implementation part.\rWould you like to move the unit to the interface part?",
            AddUnitCaption, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        if (answer == platform::IDCANCEL)
            throw platform::EAbort();
        // No returns quietly, whereas Cancel raises EAbort, so a caller can tell the two apart.
        if (answer != platform::IDYES)
            return false;
        // Removing the entry when the interface clause cannot take it would lose the unit:
        // then nothing is moved, and the insertion below ends in the clipboard offer.
        if (CanAddToInterface())
            MoveToInterface(UnitName, offset);
        return true;
    }
    // Also reached when the implementation is asked for and the interface clause has the name,
    // since the implementation sees it from there.
    throw EUsesClauseErrors(UnitName + " is already used in this unit");
}

bool TAddUnitHelper::CanAddToInterface()
{
    int32_t interfaceEnd, interfaceUses, implementationEnd, implementationUses;
    pascal::LocateUnitSections(FText, interfaceEnd, interfaceUses, implementationEnd,
                               implementationUses);
    // These tests repeat the ones AddToUnitUses and AppendToUsesList make before they insert. A
    // condition added there is needed here too, or the entry would be deleted first and the
    // insertion refused afterwards.
    if (interfaceEnd == -1 || implementationEnd == -1 || pascal::HasClauseAlternatives(FText))
        return false;
    // The scan advances its argument, so it works on a copy: the branch test needs both the start
    // of the list and the end the scan reached.
    int32_t listPosition = interfaceUses;
    return interfaceUses == -1 ||
           (pascal::ScanUsesList(listPosition, FText, false) &&
            !pascal::ListEndsInConditionalBranch(FText, interfaceUses, listPosition));
}

void TAddUnitHelper::MoveToInterface(const std::string& UnitName, int32_t Offset)
{
    int32_t entryStart = Offset;
    int32_t entryEnd = pascal::UsesEntryExtent(FText, entryStart);
    // Adding the unit to the interface while it stays in the implementation would name it twice.
    if (entryEnd == -1)
        throw EUsesClauseErrors(
            UnitName + " cannot be moved out of the implementation's uses list, whose compiler "
                       "directives would lose their entries; move it by hand");
    {
        // The block releases this writer before the text is read again and before the insertion
        // creates its own.
        TComPtr<IOTAEditWriter> writer = FSourceEditor->CreateUndoableWriter();
        writer->CopyTo(entryStart);
        writer->DeleteTo(entryEnd);
    }
    // The deletion shifted the text behind the entry, and AddToUnitUses locates the clauses in
    // FText next.
    ReadBuffer();
}

void TAddUnitHelper::CheckUsesFound(bool Found)
{
    // The message can stay empty because both callers catch the exception themselves and show the
    // clipboard question instead.
    if (!Found)
        throw EUsesClauseErrors("");
}

void TAddUnitHelper::OfferClipboard(const std::string& UnitName)
{
    int answer = platform::MessageBox(
        "Could not add the selected unit because of errors in the uses clause.\r\n"
        "Would you like to copy the unit name to the clipboard?",
        AddUnitCaption, platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer == platform::IDYES)
        platform::SetClipboardText(UnitName);
}

void TAddUnitHelper::AddToProgramUses(const std::string& UnitName)
{
    // Declared outside the `try` so that the handler can release it before the question opens.
    TComPtr<IOTAEditWriter> writer;
    try {
        int32_t headingEnd, programUses;
        pascal::LocateProgramUses(FText, headingEnd, programUses);
        CheckUsesFound(headingEnd != -1);
        // A name added to one of a clause's alternatives would be missing from the others.
        CheckUsesFound(!pascal::HasClauseAlternatives(FText));
        writer = FSourceEditor->CreateUndoableWriter();
        if (programUses == -1)
            InsertUsesClause(pascal::ProgramClauseInsertPoint(FText, headingEnd), UnitName,
                             writer.Get());
        else
            AppendToUsesList(programUses, UnitName, true, writer.Get());
    } catch (const EUsesClauseErrors&) {
        writer.Reset();
        OfferClipboard(UnitName);
    }
}

void TAddUnitHelper::AddToUnitUses(const std::string& UnitName, TUsesSection Section)
{
    platform::Assert(Section == usInterface || Section == usImplementation, "uAddUnitHelper", 102);
    TComPtr<IOTAEditWriter> writer;
    try {
        int32_t interfaceEnd, interfaceUses, implementationEnd, implementationUses;
        pascal::LocateUnitSections(FText, interfaceEnd, interfaceUses, implementationEnd,
                                   implementationUses);
        // Both keywords are required, even though only one part is written to.
        CheckUsesFound(interfaceEnd != -1 && implementationEnd != -1);
        CheckUsesFound(!pascal::HasClauseAlternatives(FText));
        writer = FSourceEditor->CreateUndoableWriter();
        int32_t keywordEnd = Section == usInterface ? interfaceEnd : implementationEnd;
        int32_t usesStart = Section == usInterface ? interfaceUses : implementationUses;
        if (usesStart == -1)
            InsertUsesClause(keywordEnd, UnitName, writer.Get());
        else
            AppendToUsesList(usesStart, UnitName, false, writer.Get());
    } catch (const EUsesClauseErrors&) {
        writer.Reset();
        OfferClipboard(UnitName);
    }
}

void TAddUnitHelper::InsertUsesClause(int32_t Offset, const std::string& UnitName,
                                      IOTAEditWriter* Writer)
{
    // After `implementation` this gives an empty line, `uses`, and the name indented by two
    // spaces; what followed the keyword now follows the new `;`.
    Writer->CopyTo(Offset);
    Writer->Insert(("\r\n\r\nuses\r\n  " + UnitName + ";").c_str());
}

void TAddUnitHelper::AppendToUsesList(int32_t Offset, const std::string& UnitName, bool IsProgram,
                                      IOTAEditWriter* Writer)
{
    // Moves from the start of the list to its end, where the name goes in. Both checks precede the
    // first writer call, so a throw leaves the text untouched.
    int32_t listPosition = Offset;
    if (!pascal::ScanUsesList(listPosition, FText, IsProgram))
        throw EUsesClauseErrors("Errors in uses clause");
    // A list whose `;` stands in one branch of a conditional has an end in each branch: a name
    // put before the first would be missing from the others.
    if (pascal::ListEndsInConditionalBranch(FText, Offset, listPosition))
        throw EUsesClauseErrors("Errors in uses clause");
    // Must precede GetCurrentPos, which then gives the column of the insertion point.
    Writer->CopyTo(listPosition);
    // A program's entries may carry `in 'file'` parts: one entry per line there.
    bool newLine = IsProgram || ExceedsRightMargin(UnitName, Writer->GetCurrentPos().CharIndex);
    Writer->Insert(((newLine ? ",\r  " : ", ") + UnitName).c_str());
}

int32_t TAddUnitHelper::EditorRightMargin()
{
    return FEditBuffer->GetBufferOptions()->GetRightMargin();
}

bool TAddUnitHelper::ExceedsRightMargin(const std::string& UnitName, int32_t Column)
{
    // With a margin of 80 and the list ending at column 70, a name of 10 characters stays on the
    // line (80 is not above 80) and one of 11 starts a new line.
    return Column + int32_t(UnitName.size()) > EditorRightMargin();
}

} // namespace lokset
