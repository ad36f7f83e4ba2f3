#pragma once
// Rows by name, without regard to ASCII case: an open-addressing table of row numbers and the
// hashes of their names, the names themselves kept by the caller. A look-up allocates nothing.

#include <cstdint>
#include <string_view>
#include <vector>

namespace identifiers {

class TNameTable {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    static uint32_t Hash(std::string_view name)
    {
        uint32_t h = 2166136261u;
        for (const char c : name)
            h = (h ^ static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c)) * 16777619u;
        return h;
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
