// The edit buffer and the contract's reader, writer and view on it: offsets, line ends, undo.

#include "uCoreTestUtil.h"

#include "platform/uSysUtils.h"

#include <random>
#include <variant>

namespace workbench::test {
namespace {

// Each row holds the bytes on disk, the text the buffer makes of them, and the bytes it writes
// back. The style is the line end the file uses most: one CR LF against two LF in the mixed row
// gives LF. A file with no line end counts as CRLF. Saving doesn't force that style on the mixed
// file, since its one CR LF comes back as it was.
TEST(CoreEditBuffer, FileLineEndsBecomeCrLfAndGoBackAsTheyCame)
{
    struct TRow {
        const char* name;
        std::string file, text, saved;
        TLineEndStyle style;
    };
    const TRow rows[] = {
        {"crlf", "a\r\nb\r\n", "a\r\nb\r\n", "a\r\nb\r\n", TLineEndStyle::CRLF},
        {"lf", "a\nb\n", "a\r\nb\r\n", "a\nb\n", TLineEndStyle::LF},
        {"cr", "a\rb\r", "a\r\nb\r\n", "a\rb\r", TLineEndStyle::CR},
        {"mixed, mostly lf", "a\r\nb\nc\nd", "a\r\nb\r\nc\r\nd", "a\r\nb\nc\nd", TLineEndStyle::LF},
        {"no line end", "abc", "abc", "abc", TLineEndStyle::CRLF},
        {"empty", "", "", "", TLineEndStyle::CRLF},
        {"8-bit bytes kept", "caf\xe9\n\xff", "caf\xe9\r\n\xff", "caf\xe9\n\xff",
         TLineEndStyle::LF},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TEditBuffer b;
        b.LoadBytes(row.file);
        EXPECT_EQ(Visible(b.Text()), Visible(row.text));
        EXPECT_EQ(b.LineEndStyle(), row.style);
        EXPECT_EQ(Visible(b.FileBytes()), Visible(row.saved));
        // Turning line ends into CR LF on load is not an edit, so it neither sets the flag nor
        // leaves an undo step.
        EXPECT_FALSE(b.Modified());
        EXPECT_FALSE(b.CanUndo());
    }
}

TEST(CoreEditBuffer, LoneCrOrLfInInsertedTextBecomesCrLf)
{
    TEditBuffer b;
    b.LoadBytes("x\ny");
    // The result is the length after conversion, not the length passed in: 10 characters go in,
    // and the four line ends that were a lone CR or LF grow by one each, giving 14. The closing
    // "\n\r" is no pair in that order, so it becomes two line ends.
    EXPECT_EQ(b.Replace(1, 0, "a\rb\nc\r\nd\n\r"), 14);
    EXPECT_EQ(Visible(b.Text()), Visible("xa\r\nb\r\nc\r\nd\r\n\r\n\r\ny"));
    // Written back in the file's own style.
    EXPECT_EQ(Visible(b.FileBytes()), Visible("xa\nb\nc\nd\n\n\ny"));
}

TEST(CoreEditBuffer, SavingWritesAnyStrayLineEndInTheFileStyle)
{
    // A writer may split a CR LF pair; each half still counts as one line end on disk.
    TEditBuffer b;
    b.LoadBytes("a\nb");
    b.Replace(2, 0, "x"); // between CR and LF
    EXPECT_EQ(Visible(b.Text()), Visible("a\rx\nb"));
    EXPECT_EQ(Visible(b.FileBytes()), Visible("a\nx\nb"));
    // The split pair counts as two line ends in the buffer too, so lines start at offsets 0, 2 and
    // 4.
    EXPECT_EQ(b.LineCount(), 3);
}

// A file's text with the edited range marked: "[...]" is replaced ("[]" is an insertion point).
// The markers stand in the buffer's text, whose line ends are all CR LF.
struct TMarkedEdit {
    // Holds the bytes to load, with the markers gone and the line ends still those of the file.
    // Offset and Count below are measured in the converted text instead, as Replace expects.
    std::string File;
    int32_t Offset = 0, Count = 0;
};

// Takes text with one "[" followed by one "]"; a missing marker isn't checked for. For
// "a\n[b\r\n]c\n" the converted text has "[" at 3 and "]" at 7, which gives offset 3 and count 3:
// "b", CR and LF.
TMarkedEdit ParseMarkedEdit(const std::string& marked)
{
    const size_t open = marked.find('['), close = marked.find(']');
    std::string file = marked;
    // The closing marker goes first because it stands later; erasing the opening one first would
    // shift it by one.
    file.erase(close, 1);
    file.erase(open, 1);
    // Converted with the markers still in, so that their positions already allow for the
    // characters that lone line ends gain. A marker must not stand between a CR and its LF, or the
    // halves would be converted as two line ends.
    const std::string buffered = TEditBuffer::NormaliseLineEnds(marked);
    const size_t from = buffered.find('['), to = buffered.find(']');
    // The opening marker has nothing removed before it, so its position is the offset itself. The
    // extra 1 taken from the count is that marker, which makes "[]" a count of 0.
    return {file, int32_t(from), int32_t(to - from - 1)};
}

// The prevailing style alone can't restore these files. "a\nb\nc\r\nd" is mostly LF, yet its one
// CR LF must come back, so the buffer has to remember line ends line by line.
TEST(CoreEditBuffer, AMixedFileSavedUnchangedIsByteIdentical)
{
    const char* const files[] = {
        "unit A;\r\ninterface\nuses B;\r\n\nimplementation\rend.\r\n",
        "a\nb\nc\r\nd",
        "\r\n\n\r\r\n",
        "mostly cr\rb\rc\r\nd\n",
        "no line end",
    };
    for (const char* file : files) {
        SCOPED_TRACE(Visible(file));
        TEditBuffer b;
        b.LoadBytes(file);
        EXPECT_EQ(Visible(b.FileBytes()), Visible(file));
    }
}

// Lines outside the edit keep their own ends, while added, joined or split lines take the file's
// prevailing style. In "a\nb[\n]c\r\nd\ne\n" the joined "bc" ends in LF, although the line end
// left in the text was the CR LF of "c". Where CR LF and LF are equally frequent, as in the row
// whose last line has no end, the new line end is CR LF.
TEST(CoreEditBuffer, AnEditChangesOnlyTheLinesItTouches)
{
    struct TRow {
        const char* name;
        std::string marked; // the file, with the edited range in [ ]
        std::string text;   // what goes in its place
        std::string saved;
    };
    const TRow rows[] = {
        {"insertion in one line", "one\r\ntw[]o\nthree\r\n", "X", "one\r\ntwXo\nthree\r\n"},
        {"replacement in one line", "a\nuses [Unit1];\r\nb\n", "Main", "a\nuses Main;\r\nb\n"},
        {"new line before a line", "a\r\nb\n[]c\r\n", "new\n", "a\r\nb\nnew\r\nc\r\n"},
        {"new line after a line", "a\r\nb[]\nc\r\n", "\nnew", "a\r\nb\nnew\r\nc\r\n"},
        {"new lines in an LF file", "a\nb\r\n[]c\n", "x\r\ny\r\n", "a\nb\r\nx\ny\nc\n"},
        {"line deleted", "a\n[b\r\n]c\nd\r\ne\r\n", "", "a\nc\nd\r\ne\r\n"},
        {"line deleted from the end of the one before", "a\r\nb[\nc]\r\nd\r\n", "",
         "a\r\nb\nd\r\n"},
        {"empty line deleted", "a\r\n[\n]b\r\nc\n", "", "a\r\nb\r\nc\n"},
        {"joined lines take the file's style", "a\nb[\n]c\r\nd\ne\n", "", "a\nbc\nd\ne\n"},
        {"joined across lines", "a\nb[c\r\nd\re]f\r\ng\nh\n", "-", "a\nb-f\ng\nh\n"},
        {"split line: both parts take the file's style", "a\nb[]c\r\nd\ne\n", "\n",
         "a\nb\nc\nd\ne\n"},
        {"last line without an end", "a\r\nb\n[]c", "\r\n", "a\r\nb\n\r\nc"},
        {"appended at the end", "a\nb\r\nc\n[]", "d\n", "a\nb\r\nc\nd\n"},
        {"whole text replaced", "[a\r\nb\nc\n]", "x\ny\n", "x\ny\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // For "a\nuses [Unit1];\r\nb\n" this gives offset 8 and count 5: "a" and its CR LF take
        // three characters, "uses " five more.
        const TMarkedEdit edit = ParseMarkedEdit(row.marked);
        TEditBuffer b;
        b.LoadBytes(edit.File);
        b.Replace(edit.Offset, edit.Count, row.text);
        EXPECT_EQ(Visible(b.FileBytes()), Visible(row.saved));
        // Undone, the file comes back byte for byte; redone, the edit comes back.
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(Visible(b.FileBytes()), Visible(edit.File));
        ASSERT_TRUE(b.Redo());
        EXPECT_EQ(Visible(b.FileBytes()), Visible(row.saved));
    }
}

TEST(CoreEditBuffer, UntouchedLinesKeepTheirEndsThroughEditsUndoAndRedo)
{
    // A CR LF file with one LF line ("b"); every edit happens around it.
    const std::string file = "a\r\nb\nc\r\nd\r\n";
    TEditBuffer b;
    b.LoadBytes(file);
    b.Replace(0, 0, "first\n");                // a line inserted above
    b.Replace(b.LineStart(4), 0, "x");         // "c" edited below
    b.Replace(b.LineStart(2), 3, "");          // "a" deleted
    b.BeginUndoGroup();                        // one step of two edits
    b.Replace(b.LineStart(3), 0, "\r\ny\r\n"); // an empty line and "y" before "xc"
    b.Replace(b.Length(), 0, "end");
    b.EndUndoGroup();
    EXPECT_EQ(Visible(b.Text()), Visible("first\r\nb\r\n\r\ny\r\nxc\r\nd\r\nend"));
    EXPECT_EQ(Visible(b.FileBytes()), Visible("first\r\nb\n\r\ny\r\nxc\r\nd\r\nend"));

    // The file after each Undo, latest edit first. Five replacements make four steps, because the
    // group is undone as one.
    const std::string steps[] = {
        "first\r\nb\nxc\r\nd\r\n",
        "first\r\na\r\nb\nxc\r\nd\r\n",
        "first\r\na\r\nb\nc\r\nd\r\n",
        file,
    };
    for (const std::string& expected : steps) {
        SCOPED_TRACE(Visible(expected));
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(Visible(b.FileBytes()), Visible(expected));
    }
    EXPECT_FALSE(b.Modified());
    // Redo returns false once nothing is left to redo, which ends the loop.
    while (b.Redo()) {
    }
    EXPECT_EQ(Visible(b.FileBytes()), Visible("first\r\nb\n\r\ny\r\nxc\r\nd\r\nend"));
}

TEST(CoreEditBuffer, EditsAnywhereKeepTheLinesWhereTheTextHasThem)
{
    // Edits here and there, line ends split and joined, undone and redone: the text must be
    // what a plain string given the same edits holds, and the buffer's kept line starts those
    // of that string.
    std::mt19937 random(20261224);
    // The lone CR and LF grow to a pair when inserted. The empty piece gives plain deletions or,
    // with a count of 0, a call that changes nothing.
    const std::string pieces[] = {"a", "xy", "\r\n", "\r", "\n", "b\r\nc", "", "\t", "\r\n\r\n"};
    TEditBuffer b;
    b.LoadBytes("unit A;\ninterface\r\nimplementation\rend.\n");
    // Taken from the buffer after loading, so the model starts with converted line ends and the
    // same offsets apply to both.
    std::string model = b.Text();
    // Works out the line starts from the model alone and compares them with the buffer's. A failed
    // ASSERT leaves only this lambda, so the loop goes on to later steps.
    const auto check = [&](int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_EQ(Visible(b.Text()), Visible(model));
        // A line starts after a LF, or after a CR that no LF follows.
        std::vector<int32_t> starts{0};
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i] == '\n' ||
                (model[i] == '\r' && (i + 1 == model.size() || model[i + 1] != '\n')))
                starts.push_back(int32_t(i + 1));
        ASSERT_EQ(b.LineCount(), int32_t(starts.size()));
        for (size_t line = 0; line < starts.size(); ++line)
            ASSERT_EQ(b.LineStart(int32_t(line + 1)), starts[line]) << "line " << line + 1;
        // Runs up to and including the text's length, because the position after the last
        // character is a valid offset too.
        for (int32_t offset = 0; offset <= int32_t(model.size()); ++offset) {
            const auto line =
                int32_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
            ASSERT_EQ(b.OffsetToCharPos(offset).Line, line) << "offset " << offset;
        }
    };
    // One text per undo step, with the loaded text at the bottom and the current one at the back.
    // It must grow and shrink exactly as the buffer's undo steps do, or an Undo would be compared
    // with the wrong text.
    std::vector<std::string> history{model};
    for (int step = 0; step < 400; ++step) {
        const auto length = int32_t(model.size());
        // Every seventh step undoes instead of editing, provided there is something to undo. Steps
        // such as 6, 27 and 48, which also divide by 3, redo at once.
        if (step % 7 == 6 && b.CanUndo()) {
            ASSERT_TRUE(b.Undo());
            history.pop_back();
            model = history.back();
            if (step % 3 == 0) {
                ASSERT_TRUE(b.Redo());
                // The undone text has already been popped, so the redone one is read back from the
                // buffer.
                history.push_back(b.Text());
                model = history.back();
            }
        } else {
            // The added 1 lets an edit fall at the very end, and keeps the divisor above zero when
            // the text is empty.
            const int32_t offset = int32_t(random() % uint32_t(length + 1));
            // Removes at most four characters and never more than remain, so at the end of the
            // text the count is 0. Such short ranges can cut a CR LF in half.
            const int32_t count = int32_t(random() % uint32_t(std::min(length - offset, 4) + 1));
            const std::string& text = pieces[random() % std::size(pieces)];
            b.Replace(offset, count, text);
            // Nothing removed and nothing inserted must leave no undo step, so the history gets no
            // entry either.
            if (count > 0 || !text.empty()) {
                model.replace(size_t(offset), size_t(count), TEditBuffer::NormaliseLineEnds(text));
                history.push_back(model);
            }
        }
        // Reading between edits moves the text's gap: half the steps read, half do not.
        if (step % 2 == 0)
            check(step);
    }
    // The last step, 399, is odd and was not checked in the loop. The -1 serves only as a label.
    check(-1);
}

// GetText returns how many characters it copied. A count beyond the end is cut short, so 4096 from
// offset 8 gives 2, and an offset outside the text gives 0.
TEST(CoreEditBuffer, GetTextServesAnyOffsetAndCount)
{
    TEditBuffer b;
    b.LoadBytes("0123456789");
    struct TRow {
        const char* name;
        int32_t offset, count;
        std::string expected;
    };
    const TRow rows[] = {
        {"start", 0, 4, "0123"},
        {"middle", 3, 5, "34567"},
        {"short at the end", 8, 4096, "89"},
        {"exactly to the end", 6, 4, "6789"},
        {"at the end", 10, 4, ""},
        {"past the end", 12, 4, ""},
        {"negative offset", -1, 4, ""},
        {"zero count", 3, 0, ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        char buf[8192] = {};
        int32_t n = b.GetText(row.offset, buf, row.count);
        // Built from the returned length, so the result does not depend on a terminating zero.
        EXPECT_EQ(std::string(buf, size_t(n)), row.expected);
    }
}

TEST(CoreEditBuffer, UndoRedoAndTheModifiedFlag)
{
    TEditBuffer b;
    b.LoadBytes("abc");
    b.Replace(1, 1, "X");
    b.BeginUndoGroup();
    b.Replace(0, 0, "1");
    // Offset 4 already counts the "1" put in just before: "1aXc" becomes "1aXc2".
    b.Replace(4, 0, "2");
    b.EndUndoGroup();
    EXPECT_EQ(b.Text(), "1aXc2");
    EXPECT_TRUE(b.Modified());

    EXPECT_TRUE(b.Undo()); // the group, both edits at once
    EXPECT_EQ(b.Text(), "aXc");
    EXPECT_TRUE(b.Undo());
    EXPECT_EQ(b.Text(), "abc");
    EXPECT_FALSE(b.Modified()); // back where it was loaded
    EXPECT_FALSE(b.Undo());

    EXPECT_TRUE(b.Redo());
    EXPECT_TRUE(b.Redo());
    EXPECT_EQ(b.Text(), "1aXc2");
    // Clearing the flag marks this point in the undo history as the saved one. Stepping away from
    // it by Undo sets the flag, and Redo back to it clears the flag again.
    b.SetModified(false); // saved here
    EXPECT_TRUE(b.Undo());
    EXPECT_TRUE(b.Modified());
    EXPECT_TRUE(b.Redo());
    EXPECT_FALSE(b.Modified());

    b.Undo();
    b.Replace(0, 0, "new"); // a new edit drops what could be redone
    EXPECT_FALSE(b.CanRedo());
    EXPECT_EQ(b.Text(), "newaXc");
}

TEST(CoreEditBuffer, PositionConversions)
{
    // Line 1 "a<tab>b" (tab from column 2 to 8), line 2 "<tab><tab>x", line 3 "short".
    TEditBuffer b;
    b.LoadBytes("a\tb\r\n\t\tx\r\nshort");
    struct TRow {
        const char* name;
        ota::TOTAEditPos edit;
        ota::TOTACharPos chr; // edit -> char
        int32_t offset;       // char -> offset
    };
    const TRow rows[] = {
        {"first column", {1, 1}, {0, 1}, 0}, {"start of a tab", {2, 1}, {1, 1}, 1},
        {"inside a tab", {8, 1}, {1, 1}, 1}, {"after a tab", {9, 1}, {2, 1}, 2},
        {"end of line", {10, 1}, {3, 1}, 3}, {"past the line's end", {12, 1}, {5, 1}, 3},
        {"two tabs", {17, 2}, {2, 2}, 7},    {"second tab", {10, 2}, {1, 2}, 6},
        {"last line", {3, 3}, {2, 3}, 12},   {"past the last line's end", {40, 3}, {39, 3}, 15},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The computed position is passed on to CharPosToOffset, so a wrong index can show up in
        // the offset check as well.
        ota::TOTACharPos c = b.EditPosToCharPos(row.edit);
        EXPECT_EQ(c.CharIndex, row.chr.CharIndex);
        EXPECT_EQ(c.Line, row.chr.Line);
        EXPECT_EQ(b.CharPosToOffset(c), row.offset);
    }
    // Char -> edit is the way back for characters inside the line, and past its end.
    struct TBack {
        ota::TOTACharPos chr;
        int32_t col;
    };
    for (TBack back : {TBack{{2, 1}, 9}, TBack{{1, 2}, 9}, TBack{{2, 2}, 17}, TBack{{5, 1}, 12}}) {
        SCOPED_TRACE(back.col);
        EXPECT_EQ(b.CharPosToEditPos(back.chr).Col, back.col);
    }
    // Offsets -> char positions, line ends included.
    EXPECT_EQ(b.OffsetToCharPos(3).CharIndex, 3); // the CR ends line 1
    EXPECT_EQ(b.OffsetToCharPos(5).Line, 2);
    EXPECT_EQ(b.OffsetToCharPos(5).CharIndex, 0);
    EXPECT_EQ(b.OffsetToCharPos(15).Line, 3);
}

TEST(CoreEditBuffer, CursorOffsetFollowsTabs)
{
    TEditBuffer b;
    b.LoadBytes("a\tb\r\nxy");
    b.SetCursorOffset(2); // on 'b'
    EXPECT_EQ(b.CursorPos().Col, 9);
    EXPECT_EQ(b.CursorPos().Line, 1);
    b.SetCursorPos({2, 2});
    EXPECT_EQ(b.CursorOffset(), 6);
}

// --- The contract's objects on a buffer of a real module -----------------------------------

class CoreEditors : public ::testing::Test {
protected:
    // Goes through a real file and the core, so the editor is the one a user of the contract would
    // get. The ASSERTs leave only this function; the calling test carries on after a failure.
    void Open(const std::string& bytes, const std::string& name = "Unit1.pas")
    {
        WriteAll(FDir / name, bytes);
        FModule = FCore.OpenFile(FDir / name);
        ASSERT_TRUE(FModule);
        FEditor = ota::As<ota::IOTAEditBuffer>(FModule->GetModuleFileEditor(0));
        // The buffer behind the contract's editor, for checks the contract doesn't offer. It is a
        // plain pointer and holds no reference, so the tests use it while FEditor is held.
        FBuffer = EditBufferOf(FEditor.Get());
        ASSERT_NE(FBuffer, nullptr);
    }

    // Members are destroyed from the last to the first: the editor and module references go before
    // the core, and the folder with the open file goes last.
    TTempDir FDir;
    TWorkbenchCore FCore;
    ota::TComPtr<ota::IOTAModule> FModule;
    ota::TComPtr<ota::IOTAEditBuffer> FEditor;
    TEditBuffer* FBuffer = nullptr;
};

// One step of a writer: CopyTo, DeleteTo or Insert.
struct TCopy {
    int32_t pos;
};
struct TDelete {
    int32_t pos;
};
struct TInsert {
    const char* text;
};
using TWriterStep = std::variant<TCopy, TDelete, TInsert>;

// A step that is neither a copy nor a delete is taken as an insert, so another kind added to the
// variant needs its own branch here, or std::get throws.
void RunSteps(ota::IOTAEditWriter* w, const std::vector<TWriterStep>& steps)
{
    for (const TWriterStep& s : steps) {
        if (auto* c = std::get_if<TCopy>(&s))
            w->CopyTo(c->pos);
        else if (auto* d = std::get_if<TDelete>(&s))
            w->DeleteTo(d->pos);
        else
            w->Insert(std::get<TInsert>(s).text);
    }
}

// Positions refer to the text as it was when the writer was created. In "ab\r\ncd\r\nef", copying
// to 1 keeps "a", "XX" and its line end go in, copying to 4 keeps "b" and its CR LF, deleting to 5
// drops "c", and "Y" takes its place. What the steps don't reach, here "d\r\nef", stays.
TEST_F(CoreEditors, WriterOffsetsAreThoseOfTheTextBeforeItsChanges)
{
    struct TRow {
        const char* name;
        std::string text;
        std::vector<TWriterStep> steps;
        std::string expected;
    };
    const TRow rows[] = {
        {"append to a list", "uses A;", {TCopy{6}, TInsert{", B"}}, "uses A, B;"},
        {"replace a name",
         "uses Unit1, Forms;",
         {TCopy{5}, TDelete{10}, TInsert{"Main"}},
         "uses Main, Forms;"},
        {"later offsets after an insert",
         "ab\r\ncd\r\nef",
         {TCopy{1}, TInsert{"XX\r"}, TCopy{4}, TDelete{5}, TInsert{"Y"}},
         "aXX\r\nb\r\nYd\r\nef"},
        {"later offsets after a delete",
         "0123456789",
         {TCopy{1}, TDelete{4}, TCopy{6}, TInsert{"-"}},
         "045-6789"},
        {"insert at the very end", "end.", {TCopy{4}, TInsert{"\n"}}, "end.\r\n"},
        {"delete to the end", "abc;tail", {TCopy{3}, TDelete{8}}, "abc"},
        {"positions past the end are the end", "abc", {TCopy{99}, TInsert{"!"}}, "abc!"},
        {"insert at the start", "unit A;", {TInsert{"{x}"}}, "{x}unit A;"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        Open(row.text);
        {
            // The inner block releases the writer before Undo is called, since its undo step is
            // closed only then.
            auto w = FEditor->CreateUndoableWriter();
            RunSteps(w.Get(), row.steps);
            EXPECT_EQ(Visible(FBuffer->Text()), Visible(row.expected)); // shows at once
        }
        // The writer's changes are one undo step, closed when it was released.
        EXPECT_TRUE(FBuffer->Undo());
        EXPECT_EQ(Visible(FBuffer->Text()), Visible(TEditBuffer::NormaliseLineEnds(row.text)));
        EXPECT_FALSE(FBuffer->CanUndo());
        // The rows share one file name, so the module is closed before the next Open writes and
        // opens that file again.
        FCore.CloseAll();
    }
}

TEST_F(CoreEditors, TwoWritersAreTwoUndoSteps)
{
    Open("uses A;");
    {
        // Released at the end of its block, so its undo step is closed before the second writer
        // starts.
        auto w = FEditor->CreateUndoableWriter();
        w->CopyTo(6);
        w->Insert(", B");
    }
    {
        auto w = FEditor->CreateUndoableWriter();
        w->CopyTo(9); // offsets of the text as the first writer left it
        w->Insert(", C");
    }
    EXPECT_EQ(FBuffer->Text(), "uses A, B, C;");
    FBuffer->Undo();
    EXPECT_EQ(FBuffer->Text(), "uses A, B;");
    FBuffer->Undo();
    EXPECT_EQ(FBuffer->Text(), "uses A;");
    EXPECT_FALSE(FBuffer->Modified());
}

TEST_F(CoreEditors, WriterCurrentPosCountsInTheOriginalText)
{
    Open("line1\r\n\tab\r\nx");
    struct TRow {
        int32_t offset;
        ota::TOTACharPos expected;
    };
    const TRow rows[] = {{0, {0, 1}}, {5, {5, 1}},  {7, {0, 2}},
                         {8, {1, 2}}, {12, {0, 3}}, {13, {1, 3}}};
    auto w = FEditor->CreateUndoableWriter();
    w->CopyTo(2);
    w->Insert("new\r\nlines\r\n"); // must not shift the positions that follow
    for (const TRow& row : rows) {
        // The row for offset 0 lies behind the position the writer has already copied to, and a
        // writer throws when sent back.
        if (row.offset < 2)
            continue;
        SCOPED_TRACE(row.offset);
        w->CopyTo(row.offset);
        ota::TOTACharPos p = w->GetCurrentPos();
        EXPECT_EQ(p.CharIndex, row.expected.CharIndex);
        EXPECT_EQ(p.Line, row.expected.Line);
    }
    auto w2 = FEditor->CreateUndoableWriter(); // a fresh writer sees the first lines too
    EXPECT_EQ(w2->GetCurrentPos().Line, 1);
    w2->CopyTo(7);
    EXPECT_EQ(w2->GetCurrentPos().Line, 2);
}

// Both calls must throw before they change anything, as the text checked at the end is still
// complete.
TEST_F(CoreEditors, WriterRefusesToGoBack)
{
    Open("0123456789");
    auto w = FEditor->CreateUndoableWriter();
    w->CopyTo(5);
    EXPECT_THROW(w->CopyTo(4), platform::Exception);
    EXPECT_THROW(w->DeleteTo(2), platform::Exception);
    EXPECT_EQ(FBuffer->Text(), "0123456789");
}

TEST_F(CoreEditors, ReaderViewAndOptions)
{
    Open("a\tb\nline two\n");
    EXPECT_EQ(Visible(FBuffer->Text()), Visible("a\tb\r\nline two\r\n"));
    auto r = FEditor->CreateReader();
    char buf[64];
    int32_t n = r->GetText(0, buf, 64);
    EXPECT_EQ(Visible(std::string(buf, size_t(n))),
              Visible("a\tb\r\nline two\r\n")); // CR LF inside

    auto view = FEditor->GetTopView();
    FBuffer->SetCursorPos({9, 1});
    EXPECT_EQ(view->GetCursorPos().Col, 9);
    ota::TOTAEditPos edit{9, 1};
    ota::TOTACharPos chr{};
    // The flag chooses the direction: true fills the character position from the edit position,
    // false the other way round. Column 9 lies just after the tab, so it is character 2.
    view->ConvertPos(true, edit, chr);
    EXPECT_EQ(chr.CharIndex, 2);
    EXPECT_EQ(view->CharPosToPos(chr), 2);
    EXPECT_EQ(view->CharPosToPos({99, 2}), 13); // the end of "line two"
    chr = {5, 2};
    view->ConvertPos(false, edit, chr);
    EXPECT_EQ(edit.Col, 6);
    EXPECT_EQ(edit.Line, 2);

    auto options = FEditor->GetBufferOptions();
    EXPECT_EQ(options->GetRightMargin(), 80);
    // The options object was fetched before this change and still reports the new margin, so it
    // reads the core's setting when asked rather than keeping a copy.
    FCore.Options().RightMargin = 100;
    EXPECT_EQ(options->GetRightMargin(), 100);
}

TEST_F(CoreEditors, EditorsHeldPastTheirModuleStayUsable)
{
    Open("unit A;");
    // Closing takes the module off the core's list, but FModule and FEditor still hold their
    // references, and edits through the editor must go on reaching the buffer.
    FCore.CloseModule(FModule.Get());
    EXPECT_EQ(FCore.ModuleCount(), 0);
    EXPECT_EQ(FEditor->GetFileName(), FDir / "Unit1.pas");
    auto w = FEditor->CreateUndoableWriter();
    w->Insert("x");
    FEditor->Show(); // nothing to show it in; must not crash
    EXPECT_EQ(FBuffer->Text(), "xunit A;");
    EXPECT_FALSE(FCore.TopBuffer());
}

} // namespace
} // namespace workbench::test
