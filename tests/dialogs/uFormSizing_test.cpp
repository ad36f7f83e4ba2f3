// The finder's sizing rule for each border and corner being dragged.
#include "dialogs/uFormSizing.h"

#include <gtest/gtest.h>

using lokset::TSizingEdge;
using lokset::TSizingRect;

// Both dimensions are corrected whichever edge is dragged. A dragged edge gives way, and in a
// direction without one the left or top edge moves: dragging Right sets right to 300 + 200 = 500,
// and top to 450 - 200 = 250.
TEST(SizingRule, TheDraggedEdgeStopsAtTheMinimum)
{
    // Proposed: 100 x 50 at (300, 400), against a minimum of 200 x 200.
    const TSizingRect small{300, 400, 400, 450};
    struct TRow {
        const char* Name;
        TSizingEdge Edge;
        TSizingRect Expected;
    };
    const TRow rows[] = {
        {"left", TSizingEdge::Left, {200, 250, 400, 450}},
        {"right", TSizingEdge::Right, {300, 250, 500, 450}},
        {"top", TSizingEdge::Top, {200, 250, 400, 450}},
        {"top-left", TSizingEdge::TopLeft, {200, 250, 400, 450}},
        {"top-right", TSizingEdge::TopRight, {300, 250, 500, 450}},
        {"bottom", TSizingEdge::Bottom, {200, 400, 400, 600}},
        {"bottom-left", TSizingEdge::BottomLeft, {200, 400, 400, 600}},
        {"bottom-right", TSizingEdge::BottomRight, {300, 400, 500, 600}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // The rule changes its rectangle in place, so each row starts from a fresh copy.
        TSizingRect rect = small;
        lokset::ApplySizingRule(row.Edge, rect, 200, 200);
        EXPECT_EQ(rect, row.Expected);
        // At or above the minimum nothing changes.
        TSizingRect large{10, 20, 410, 520};
        lokset::ApplySizingRule(row.Edge, large, 200, 200);
        EXPECT_EQ(large, (TSizingRect{10, 20, 410, 520}));
        // The boundary case: a size equal to the minimum is already large enough and must not move
        // by a pixel.
        TSizingRect exact{0, 0, 250, 250};
        lokset::ApplySizingRule(row.Edge, exact, 250, 250);
        EXPECT_EQ(exact, (TSizingRect{0, 0, 250, 250}));
    }
}
