/*
 * Exercises TRegistry against a settings file in REGEDIT4 text form, kept in a temporary store
 * that each test makes before opening a key. Tests write through one TRegistry, then compare the
 * file's exact text or read it back through another, so both the format and the visibility between
 * instances are fixed. Others put a damaged file in place, move its time stamp or run two writer
 * processes, to check that saves are neither lost nor mixed with bad data.
 */
#include "platform/uRegistry.h"
#include "tests/platform/uTempStore.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

using platform::ERegistryException;
using platform::KEY_READ;
using platform::KEY_WRITE;
using platform::TRegistry;

namespace {

// The leading backslash is part of the name passed to OpenKey, but CurrentPath() reports the key
// without it.
constexpr const char* cKey = "\\Software\\Varnhold\\Lokset";

// Digits of the time stamp in a moved-aside name masked as '#'.
std::string MaskDigits(std::string s)
{
    // The expected text has to be masked as well, since digits elsewhere in the path, such as in
    // the temporary folder's name, turn into '#' too.
    return std::regex_replace(s, std::regex("[0-9]"), "#");
}

} // namespace

TEST(Registry, ValuesRoundTripInTheRegistryText)
{
    TTempStore store;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(cKey, true));
        EXPECT_EQ(reg.CurrentPath(), "Software\\Varnhold\\Lokset");
        reg.WriteString("FindExtensions", ".pas,.inc,.int");
        reg.WriteString("Quoted", "C:\\My \"Projects\"\\");
        reg.WriteString("Lines", "a\r\nb");
        reg.WriteString("Empty", "");
        reg.WriteInteger("TFrmUnitFinder-Width", 300);
        reg.WriteInteger("Negative", -2);
    }
    // Values come out sorted by name, not in the order written. A string with line breaks cannot
    // stand on one quoted line, so "a\r\nb" is stored as hex bytes with a closing 00. Integers are
    // 32-bit two's complement: -2 is fffffffe and 300 is 0000012c.
    EXPECT_EQ(store.Text(), "REGEDIT4\n"
                            "\n"
                            "[HKEY_CURRENT_USER\\Software\\Varnhold\\Lokset]\n"
                            "\"Empty\"=\"\"\n"
                            "\"FindExtensions\"=\".pas,.inc,.int\"\n"
                            "\"Lines\"=hex(1):61,0d,0a,62,00\n"
                            "\"Negative\"=dword:fffffffe\n"
                            "\"Quoted\"=\"C:\\\\My \\\"Projects\\\"\\\\\"\n"
                            "\"TFrmUnitFinder-Width\"=dword:0000012c\n");

    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(cKey, false));
    EXPECT_EQ(reg.ReadString("FindExtensions"), ".pas,.inc,.int");
    EXPECT_EQ(reg.ReadString("Quoted"), "C:\\My \"Projects\"\\");
    EXPECT_EQ(reg.ReadString("Lines"), "a\r\nb");
    EXPECT_TRUE(reg.ValueExists("Empty"));
    EXPECT_EQ(reg.ReadInteger("tfrmunitfinder-width"), 300) << "names ignore case";
    EXPECT_EQ(reg.ReadInteger("Negative"), -2);
    EXPECT_FALSE(reg.ValueExists("Missing"));
    // A missing string reads as empty, while a missing integer raises an error, so callers need
    // ValueExists to tell a missing string from an empty one.
    EXPECT_EQ(reg.ReadString("Missing"), "");
}

TEST(Registry, ReadsAHandWrittenFile)
{
    TTempStore store;
    // The text differs from what a save writes: another header, CRLF line ends, a comment, a
    // lower-case section name and blanks around the equals sign. The same value name under another
    // key shows that the lookup respects sections.
    store.SetText("Windows Registry Editor Version 5.00\r\n"
                  "; kept by hand\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                  "\"FindExtensions\"=\".x\"\r\n"
                  "\r\n"
                  "[hkey_current_user\\software\\varnhold\\lokset]\r\n"
                  "  \"FindExtensions\" = \".pas\"  \r\n"
                  "\"Size\"=dword:1F\r\n");
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(cKey, false));
    EXPECT_EQ(reg.ReadString("FindExtensions"), ".pas");
    EXPECT_EQ(reg.ReadInteger("Size"), 31);
}

TEST(Registry, ValueOfTheOtherTypeRaises)
{
    TTempStore store;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(cKey, true));
    reg.WriteString("Text", "300");
    reg.WriteInteger("Number", 300);

    struct Row {
        const char* name;
        std::function<void()> read;
        std::string message;
    };
    // Only the wrong-type messages name the file; the errors for a missing integer and for a bad
    // name do not.
    const std::string in = " in " + store.FileName().toStdString();
    const Row rows[] = {
        {"integer read as string", [&] { reg.ReadString("Number"); },
         "Invalid data type for 'Number'" + in},
        {"string read as integer", [&] { reg.ReadInteger("Text"); },
         "Invalid data type for 'Text'" + in},
        {"missing integer", [&] { reg.ReadInteger("Nothing"); },
         "Failed to get data for 'Nothing'"},
        {"name with a slash", [&] { reg.WriteString("a/b", "x"); }, "Invalid value name 'a/b'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.read();
            ADD_FAILURE() << "no error";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.what(), row.message);
        }
    }
    reg.WriteInteger("Text", 1);
    EXPECT_EQ(reg.ReadInteger("Text"), 1) << "a write replaces the type";
}

