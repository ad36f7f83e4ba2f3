#pragma once
// The string list: an ordered list of 8-bit strings, optionally kept sorted (case-insensitive,
// duplicates ignored), with the comma text in which lists are stored in the settings.
// A plain value type: no shared state, so each thread may use its own lists freely.

#include "uExport.h"
#include "uSysUtils.h"

#include <string>
#include <vector>

namespace platform {

/// A bad index or an operation that a sorted list forbids.
class PLATFORM_API EStringListError : public Exception {
public:
    explicit EStringListError(const std::string& message);
    ~EStringListError() override;
};

/// Case-insensitive order of two texts: letters A-Z fold to a-z, all other bytes compare by
/// their unsigned value. <0, 0 or >0.
PLATFORM_API int CompareText(const std::string& a, const std::string& b);

class PLATFORM_API TStringList {
public:
    TStringList() = default;
    /// A sorted list keeps its items in CompareText order and ignores duplicates (in any case).
    explicit TStringList(bool sorted) : FSorted(sorted) {}

    int Count() const { return int(FItems.size()); }
    /// The item at `index`; raises EStringListError "List index out of bounds (N)".
    const std::string& operator[](int index) const;
    /// Replaces the item at `index`; not allowed on a sorted list.
    void Put(int index, std::string s);

    /// Appends `s` (unsorted) or inserts it in order (sorted); a sorted list that already holds
    /// the text in any letter case changes nothing. Returns the index of the item.
    int Add(std::string s);
    /// Inserts at `index` (0..Count()); not allowed on a sorted list.
    void Insert(int index, std::string s);
    void Delete(int index);
    void Clear() { FItems.clear(); }

    /// Index of the first item equal to `s` ignoring case, or -1 (binary search when sorted).
    int IndexOf(const std::string& s) const;
    /// Binary search of a sorted list: true and the item's index when found, else false and the
    /// index where `s` would be inserted.
    bool Find(const std::string& s, int& index) const;

    bool Sorted() const { return FSorted; }
    /// Turning sorting on sorts the items; duplicates already present stay.
    void SetSorted(bool sorted);
    /// Sorts the items in CompareText order, keeping duplicates (equal items keep their order).
    void Sort();

    /// The items joined with ",", each quoted where it must be (see uStringList.cpp).
    std::string CommaText() const;
    /// Clears the list and adds the items read from `text` (through Add, so a sorted list sorts).
    void SetCommaText(const std::string& text);

    std::vector<std::string>::const_iterator begin() const { return FItems.begin(); }
    std::vector<std::string>::const_iterator end() const { return FItems.end(); }

private:
    void CheckIndex(int index, int count) const;

    std::vector<std::string> FItems;
    bool FSorted = false;
};

} // namespace platform
