#pragma once
// The text behind every editor of the workbench: 8-bit bytes kept as they came from the file, with
// CR LF line ends inside whatever the file uses, an undo history, a cursor and the conversions
// between buffer offsets, character positions and displayed positions. No widgets: the shell's
// editor widget and the contract objects both work on it. Main thread only.

#include "uDiskStamp.h"
#include "uExport.h"

#include "ota/uOpenTools.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace workbench {

/// How a file ends its lines; the buffer itself always holds CR LF.
enum class TLineEndStyle : uint8_t { CRLF, LF, CR };

/// The display width of a tab.
constexpr int32_t TabWidth = 8;

class WORKBENCH_CORE_API TEditBuffer {
public:
    explicit TEditBuffer(std::string fileName = {});
    ~TEditBuffer();
    TEditBuffer(const TEditBuffer&) = delete;
    TEditBuffer& operator=(const TEditBuffer&) = delete;

    // --- The file ------------------------------------------------------------------------------
    /// The full path of the buffer's file (may not exist yet).
    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
    /// The file's most frequent line-end style, which new line ends get on save; CR LF for a new
    /// file.
    TLineEndStyle LineEndStyle() const { return FLineEndStyle; }
    /// Makes `style` the one of every line end, those loaded included (a new file's text).
    void SetLineEndStyle(TLineEndStyle style);
    /// Replaces the text with a file's bytes: remembers each line's own line end and the most
    /// frequent style, converts every line end to CR LF, clears the undo history and the modified
    /// flag.
    void LoadBytes(std::string_view bytes);
    /// Takes the file's bytes as they are on disk now, as one undo step (Undo brings back the text
    /// before it): each line gets the file's own line end, and the buffer is unmodified after it.
    /// False, and nothing changed, while an undo group is open (a writer is at work).
    bool ReloadBytes(std::string_view bytes);
    /// The file as it was when the text last matched it (loaded, saved or reloaded); the owner
    /// of the buffer keeps it.
    const TDiskStamp& DiskStamp() const { return FDiskStamp; }
    void SetDiskStamp(const TDiskStamp& stamp) { FDiskStamp = stamp; }
    /// The text as it goes to disk. Each line end is written as it was loaded, except those an
    /// edit inserts and those of the lines an edit joins or splits (a CR LF pair split in two
    /// included): they get the file's most frequent style. Edits inside one line, and whole lines
    /// inserted or deleted, change no other line's end; undo and redo bring back what was.
    std::string FileBytes() const;
    /// A change of the text: the bytes [Start, End) become `Text`.
    struct TChange {
        int32_t Start, End;
        std::string Text;
    };
    /// What FileBytes would give after Replace of each change, in the order given (offsets of the
    /// text as the changes before left it); the buffer itself stays as it is.
    std::string FileBytesAfter(const std::vector<TChange>& changes) const;

    // --- The text ------------------------------------------------------------------------------
    /// The whole text, CR LF line ends. Edits keep a gap in the text where they happen, so that a
    /// keystroke moves only the bytes between it and the last one; this closes the gap (moving
    /// the bytes after it), so call it when the whole text is needed, not per keystroke.
    const std::string& Text() const;
    int32_t Length() const { return int32_t(FText.size() - FGapLength); }
    /// The byte at `offset` (0 <= offset < Length()).
    char At(int32_t offset) const
    {
        return FText[size_t(offset) + (offset < FGapStart ? 0 : FGapLength)];
    }
    /// The bytes [offset, offset + count) (clamped to the text).
    std::string Substr(int32_t offset, int32_t count) const;
    /// Replaces the whole text as one undo step; lone CR or LF become CR LF.
    void SetText(std::string_view text);
    /// Replaces `count` bytes at `offset` with `text` (lone CR or LF become CR LF). Offsets are
    /// clamped to the text. One undo step unless an undo group is open; returns the inserted
    /// length after the line-end conversion.
    int32_t Replace(int32_t offset, int32_t count, std::string_view text);
    /// Replace for a change the user typed. With `join` it becomes part of the top undo step when
    /// that step was made by typing and nothing was undone, redone, saved or loaded since;
    /// otherwise it is a step of its own, which later typed changes may join.
    int32_t ReplaceTyped(int32_t offset, int32_t count, std::string_view text, bool join);
    /// Copies up to `count` bytes from `offset` into `buffer`; how many (0 at or past the end).
    int32_t GetText(int32_t offset, char* buffer, int32_t count) const;

