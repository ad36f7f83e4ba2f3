#pragma once
// The finder's result lists: the display names of the files found, kept sorted case-insensitively
// with the first spelling kept, and beside each the full path of the first file found under it.
// Names and paths live in one structure, so the i-th path always belongs to the i-th name.
//
// Built for a million names arriving one by one while the user filters them. Adding appends: the
// name and file name go to one arena (a display name is mostly the file name or its stem, so the
// two share their bytes), the folder is stored once for all the files found in it, and a hash of
// the folded names keeps each name once. The list's order is made when it is read: the names
// added since the last read are sorted (on an eight-byte prefix of their folded form first) and
// merged into the sorted run, which keeps the folded names in order in one contiguous buffer. So
// a filter is one scan of memory, and a search that nobody reads sorts once, at its end.
// Not thread-safe, reads included (they may sort): the dialog's lock guards it.

#include "platform/uSysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lokset {

class TNameList {
public:
    int Count() const { return int(FEntries.size()); }
    void Clear();

    /// Adds `name` with `path`, unless the name is there already in any letter case, in which
    /// case nothing changes. True when it was added.
    bool Add(std::string_view name, std::string_view path);
    /// The same with the path given as its folder and its file name, joined as they are stored.
    bool Add(std::string_view name, std::string_view dir, std::string_view fileName);

    /// The index of the name (ignoring case), or -1. The name's path through `path` when found.
    int IndexOf(std::string_view name, std::string* path = nullptr) const;

    /// Name and path at an index (0..Count()-1).
    std::string_view Name(int index) const;
    std::string Path(int index) const;
    /// The path at an index as its folder and its file name.
    std::string_view Dir(int index) const;
    std::string_view FileName(int index) const;

    /// Calls `visit(name)` for every name, in order, whose upper-cased form contains
    /// `upperText` (already upper-cased). An empty text matches nothing.
    template <class TVisit>
    void ForEachContaining(std::string_view upperText, TVisit&& visit) const;
    /// The same, calling `visit(index)` with the index of each name.
    template <class TVisit>
    void ForEachIndexContaining(std::string_view upperText, TVisit&& visit) const;

    /// Puts the names added since the last read in order now, so that the next read only reads:
    /// for the end of a search, on its thread. Reads do this themselves when needed.
    void Settle() const { MakeRowNames(); }

    /// The bytes held, for the memory figures.
    size_t AllocatedBytes() const;

private:
    // The top bit of FileLen: the file name does not begin with the name, so it follows the
    // name in the arena instead of sharing its bytes.
    static constexpr uint32_t cOwnFileName = 0x80000000u;
    struct TEntry {
        uint32_t Text; // offset in FText of the name
        uint32_t Dir;  // index in FDirStarts
        uint32_t NameLen;
        uint32_t FileLen; // with cOwnFileName
    };

    std::string_view NameOf(const TEntry& e) const { return {FText.data() + e.Text, e.NameLen}; }
    std::string_view FileOf(const TEntry& e) const;
    std::string_view DirOf(const TEntry& e) const { return DirAt(e.Dir); }
    std::string_view DirAt(size_t dir) const;
    const TEntry& EntryAt(int index) const;
    uint32_t DirFor(std::string_view dir);

    // The hash of the folded names: each slot holds an entry's index plus one (0 when free) and
    // the hash of its folded name.
    struct TSlot {
        uint32_t Hash = 0;
        uint32_t Entry = 0;
    };
    static uint32_t HashOf(std::string_view key);
    // The slot of `key`, or the free slot where it would go.
    size_t SlotOf(std::string_view key, uint32_t hash) const;
    void GrowSlots();

    // Brings the sorted run up to date with the entries added since.
    void Sort() const;
    // The same, with the names in row order made.
    void MakeRowNames() const;
    // A row's name folded, and as found; the two have the same length and place.
    size_t RowLength(size_t row) const
    {
        const size_t end = row + 1 < FFoldedAt.size() ? FFoldedAt[row + 1] : FFolded.size();
        return end - FFoldedAt[row] - 1;
    }
    std::string_view FoldedAt(size_t row) const
    {
        return {FFolded.data() + FFoldedAt[row], RowLength(row)};
    }
    std::string_view RowName(size_t row) const
    {
        return {FRowNames.data() + FFoldedAt[row], RowLength(row)};
    }
    // The row whose folded name holds the byte at `at`, searching from `row` on.
    size_t RowAt(size_t at, size_t row) const;

    std::string FText;
    std::string FDirs;
    std::vector<uint32_t> FDirStarts;
    std::vector<TEntry> FEntries; // in the order added
    std::vector<TSlot> FSlots;

    // The sorted run, of the first FOrder.size() entries, and the folded names of the entries
    // after them, in the order added. Reads update them, hence mutable.
    mutable std::string FPendingFolded;
    mutable std::vector<uint32_t> FOrder;    // entry index of each row
    mutable std::string FFolded;             // lower-cased names in row order, each ended by '\0'
    mutable std::vector<uint32_t> FFoldedAt; // start in FFolded of each row
    // The names as found, in row order and placed as in FFolded, so that a filter's hits are read
    // in order rather than from all over the arena. Made for the first filter by name, then kept
    // up by each merge; a list only read by index (the command line) never makes them.
    mutable std::string FRowNames;
    mutable bool FRowNamesMade = false;
};

/// The paths of a name list as a list of their own: the i-th path is that of the i-th name.
class TPathColumn {
public:
    explicit TPathColumn(const TNameList& names) : FNames(names) {}
    int Count() const { return FNames.Count(); }
    std::string operator[](int index) const { return FNames.Path(index); }

private:
    const TNameList& FNames;
};

/// Position of `needle` in `haystack`, or npos: a plain substring search (no case folding).
size_t FindBytes(std::string_view haystack, std::string_view needle, size_t from);

template <class TVisit>
void TNameList::ForEachContaining(std::string_view upperText, TVisit&& visit) const
{
    MakeRowNames();
    ForEachIndexContaining(upperText, [&](int index) { visit(RowName(size_t(index))); });
}

template <class TVisit>
void TNameList::ForEachIndexContaining(std::string_view upperText, TVisit&& visit) const
{
    if (upperText.empty() || upperText.find('\0') != std::string_view::npos)
        return;
    Sort();
    // Letters fold one to one, so the upper-cased text is in a name exactly when its lower-cased
    // form is in the folded name.
    const std::string needle = platform::LowerCase(upperText);
    const std::string_view folded = FFolded;
    size_t row = 0;
    size_t at = FindBytes(folded, needle, 0);
    while (at != std::string_view::npos) {
        row = RowAt(at, row);
        visit(int(row));
        at = FindBytes(folded, needle, FFoldedAt[row] + RowLength(row) + 1);
    }
}

} // namespace lokset
