#pragma once
// The finder's result lists: the display names of the files found, kept sorted case-insensitively
// with the first spelling kept, and beside each the full path of the first file found under it.
// Names and paths live in one structure, so the i-th path always belongs to the i-th name.
//
// Built for hundreds of thousands of names arriving one by one while the user filters them: the
// entries sit in sorted chunks of bounded size, so an insert moves at most one chunk, and each
// chunk keeps its names case-folded in one contiguous buffer, in order. Comparing folded names
// byte by byte is the list's order, so a search compares memory; and a filter scans memory
// instead of folding names on every keystroke. Not thread-safe: the dialog's lock guards it.

#include "platform/uSysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lokset {

class TNameList {
public:
    int Count() const { return FCount; }
    void Clear();

    /// Inserts `name` with `path` in order, unless the name is there already in any letter case,
    /// in which case nothing changes. True when it was added.
    bool Add(std::string_view name, std::string_view path);
    /// The same with the path given as its folder and its file name, joined as they are stored.
    bool Add(std::string_view name, std::string_view dir, std::string_view fileName);

    /// The index of the name (ignoring case), or -1. The name's path through `path` when found.
    int IndexOf(std::string_view name, std::string* path = nullptr) const;

    /// Name and path at an index (0..Count()-1). The chunk is found by walking the chunks.
    std::string_view Name(int index) const;
    std::string_view Path(int index) const;

    /// Calls `visit(name)` for every name, in order, whose upper-cased form contains
    /// `upperText` (already upper-cased). An empty text matches nothing.
    template <class TVisit>
    void ForEachContaining(std::string_view upperText, TVisit&& visit) const;
    /// The same, calling `visit(name, path)`.
    template <class TVisit>
    void ForEachEntryContaining(std::string_view upperText, TVisit&& visit) const;

    /// The bytes held, for the memory figures.
    size_t AllocatedBytes() const;

private:
    struct TEntry {
        uint32_t Name;   // offset in Text
        uint32_t Path;   // offset in Text
        uint32_t Folded; // offset in Folded
        uint32_t NameLen;
        uint32_t PathLen;
    };
    struct TChunk {
        std::string Text;            // names and paths, appended as they come
        std::string Folded;          // lower-cased names in entry order, each ended by '\0'
        std::vector<TEntry> Entries; // in sorted order
        std::string_view NameOf(const TEntry& e) const { return {Text.data() + e.Name, e.NameLen}; }
        std::string_view PathOf(const TEntry& e) const { return {Text.data() + e.Path, e.PathLen}; }
        std::string_view FoldedOf(const TEntry& e) const
        {
            return {Folded.data() + e.Folded, e.NameLen};
        }
    };

    // The chunk that holds or would take the name folded to `key`, and the place in it.
    size_t ChunkFor(std::string_view key) const;
    static size_t PlaceIn(const TChunk& chunk, std::string_view key);
    static void Insert(TChunk& chunk, size_t at, std::string_view name, std::string_view key,
                       std::string_view dir, std::string_view fileName);
    void SplitIfFull(size_t chunkIndex);
    const TEntry& EntryAt(int index, const TChunk*& chunk) const;

    std::vector<TChunk> FChunks;
    int FCount = 0;
};

/// The paths of a name list as a list of their own: the i-th path is that of the i-th name.
class TPathColumn {
public:
    explicit TPathColumn(const TNameList& names) : FNames(names) {}
    int Count() const { return FNames.Count(); }
    std::string_view operator[](int index) const { return FNames.Path(index); }

private:
    const TNameList& FNames;
};

/// Position of `needle` in `haystack`, or npos: a plain substring search (no case folding).
size_t FindBytes(std::string_view haystack, std::string_view needle, size_t from);

template <class TVisit>
void TNameList::ForEachContaining(std::string_view upperText, TVisit&& visit) const
{
    ForEachEntryContaining(upperText,
                           [&](std::string_view name, std::string_view) { visit(name); });
}

template <class TVisit>
void TNameList::ForEachEntryContaining(std::string_view upperText, TVisit&& visit) const
{
    if (upperText.empty() || upperText.find('\0') != std::string_view::npos)
        return;
    // Letters fold one to one, so the upper-cased text is in a name exactly when its lower-cased
    // form is in the folded name.
    const std::string needle = platform::LowerCase(upperText);
    for (const TChunk& chunk : FChunks) {
        const std::string_view folded = chunk.Folded;
        size_t entry = 0;
        size_t at = FindBytes(folded, needle, 0);
        while (at != std::string_view::npos) {
            // The hit lies in the last entry that starts at or before it.
            while (entry + 1 < chunk.Entries.size() && chunk.Entries[entry + 1].Folded <= at)
                ++entry;
            const TEntry& e = chunk.Entries[entry];
            visit(chunk.NameOf(e), chunk.PathOf(e));
            at = FindBytes(folded, needle, e.Folded + e.NameLen + 1);
        }
    }
}

} // namespace lokset
