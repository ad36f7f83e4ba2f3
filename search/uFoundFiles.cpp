#include "uFoundFiles.h"

#include "platform/uStringList.h"

#include <algorithm>
#include <cstring>

namespace lokset {

namespace {

// Chunks split in two when they reach this many entries: an insert then moves at most this many
// entries and their folded names, a few kilobytes.
constexpr size_t cChunkCapacity = 256;

// Folded names in the list's order: bytes compared unsigned, a prefix first.
int CompareFolded(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

size_t FindBytes(std::string_view haystack, std::string_view needle, size_t from)
{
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

size_t TNameList::ChunkFor(std::string_view key) const
{
    // The first chunk whose last name is not below `key`; past all of them, the last chunk.
    size_t lo = 0, hi = FChunks.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const TChunk& c = FChunks[mid];
        if (CompareFolded(c.FoldedOf(c.Entries.back()), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == FChunks.size() ? lo - 1 : lo;
}

size_t TNameList::PlaceIn(const TChunk& chunk, std::string_view key)
{
    const auto at = std::lower_bound(chunk.Entries.begin(), chunk.Entries.end(), key,
                                     [&](const TEntry& e, std::string_view k) {
                                         return CompareFolded(chunk.FoldedOf(e), k) < 0;
                                     });
    return size_t(at - chunk.Entries.begin());
}

bool TNameList::Add(std::string_view name, std::string_view path)
{
    return Add(name, path, {});
}

bool TNameList::Add(std::string_view name, std::string_view dir, std::string_view fileName)
{
    // File names are short: their folded form goes on the stack.
    char shortKey[256];
    std::string longKey;
    std::string_view key;
    if (name.size() <= sizeof(shortKey)) {
        for (size_t i = 0; i < name.size(); ++i)
            shortKey[i] = platform::LowerCaseChar(name[i]);
        key = std::string_view(shortKey, name.size());
    } else {
        longKey = platform::LowerCase(name);
        key = longKey;
    }
    if (FChunks.empty())
        FChunks.emplace_back();
    // Only the first chunk of an empty list is ever empty.
    const size_t chunkIndex = FChunks[0].Entries.empty() ? 0 : ChunkFor(key);
    TChunk& chunk = FChunks[chunkIndex];
    const size_t at = PlaceIn(chunk, key);
    if (at < chunk.Entries.size() && chunk.FoldedOf(chunk.Entries[at]) == key)
        return false;
    Insert(chunk, at, name, key, dir, fileName);
    ++FCount;
    SplitIfFull(chunkIndex);
    return true;
}

void TNameList::Insert(TChunk& chunk, size_t at, std::string_view name, std::string_view key,
                       std::string_view dir, std::string_view fileName)
{
    TEntry e;
    e.Name = uint32_t(chunk.Text.size());
    e.NameLen = uint32_t(name.size());
    chunk.Text.append(name);
    e.Path = uint32_t(chunk.Text.size());
    e.PathLen = uint32_t(dir.size() + fileName.size());
    chunk.Text.append(dir).append(fileName);

    e.Folded = at < chunk.Entries.size() ? chunk.Entries[at].Folded : uint32_t(chunk.Folded.size());
    const size_t added = key.size() + 1;
    chunk.Folded.insert(e.Folded, added, '\0');
    std::memcpy(chunk.Folded.data() + e.Folded, key.data(), key.size());
    for (size_t i = at; i < chunk.Entries.size(); ++i)
        chunk.Entries[i].Folded += uint32_t(added);
    chunk.Entries.insert(chunk.Entries.begin() + std::ptrdiff_t(at), e);
}

void TNameList::SplitIfFull(size_t chunkIndex)
{
    if (FChunks[chunkIndex].Entries.size() < cChunkCapacity)
        return;
    TChunk old = std::move(FChunks[chunkIndex]);
    TChunk low, high;
    const size_t half = old.Entries.size() / 2;
    for (size_t i = 0; i < old.Entries.size(); ++i) {
        TChunk& to = i < half ? low : high;
        const TEntry& e = old.Entries[i];
        Insert(to, to.Entries.size(), old.NameOf(e), old.FoldedOf(e), old.PathOf(e), {});
    }
    FChunks[chunkIndex] = std::move(low);
    FChunks.insert(FChunks.begin() + std::ptrdiff_t(chunkIndex) + 1, std::move(high));
}

int TNameList::IndexOf(std::string_view name, std::string* path) const
{
    if (FCount == 0)
        return -1;
    const std::string key = platform::LowerCase(name);
    const size_t chunkIndex = ChunkFor(key);
    const TChunk& chunk = FChunks[chunkIndex];
    const size_t at = PlaceIn(chunk, key);
    if (at == chunk.Entries.size() || chunk.FoldedOf(chunk.Entries[at]) != key)
        return -1;
    if (path)
        path->assign(chunk.PathOf(chunk.Entries[at]));
    int index = int(at);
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
    size_t bytes = FChunks.capacity() * sizeof(TChunk);
    for (const TChunk& c : FChunks)
        bytes += c.Text.capacity() + c.Folded.capacity() + c.Entries.capacity() * sizeof(TEntry);
    return bytes;
}

} // namespace lokset
