/*
 * Checks how platform::MinimizeName shortens a path to a given pixel width. The helpers load a
 * font whose characters are equally wide, so the table can state the room as a number of
 * characters and the loop turns it into pixels. If the font file cannot be found or loaded, the
 * test is skipped instead of measuring with some other font.
 */
#include "platform/uFileCtrl.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Font metrics need a GUI application: uModalDriver.cpp gives the program one (offscreen).

int Width(const QFontMetrics& metrics, const std::string& text)
{
    return metrics.horizontalAdvance(QString::fromStdString(text));
}

// The system's fixed font is whatever fontconfig picks first, and on a machine with more fonts that
// need not be fixed-pitch: the test loads its font by file instead (DejaVu Sans Mono, from
// fonts-dejavu-core, which scripts/bootstrap installs), so the widths hold whatever else is there.
std::optional<QFont> LoadFixedPitchFont()
{
    // locate() gives an empty string when no data folder has the file; that becomes nullopt, and
    // the caller skips the test.
    const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                "fonts/truetype/dejavu/DejaVuSansMono.ttf");
    if (file.isEmpty())
        return std::nullopt;
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0)
        return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return std::nullopt;
    QFont font(families.front(), 10);
    // Without font merging, Qt takes no glyphs from other fonts, and without kerning a pair of
    // letters is no narrower than its two advances, so widths stay proportional to length.
    font.setStyleHint(QFont::TypeWriter, QFont::NoFontMerging);
    font.setKerning(false);
    return font;
}

} // namespace

TEST(FileCtrl, MinimizeNameDropsLeadingFoldersThenTheRoot)
{
    const std::optional<QFont> font = LoadFixedPitchFont();
    if (!font)
        GTEST_SKIP() << "DejaVu Sans Mono is not installed (fonts-dejavu-core, scripts/bootstrap)";
    // QFontInfo describes the font Qt really matched, not the one asked for, so a silent
    // substitution is caught here.
    ASSERT_TRUE(QFontInfo(*font).fixedPitch()) << "the widths below are counted in characters";
    const QFontMetrics metrics(*font);

    struct Row {
        const char* name;
        std::string path;
        int chars; // the room, in characters of the fixed font
        std::string result;
        std::string fileName;
    };
    const std::string fpc = "/usr/share/fpcsrc/3.2.2/rtl/unix/sysutils.pp"; // 44 characters
    // At 43 characters, dropping only "usr" gives "/.../share/fpcsrc/3.2.2/rtl/unix/sysutils.pp",
    // which is 44 again because the dots are as long as the folder. So "share" goes too, leaving
    // 38.
    const Row rows[] = {
        {"fits as it is", fpc, 44, fpc, "sysutils.pp"},
        {"a folder as short as the dots is dropped too", fpc, 43,
         "/.../fpcsrc/3.2.2/rtl/unix/sysutils.pp", "sysutils.pp"},
        {"exactly two folders left", fpc, 25, "/.../rtl/unix/sysutils.pp", "sysutils.pp"},
        {"one short of that", fpc, 24, "/.../unix/sysutils.pp", "sysutils.pp"},
        {"root, dots and name", fpc, 16, "/.../sysutils.pp", "sysutils.pp"},
        {"the root goes next", fpc, 15, ".../sysutils.pp", "sysutils.pp"},
        {"then the dots", fpc, 14, "sysutils.pp", "sysutils.pp"},
        {"the name alone even when it does not fit", fpc, 5, "sysutils.pp", "sysutils.pp"},
        {"a drive is the root", "C:\\Program Files\\Lazarus\\lcl\\forms.pp", 20,
         "C:\\...\\lcl\\forms.pp", "forms.pp"},
        {"drive, dots and name", "C:\\Program Files\\Lazarus\\lcl\\forms.pp", 15,
         "C:\\...\\forms.pp", "forms.pp"},
        {"the dots take the separator they replace", "/home/dev\\proj\\unit1.pas", 19,
         "/...\\proj\\unit1.pas", "unit1.pas"},
        {"a relative name has no root to keep", "src/lib/unit1.pas", 13, ".../unit1.pas",
         "unit1.pas"},
        {"a relative name, then the name", "src/lib/unit1.pas", 12, "unit1.pas", "unit1.pas"},
        {"root and name only", "/unit1.pas", 6, "unit1.pas", "unit1.pas"},
        {"a bare name stays", "unit1.pas", 3, "unit1.pas", "unit1.pas"},
        {"empty", "", 0, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int room = Width(metrics, std::string(size_t(row.chars), 'x'));
        const std::string result = platform::MinimizeName(row.path, metrics, room);
        EXPECT_EQ(result, row.result);
        EXPECT_TRUE(result.ends_with(row.fileName));
        // The bare file name is the last resort and may be wider than the room: "sysutils.pp" has
        // 11 characters and is still returned for a room of 5.
        if (result != row.fileName) {
            EXPECT_LE(Width(metrics, result), room);
        }
    }
}
