#include "uStringList.h"

#include <algorithm>

namespace platform {

EStringListError::EStringListError(const std::string& message) : Exception(message) {}
EStringListError::~EStringListError() = default;

namespace {

unsigned char Fold(char c)
{
    return static_cast<unsigned char>(LowerCaseChar(c));
}

// Blanks and control characters separate items outside quotes. NUL counts as a control
// character: a std::string may hold one, and it must neither end the text early nor stop the scan.
bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

bool NeedsQuotes(const std::string& s)
{
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return IsBlankOrControl(c) || c == ',' || c == '"'; });
}

std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

void SortedListError()
{
    throw EStringListError("Operation not allowed on sorted list");
}

} // namespace

int CompareText(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void TStringList::CheckIndex(int index, int count) const
{
    if (index < 0 || index >= count)
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::operator[](int index) const
{
    CheckIndex(index, Count());
    return FItems[size_t(index)];
}

void TStringList::Put(int index, std::string s)
{
    if (FSorted)
        SortedListError();
    CheckIndex(index, Count());
    FItems[size_t(index)] = std::move(s);
}

int TStringList::Add(std::string s)
{
    if (!FSorted) {
        FItems.push_back(std::move(s));
        return Count() - 1;
    }
    int index = 0;
    if (Find(s, index))
        return index;
    FItems.insert(FItems.begin() + index, std::move(s));
    return index;
}

void TStringList::Insert(int index, std::string s)
{
    if (FSorted)
        SortedListError();
    CheckIndex(index, Count() + 1);
    FItems.insert(FItems.begin() + index, std::move(s));
}

void TStringList::Delete(int index)
{
    CheckIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}

int TStringList::IndexOf(const std::string& s) const
{
    if (FSorted) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareText(FItems[size_t(i)], s) == 0)
            return i;
    return -1;
}

bool TStringList::Find(const std::string& s, int& index) const
{
    const auto it = std::lower_bound(
        FItems.begin(), FItems.end(), s,
        [](const std::string& item, const std::string& key) { return CompareText(item, key) < 0; });
    index = int(it - FItems.begin());
    return it != FItems.end() && CompareText(*it, s) == 0;
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted && !FSorted)
        Sort();
    FSorted = sorted;
}

void TStringList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const std::string& a, const std::string& b) {
        return CompareText(a, b) < 0;
    });
}

// Items are joined with "," alone. An item holding a blank, a control character, a comma or a
// double quote is quoted, its quotes doubled. A lone empty item is written as "" so that it
// reads back as one item instead of none.
std::string TStringList::CommaText() const
{
    if (FItems.size() == 1 && FItems.front().empty())
        return "\"\"";
    std::string out;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0)
            out += ',';
        out += NeedsQuotes(FItems[i]) ? Quoted(FItems[i]) : FItems[i];
    }
    return out;
}

// Outside quotes a blank or control character ends an item just as a comma does; two commas in
// a row give an empty item, and a comma that ends the text adds one more, empty, item.
void TStringList::SetCommaText(const std::string& text)
{
    Clear();
    const size_t n = text.size();
    size_t p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsBlankOrControl(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const size_t start = p;
            while (p < n && !IsBlankOrControl(text[p]) && text[p] != ',')
                ++p;
            item.assign(text, start, p - start);
        }
        Add(std::move(item));
        skipBlanks();
        if (p < n && text[p] == ',') {
            if (p + 1 == n)
                Add(std::string());
            ++p;
            skipBlanks();
        }
    }
}

} // namespace platform
