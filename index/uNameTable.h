#pragma once
// Rows by name, without regard to ASCII case: an open-addressing table of row numbers and the
// hashes of their names, the names themselves kept by the caller. A look-up allocates nothing.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace identifiers {

class TNameTable {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    /// The same for names that differ in ASCII letter case only. Eight bytes at a time: every
    /// declaration of a refresh is hashed, and most names are longer than a few letters.
    static uint32_t Hash(std::string_view name)
    {
        constexpr uint64_t k = 0x9fb21c651e98df25ull;
        uint64_t h = name.size() * k;
        size_t i = 0;
        uint64_t word;
        for (; i + 8 <= name.size(); i += 8) {
            std::memcpy(&word, name.data() + i, 8);
            h = (h ^ UpperAsciiLetters(word)) * k;
            h ^= h >> 32;
        }
        if (i < name.size()) {
            word = 0;
            std::memcpy(&word, name.data() + i, name.size() - i);
            h = (h ^ UpperAsciiLetters(word)) * k;
        }
        // The table takes the low bits: every bit of the words is spread into them.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return static_cast<uint32_t>(h);
    }

    static bool SameName(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const unsigned x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
            // Equal, or the same letter in the other case.
            if (x != y && ((x ^ y) != 0x20 || ((x | 0x20) - 'a') > 25u))
                return false;
        }
        return true;
    }

    /// The row whose name (as nameOf(row) gives it) is `name`, or kNone.
    template <class TNameOf>
    uint32_t Find(std::string_view name, uint32_t hash, const TNameOf& nameOf) const
    {
        if (FSlots.empty())
            return kNone;
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (slot.Row == kNone)
                return kNone;
            if (slot.Hash == hash && SameName(nameOf(slot.Row), name))
                return slot.Row;
        }
    }

    /// Calls found(row) for every row whose name is `name` (in another case, say).
    template <class TNameOf, class TFound>
    void FindAll(std::string_view name, uint32_t hash, const TNameOf& nameOf,
                 const TFound& found) const
    {
        if (FSlots.empty())
            return;
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (slot.Row == kNone)
                return;
            if (slot.Hash == hash && SameName(nameOf(slot.Row), name))
                found(slot.Row);
        }
    }

    /// Adds a row (for a name not in the table, unless FindAll is how it is read).
    void Insert(uint32_t hash, uint32_t row)
    {
        if ((FCount + 1) * 2 > FSlots.size())
            Grow();
        Place(hash, row);
        ++FCount;
    }

    void Clear()
    {
        FSlots.clear();
        FMask = 0;
        FCount = 0;
    }

private:
    // The eight bytes with each of `a`..`z` made upper case, every other byte as it is: a byte's
    // low seven bits from 'a' and not past 'z', and its high bit clear, lose their 0x20 bit.
    static uint64_t UpperAsciiLetters(uint64_t bytes)
    {
        constexpr uint64_t ones = 0x0101010101010101ull, high = ones * 0x80;
        const uint64_t low = bytes & ~high;
        const uint64_t fromA = low + ones * (0x80 - 'a');
        const uint64_t pastZ = low + ones * (0x80 - 'z' - 1);
        return bytes ^ ((fromA & ~pastZ & ~bytes & high) >> 2);
    }

    struct TSlot {
        uint32_t Hash = 0;
        uint32_t Row = kNone;
    };

    void Place(uint32_t hash, uint32_t row)
    {
        size_t i = hash & FMask;
        while (FSlots[i].Row != kNone)
            i = (i + 1) & FMask;
        FSlots[i] = {hash, row};
    }

    void Grow()
    {
        std::vector<TSlot> old;
        old.swap(FSlots);
        FSlots.resize(old.empty() ? 64 : old.size() * 2);
        FMask = FSlots.size() - 1;
        for (const TSlot& slot : old)
            if (slot.Row != kNone)
                Place(slot.Hash, slot.Row);
    }

    std::vector<TSlot> FSlots;
    size_t FMask = 0;
    size_t FCount = 0;
};

} // namespace identifiers