    // --- Undo ----------------------------------------------------------------------------------
    /// Every change between the outermost Begin and End is one undo step (groups nest).
    void BeginUndoGroup();
    void EndUndoGroup();
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    /// Undoes or redoes one step; false when there is none. Not allowed inside an open group.
    bool Undo();
    bool Redo();

    /// True when the text differs from what was last loaded or saved (undoing back there clears
    /// it).
    bool Modified() const;
    /// Marks the current text as the saved one (false) or as changed (true).
    void SetModified(bool modified);

    // --- Cursor and positions ------------------------------------------------------------------
    /// The cursor as displayed: 1-based column (tabs expanded), 1-based line.
    ota::TOTAEditPos CursorPos() const { return FCursor; }
    void SetCursorPos(ota::TOTAEditPos pos) { FCursor = pos; }
    /// The cursor as a buffer offset (a column past the line's end gives the line's end).
    int32_t CursorOffset() const;
    void SetCursorOffset(int32_t offset);

    /// Number of lines (an empty text has one).
    int32_t LineCount() const;
    /// Offset of the first character of a 1-based line (clamped to the existing lines).
    int32_t LineStart(int32_t line) const;
    /// Length of a 1-based line without its line end.
    int32_t LineLength(int32_t line) const;
    /// The character position (0-based index in the line, 1-based line) of a buffer offset.
    ota::TOTACharPos OffsetToCharPos(int32_t offset) const;
    /// The buffer offset of a character position; an index past the line's end gives the line's
    /// end.
    int32_t CharPosToOffset(ota::TOTACharPos pos) const;
    /// Displayed position of a character position (columns past the line's end continue evenly).
    ota::TOTAEditPos CharPosToEditPos(ota::TOTACharPos pos) const;
    /// Character position of a displayed position; a column inside a tab gives the tab.
    ota::TOTACharPos EditPosToCharPos(ota::TOTAEditPos pos) const;

    /// The editor's right margin (80 unless a source is set).
    int32_t RightMargin() const;
    /// Where the right margin comes from (the workbench's options); none gives 80.
    void SetRightMarginSource(std::function<int32_t()> source) { FRightMargin = std::move(source); }

    /// Called after every change of the text (edits, undo, redo, SetText, LoadBytes).
    void SetChangeHandler(std::function<void()> handler) { FOnChange = std::move(handler); }
    /// Called when SetModified changes what Modified() answers (a save, a mark); a change of the
    /// text reports through the change handler only.
    void SetModifiedHandler(std::function<void()> handler) { FOnModified = std::move(handler); }

