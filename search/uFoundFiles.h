#pragma once
// The finder's result lists: the display names of the files found, kept sorted case-insensitively
// with the first spelling kept, and beside each the full path of the first file found under it.
// Names and paths live in one structure, so the i-th path always belongs to the i-th name.
//
// Built for a million names arriving one by one while the user filters them. Adding only appends
// a record to one arena: the lengths and the folder's number, then the name and the file name (a
// display name is mostly the file name or its stem, so the two share their bytes); each folder is
// stored once for all the files found in it. The list's order is made when it is read: the records
// added since the last read are sorted (on an eight-byte prefix of their folded form first), a
// name already there in any letter case is dropped (the first one added wins), and the rest are
// merged into the sorted run. So a search that nobody reads sorts once, at its end, and holds
// little more than its names. The first filter by name (the finder's) makes the folded names in
// row order in one contiguous buffer, which each later merge keeps up: a keystroke's filter is
// then one scan of memory.
// Not thread-safe, reads included (they may sort): the dialog's lock guards it.

#include "platform/uSysUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace lokset {

class TNameList {
public:
    /// The number of distinct names (this puts the names added since the last read in order).
    int Count() const
    {
        Sort();
        return int(FOrder.Size());
    }
    void Clear();

    /// Adds `name` with `path`. A name already there in any letter case, or added again before
    /// the next read, keeps the path it was first added with: the later one is dropped when the
    /// list is next read.
    void Add(std::string_view name, std::string_view path);
    /// The same with the path given as its folder and its file name, joined as they are stored.
    void Add(std::string_view name, std::string_view dir, std::string_view fileName);

    /// The index of the name (ignoring case), or -1. The name's path through `path` when found.
    int IndexOf(std::string_view name, std::string* path = nullptr) const;

    /// The first index whose name begins with `text` ignoring case, or -1: the names that do
    /// stand together in the list's order, so this is a binary search.
    int FirstStartingWith(std::string_view text) const;

    /// Name and path at an index (0..Count()-1).
    std::string_view Name(int index) const;
    std::string Path(int index) const;
    /// The path at an index as its folder and its file name.
    std::string_view Dir(int index) const;
    std::string_view FileName(int index) const;
    /// Both at once.
    void PathAt(int index, std::string_view& dir, std::string_view& fileName) const;

    /// Calls `visit(name)` for every name, in order, whose upper-cased form contains
    /// `upperText` (already upper-cased). An empty text matches nothing.
    template <class TVisit>
    void ForEachContaining(std::string_view upperText, TVisit&& visit) const;
    /// The same, calling `visit(index)` with the index of each name. Before the first filter by
    /// name this reads the names where they are, without making the folded buffer: a list
    /// filtered once (the command line) never holds it.
    template <class TVisit>
    void ForEachIndexContaining(std::string_view upperText, TVisit&& visit) const;

    /// Puts the names added since the last read in order now, and makes the buffers a filter by
    /// name scans, so that the next read only reads: for the end of a search, on its thread.
    void Settle() const { MakeView(); }

    /// The bytes held, for the memory figures.
    size_t AllocatedBytes() const;

private:
    // A growing array of plain values, grown by realloc: a large block grows in place in the
    // address space, so neither a copy nor a second block is ever held while it grows.
    template <class T>
    class TBuffer {
        static_assert(std::is_trivially_copyable_v<T>);

    public:
        TBuffer() = default;
        TBuffer(const TBuffer&) = delete;
        TBuffer& operator=(const TBuffer&) = delete;
        TBuffer(TBuffer&& other) noexcept { Swap(other); }
        TBuffer& operator=(TBuffer&& other) noexcept
        {
            TBuffer(std::move(other)).Swap(*this);
            return *this;
        }
        ~TBuffer() { std::free(FData); }

        size_t Size() const { return FSize; }
        size_t Capacity() const { return FCapacity; }
        T* Data() { return FData; }
        const T* Data() const { return FData; }
        T& operator[](size_t i) { return FData[i]; }
        const T& operator[](size_t i) const { return FData[i]; }

