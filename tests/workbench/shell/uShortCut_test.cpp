/*
 * Pins how packed key values become Qt key sequences, singly and as chords. The low byte is the
 * key and the high bits are modifiers, 0x4000 for Ctrl, 0x2000 for Shift and 0x8000 for Alt, so
 * 0x604B is Ctrl+Shift with 0x4B, K.
 */
#include "workbench/shell/uShortCut.h"

#include <gtest/gtest.h>

namespace {

using workbench::ShortCutsToKeySequence;
using workbench::ShortCutToKeySequence;

TEST(ShortCut, ContractValuesBecomeQtKeys)
{
    struct {
        const char* name;
        ota::TShortCut value;
        const char* keys;
    } rows[] = {
        {"Ctrl+U", 0x4055, "Ctrl+U"},
        {"Alt+F11", 0x807A, "Alt+F11"},
        {"Ctrl+Alt+U", 0xC055, "Ctrl+Alt+U"},
        {"Shift+Ctrl letter", 0x604B, "Ctrl+Shift+K"},
        {"digit", 0x4031, "Ctrl+1"},
        {"F1", 0x0070, "F1"},
        {"F24", 0x0087, "F24"},
        {"Return", 0x400D, "Ctrl+Return"},
        {"OEM comma", 0x40BC, "Ctrl+,"},
        {"numeric pad 5", 0x4065, "Ctrl+5"},
        {"no Qt key", 0x40FF, ""},
        {"no key at all", 0x4000, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // toString gives Qt's portable text by default, so the expected names do not vary with the
        // platform.
        EXPECT_EQ(ShortCutToKeySequence(row.value).toString().toStdString(), row.keys);
    }
}

TEST(ShortCut, ChordsOfUpToFourKeys)
{
    // A QKeySequence holds at most four keys; five give an empty sequence, not a shortened one.
    EXPECT_EQ(ShortCutsToKeySequence({0x404B, 0x4042}).toString().toStdString(), "Ctrl+K, Ctrl+B");
    EXPECT_TRUE(ShortCutsToKeySequence({}).isEmpty());
    EXPECT_TRUE(ShortCutsToKeySequence({0x4041, 0x4042, 0x4043, 0x4044, 0x4045}).isEmpty());
    EXPECT_TRUE(ShortCutsToKeySequence({0x4041, 0x40FF}).isEmpty()) << "one key without a Qt key";
}

} // namespace
