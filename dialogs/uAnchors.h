#pragma once
// Anchors for controls placed by hand (the form designs use no layouts): an anchored control
// keeps its distance to the anchored edges of its parent when the parent is resized. Main thread.

class QLabel;
class QWidget;

namespace lokset {

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
/// A set of TAnchorKind, joined with '|'.
using TAnchors = unsigned;

/// Records `control`'s place in its parent as it is now (the design) and, from then on, moves or
/// stretches it whenever the parent is resized: left and right anchored, it grows with the
/// parent's width; right only, it moves with the right edge; left only (or neither), it stays.
/// Likewise top and bottom. Anchoring a control again replaces its anchors and its design.
void Anchor(QWidget* control, TAnchors anchors);

/// Grows a label to its text where the font here is wider than the design's, as an auto-sized
/// label does; it never shrinks. The caller keeps room for it.
void GrowToText(QLabel* label);

} // namespace lokset
