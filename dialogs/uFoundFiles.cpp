/*
 * Keeps a list of names, unique apart from ASCII case, each with its path, in sorted chunks, and
 * offers byte helpers for upper-casing and searching text. Adding and looking up share one path: a
 * binary search for the chunk, then one inside it. A new entry goes into that chunk's texts and
 * the chunk is halved when full. Entries hold offsets into their own chunk's texts, so they mean
 * nothing in another chunk. Access by index counts through the chunk sizes.
 */
#include "uFoundFiles.h"

#include "platform/uStringList.h"

#include <algorithm>
#include <cstring>

namespace lokset {

namespace {

// Chunks split in two when they reach this many entries: an insert then moves at most this many
// entries and their upper-cased names, a few kilobytes.
constexpr size_t cChunkCapacity = 1024;

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The order of the settings' sorted lists (CompareText): letters folded to lower case, every
// other byte by its value.
int Compare(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes above 127 sort after ASCII. Folding to lower case puts "_" (95)
        // before the letters (97 and up).
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

// The length never changes, so an offset in the result is the same offset in the original.
std::string UpperCaseAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = UpperAscii(c);
    return upper;
}

size_t FindBytes(std::string_view haystack, std::string_view needle, size_t from)
{
    // Testing `from` first keeps the subtraction from wrapping below zero.
    if (from > haystack.size() || needle.size() > haystack.size() - from)
        return std::string_view::npos;
    const void* hit =
        memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit ? size_t(static_cast<const char*>(hit) - haystack.data()) : std::string_view::npos;
}

void TNameList::Clear()
{
    FChunks.clear();
    FCount = 0;
}

// Needs at least one chunk, and none empty: otherwise lo - 1 wraps, or back() has no entry to
// return.
size_t TNameList::ChunkFor(std::string_view name) const
{
    // The first chunk whose last name is not below `name`; past all of them, the last chunk.
    size_t lo = 0, hi = FChunks.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const TChunk& c = FChunks[mid];
        if (Compare(c.NameOf(c.Entries.back()), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == FChunks.size() ? lo - 1 : lo;
}

bool TNameList::Add(std::string_view name, std::string_view path)
{
    if (FChunks.empty())
        FChunks.emplace_back();
    // Only the first chunk of an empty list is ever empty.
    const size_t chunkIndex = FChunks[0].Entries.empty() ? 0 : ChunkFor(name);
    TChunk& chunk = FChunks[chunkIndex];
    const auto at = std::lower_bound(
        chunk.Entries.begin(), chunk.Entries.end(), name,
        [&](const TEntry& e, std::string_view n) { return Compare(chunk.NameOf(e), n) < 0; });
    // A name already present keeps its first path.
    if (at != chunk.Entries.end() && Compare(chunk.NameOf(*at), name) == 0)
        return false;
    Insert(chunk, size_t(at - chunk.Entries.begin()), name, path);
    ++FCount;
    // Last, because a split moves the chunk's contents away and may reallocate FChunks, leaving
    // `chunk` stale.
    SplitIfFull(chunkIndex);
    return true;
}

// Text grows in order of arrival, while Upper stays in list order with a zero byte after each
// name.
void TNameList::Insert(TChunk& chunk, size_t at, std::string_view name, std::string_view path)
{
    TEntry e;
    e.Name = uint32_t(chunk.Text.size());
    e.NameLen = uint32_t(name.size());
    chunk.Text.append(name);
    e.Path = uint32_t(chunk.Text.size());
    e.PathLen = uint32_t(path.size());
    chunk.Text.append(path);

    // Between "a" and "c", Upper is "A\0C\0"; a new "b" takes offset 2 and "c" moves from 2 to 4.
    e.Upper = at < chunk.Entries.size() ? chunk.Entries[at].Upper : uint32_t(chunk.Upper.size());
    std::string upper = UpperCaseAscii(name);
    upper.push_back('\0');
    chunk.Upper.insert(e.Upper, upper);
    // Must run before the new entry goes in, or its own offset would be shifted too.
    for (size_t i = at; i < chunk.Entries.size(); ++i)
        chunk.Entries[i].Upper += uint32_t(upper.size());
    chunk.Entries.insert(chunk.Entries.begin() + std::ptrdiff_t(at), e);
}

void TNameList::SplitIfFull(size_t chunkIndex)
{
    if (FChunks[chunkIndex].Entries.size() < cChunkCapacity)
        return;
    // The old chunk stays alive here while its names and paths are copied. Inserting each at the
    // end rebuilds the offsets from zero without shifting any.
    TChunk old = std::move(FChunks[chunkIndex]);
    TChunk low, high;
    const size_t half = old.Entries.size() / 2;
    for (size_t i = 0; i < old.Entries.size(); ++i) {
        TChunk& to = i < half ? low : high;
        Insert(to, to.Entries.size(), old.NameOf(old.Entries[i]), old.PathOf(old.Entries[i]));
    }
    FChunks[chunkIndex] = std::move(low);
    FChunks.insert(FChunks.begin() + std::ptrdiff_t(chunkIndex) + 1, std::move(high));
}

int TNameList::IndexOf(std::string_view name, std::string* path) const
{
    // Also guards ChunkFor, which cannot work on an empty list.
    if (FCount == 0)
        return -1;
    const size_t chunkIndex = ChunkFor(name);
    const TChunk& chunk = FChunks[chunkIndex];
    const auto at = std::lower_bound(
        chunk.Entries.begin(), chunk.Entries.end(), name,
        [&](const TEntry& e, std::string_view n) { return Compare(chunk.NameOf(e), n) < 0; });
    if (at == chunk.Entries.end() || Compare(chunk.NameOf(*at), name) != 0)
        return -1;
    if (path)
        path->assign(chunk.PathOf(*at));
    // Position 3 in the second chunk, after a first one of 512 entries, gives index 515.
    int index = int(at - chunk.Entries.begin());
    for (size_t i = 0; i < chunkIndex; ++i)
        index += int(FChunks[i].Entries.size());
    return index;
}

const TNameList::TEntry& TNameList::EntryAt(int index, const TChunk*& chunk) const
{
    if (index < 0 || index >= FCount)
        throw platform::EStringListError("List index out of bounds (" + std::to_string(index) +
                                         ")");
    for (const TChunk& c : FChunks) {
        if (size_t(index) < c.Entries.size()) {
            chunk = &c;
            return c.Entries[size_t(index)];
        }
        index -= int(c.Entries.size());
    }
    throw platform::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// The view points into the chunk's text, so use it before the next Add or Clear.
std::string_view TNameList::Name(int index) const
{
    const TChunk* chunk = nullptr;
    const TEntry& e = EntryAt(index, chunk);
    return chunk->NameOf(e);
}

std::string_view TNameList::Path(int index) const
{
    const TChunk* chunk = nullptr;
    const TEntry& e = EntryAt(index, chunk);
    return chunk->PathOf(e);
}

size_t TNameList::AllocatedBytes() const
{
    // Capacities, not sizes: spare room counts as well.
    size_t bytes = FChunks.capacity() * sizeof(TChunk);
    for (const TChunk& c : FChunks)
        bytes += c.Text.capacity() + c.Upper.capacity() + c.Entries.capacity() * sizeof(TEntry);
    return bytes;
}

} // namespace lokset