    /// `text` with every lone CR or LF turned into CR LF.
    static std::string NormaliseLineEnds(std::string_view text);
    /// The most frequent line-end style of `bytes`; CR LF for a text without line ends.
    static TLineEndStyle DetectLineEndStyle(std::string_view bytes);

private:
    /// The line end a line is written with: the one it was loaded with, or the file's style.
    enum class TLineEnd : uint8_t { FileStyle, CRLF, LF, CR };
    using TLineEnds = std::vector<TLineEnd>; // one per line end of the text, in order
    /// How an edit changes the line ends: [Index, Index + Removed.size()) becomes Inserted.
    struct TLineEndsChange {
        int32_t Index = 0;
        TLineEnds Removed, Inserted;
    };
    /// Read access to a text for PlanLineEnds: the buffer's own (with its gap and cached line
    /// starts) or a plain string's.
    struct TTextView {
        std::function<char(int32_t)> At;
        std::function<std::string(int32_t, int32_t)> Substr;
        int32_t Length;
        std::function<int32_t(int32_t)> LineStartAt; // start of the line with that 0-based index
        int32_t LineCount;
    };
    static TLineEndsChange PlanLineEnds(const TTextView& text, const TLineEnds& ends,
                                        int32_t offset, int32_t count, std::string_view inserted);
    static void ApplyLineEnds(TLineEnds& ends, int32_t index, size_t removed,
                              const TLineEnds& inserted);
    static std::vector<int32_t> ComputeLineStarts(std::string_view text);
    /// The line end of each line of a file's bytes, as they are spelt there.
    static TLineEnds LineEndsOf(std::string_view bytes);
    static std::string RenderFileBytes(std::string_view text, const TLineEnds& ends,
                                       TLineEndStyle style);

    struct TEdit {
        int32_t Offset;
        std::string Removed, Inserted;
        TLineEndsChange Ends;
    };
    struct TStep {
        std::vector<TEdit> Edits;
        uint64_t Id;
    };
    enum class TRecord : uint8_t { Step, Typed, JoinTyped };
    int32_t Edit(int32_t offset, int32_t count, std::string_view text, TRecord record);
    void Apply(int32_t offset, int32_t count, std::string inserted, TRecord record);
    void Changed();
    /// Replaces [offset, offset + count) with `inserted` at the gap, the line starts following.
    void Splice(int32_t offset, int32_t count, std::string_view inserted);
    void MoveGap(int32_t offset, size_t room);
    void UpdateLineStarts(int32_t offset, int32_t count, int32_t added);
    TTextView View() const;
    /// The start of the line with that 0-based index, and the index of the line holding `offset`.
    int32_t StartAt(size_t index) const
    {
        return FLineStarts[index] + (index >= FShiftFrom ? FStartsShift : 0);
    }
    int32_t LineIndexOf(int32_t offset) const;

    std::string FFileName;
    TDiskStamp FDiskStamp;
    TLineEndStyle FLineEndStyle = TLineEndStyle::CRLF;
    // The text with a gap of unused bytes [FGapStart, FGapStart + FGapLength) where the last edit
    // happened; Text() closes it.
    mutable std::string FText;
    mutable int32_t FGapStart = 0;
    mutable size_t FGapLength = 0;
    TLineEnds FLineEnds;
    std::vector<TStep> FUndo, FRedo;
    TStep FOpenGroup{{}, 0};
    int FGroupDepth = 0;
    uint64_t FNextStepId = 1;
    uint64_t FSavedStepId = 0; // id of the top undo step when saved; 0 = the bottom
    uint64_t FTypedStepId = 0; // the step later typing may join; 0 = none
    bool FForcedModified = false;
    ota::TOTAEditPos FCursor{1, 1};
    // The start of every line, kept up to date by each edit. The entries from FShiftFrom on are
    // FStartsShift short of their value: an edit shifts the lines after it by changing that
    // shift and moving the entries between it and the previous edit only.
    std::vector<int32_t> FLineStarts{0};
    size_t FShiftFrom = 1;
    int32_t FStartsShift = 0;
    std::function<int32_t()> FRightMargin;
    std::function<void()> FOnChange;
    std::function<void()> FOnModified;
};

/// The buffer behind an editor of the workbench (source or form editor), or none for an editor
/// that the workbench did not make. The editor's counted reference keeps the buffer alive.
WORKBENCH_CORE_API TEditBuffer* EditBufferOf(ota::IOTAEditor* editor);
/// The buffer of a module's editor `index` (0 = the source), or none.
WORKBENCH_CORE_API TEditBuffer* EditBufferOf(ota::IOTAModule* module, int32_t index = 0);

} // namespace workbench
