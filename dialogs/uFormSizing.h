#pragma once
// The finder dialogs' sizing rule: while the user drags a border or a corner, a proposed window
// rectangle below the form's minimum size is corrected so that the edge being dragged stops and
// the opposite edges stay where they are. Pure, so that it is tested as a table; on Windows the
// sizing message applies it, elsewhere the form's minimum size has the same effect.

namespace lokset {

/// The border or corner being dragged, with the values of the window sizing message.
enum class TSizingEdge { Left = 1, Right, Top, TopLeft, TopRight, Bottom, BottomLeft, BottomRight };

/// A window rectangle in screen pixels.
struct TSizingRect {
    int Left, Top, Right, Bottom;
    bool operator==(const TSizingRect&) const = default;
};

/// Corrects `rect` in place: too narrow moves the left edge unless a right border or corner is
/// dragged; too low moves the top edge unless a bottom border or corner is dragged. A rectangle
/// at or above the minimum is left as proposed.
void ApplySizingRule(TSizingEdge edge, TSizingRect& rect, int minWidth, int minHeight);

} // namespace lokset
