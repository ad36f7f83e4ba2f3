// The workbench's settings file on special files: a FIFO, a device, a folder or a link loop in
// place of workbench.conf leaves the defaults in force, is named once on standard error and is
// never written; a link is followed and kept. A damaged file is read as no settings and left in
// place, until a save moves it aside.
#include "workbench/core/uSettings.h"
#include "workbench/core/uWorkbenchCore.h"

#include "tests/platform/uHostileFiles.h"
#include "tests/platform/uTempStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace workbench {
namespace {

namespace fs = std::filesystem;

// Puts a settings file in some state, calls the load and save functions on it and checks the
// options, the standard error text and the folder afterwards. TTempStore supplies a fresh
// configuration folder and has to exist before SettingsFileName is called, since the path depends
// on it. Messages are captured to a file beside the settings folder, not in it, so that the
// folder's description holds nothing of the test's own. FileText, Names and ReadAll turn a file, a
// folder and the loaded settings into single strings, so that one comparison covers the whole
// state.
TEST(WorkbenchSettings, ASpecialFileKeepsTheDefaultsAndIsNeverWritten)
{
    for (const hostile::TRow& row : hostile::Rows()) {
        SCOPED_TRACE(row.Name);
        // QSettings reads an unreadable file as empty and cannot replace it.
        if (row.Kind == hostile::TKind::Unreadable)
            continue;
        TTempStore store;
        const fs::path home = store.Dir().toStdString(); // the fresh XDG_CONFIG_HOME
        const fs::path file = SettingsFileName();
        ASSERT_EQ(file, home / "Tessaly/workbench.conf");
        if (const std::string skip = hostile::Make(row.Kind, file); !skip.empty()) {
            std::cout << "skipped " << row.Name << ": " << skip << "\n";
            continue;
        }
        const std::string before = hostile::Describe(file.parent_path());
        TCoreOptions options;
        options.LibraryPath = "lib";
        std::string err;
        {
            hostile::TStderrCapture capture(home / "stderr.txt");
            LoadEnvironmentOptions(options);
            EXPECT_EQ(LoadExperts(), std::vector<std::string>{});
            EXPECT_EQ(LoadClosedFiles(), std::vector<std::string>{});
            options.RightMargin = 100;
            SaveEnvironmentOptions(options);
            SaveExperts({"a.so"});
            SaveClosedFiles({"a.pas"});
            err = capture.Text();
        }
        EXPECT_EQ(options.LibraryPath, "lib");
        EXPECT_EQ(hostile::Describe(file.parent_path()), before);
        EXPECT_EQ(err, "workbench: the settings file " + file.string() + " cannot be used (" +
                           hostile::Reason(row.Kind) +
                           "); the defaults are used and nothing is saved\n");
    }
}

// The link's target is relative to the folder of the link, so ../real leads from the settings
// folder back to home/real. A save that renamed a new file over the link would leave a plain file
// there and the old text in real.
TEST(WorkbenchSettings, SavingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    TTempStore store;
    const fs::path home = store.Dir().toStdString(); // the fresh XDG_CONFIG_HOME
    const fs::path file = SettingsFileName();
    fs::create_directories(file.parent_path());
    fs::create_directories(home / "real");
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the load reads it.
    std::ofstream(home / "real/workbench.conf") << "[Editor]\nRightMargin=72\n";
    fs::permissions(home / "real/workbench.conf", fs::perms(0600));
    fs::create_symlink("../real/workbench.conf", file);

    TCoreOptions options;
    LoadEnvironmentOptions(options);
    EXPECT_EQ(options.RightMargin, 72);
    options.LibraryPath = "lib";
    SaveEnvironmentOptions(options);

    EXPECT_EQ(hostile::Describe(file.parent_path()), "workbench.conf -> ../real/workbench.conf\n");
    // fs::status follows the link, so this is the mode of the target, which must still be 0600
    // after the save replaced it.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    TCoreOptions again;
    LoadEnvironmentOptions(again);
    EXPECT_EQ(again.LibraryPath, "lib");
    // The margin comes through because the options were loaded before they were saved: saving
    // writes the loaded 72 back together with the new library path.
    EXPECT_EQ(again.RightMargin, 72);
}

// The saved paths count unless the caller gives its own; an empty one given replaces them too.
TEST(WorkbenchSettings, EnvironmentOptionsPutTheGivenPathsOverTheSavedOnes)
{
    TTempStore store;
    TCoreOptions saved;
    saved.LibraryPath = "saved/lib";
    saved.BrowsingPath = "saved/browse";
    saved.RightMargin = 72;
    SaveEnvironmentOptions(saved);
    // {} is an optional without a value and leaves the saved path in force; "" is a value that
    // happens to be empty and replaces it. In the last row the library path therefore ends up
    // empty and not saved/lib.
    const struct {
        const char* Name;
        std::optional<std::string> LibraryPath, BrowsingPath;
        std::string ExpectedLibrary, ExpectedBrowsing;
    } rows[] = {
        {"none given", {}, {}, "saved/lib", "saved/browse"},
        {"the library path", "own/lib", {}, "own/lib", "saved/browse"},
        {"both, one empty", "", "own/browse", "", "own/browse"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const TCoreOptions options = EnvironmentOptions("/root", row.LibraryPath, row.BrowsingPath);
        EXPECT_EQ(options.BdsRoot, "/root");
        EXPECT_EQ(options.LibraryPath, row.ExpectedLibrary);
        EXPECT_EQ(options.BrowsingPath, row.ExpectedBrowsing);
        // The margin cannot be given by the caller, so the saved 72 holds in all rows.
        EXPECT_EQ(options.RightMargin, 72);
    }
}

// Read in binary so that CR LF and other bytes are compared as they are on disk.
std::string FileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The names in a folder, sorted, a moved-aside file's stamp as '*': "a a.corrupt-*".
std::string Names(const fs::path& dir)
{
    // A directory iterator has no fixed order; the set gives a sorted one. The stamp depends on
    // the time of the run, so the regex replaces its digits and dashes at the end of the name.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.insert(std::regex_replace(entry.path().filename().string(),
                                        std::regex("corrupt-[0-9-]+$"), "corrupt-*"));
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

// What the readers find, as one line: "lib | browse | 80 | experts | closed files".
std::string ReadAll()
{
    // The values set here stand for the defaults: a setting missing from the file leaves them
    // alone. With no settings the result is "lib | browse | 80 | |", the two lists adding nothing
    // between and after the bars.
    TCoreOptions options;
    options.LibraryPath = "lib";
    options.BrowsingPath = "browse";
    options.RightMargin = 80;
    LoadEnvironmentOptions(options);
    std::string out = options.LibraryPath + " | " + options.BrowsingPath + " | " +
                      std::to_string(options.RightMargin) + " |";
    for (const std::string& s : LoadExperts())
        out += " " + s;
    out += " |";
    for (const std::string& s : LoadClosedFiles())
        out += " " + s;
    return out;
}

TEST(WorkbenchSettings, ADamagedFileIsLeftToReadersAndMovedAsideOnceBySaving)
{
    struct TRow {
        const char* name;
        std::string text;
        std::string error;
    };
    // The rows also contain sound entries, such as RightMargin=72 in the first, yet the readers
    // must report 80: a damaged file is refused as a whole and not read up to the bad line. The
    // error gives the number of the line with the damage.
    const TRow rows[] = {
        {"an unclosed quote",
         "[Environment]\nLibraryPath=\"/usr/lib\nBrowsingPath=/b\n\n[Editor]\nRightMargin=72\n",
         "line 2: missing closing quote"},
        {"a backslash at the end of a line",
         "[Environment]\r\nLibraryPath=/usr/lib\\\r\n[Editor]\r\nRightMargin=72\r\n",
         "line 2: a backslash at the end of the line"},
        {"an unclosed section", "[Editor\nRightMargin=72\n",
         "line 1: a section line must end with ]"},
        {"a line that is no entry", "[Editor]\nRightMargin 72\n", "line 2: expected key=value"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempStore store;
        const fs::path home = store.Dir().toStdString();
        const fs::path file = SettingsFileName();
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << row.text;

        std::string err;
        {
            hostile::TStderrCapture capture(home / "stderr.txt");
            EXPECT_EQ(ReadAll(), "lib | browse | 80 | |") << "the defaults";
            EXPECT_EQ(ReadAll(), "lib | browse | 80 | |");
            err = capture.Text();
        }
        EXPECT_EQ(err, "") << "readers say nothing";
        EXPECT_EQ(Names(file.parent_path()), "workbench.conf");
        // The bytes are compared as well as the name, since a reader that repaired the file in
        // place would leave the listing unchanged.
        EXPECT_EQ(FileText(file), row.text);

        {
            hostile::TStderrCapture capture(home / "stderr.txt");
            SaveClosedFiles({"/src/a.pas"}); // a file closed
            SaveExperts({"/lib/x.so"});
            err = capture.Text();
        }
        // The row's error goes into the pattern unescaped, so a new row with round brackets or a
        // plus sign in its text would need escaping. regex_match must cover the whole capture,
        // which allows one message for the two saves. The group picks out the path of the moved
        // file.
        const std::regex said("workbench: the settings file " + file.string() +
                              " could not be read \\(" + row.error + "\\); it was moved to (" +
                              file.string() + "\\.corrupt-[0-9]{8}-[0-9]{6})\n");
        std::smatch aside;
        ASSERT_TRUE(std::regex_match(err, aside, said)) << err;
        // The match results point into err, so err must not change while aside is in use.
        EXPECT_EQ(FileText(aside[1].str()), row.text) << "kept whole";
        // The margin is 80 and not 72 because the new file starts empty: nothing is carried over
        // from the damaged one. Both saved lists are there, so the second save added to the first
        // one's file.
        EXPECT_EQ(ReadAll(), "lib | browse | 80 | /lib/x.so | /src/a.pas")
            << "the new file, sound: the second save found nothing to move";
        EXPECT_EQ(Names(file.parent_path()), "workbench.conf workbench.conf.corrupt-*");
    }
}

// What QSettings writes itself never counts as damaged: values with quotes, backslashes, commas,
// blanks at either end and line breaks are saved again and again over the same file.
TEST(WorkbenchSettings, WhatItWritesIsNeverMovedAside)
{
    TTempStore store;
    const fs::path file = SettingsFileName();
    TCoreOptions options;
    options.LibraryPath = " C:\\My \"Lib\";/usr/lib ";
    options.BrowsingPath = "a\nb\\";
    options.RightMargin = 100;
    const std::vector<std::string> closed = {"/a,b.pas", "\"q\".pas", " blank.pas", "back\\"};
    std::string err;
    {
        hostile::TStderrCapture capture(store.Dir().toStdString() + "/stderr.txt");
        // The first round creates the file and the second has to accept what the first wrote. The
        // three saves share that file, so the later ones already meet the awkward values of the
        // earlier ones.
        for (int round = 0; round < 2; ++round) {
            SaveEnvironmentOptions(options);
            SaveClosedFiles(closed);
            SaveExperts({"x.so"});
        }
        err = capture.Text();
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(Names(file.parent_path()), "workbench.conf");
    TCoreOptions back;
    LoadEnvironmentOptions(back);
    EXPECT_EQ(back.LibraryPath, options.LibraryPath);
    EXPECT_EQ(back.BrowsingPath, options.BrowsingPath);
    EXPECT_EQ(back.RightMargin, 100);
    // The list must come back with its items unsplit and unjoined: the comma in "/a,b.pas" is part
    // of a name, and the leading blank and the final backslash belong to theirs.
    EXPECT_EQ(LoadClosedFiles(), closed);
}

} // namespace
} // namespace workbench
