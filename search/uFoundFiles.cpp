#include "uFoundFiles.h"

#include "platform/uStringList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace lokset {

namespace {

// --- Folded comparison, eight bytes at a time ---------------------------------------------------

constexpr uint64_t cOnes = 0x0101010101010101ull;
constexpr uint64_t cHighBits = 0x8080808080808080ull;

// Each byte A-Z of the word lower-cased, every other byte as it is.
uint64_t FoldWord(uint64_t word)
{
    const uint64_t low7 = word & ~cHighBits;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * cOnes;
    const uint64_t aboveZ = low7 + (0x7f - 'Z') * cOnes;
    const uint64_t upper = (atLeastA ^ aboveZ) & ~word & cHighBits;
    return word | (upper >> 2);
}

// Up to eight bytes folded, as a number that orders as the bytes do (the first byte highest),
// padded with zero bytes.
uint64_t FoldedPrefix(const char* bytes, size_t length)
{
    uint64_t word = 0;
    std::memcpy(&word, bytes, std::min<size_t>(length, 8));
    word = FoldWord(word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// Two names in the list's order: their folded bytes compared unsigned, a prefix first.
int CompareFolded(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        const uint64_t x = FoldedPrefix(a.data() + i, 8);
        const uint64_t y = FoldedPrefix(b.data() + i, 8);
        if (x != y)
            return x < y ? -1 : 1;
    }
    for (; i < common; ++i) {
        const auto x = uint8_t(platform::LowerCaseChar(a[i]));
        const auto y = uint8_t(platform::LowerCaseChar(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Numbers in the records: seven bits a byte, the low ones first, the top bit set on all bytes
// but the last. Names and folder numbers are small, so this is mostly one byte each.
size_t PutVarint(char* out, uint64_t value)
{
    size_t n = 0;
    while (value >= 0x80) {
        out[n++] = char(uint8_t(value) | 0x80);
        value >>= 7;
    }
    out[n++] = char(value);
    return n;
}

uint64_t GetVarint(const char*& in)
{
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = uint8_t(*in++);
        value |= uint64_t(byte & 0x7f) << shift;
        if (byte < 0x80)
            return value;
    }
}

} // namespace

// A name being sorted: eight bytes of its folded form in two halves (so that the key packs into
// twelve bytes) and its record.
struct TNameList::TSortKey {
    uint32_t High, Low;
    uint32_t Record;
    uint64_t Prefix() const { return (uint64_t(High) << 32) | Low; }
};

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

// --- The arena ----------------------------------------------------------------------------------

TNameList::TRecord TNameList::RecordAt(uint32_t at) const
{
    const char* p = FText.Data() + at;
    const auto nameLength = size_t(GetVarint(p));
    const uint64_t fileField = GetVarint(p);
    const auto dir = uint32_t(GetVarint(p));
    const auto fileLength = size_t(fileField >> 1);
    const char* name = p;
    // Without its own bytes the file name begins with the name and goes on after it.
    const char* file = (fileField & 1) ? name + nameLength : name;
    const char* end = (fileField & 1) ? file + fileLength : name + std::max(nameLength, fileLength);
    return {{name, nameLength}, {file, fileLength}, dir, uint32_t(end - FText.Data())};
}

std::string_view TNameList::NameAt(uint32_t at) const
{
    const char* p = FText.Data() + at;
    const auto nameLength = size_t(GetVarint(p));
    GetVarint(p);
    GetVarint(p);
    return {p, nameLength};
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

void TNameList::Add(std::string_view name, std::string_view path)
{
    Add(name, {}, path);
}

void TNameList::Add(std::string_view name, std::string_view dir, std::string_view fileName)
{
    const bool ownFileName = fileName.substr(0, name.size()) != name;
    const std::string_view fileBytes = ownFileName ? fileName : fileName.substr(name.size());
    char header[30];
    size_t headerLength = PutVarint(header, name.size());
    headerLength +=
        PutVarint(header + headerLength, (uint64_t(fileName.size()) << 1) | ownFileName);
    headerLength += PutVarint(header + headerLength, DirFor(dir));
    // Records are found by 32-bit offsets.
    if (FText.Size() + headerLength + name.size() + fileBytes.size() >
        std::numeric_limits<uint32_t>::max())
        throw std::length_error("too many files found");
    FText.Append(header, headerLength);
    FText.Append(name.data(), name.size());
    FText.Append(fileBytes.data(), fileBytes.size());
}

// --- The order ----------------------------------------------------------------------------------

namespace {

// From this many keys on, a radix sort beats a comparison sort.
constexpr size_t cRadixSortFrom = 64;

template <class TKey>
void SortByPrefix(TKey* keys, size_t n)
{
    std::sort(keys, keys + n, [](const TKey& a, const TKey& b) {
        return a.Prefix() != b.Prefix() ? a.Prefix() < b.Prefix() : a.Record < b.Record;
    });
}

// Sorts the keys on their prefixes in place, a byte at a time from the first (`byte` 7, the
// highest) down, each byte's groups then sorted on the next: a byte that all the keys of a group
// share costs one count. Keys of equal prefixes may end in any order.
template <class TKey>
void RadixSort(TKey* keys, size_t n, int byte)
{
    if (n < cRadixSortFrom) {
        SortByPrefix(keys, n);
        return;
    }
    const auto digit = [byte](const TKey& k) { return size_t(k.Prefix() >> (8 * byte)) & 0xff; };
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i)
        ++count[digit(keys[i])];
    size_t start[257], next[256];
    start[0] = 0;
    for (size_t b = 0; b < 256; ++b)
        start[b + 1] = start[b] + count[b];
    if (!std::any_of(count, count + 256, [&](size_t c) { return c == n; })) {
        // Each key swapped straight into its group's next free place.
        std::copy(start, start + 256, next);
        for (size_t b = 0; b < 256; ++b)
            while (next[b] < start[b + 1]) {
                TKey key = keys[next[b]];
                for (size_t d = digit(key); d != b; d = digit(key))
                    std::swap(key, keys[next[d]++]);
                keys[next[b]++] = key;
            }
    }
    if (byte == 0)
        return;
    for (size_t b = 0; b < 256; ++b)
        if (count[b] > 1)
            RadixSort(keys + start[b], count[b], byte - 1);
}

} // namespace

void TNameList::SortKeys(TSortKey* begin, TSortKey* end, size_t depth) const
{
    // Sorted on eight bytes of the folded names from `depth` on, the keys of equal bytes are
    // sorted again on the next eight, and so on: each comparison is of two numbers, and a name
    // is read once a round rather than once a comparison. Where all the bytes are equal, the
    // keys are put in the order their names were added at the end.
    RadixSort(begin, size_t(end - begin), 7);
    for (TSortKey* run = begin; run != end;) {
        TSortKey* runEnd = run + 1;
        while (runEnd != end && runEnd->Prefix() == run->Prefix())
            ++runEnd;
        if (runEnd - run == 1) {
            run->High = run->Low = 0; // in its place, and the only one of its name
            run = runEnd;
            continue;
        }
        size_t longest = 0;
        for (TSortKey* k = run; k != runEnd; ++k) {
            const std::string_view name = NameAt(k->Record);
            longest = std::max(longest, name.size());
            const size_t next = std::min(name.size(), depth + 8);
            const uint64_t prefix = FoldedPrefix(name.data() + next, name.size() - next);
            k->High = uint32_t(prefix >> 32);
            k->Low = uint32_t(prefix);
        }
        if (longest > depth + 8) {
            SortKeys(run, runEnd, depth + 8);
        } else {
            // Equal up to the shortest one's end, zero bytes taken for the missing ones: a
            // shorter name is the start of a longer one, and names of one length are repeats,
            // the first added first. The repeats are marked in Low.
            for (TSortKey* k = run; k != runEnd; ++k)
                k->High = uint32_t(NameAt(k->Record).size());
            std::sort(run, runEnd, [](const TSortKey& a, const TSortKey& b) {
                return a.High != b.High ? a.High < b.High : a.Record < b.Record;
            });
            for (TSortKey* k = runEnd - 1; k != run; --k)
                k->Low = k->High == (k - 1)->High;
            run->Low = 0;
            for (TSortKey* k = run; k != runEnd; ++k)
                k->High = 0;
        }
        run = runEnd;
    }
}

void TNameList::Sort() const
{
    if (FSortedUpTo == FText.Size())
        return;

    // The new names sorted among themselves: on their prefixes, on their folded names where two
    // prefixes are equal, and a name's repeats after it in the order they were added.
    TBuffer<TSortKey> keys;
    size_t pending = 0;
    for (uint32_t at = uint32_t(FSortedUpTo); at < FText.Size(); at = RecordAt(at).End)
        ++pending;
    keys.Reserve(pending);
    const size_t pendingBytes = FText.Size() - FSortedUpTo;
    for (uint32_t at = uint32_t(FSortedUpTo); at < FText.Size();) {
        const TRecord record = RecordAt(at);
        const uint64_t prefix = FoldedPrefix(record.Name.data(), record.Name.size());
        keys.Push({uint32_t(prefix >> 32), uint32_t(prefix), at});
        at = record.End;
    }
    FSortedUpTo = FText.Size();
    TSortKey* const first = keys.Data();
    SortKeys(first, first + keys.Size(), 0);
    // Only the first of each name's repeats stays.
    size_t kept = 0;
    for (size_t i = 0; i < keys.Size(); ++i)
        if (first[i].Low == 0)
            first[kept++] = first[i];

    const size_t sorted = FOrder.Size();
    if (sorted == 0 && !FViewMade) {
        // The first sort of a list nobody filtered by name (the whole of a search that is read at
        // its end): the records' offsets take the keys' own block.
        TSortKey* block = keys.Release();
        for (size_t i = 0; i < kept; ++i) {
            const uint32_t record = block[i].Record;
            std::memcpy(reinterpret_cast<char*>(block) + i * sizeof(uint32_t), &record,
                        sizeof record);
        }
        if (kept == 0) {
            std::free(block);
            return;
        }
        // A shrink that fails leaves the block as it was, which serves as well.
        void* shrunk = std::realloc(block, kept * sizeof(uint32_t));
        const size_t capacity = shrunk ? kept : pending * sizeof(TSortKey) / sizeof(uint32_t);
        FOrder.Adopt(static_cast<uint32_t*>(shrunk ? shrunk : block), kept, capacity);
        return;
    }

    // Merged with the sorted run into a new one; a name the run has already is dropped. Once the
    // view is made the run's names are read from it, in order.
    TBuffer<uint32_t> order, foldedAt;
    TBuffer<char> folded, names;
    order.Reserve(sorted + kept);
    if (FViewMade) {
        foldedAt.Reserve(sorted + kept);
        folded.Reserve(FFolded.Size() + pendingBytes);
        names.Reserve(folded.Capacity());
    }
    // A row of the view: its folded name and its name as found, each ended by '\0'.
    const auto appendView = [&](std::string_view foldedName, std::string_view name) {
        foldedAt.Push(uint32_t(folded.Size()));
        folded.Append(foldedName.data(), foldedName.size() + 1);
        names.Append(name.data(), name.size() + 1);
    };
    std::string foldBuffer;
    const auto appendNew = [&](uint32_t record, std::string_view name) {
        order.Push(record);
        if (!FViewMade)
            return;
        foldBuffer.resize(name.size());
        for (size_t i = 0; i < name.size(); ++i)
            foldBuffer[i] = platform::LowerCaseChar(name[i]);
        appendView(foldBuffer, {name.data(), name.size()});
    };
    size_t row = 0;
    std::string_view rowName;
    uint64_t rowPrefix = 0;
    const auto readRow = [&] {
        rowName = FViewMade ? std::string_view(FFolded.Data() + FFoldedAt[row], RowLength(row))
                            : NameAt(FOrder[row]);
        rowPrefix = FoldedPrefix(rowName.data(), rowName.size());
    };
    const auto nextRow = [&] {
        order.Push(FOrder[row]);
        if (FViewMade)
            appendView(rowName, RowName(row));
        if (++row < sorted)
            readRow();
    };
    if (sorted)
        readRow();
    for (size_t i = 0; i < kept; ++i) {
        const uint32_t record = first[i].Record;
        const std::string_view name = NameAt(record);
        const uint64_t prefix = FoldedPrefix(name.data(), name.size());
        int c = -1;
        while (row < sorted && (c = rowPrefix != prefix ? (rowPrefix < prefix ? -1 : 1)
                                                        : CompareFolded(rowName, name)) < 0)
            nextRow();
        if (row < sorted && c == 0)
            continue; // found earlier
        appendNew(record, name);
    }
    while (row < sorted)
        nextRow();
    FOrder = std::move(order);
    if (FViewMade) {
        FFoldedAt = std::move(foldedAt);
        FFolded = std::move(folded);
        FRowNames = std::move(names);
    }
}

void TNameList::MakeView() const
{
    Sort();
    if (FViewMade)
        return;
    size_t bytes = 0;
    for (size_t row = 0; row < FOrder.Size(); ++row)
        bytes += NameAt(FOrder[row]).size() + 1;
    FFolded.Reserve(bytes);
    FRowNames.Reserve(bytes);
    FFoldedAt.Reserve(FOrder.Size());
    for (size_t row = 0; row < FOrder.Size(); ++row) {
        const std::string_view name = NameAt(FOrder[row]);
        const size_t at = FFolded.Size();
        FFoldedAt.Push(uint32_t(at));
        FFolded.Resize(at + name.size() + 1);
        FRowNames.Resize(at + name.size() + 1);
        for (size_t i = 0; i < name.size(); ++i)
            FFolded[at + i] = platform::LowerCaseChar(name[i]);
        FFolded[at + name.size()] = '\0';
        std::memcpy(FRowNames.Data() + at, name.data(), name.size());
        FRowNames[at + name.size()] = '\0';
    }
    FViewMade = true;
}

size_t TNameList::RowAt(size_t at, size_t row) const
{
    // Hits come in order, often close together: gallop from the last hit's row, then search
    // the last step's range, so a hit costs the logarithm of its distance, not of the list.
    const size_t rows = FFoldedAt.Size();
    const auto startsAfter = [&](size_t r) { return r >= rows || FFoldedAt[r] > at; };
    size_t step = 1;
    while (!startsAfter(row + step)) {
        row += step;
        step *= 2;
    }
    // The row starts at or before `at`; row + step starts after it (or is past the end).
    const uint32_t* begin = FFoldedAt.Data();
    const uint32_t* next =
        std::upper_bound(begin + row, begin + std::min(row + step, rows), uint32_t(at));
    return size_t(next - begin) - 1;
}

bool ContainsFolded(std::string_view name, std::string_view needle, std::string& buffer)
{
    if (name.size() < needle.size())
        return false;
    buffer.resize(name.size());
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        word = FoldWord(word);
        std::memcpy(buffer.data() + i, &word, 8);
    }
    for (; i < name.size(); ++i)
        buffer[i] = platform::LowerCaseChar(name[i]);
    return FindBytes(buffer, needle, 0) != std::string_view::npos;
}

size_t TNameList::LowerBound(std::string_view name) const
{
    Sort();
    size_t lo = 0, hi = FOrder.Size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (CompareFolded(NameAt(FOrder[mid]), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TNameList::FirstStartingWith(std::string_view text) const
{
    // A name that begins with the text is not below it, and below every name that is not below
    // it and does not begin with it.
    const size_t row = LowerBound(text);
    if (row == FOrder.Size())
        return -1;
    const std::string_view name = NameAt(FOrder[row]);
    return name.size() >= text.size() && CompareFolded(name.substr(0, text.size()), text) == 0
               ? int(row)
               : -1;
}

int TNameList::IndexOf(std::string_view name, std::string* path) const
{
    const size_t lo = LowerBound(name);
    if (lo == FOrder.Size() || CompareFolded(NameAt(FOrder[lo]), name) != 0)
        return -1;
    if (path)
        *path = Path(int(lo));
    return int(lo);
}

uint32_t TNameList::RecordOfRow(int index) const
{
    if (index < 0 || index >= Count())
        throw platform::EStringListError("List index out of bounds (" + std::to_string(index) +
                                         ")");
    return FOrder[size_t(index)];
}

std::string_view TNameList::Name(int index) const
{
    const uint32_t record = RecordOfRow(index);
    return FViewMade ? RowName(size_t(index)) : NameAt(record);
}

std::string TNameList::Path(int index) const
{
    const TRecord record = RecordAt(RecordOfRow(index));
    std::string path(DirAt(record.Dir));
    path.append(record.File);
    return path;
}

std::string_view TNameList::Dir(int index) const
{
    return DirAt(RecordAt(RecordOfRow(index)).Dir);
}

std::string_view TNameList::FileName(int index) const
{
    return RecordAt(RecordOfRow(index)).File;
}

void TNameList::PathAt(int index, std::string_view& dir, std::string_view& fileName) const
{
    const TRecord record = RecordAt(RecordOfRow(index));
    dir = DirAt(record.Dir);
    fileName = record.File;
}

size_t TNameList::AllocatedBytes() const
{
    return FText.Capacity() + FDirs.capacity() + FDirStarts.capacity() * sizeof(uint32_t) +
           FOrder.Capacity() * sizeof(uint32_t) + FFolded.Capacity() + FRowNames.Capacity() +
           FFoldedAt.Capacity() * sizeof(uint32_t);
}

} // namespace lokset
