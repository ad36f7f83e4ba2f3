/*
 * Enforces a minimum width and height on a proposed rectangle, each axis on its own.
 */
#include "uFormSizing.h"

namespace lokset {

void ApplySizingRule(TSizingEdge edge, TSizingRect& rect, int minWidth, int minHeight)
{
    const bool rightDragged = edge == TSizingEdge::Right || edge == TSizingEdge::TopRight ||
                              edge == TSizingEdge::BottomRight;
    const bool bottomDragged = edge == TSizingEdge::Bottom || edge == TSizingEdge::BottomLeft ||
                               edge == TSizingEdge::BottomRight;
    // With a minimum width of 200, 100 to 250 becomes 100 to 300 when a right edge is dragged,
    // otherwise 50 to 250.
    if (rect.Right - rect.Left < minWidth) {
        if (rightDragged)
            rect.Right = rect.Left + minWidth;
        else
            rect.Left = rect.Right - minWidth;
    }
    if (rect.Bottom - rect.Top < minHeight) {
        if (bottomDragged)
            rect.Bottom = rect.Top + minHeight;
        else
            rect.Top = rect.Bottom - minHeight;
    }
}

} // namespace lokset