// A value is kept whole however long; one that would make the file larger than its readers take
// is refused, and the file stays as it was.
TEST(Registry, ALongValueIsSavedWholeOrRefused)
{
    TTempStore store;
    std::string value(20 * 1024 * 1024, 'x');
    // Every seventh byte gets a letter that depends on its position, so a repeated or misplaced
    // chunk shows up, which a value of nothing but 'x' would hide.
    for (size_t i = 0; i < value.size(); i += 7)
        value[i] = char('a' + i % 26);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(cKey, true));
        reg.WriteString("Long", value);
    }
    {
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKey(cKey, false));
        // Comparing inside EXPECT_TRUE makes a failure print just the size; EXPECT_EQ would try to
        // print both 20 MiB strings.
        EXPECT_TRUE(reg.ReadString("Long") == value) << reg.ReadString("Long").size();
    }
    const std::string before = store.Text();
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(cKey, true));
        try {
            reg.WriteString("Huge", std::string(65 * 1024 * 1024, 'y'));
            ADD_FAILURE() << "no error";
        } catch (const ERegistryException& e) {
            EXPECT_STREQ(e.what(), "Failed to set data for 'Huge'");
        }
    }
    EXPECT_TRUE(store.Text() == before);
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(cKey, false));
    EXPECT_FALSE(reg.ValueExists("Huge"));
    EXPECT_TRUE(reg.ReadString("Long") == value);
}

TEST(Registry, ReadModeNeverCreatesAnything)
{
    TTempStore store;
    TRegistry reader(KEY_READ);
    EXPECT_FALSE(reader.OpenKey(cKey, false));
    EXPECT_FALSE(reader.OpenKey(cKey, true)) << "read access never creates";
    EXPECT_EQ(store.Text(), "<no file>");
    // Even the folder that would hold the file must not appear after a failed open for reading.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(store.FileName()).absolutePath()));

    // Another key in the file: still no section for ours.
    {
        TRegistry other;
        ASSERT_TRUE(other.OpenKey("\\Software\\Other", true));
    }
    const std::string before = store.Text();
    // Creating a key writes its section at once, even though it has no values yet.
    EXPECT_EQ(before, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n");
    EXPECT_FALSE(reader.OpenKey(cKey, false));
    EXPECT_THROW(reader.WriteString("FindExtensions", "x"), ERegistryException);
    EXPECT_EQ(store.Text(), before);

    TRegistry writer;
    EXPECT_FALSE(writer.OpenKey(cKey, false)) << "write access without canCreate";
    ASSERT_TRUE(writer.OpenKey(cKey, true));
    // The same reader failed to open this key above; it succeeds now because each open looks at
    // the file's present state.
    EXPECT_TRUE(reader.OpenKey(cKey, false)) << "a created key exists without values";
    EXPECT_TRUE(reader.OpenKey("\\Software\\Varnhold", false)) << "and so do its parents";
    EXPECT_THROW(reader.WriteInteger("Width", 1), ERegistryException) << "opened to read only";
}

TEST(Registry, FollowsTheRedirectAtEveryOpen)
{
    TTempStore first;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(cKey, true));
        reg.WriteString("Where", "first");
    }
    {
        // While this second store lives, opens go to its own empty file, so the key written to the
        // first store is not found. When the block ends, the first store is in effect again.
        TTempStore second;
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey(cKey, false));
        ASSERT_TRUE(reg.OpenKey(cKey, true));
        reg.WriteString("Where", "second");
        EXPECT_EQ(second.Text(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Varnhold\\Lokset]\n"
                                 "\"Where\"=\"second\"\n");
    }
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(cKey, false));
    EXPECT_EQ(reg.ReadString("Where"), "first");
}

