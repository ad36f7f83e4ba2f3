#pragma once
// The contract's shortcut values (a Windows virtual-key code in the low byte, Shift 0x2000,
// Ctrl 0x4000, Alt 0x8000) as Qt key sequences.

#include "ota/uOpenTools.h"

#include <QKeySequence>

namespace workbench {

/// The key combination of `shortCut`; an empty sequence when the key code has no Qt key.
QKeySequence ShortCutToKeySequence(ota::TShortCut shortCut);
/// A key sequence of up to four shortcuts (a chord); empty when any of them has no Qt key.
QKeySequence ShortCutsToKeySequence(const std::vector<ota::TShortCut>& keys);

} // namespace workbench
