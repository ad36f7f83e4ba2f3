// What `tessaly rename-unit` finds out before it writes anything, run as a process on copies of
// examples/lazarus/console: folders it cannot write in, project entries written as full paths, a
// unit moved off the project's unit search path, and folders whose names are not UTF-8.
#include "uEditCommands.h"

#include "tests/lazarus/uLazarusSamples.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using namespace cli_test;
using namespace lazarus_test;

namespace {

std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The bytes a --json path's "...Bytes" field stands for: \\xNN is the byte NN.
std::string Unescaped(const std::string& escaped)
{
    std::string bytes;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.compare(i, 2, "\\x") == 0 && i + 4 <= escaped.size()) {
            bytes += char(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += escaped[i];
        }
    }
    return bytes;
}

// Root writes in any folder: the runs drop that right, so that a folder's permissions count.
TEST(RenameUnitPlan, AFolderItCannotWriteInRefusesTheRenameBeforeAnyWrite)
{
    const std::vector<std::string> tool = UnprivilegedTessaly();
    if (tool.empty())
        GTEST_SKIP() << "no setpriv to drop root's rights with";
    struct TRow {
        const char* name;
        std::string unit, newName, locked;
        std::function<void(const TSampleTree&)> prepare;
        std::string error;
    };
    // counter.pas uses the renamed unit, so that it is corrected.
    auto counterUsesGreeting = [](const TSampleTree& tree) {
        std::string counter = tree.Read("src/counter.pas");
        ASSERT_TRUE(
            Substitute(counter, {{"implementation\n", "implementation\n\nuses\n  Greeting;\n"}}));
        tree.Write("src/counter.pas", counter);
    };
    const TRow rows[] = {
        {"a file to correct", "greeting.pas", "Hello", "src", counterUsesGreeting,
         "cannot write in the folder of src/counter.pas (src: Permission denied)"},
        {"a link to a file to correct: the folder of its target", "greeting.pas", "Hello", "real",
         [](const TSampleTree& tree) {
             fs::create_directory(tree.Path("real"));
             fs::rename(tree.Path("shout.pp"), tree.Path("real/shout.pp"));
             fs::create_symlink("real/shout.pp", tree.Path("shout.pp"));
         },
         "cannot write in the folder of shout.pp (real: Permission denied)"},
        {"a file to delete", "src/counter.pas", "Tally.pas", "src", nullptr,
         "cannot write in the folder of src/counter.pas (src: Permission denied)"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TSampleTree tree(std::vector<std::string>{});
        CopySample("console", tree.Root());
        if (row.prepare)
            row.prepare(tree);
        fs::permissions(tree.Path(row.locked), fs::perms::owner_write, fs::perm_options::remove);
        const auto snapshot = tree.Snapshot();
        std::vector<std::string> args =
            Joined(tool, {"rename-unit", "--project", "Greeter.lpi", row.unit, row.newName});
        for (bool dryRun : {false, true}) {
            if (dryRun)
                args.push_back("--dry-run");
            TRun r = RunCommandLine(args, tree.Root());
            EXPECT_EQ(r.Exit, 1) << dryRun << r.Out;
            EXPECT_EQ(r.Err, "tessaly rename-unit: " + row.error + "; no file was changed\n");
            EXPECT_EQ(tree.Snapshot(), snapshot);
        }
        fs::permissions(tree.Path(row.locked), fs::perms::owner_write, fs::perm_options::add);
    }
}

// A form that cannot be read refuses the rename when its unit is corrected (its module loads it);
// the form of a unit that cannot name the renamed one is never read, and stops nothing.
TEST(RenameUnitPlan, AnUnreadableFormRefusesTheRenameOnlyWhenItsUnitIsCorrected)
{
    const std::vector<std::string> tool = UnprivilegedTessaly();
    if (tool.empty())
        GTEST_SKIP() << "no setpriv to drop root's rights with";
    struct TRow {
        const char* name;
        std::string form;
        bool refused;
    };
    const TRow rows[] = {{"the form of shout.pp, which uses the unit", "shout.lfm", true},
                         {"the form of src/counter.pas, which does not", "src/counter.lfm", false}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TSampleTree tree(std::vector<std::string>{});
        CopySample("console", tree.Root());
        tree.Write(row.form, "object Form1: TForm1\nend\n");
        fs::permissions(tree.Path(row.form), fs::perms::none);
        const auto snapshot = tree.Snapshot();
        TRun r = RunCommandLine(
            Joined(tool, {"rename-unit", "--project", "Greeter.lpi", "greeting.pas", "Hello"}),
            tree.Root());
        if (row.refused) {
            EXPECT_EQ(r.Exit, 1) << r.Out;
            EXPECT_NE(r.Err.find(row.form + "\": Permission denied"), std::string::npos) << r.Err;
            EXPECT_EQ(tree.Snapshot(), snapshot);
        } else {
            EXPECT_EQ(r.Exit, 0) << r.Err;
            EXPECT_TRUE(tree.Exists("Hello.pas"));
            EXPECT_NE(r.Out.find("shout.pp:8:3: Replaced greeting with Hello"), std::string::npos)
                << r.Out;
        }
        fs::permissions(tree.Path(row.form), fs::perms::owner_all);
    }
}

// A project may name a unit by its full path: such an entry is corrected as a relative one is,
// and stays a full path; a unit it names so is corrected too.
TEST(RenameUnitPlan, EntriesWrittenAsFullPathsAreCorrected)
{
    using TChanges = std::vector<std::pair<std::string, std::string>>;
    struct TRow {
        const char* name;
        std::string sample, project, unit, newName;
        TChanges fullPaths; ///< made full in the project file (ROOT: the tree's folder)
        std::map<std::string, TChanges> expected;
    };
    const TRow rows[] = {
        {"a Lazarus project's entries, the unit staying in its folder",
         "console",
         "Greeter.lpi",
         "greeting.pas",
         "Hello",
         {{"\"greeting.pas\"", "\"ROOT/greeting.pas\""}, {"\"shout.pp\"", "\"ROOT/shout.pp\""}},
         {{"Greeter.lpi",
           {{"\"ROOT/greeting.pas\"", "\"ROOT/Hello.pas\""}, {"\"Greeting\"", "\"Hello\""}}},
          {"shout.pp", {{"  Greeting;", "  Hello;"}}},
          {"Greeter.lpr", {{"  Greeting,", "  Hello,"}}}}},
        {"a Lazarus project's entry, the unit moving to another folder",
         "console",
         "Greeter.lpi",
         "greeting.pas",
         "src/Hello.pas",
         {{"\"greeting.pas\"", "\"ROOT/greeting.pas\""}},
         {{"Greeter.lpi",
           {{"\"ROOT/greeting.pas\"", "\"ROOT/src/Hello.pas\""}, {"\"Greeting\"", "\"Hello\""}}}}},
        {"a program's uses ... in entry",
         "shop",
         "Shop.dpr",
         "Money.pas",
         "Cash",
         {{"'Money.pas'", "'ROOT/Money.pas'"}},
         {{"Shop.dpr", {{"  Money in 'ROOT/Money.pas'", "  Cash in 'ROOT/Cash.pas'"}}}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TSampleTree tree(std::vector<std::string>{});
        if (row.sample == "console")
            CopySample(row.sample, tree.Root());
        else
            tree.CopySample(row.sample);
        auto rooted = [&](TChanges changes) {
            for (auto& [from, to] : changes)
                for (std::string* text : {&from, &to})
                    if (size_t at = text->find("ROOT"); at != std::string::npos)
                        text->replace(at, 4, tree.Root());
            return changes;
        };
        std::string project = tree.Read(row.project);
        ASSERT_TRUE(Substitute(project, rooted(row.fullPaths)));
        tree.Write(row.project, project);
        std::map<std::string, std::string> expected;
        for (const auto& [file, changes] : row.expected) {
            expected[file] = tree.Read(file);
            ASSERT_TRUE(Substitute(expected[file], rooted(changes))) << file;
        }

        TRun r = tree.Run({"rename-unit", "--project", row.project, row.unit, row.newName});
        EXPECT_EQ(r.Exit, 0) << r.Err;
        for (const auto& [file, text] : expected)
            EXPECT_EQ(tree.Read(file), text) << file;
        EXPECT_FALSE(tree.Exists(row.unit));
    }
}

// The folders of the project file's unit search path that name no macro, as Lazarus passes them
// to the compiler.
std::vector<std::string> UnitFoldersOf(const std::string& lpi)
{
    const std::string tag = "<OtherUnitFiles Value=\"";
    const size_t at = lpi.find(tag);
    if (at == std::string::npos)
        return {};
    const size_t start = at + tag.size();
    std::vector<std::string> folders;
    std::stringstream path(lpi.substr(start, lpi.find('"', start) - start));
    for (std::string folder; std::getline(path, folder, ';');)
        if (!folder.empty() && folder.find('$') == std::string::npos)
            folders.push_back(folder);
    return folders;
}

// A program finds a unit it names without a path in its project's folder and on the project's
// unit search path: a unit moved elsewhere is refused, or its folder added to the search path with
// --add-search-path; a program that names the unit's file needs neither.
TEST(RenameUnitPlan, AUnitMovedOffTheSearchPathIsRefusedOrItsFolderAdded)
{
    const std::string refusal = "tessaly rename-unit: cannot rename shout.pp: lib2 is not on the "
                                "unit search path of Greeter.lpi (--add-search-path adds it)\n";
    using TChanges = std::vector<std::pair<std::string, std::string>>;
    const std::string searchPath = "<OtherUnitFiles Value=\"src;$(LazarusDir)/components/lazutils";
    struct TRow {
        const char* name;
        TChanges before;                  ///< to the sample's Greeter.lpi and Greeter.lpr
        std::vector<std::string> options; ///< of the rename of shout.pp to lib2/Yell.pp
        int exit;
        std::string err, out;
        TChanges lpi, lpr; ///< what the rename changes, beside the unit's entry
    };
    const TRow rows[] = {
        {"moved off the search path", {}, {}, 1, refusal, "", {}, {}},
        {"its folder added to the search path",
         {},
         {"--add-search-path"},
         0,
         "",
         "shout.pp renamed to lib2/Yell.pp\nGreeter.lpi: lib2 added to the unit search path\n"
         "deleted shout.pp\n",
         {{searchPath + "\"", searchPath + ";lib2\""}},
         {{"Shout,", "Yell,"}}},
        {"its folder added, and the build checked",
         {},
         {"--add-search-path", "--verify"},
         0,
         "",
         "shout.pp renamed to lib2/Yell.pp\nGreeter.lpi: lib2 added to the unit search path\n"
         "deleted shout.pp\n",
         {{searchPath + "\"", searchPath + ";lib2\""}},
         {{"Shout,", "Yell,"}}},
        {"added to a project without a search path, before the unit output folder",
         {{"      " + searchPath + "\"/>\n", ""}, {"src/counter.pas", "counter.pas"}},
         {"--add-search-path"},
         0,
         "",
         "shout.pp renamed to lib2/Yell.pp\nGreeter.lpi: lib2 added to the unit search path\n"
         "deleted shout.pp\n",
         {{"      <UnitOutputDirectory",
           "      <OtherUnitFiles Value=\"lib2\"/>\n      <UnitOutputDirectory"}},
         {{"Shout,", "Yell,"}}},
        {"the program names the unit's file",
         {{"Shout,", "Shout in 'shout.pp',"}},
         {},
         0,
         "",
         "shout.pp renamed to lib2/Yell.pp\ndeleted shout.pp\n",
         {},
         {{"Shout in 'shout.pp',", "Yell in 'lib2/Yell.pp',"}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const bool verify =
            std::find(row.options.begin(), row.options.end(), "--verify") != row.options.end();
        if (verify && Fpc().empty())
            continue; // the check needs Free Pascal
        TSampleTree tree(std::vector<std::string>{});
        CopySample("console", tree.Root());
        fs::create_directory(tree.Path("lib2"));
        std::string lpi = tree.Read("Greeter.lpi"), lpr = tree.Read("Greeter.lpr");
        for (const auto& change : row.before)
            ASSERT_TRUE(Substitute(lpi, {change}) || Substitute(lpr, {change})) << change.first;
        // A project without the search path has its counter unit beside the program.
        if (lpi.find("\"src/counter.pas\"") == std::string::npos)
            fs::rename(tree.Path("src/counter.pas"), tree.Path("counter.pas"));
        tree.Write("Greeter.lpi", lpi);
        tree.Write("Greeter.lpr", lpr);
        const TBuild before =
            Fpc().empty() ? TBuild{} : Build(tree.Root(), "Greeter.lpr", UnitFoldersOf(lpi));
        const auto snapshot = tree.Snapshot();

        TRun r = tree.Run(Joined(Joined({"rename-unit", "--project", "Greeter.lpi"}, row.options),
                                 {"shout.pp", "lib2/Yell.pp"}));
        EXPECT_EQ(r.Exit, row.exit);
        EXPECT_EQ(r.Err, row.err);
        // (then the compiled units of the build before, where there was one)
        EXPECT_EQ(r.Out.substr(0, row.out.size()), row.out);
        if (row.exit != 0) {
            EXPECT_EQ(tree.Snapshot(), snapshot);
            continue;
        }
        ASSERT_TRUE(
            Substitute(lpi, {{"\"shout.pp\"", "\"lib2/Yell.pp\""}, {"\"Shout\"", "\"Yell\""}}));
        ASSERT_TRUE(Substitute(lpi, row.lpi));
        ASSERT_TRUE(Substitute(lpr, row.lpr));
        EXPECT_EQ(tree.Read("Greeter.lpi"), lpi);
        EXPECT_EQ(tree.Read("Greeter.lpr"), lpr);
        if (Fpc().empty())
            continue; // the program's build is checked where Free Pascal is installed
        ASSERT_TRUE(before.Built) << before.Log;
        const TBuild after = Build(tree.Root(), "Greeter.lpr", UnitFoldersOf(lpi));
        ASSERT_TRUE(after.Built) << after.Log;
        EXPECT_EQ(after.Output, before.Output);
    }
}

// A unit that neither the project file nor the program names, used by another unit of the
// project, is not found off the search path either.
TEST(RenameUnitPlan, AUnitOnlyAnotherUnitUsesIsNotMovedOffTheSearchPath)
{
    TSampleTree tree(std::vector<std::string>{});
    CopySample("console", tree.Root());
    fs::create_directory(tree.Path("lib2"));
    std::string lpi = tree.Read("Greeter.lpi"), lpr = tree.Read("Greeter.lpr");
    ASSERT_TRUE(Substitute(lpi, {{"        <Filename Value=\"greeting.pas\"/>\n", ""}}));
    ASSERT_TRUE(Substitute(lpr, {{"Greeting, ", ""}, {"GreetingFor('Lazarus')", "'Lazarus'"}}));
    tree.Write("Greeter.lpi", lpi);
    tree.Write("Greeter.lpr", lpr);
    const auto snapshot = tree.Snapshot();
    TRun r =
        tree.Run({"rename-unit", "--project", "Greeter.lpi", "greeting.pas", "lib2/Hello.pas"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "tessaly rename-unit: cannot rename greeting.pas: lib2 is not on the unit "
                     "search path of Greeter.lpi (--add-search-path adds it)\n");
    EXPECT_EQ(tree.Snapshot(), snapshot);
}

// Paths are bytes to the system: in a folder whose name is not UTF-8 a unit and its form are
// renamed whatever the locale, with the plan's copy in a temporary folder of such a name, and
// --json gives each path back byte for byte.
TEST(RenameUnitPlan, AFolderWhoseNameIsNotUtf8IsRenamedInAndItsPathsComeBackWhole)
{
    const std::string folder = "bad\xffx";
    for (const std::string locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        TSampleTree tree(std::vector<std::string>{});
        CopySample("console", tree.Path(folder));
        const std::string tmp = tree.Path("tmp\xfe");
        fs::create_directory(tmp);
        const std::vector<std::string> rename{
            TessalyPath(), "rename-unit",           "--json",
            "--project",   folder + "/Greeter.lpi", folder + "/greeting.pas",
            "Hello"};
        const std::vector<std::string> env{"LC_ALL=" + locale, "LANG=" + locale, "TMPDIR=" + tmp};
        // Stopped before its first write, the run leaves its copy where TMPDIR says.
        TRun stopped =
            RunCommandLine(rename, tree.Root(), Joined(env, {"TESSALY_RENAME_KILL_AT=0"}));
        EXPECT_EQ(stopped.Exit, -1);
        EXPECT_FALSE(fs::is_empty(tmp));
        fs::remove_all(tmp);
        fs::create_directory(tmp);

        TRun r = RunCommandLine(rename, tree.Root(), env);
        ASSERT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_TRUE(fs::is_empty(tmp)); // the copy is gone
        for (const char* name : {"/Hello.pas", "/Hello.lfm"})
            EXPECT_TRUE(tree.Exists(folder + name)) << name;
        for (const char* name : {"/greeting.pas", "/greeting.lfm"})
            EXPECT_FALSE(tree.Exists(folder + name)) << name;

        const QJsonArray results =
            QJsonDocument::fromJson(QByteArray::fromStdString(r.Out))["results"].toArray();
        std::vector<std::string> paths;
        for (const QJsonValue& record : results)
            for (const char* key : {"file", "to"})
                if (record[key].isString()) {
                    EXPECT_EQ(record[key].toString().left(4), QString::fromUtf8("bad\uFFFD"));
                    paths.push_back(
                        Unescaped(record[QString(key) + "Bytes"].toString().toStdString()));
                }
        EXPECT_EQ(paths, (std::vector<std::string>{folder + "/greeting.pas", folder + "/Hello.pas",
                                                   folder + "/greeting.lfm", folder + "/Hello.lfm",
                                                   folder + "/shout.pp", folder + "/greeting.pas",
                                                   folder + "/greeting.lfm"}))
            << r.Out;
    }
}

} // namespace