// A file that does not parse reads as missing and stays where it is, for every reader; the first
// save moves it aside, saying so once with both names, and writes a sound file in its place.
TEST(Registry, DamagedFileIsLeftToReadersAndMovedAsideOnceBySaving)
{
    // The unsupported type stands on the third line, which is the line number the report below
    // must give.
    const std::string corrupt =
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Varnhold\\Lokset]\n\"Width\"=qword:1\n";
    struct Row {
        const char* name;
        bool damagedWhileOpen; // damaged after the writer opened the key
    };
    for (const Row row : {Row{"damaged before the writer opens", false},
                          Row{"damaged while the writer holds the key", true}}) {
        SCOPED_TRACE(row.name);
        TTempStore store;
        // In the second case the file starts out sound, so the writer can open its key before the
        // damage is done; its later save must notice the change by itself.
        store.SetText(row.damagedWhileOpen ? "REGEDIT4\n" : corrupt);
        TRegistry writer;
        if (row.damagedWhileOpen) {
            ASSERT_TRUE(writer.OpenKey(cKey, true));
            store.SetText(corrupt);
        }

        testing::internal::CaptureStderr();
        for (int round = 0; round < 3; ++round) {
            TRegistry reader(KEY_READ);
            EXPECT_FALSE(reader.OpenKey(cKey, false));
            // Write access alone does not move a damaged file aside: with canCreate false, the
            // open fails just as it does for a reader.
            TRegistry mustExist;
            EXPECT_FALSE(mustExist.OpenKey(cKey, false)) << "write access, nothing to create";
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "readers say nothing";
        EXPECT_EQ(store.Entries(), "Lokset.reg");
        EXPECT_EQ(store.Text(), corrupt);

        // Capture starts before the writer's open, so the notice is caught whether the open or the
        // write causes the move. It runs on past the second writer, which must add no notice of
        // its own.
        testing::internal::CaptureStderr();
        if (!row.damagedWhileOpen) {
            ASSERT_TRUE(writer.OpenKey(cKey, true));
        }
        writer.WriteInteger("Width", 5);
        TRegistry second;
        ASSERT_TRUE(second.OpenKey(cKey, true));
        second.WriteInteger("Height", 6);
        const std::string report = testing::internal::GetCapturedStderr();

        const std::string aside = store.FileName().toStdString() + ".corrupt-";
        EXPECT_EQ(MaskDigits(report),
                  MaskDigits("Tessaly: the settings file " + store.FileName().toStdString() +
                             " could not be read (line 3: unknown value type); it was moved to " +
                             aside + "00000000-000000\n"));
        EXPECT_EQ(MaskDigits(store.Entries()), "Lokset.reg,Lokset.reg.corrupt-########-######");
        // The report ends with a stamp of 15 characters (8 digits, a dash, 6 digits) and a
        // newline, so the stamp begins 16 from the end. It completes the real name of the file
        // moved aside.
        QFile kept(QString::fromStdString(aside + report.substr(report.size() - 16, 15)));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll().toStdString(), corrupt);
        // Both writers' values are present, so the second save built on the new file and did not
        // replace it.
        EXPECT_EQ(store.Text(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Varnhold\\Lokset]\n"
                                "\"Height\"=dword:00000006\n\"Width\"=dword:00000005\n");
        TRegistry reader(KEY_READ);
        ASSERT_TRUE(reader.OpenKey(cKey, false));
        EXPECT_EQ(reader.ReadInteger("Width"), 5);
    }
}

// QSettings merges another process's save only when the file's size or time stamp (in
// milliseconds) has changed; every save must therefore move the stamp forward, even when the
// clock has not moved on since the last one.
TEST(Registry, EverySaveMovesTheTimeStampForward)
{
    TTempStore store;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(cKey, true));
    reg.WriteInteger("A", 1);
    QFile file(store.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // With the stamp an hour ahead, a save that merely took the current time would move it
    // backwards. The single-digit values keep the file the same size, so the stamp alone can show
    // the change.
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(3600);
    ASSERT_TRUE(file.setFileTime(ahead, QFileDevice::FileModificationTime));
    file.close();
    QDateTime last = ahead;
    for (int value = 2; value < 6; ++value) {
        reg.WriteInteger("A", value);
        const QDateTime stamp = QFileInfo(store.FileName()).lastModified().toUTC();
        EXPECT_GT(stamp, last) << "save of " << value;
        last = stamp;
    }
}

// Two processes save their own values at the same time; no save of either may be lost.
TEST(Registry, ConcurrentWritersKeepEveryValue)
{
    TTempStore store;
    constexpr int cRounds = 100;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The children find the store through this variable, so both write to the same file as the
    // test reads.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), store.Dir());
    QProcess writers[2];
    const char* names[2] = {"A", "B"};
    // Both writers are started before either is waited for; otherwise their saves would not
    // overlap.
    for (int i = 0; i < 2; ++i) {
        writers[i].setProcessEnvironment(env);
        writers[i].setProcessChannelMode(QProcess::ForwardedChannels);
        writers[i].start(QStringLiteral(TESSALY_REGISTRY_WRITER),
                         {QString::fromLatin1(names[i]), QString::number(cRounds)});
    }
    for (QProcess& writer : writers) {
        ASSERT_TRUE(writer.waitForFinished(120000));
        EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
        // A writer checks before each save that its previous value is still there and exits with 1
        // if it was gone even once, so losses in the middle of the run count too.
        EXPECT_EQ(writer.exitCode(), 0) << "a writer found its last save gone";
    }

    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(cKey, false));
    EXPECT_EQ(reg.ReadInteger("A"), cRounds);
    EXPECT_EQ(reg.ReadInteger("B"), cRounds);
    // A writer that met a half-written file would have taken it for damaged and moved it aside,
    // leaving a second name in the folder.
    EXPECT_EQ(store.Entries(), "Lokset.reg") << "no file was ever unreadable";
}