        void Reserve(size_t capacity)
        {
            if (capacity <= FCapacity)
                return;
            void* grown = std::realloc(FData, capacity * sizeof(T));
            if (!grown)
                throw std::bad_alloc();
            FData = static_cast<T*>(grown);
            FCapacity = capacity;
        }
        /// Grows to `size`, the new values left undefined.
        void Resize(size_t size)
        {
            if (size > FCapacity)
                Reserve(std::max(size, FCapacity + FCapacity / 2 + 64));
            FSize = size;
        }
        void Push(const T& value)
        {
            Resize(FSize + 1);
            FData[FSize - 1] = value;
        }
        void Append(const T* values, size_t count)
        {
            const size_t at = FSize;
            Resize(FSize + count);
            if (count)
                std::memcpy(FData + at, values, count * sizeof(T));
        }
        /// Keeps the first `size` values and gives the rest of the block back.
        void ShrinkTo(size_t size)
        {
            FSize = std::min(FSize, size);
            if (FSize == 0) {
                std::free(FData);
                FData = nullptr;
                FCapacity = 0;
                return;
            }
            if (void* shrunk = std::realloc(FData, FSize * sizeof(T))) {
                FData = static_cast<T*>(shrunk);
                FCapacity = FSize;
            }
        }
        /// Gives up the block (the caller frees it with std::free), or takes one over.
        T* Release()
        {
            T* data = FData;
            FData = nullptr;
            FSize = FCapacity = 0;
            return data;
        }
        void Adopt(T* data, size_t size, size_t capacity)
        {
            std::free(FData);
            FData = data;
            FSize = size;
            FCapacity = capacity;
        }
        void Swap(TBuffer& other) noexcept
        {
            std::swap(FData, other.FData);
            std::swap(FSize, other.FSize);
            std::swap(FCapacity, other.FCapacity);
        }

    private:
        T* FData = nullptr;
        size_t FSize = 0;
        size_t FCapacity = 0;
    };

    // A record of the arena, read back: the display name, the file name and the folder's number.
    struct TRecord {
        std::string_view Name, File;
        uint32_t Dir;
        uint32_t End; // where the next record begins
    };
    TRecord RecordAt(uint32_t at) const;
    std::string_view NameAt(uint32_t at) const;
    uint32_t RecordOfRow(int index) const;
    // The first row whose name is not below `name` (folded).
    size_t LowerBound(std::string_view name) const;
    std::string_view DirAt(size_t dir) const;
    uint32_t DirFor(std::string_view dir);

    // Brings the sorted run up to date with the records added since.
    void Sort() const;
    struct TSortKey;
    // Sorts the keys of names that are equal in their first `depth` bytes (folded), and marks
    // each repeat of a name.
    void SortKeys(TSortKey* begin, TSortKey* end, size_t depth) const;
    // The same, with the folded names and the names in row order made.
    void MakeView() const;
    // A row's name folded, and as found, in the view; the two have the same length and place.
    size_t RowLength(size_t row) const
    {
        const size_t end = row + 1 < FFoldedAt.Size() ? FFoldedAt[row + 1] : FFolded.Size();
        return end - FFoldedAt[row] - 1;
    }
    std::string_view RowName(size_t row) const
    {
        return {FRowNames.Data() + FFoldedAt[row], RowLength(row)};
    }
    // The row whose folded name holds the byte at `at`, searching from `row` on.
    size_t RowAt(size_t at, size_t row) const;
    // The rows whose names contain `needle` (lower-cased), read from the arena: no view made.
    template <class TVisit>
    void ScanRecords(std::string_view needle, TVisit&& visit) const;

    // Records: the name's length, the file name's length (shifted, its low bit set when the file
    // name does not begin with the name and so follows it whole) and the folder's number, each
    // as a varint, then the name's bytes, then the file name's.
    TBuffer<char> FText;
    std::string FDirs;
    std::vector<uint32_t> FDirStarts;

    // The sorted run: the record of each row. The records from FSortedUpTo on are the ones added
    // since. Reads update them, hence mutable.
    mutable TBuffer<uint32_t> FOrder;
    mutable size_t FSortedUpTo = 0;
    // The view of the rows for a filter by name: their names folded (each ended by '\0'), the
    // start of each, and the names as found placed as in the folded buffer, so that a filter's
    // hits are read in order rather than from all over the arena. Made by the first filter by
    // name, then kept up by each merge.
    mutable TBuffer<char> FFolded;
    mutable TBuffer<uint32_t> FFoldedAt;
    mutable TBuffer<char> FRowNames;
    mutable bool FViewMade = false;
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
/// True when `name`, its letters A-Z lower-cased (into `buffer`), contains `lowerNeedle`.
bool ContainsFolded(std::string_view name, std::string_view lowerNeedle, std::string& buffer);

template <class TVisit>
void TNameList::ForEachContaining(std::string_view upperText, TVisit&& visit) const
{
    MakeView();
    ForEachIndexContaining(upperText, [&](int index) { visit(RowName(size_t(index))); });
}

template <class TVisit>
void TNameList::ScanRecords(std::string_view needle, TVisit&& visit) const
{
    std::string buffer;
    for (size_t row = 0; row < FOrder.Size(); ++row)
        if (ContainsFolded(NameAt(FOrder[row]), needle, buffer))
            visit(int(row));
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
    if (!FViewMade) {
        ScanRecords(needle, visit);
        return;
    }
    const std::string_view folded(FFolded.Data(), FFolded.Size());
    size_t row = 0;
    size_t at = FindBytes(folded, needle, 0);
    while (at != std::string_view::npos) {
        row = RowAt(at, row);
        visit(int(row));
        at = FindBytes(folded, needle, FFoldedAt[row] + RowLength(row) + 1);
    }
}

} // namespace lokset
