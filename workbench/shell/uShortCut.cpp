/*
 * Turns the contract's shortcut values into Qt key sequences. A single shortcut is handled as a
 * chord of one, so both public functions share one path: split each value into key code and
 * modifier bits, translate, then pack the results. Inside, zero means no Qt key; callers see that
 * as an empty sequence.
 */
#include "uShortCut.h"

namespace workbench {

namespace {

// Windows virtual-key codes to Qt keys; letters and digits are the same in both.
int QtKey(unsigned vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return int(vk);
    if (vk >= 0x70 && vk <= 0x87) // F1 .. F24
        return Qt::Key_F1 + int(vk - 0x70);
    // The pad is not told apart from the main row: 0x65 gives Key_5, just as '5' does.
    if (vk >= 0x60 && vk <= 0x69) // numeric pad digits
        return Qt::Key_0 + int(vk - 0x60);
    switch (vk) {
    case 0x08: return Qt::Key_Backspace;
    case 0x09: return Qt::Key_Tab;
    case 0x0D: return Qt::Key_Return;
    case 0x1B: return Qt::Key_Escape;
    case 0x20: return Qt::Key_Space;
    case 0x21: return Qt::Key_PageUp;
    case 0x22: return Qt::Key_PageDown;
    case 0x23: return Qt::Key_End;
    case 0x24: return Qt::Key_Home;
    case 0x25: return Qt::Key_Left;
    case 0x26: return Qt::Key_Up;
    case 0x27: return Qt::Key_Right;
    case 0x28: return Qt::Key_Down;
    case 0x2D: return Qt::Key_Insert;
    case 0x2E: return Qt::Key_Delete;
    case 0x6A: return Qt::Key_Asterisk;
    case 0x6B: return Qt::Key_Plus;
    case 0x6D: return Qt::Key_Minus;
    case 0x6E: return Qt::Key_Period;
    case 0x6F: return Qt::Key_Slash;
    case 0xBA: return Qt::Key_Semicolon;
    case 0xBB: return Qt::Key_Equal;
    case 0xBC: return Qt::Key_Comma;
    case 0xBD: return Qt::Key_Minus;
    case 0xBE: return Qt::Key_Period;
    case 0xBF: return Qt::Key_Slash;
    case 0xC0: return Qt::Key_QuoteLeft;
    case 0xDB: return Qt::Key_BracketLeft;
    case 0xDC: return Qt::Key_Backslash;
    case 0xDD: return Qt::Key_BracketRight;
    case 0xDE: return Qt::Key_Apostrophe;
    default: return 0;
    }
}

// Modifier bits without a translatable key still give 0. For example, 0x4053 splits into 0x53, the
// letter S, and the Ctrl bit, giving Ctrl+S.
int Combination(ota::TShortCut shortCut)
{
    const int key = QtKey(shortCut & 0xFF);
    if (!key)
        return 0;
    int modifiers = 0;
    if (shortCut & ota::scShift)
        modifiers |= Qt::SHIFT;
    if (shortCut & ota::scCtrl)
        modifiers |= Qt::CTRL;
    if (shortCut & ota::scAlt)
        modifiers |= Qt::ALT;
    return key | modifiers;
}

} // namespace

QKeySequence ShortCutToKeySequence(ota::TShortCut shortCut)
{
    return ShortCutsToKeySequence({shortCut});
}

QKeySequence ShortCutsToKeySequence(const std::vector<ota::TShortCut>& keys)
{
    // Four is both the most a QKeySequence holds and the size of k, so this also keeps the loop in
    // bounds.
    if (keys.empty() || keys.size() > 4)
        return {};
    int k[4] = {0, 0, 0, 0};
    // One untranslatable key drops the whole chord rather than leaving a shorter one bound.
    for (size_t i = 0; i < keys.size(); ++i)
        if (!(k[i] = Combination(keys[i])))
            return {};
    return QKeySequence(k[0], k[1], k[2], k[3]);
}

} // namespace workbench
