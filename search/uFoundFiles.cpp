#include "uFoundFiles.h"

#include "platform/uStringList.h"

#include <algorithm>
#include <cstring>

namespace lokset {

namespace {

// Folded names in the list's order: bytes compared unsigned, a prefix first.
int CompareFolded(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The first eight bytes of a folded name, big-endian and padded with zero bytes: where two
// prefixes differ, they order the names as CompareFolded does.
uint64_t PrefixOf(std::string_view key)
{
    uint64_t prefix = 0;
    const size_t n = std::min<size_t>(key.size(), 8);
    for (size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < n ? uint8_t(key[i]) : 0u);
    return prefix;
}

// A name being sorted: its prefix, its entry and where its folded form is.
struct TSortKey {
    uint64_t Prefix;
    uint32_t Entry;
    uint32_t Folded;
};

// Folds a name into `out`; file names are short, so this stays on the caller's buffer.
std::string_view Fold(std::string_view name, std::string& out)
{
    out.resize(name.size());
    for (size_t i = 0; i < name.size(); ++i)
        out[i] = platform::LowerCaseChar(name[i]);
    return out;
}

bool EqualsFolded(std::string_view name, std::string_view key)
{
    if (name.size() != key.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (platform::LowerCaseChar(name[i]) != key[i])
            return false;
    return true;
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
    *this = TNameList();
}

std::string_view TNameList::FileOf(const TEntry& e) const
{
    const uint32_t length = e.FileLen & ~cOwnFileName;
    const uint32_t start = (e.FileLen & cOwnFileName) ? e.Text + e.NameLen : e.Text;
    return {FText.data() + start, length};
}

std::string_view TNameList::DirAt(size_t dir) const
{
    const size_t start = FDirStarts[dir];
    const size_t end = dir + 1 < FDirStarts.size() ? FDirStarts[dir + 1] : FDirs.size();
    return std::string_view(FDirs).substr(start, end - start);
}

uint32_t TNameList::DirFor(std::string_view dir)
{
    // The walk adds a folder's files together: a folder is stored once for each run of them.
    if (!FDirStarts.empty() && DirAt(FDirStarts.size() - 1) == dir)
        return uint32_t(FDirStarts.size() - 1);
    FDirStarts.push_back(uint32_t(FDirs.size()));
    FDirs.append(dir);
    return uint32_t(FDirStarts.size() - 1);
}

uint32_t TNameList::HashOf(std::string_view key)
{
    // FNV-1a: file names are short, and this needs no more than a good spread of them.
    uint32_t h = 2166136261u;
    for (const char c : key)
        h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

size_t TNameList::SlotOf(std::string_view key, uint32_t hash) const
{
    // The hash kept beside each entry spares a look at the names of most other entries.
    const size_t mask = FSlots.size() - 1;
    size_t slot = hash & mask;
    while (
        FSlots[slot].Entry != 0 &&
        (FSlots[slot].Hash != hash || !EqualsFolded(NameOf(FEntries[FSlots[slot].Entry - 1]), key)))
        slot = (slot + 1) & mask;
    return slot;
}

void TNameList::GrowSlots()
{
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(std::max<size_t>(1024, old.size() * 2), TSlot{});
    const size_t mask = FSlots.size() - 1;
    for (const TSlot& s : old) {
        if (s.Entry == 0)
            continue;
        size_t slot = s.Hash & mask;
        while (FSlots[slot].Entry != 0)
            slot = (slot + 1) & mask;
        FSlots[slot] = s;
    }
}

bool TNameList::Add(std::string_view name, std::string_view path)
{
    return Add(name, {}, path);
}

bool TNameList::Add(std::string_view name, std::string_view dir, std::string_view fileName)
{
    // Below half full, so that a probe ends soon at a free slot.
    if ((FEntries.size() + 1) * 2 > FSlots.size())
        GrowSlots();
    // The name is folded where the sort will want it; taken back if the name is there already.
    const size_t foldedAt = FPendingFolded.size();
    FPendingFolded.resize(foldedAt + name.size());
    for (size_t i = 0; i < name.size(); ++i)
        FPendingFolded[foldedAt + i] = platform::LowerCaseChar(name[i]);
    const std::string_view key = std::string_view(FPendingFolded).substr(foldedAt);
    const uint32_t hash = HashOf(key);
    const size_t slot = SlotOf(key, hash);
    if (FSlots[slot].Entry != 0) {
        FPendingFolded.resize(foldedAt);
        return false;
    }

    TEntry e;
    e.Text = uint32_t(FText.size());
    e.Dir = DirFor(dir);
    e.NameLen = uint32_t(name.size());
    e.FileLen = uint32_t(fileName.size());
    FText.append(name);
    if (fileName.substr(0, name.size()) == name) {
        FText.append(fileName.substr(name.size()));
    } else {
        e.FileLen |= cOwnFileName;
        FText.append(fileName);
    }
    FEntries.push_back(e);
    FSlots[slot] = {hash, uint32_t(FEntries.size())};
    return true;
}

void TNameList::Sort() const
{
    const size_t sorted = FOrder.size();
    if (sorted == FEntries.size())
        return;

    // The new names sorted among themselves: on their prefixes, on their folded names where two
    // prefixes are equal.
    std::vector<TSortKey> keys;
    keys.reserve(FEntries.size() - sorted);
    uint32_t at = 0;
    for (size_t i = sorted; i < FEntries.size(); ++i) {
        const uint32_t length = FEntries[i].NameLen;
        keys.push_back(
            {PrefixOf(std::string_view(FPendingFolded).substr(at, length)), uint32_t(i), at});
        at += length;
    }
    const auto foldedOf = [&](const TSortKey& k) {
        return std::string_view(FPendingFolded).substr(k.Folded, FEntries[k.Entry].NameLen);
    };
    std::sort(keys.begin(), keys.end(), [&](const TSortKey& a, const TSortKey& b) {
        if (a.Prefix != b.Prefix)
            return a.Prefix < b.Prefix;
        return CompareFolded(foldedOf(a), foldedOf(b)) < 0;
    });

    // Merged with the sorted run into a new one. The names are distinct, so no two are equal.
    std::vector<uint32_t> order, foldedAt;
    std::string folded, names;
    order.reserve(FEntries.size());
    foldedAt.reserve(FEntries.size());
    folded.reserve(FFolded.size() + FPendingFolded.size() + keys.size());
    // The names in row order are kept up only once a filter asked for them.
    const bool withNames = FRowNamesMade;
    if (withNames)
        names.reserve(folded.capacity());
    const auto append = [&](uint32_t entry, std::string_view foldedName, std::string_view name) {
        order.push_back(entry);
        foldedAt.push_back(uint32_t(folded.size()));
        folded.append(foldedName);
        folded.push_back('\0');
        if (withNames) {
            names.append(name);
            names.push_back('\0');
        }
    };
    const auto rowName = [&](size_t r) { return withNames ? RowName(r) : std::string_view(); };
    size_t row = 0;
    uint64_t rowPrefix = sorted ? PrefixOf(FoldedAt(0)) : 0;
    for (const TSortKey& k : keys) {
        const std::string_view key = foldedOf(k);
        while (row < sorted && (rowPrefix < k.Prefix ||
                                (rowPrefix == k.Prefix && CompareFolded(FoldedAt(row), key) < 0))) {
            append(FOrder[row], FoldedAt(row), rowName(row));
            if (++row < sorted)
                rowPrefix = PrefixOf(FoldedAt(row));
        }
        append(k.Entry, key, NameOf(FEntries[k.Entry]));
    }
    for (; row < sorted; ++row)
        append(FOrder[row], FoldedAt(row), rowName(row));
    FOrder = std::move(order);
    FFoldedAt = std::move(foldedAt);
    FFolded = std::move(folded);
    FRowNames = std::move(names);
    std::string().swap(FPendingFolded);
}

size_t TNameList::RowAt(size_t at, size_t row) const
{
    // Hits come in order, often close together: gallop from the last hit's row, then search
    // the last step's range, so a hit costs the logarithm of its distance, not of the list.
    const auto startsAfter = [&](size_t r) { return r >= FFoldedAt.size() || FFoldedAt[r] > at; };
    size_t step = 1;
    while (!startsAfter(row + step)) {
        row += step;
        step *= 2;
    }
    // The row starts at or before `at`; row + step starts after it (or is past the end).
    const size_t end = std::min(row + step, FFoldedAt.size());
    const auto next = std::upper_bound(FFoldedAt.begin() + std::ptrdiff_t(row),
                                       FFoldedAt.begin() + std::ptrdiff_t(end), uint32_t(at));
    return size_t(next - FFoldedAt.begin()) - 1;
}

int TNameList::IndexOf(std::string_view name, std::string* path) const
{
    if (FEntries.empty())
        return -1;
    std::string keyBuffer;
    const std::string_view key = Fold(name, keyBuffer);
    if (FSlots[SlotOf(key, HashOf(key))].Entry == 0)
        return -1;
    Sort();
    // The name is there, so the first row not below it is its row.
    size_t lo = 0, hi = FOrder.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (CompareFolded(FoldedAt(mid), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (path)
        *path = Path(int(lo));
    return int(lo);
}

const TNameList::TEntry& TNameList::EntryAt(int index) const
{
    if (index < 0 || index >= Count())
        throw platform::EStringListError("List index out of bounds (" + std::to_string(index) +
                                         ")");
    Sort();
    return FEntries[FOrder[size_t(index)]];
}

void TNameList::MakeRowNames() const
{
    Sort();
    if (FRowNamesMade)
        return;
    FRowNames.assign(FFolded.size(), '\0');
    for (size_t row = 0; row < FOrder.size(); ++row) {
        const std::string_view name = NameOf(FEntries[FOrder[row]]);
        std::memcpy(FRowNames.data() + FFoldedAt[row], name.data(), name.size());
    }
    FRowNamesMade = true;
}

std::string_view TNameList::Name(int index) const
{
    const TEntry& e = EntryAt(index);
    return FRowNamesMade ? RowName(size_t(index)) : NameOf(e);
}

std::string TNameList::Path(int index) const
{
    const TEntry& e = EntryAt(index);
    std::string path(DirOf(e));
    path.append(FileOf(e));
    return path;
}

std::string_view TNameList::Dir(int index) const
{
    return DirOf(EntryAt(index));
}

std::string_view TNameList::FileName(int index) const
{
    return FileOf(EntryAt(index));
}

size_t TNameList::AllocatedBytes() const
{
    return FText.capacity() + FDirs.capacity() + FDirStarts.capacity() * sizeof(uint32_t) +
           FEntries.capacity() * sizeof(TEntry) + FSlots.capacity() * sizeof(TSlot) +
           FOrder.capacity() * sizeof(uint32_t) + FFolded.capacity() + FRowNames.capacity() +
           FFoldedAt.capacity() * sizeof(uint32_t) + FPendingFolded.capacity();
}

} // namespace lokset
