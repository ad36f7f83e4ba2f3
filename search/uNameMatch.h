#pragma once
// How a finder picks its first item for a typed text: the first listed name, from the top, that
// begins with the text ignoring letter case (A-Z); without one, the first name listed. The dialog
// selects it (and completes it when the text is its prefix); the command line marks it. No widgets.

#include <string_view>

namespace lokset {

/// True when `item` begins with `text`, ignoring the case of letters A-Z.
bool StartsWithIgnoringCase(std::string_view item, std::string_view text);

/// The first of `count` items, from the top, that begins with `text` ignoring letter case, or -1.
/// `itemAt(i)` gives the i-th item.
template <class TItemAt>
int FindPrefix(int count, TItemAt&& itemAt, std::string_view text)
{
    for (int i = 0; i < count; ++i)
        if (StartsWithIgnoringCase(itemAt(i), text))
            return i;
    return -1;
}

struct TFirstSelection {
    int Row = -1;        ///< the item selected first, or -1 when nothing is listed
    bool Prefix = false; ///< whether that item begins with the text (only then is it completed)
};

template <class TItemAt>
TFirstSelection FirstSelection(int count, TItemAt&& itemAt, std::string_view text)
{
    const int found = FindPrefix(count, itemAt, text);
    if (found >= 0)
        return {found, true};
    return {count > 0 ? 0 : -1, false};
}

} // namespace lokset
