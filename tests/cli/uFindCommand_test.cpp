// `tessaly find` and `tessaly find-project`, run as processes over real folder trees, against the
// dialogs they stand in for: the same tree, the same settings, the same text typed, the same
// list (order and paths) and the same first item.
#include "tests/cli/uTessalyProcess.h"
#include "tests/dialogs/uFinderHost.h"

#include "dialogs/uProjectFinder.h"
#include "dialogs/uUnitAdder.h"
#include "platform/uRegistry.h"
#include "platform/uSettings.h"
#include "workbench/core/uSettings.h"

#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>

#include <memory>
#include <set>
#include <string>
#include <vector>

using lokset::TFrmProjectFinder;
using lokset::TFrmUnitAdder;
using lokset::TFrmUnitFinder;

namespace {

// What a dialog lists once `text` is typed: the full paths in list order, and the selected one.
struct TShown {
    std::vector<std::string> Paths;
    int First = -1;
};

TShown Type(TFrmUnitFinder& finder, const std::string& text)
{
    finder.edUnitName->setText(QString::fromStdString(text));
    TShown shown;
    const QItemSelectionModel* selection = finder.lbUnits->selectionModel();
    for (int i = 0; i < finder.Items().Count(); ++i) {
        shown.Paths.push_back(finder.FoundPath(std::string(finder.Items().Item(i))));
        if (selection->isRowSelected(i, QModelIndex())) {
            EXPECT_EQ(shown.First, -1) << "one item selected";
            shown.First = i;
        }
    }
    return shown;
}

// The fixture's XDG_CONFIG_HOME, and so its settings, reach the command's process.
class TFindCommandTest : public TFinderTest {
protected:
    // The command's answer for `text` in each form agrees with what the dialog shows for it.
    // `listed`: whether the dialog lists anything for it, so that no agreement is empty.
    void ExpectSameAsDialog(TFrmUnitFinder& finder, const QStringList& command,
                            const std::string& text, bool listed = true)
    {
        SCOPED_TRACE("text '" + text + "'");
        const TShown shown = Type(finder, text);
        ASSERT_EQ(!shown.Paths.empty(), listed);
        // Options after the command's own; the text after "--", as it may begin with '-'.
        const auto args = [&](const QStringList& options) {
            return command + options + QStringList{"--", QString::fromStdString(text)};
        };

        std::string lines, nul;
        for (size_t i = 0; i < shown.Paths.size(); ++i) {
            lines += (int(i) == shown.First ? "* " : "  ") + shown.Paths[i] + "\n";
            nul += shown.Paths[i] + '\0';
        }
        const int status = shown.Paths.empty() ? 1 : 0;
        const TProcessRun plain = Tessaly(args({}));
        EXPECT_EQ(plain.Out, lines);
        EXPECT_EQ(plain.Status, status) << plain.Err;

        const TProcessRun zero = Tessaly(args({"-0"}));
        EXPECT_EQ(zero.Out, nul);
        EXPECT_EQ(zero.Status, status);

        if (command.first() == "find") {
            const TProcessRun first = Tessaly(args({"--first"}));
            EXPECT_EQ(first.Out, shown.First >= 0 ? shown.Paths[size_t(shown.First)] + "\n" : "");
            EXPECT_EQ(first.Status, status);
        }

        const TProcessRun json = Tessaly(args({"--json"}));
        EXPECT_EQ(json.Status, status);
        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(json.Out), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json.Out;
        const QJsonObject object = document.object();
        EXPECT_EQ(object["text"].toString().toStdString(), text);
        const QJsonArray files = object["files"].toArray();
        ASSERT_EQ(size_t(files.size()), shown.Paths.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QJsonObject file = files[i].toObject();
            EXPECT_EQ(file["path"].toString().toStdString(), shown.Paths[size_t(i)]);
            EXPECT_EQ(file["name"].toString().toStdString(),
                      std::string(finder.Items().Item(int(i))));
        }
        if (shown.First >= 0)
            EXPECT_EQ(object["first"].toString().toStdString(), shown.Paths[size_t(shown.First)]);
        else
            EXPECT_TRUE(object["first"].isNull());
    }
};

TEST_F(TFindCommandTest, FindListsWhatTheLoksetDialogShows)
{
    const std::string dpr =
        Make("proj/Demo.dpr", "program Demo;\nuses\n  Unit1 in 'Unit1.pas',\n"
                              "  Shared in '../shared/Shared.pas';\nbegin\nend.\n");
    Make("proj/Unit1.pas", "unit Unit1;\ninterface\nimplementation\nend.\n");
    Make("proj/Readme.txt");
    Make("shared/Shared.pas", "unit Shared;\ninterface\nimplementation\nend.\n");
    Make("lib1/unit1.PAS");
    Make("lib1/Shared.pas");
    Make("lib1/MySys.pas");
    Make("lib1/sysconst.inc");
    Make("lib2/SysUtils.pas");
    Make("lib2/TOOLS.pas");
    Make("lib2/tools.inc");
    Make("lib2/sub/Deep.pas"); // no subfolders for units
    Make("browse/Sys.Types.int");
    Make("browse/SysUtils.pas"); // the library's comes first
    const std::string library = Dir("lib1") + ";" + Dir("lib2");
    const std::string browsing = Dir("browse");
    ASSERT_TRUE(Core->OpenProject(dpr, true));
    SetPaths(library, browsing);
    // The command reads the same paths from the workbench's settings, the dialog from the IDE.
    workbench::TCoreOptions stored;
    stored.LibraryPath = library;
    stored.BrowsingPath = browsing;
    workbench::SaveEnvironmentOptions(stored);
    platform::WriteFindExtensions(".pas,.INC,.int");

    TFrmUnitFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    const QStringList command{"find", "--project", QString::fromStdString(dpr)};
    for (const std::string text : {"sys", "ys", "SYSU", "unit", "s", ".pas", "Demo"})
        ExpectSameAsDialog(finder, command, text);
    for (const std::string text : {"zzz", "", "Deep"})
        ExpectSameAsDialog(finder, command, text, false);

    // The paths and extensions given on the command line replace the stored ones.
    platform::WriteFindExtensions(".txt");
    workbench::SaveEnvironmentOptions(workbench::TCoreOptions{});
    ExpectSameAsDialog(finder,
                       {"find", "--project", QString::fromStdString(dpr), "--library-path",
                        QString::fromStdString(library), "--browsing-path",
                        QString::fromStdString(browsing), "--ext", ".pas,.INC,.int"},
                       "sys");
}

TEST_F(TFindCommandTest, UnitsListWhatTheAddUnitDialogShows)
{
    Make("one/SysUtils.pas");
    Make("one/SysUtils.dcu");
    Make("one/SysConst.inc");
    Make("two/Classes.pas");
    Make("three/Classes.dcu");
    Make("three/System.Classes.pas");
    Make("three/strutils.pp");
    Make("two/math.ppu");
    Make("browse/SysBrowse.pas"); // Add Unit searches no browsing path
    const std::string library = Dir("one") + ";" + Dir("two") + ";" + Dir("three");
    SetPaths(library, Dir("browse"));
    workbench::TCoreOptions stored;
    stored.LibraryPath = library;
    stored.BrowsingPath = Dir("browse");
    workbench::SaveEnvironmentOptions(stored);

    TFrmUnitAdder adder;
    ASSERT_TRUE(WaitForSearch(adder));
    for (const std::string text : {"s", "sys", "cl", "classes", "strutils", "math"})
        ExpectSameAsDialog(adder, {"find", "--units"}, text);
    ExpectSameAsDialog(adder, {"find", "--units"}, "browse", false);

    // One name a unit, the compiled unit and the source collapsed into it.
    const TProcessRun run = Tessaly({"find", "--units", "--json", "sysutils"});
    const QJsonArray files =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object()["files"].toArray();
    ASSERT_EQ(files.size(), 1) << run.Out;
    EXPECT_EQ(files[0].toObject()["name"].toString(), "SysUtils");
    // ".dcu" sorts before ".pas": the compiled unit is found first.
    EXPECT_EQ(files[0].toObject()["path"].toString().toStdString(), Root() + "one/SysUtils.dcu");
}

TEST_F(TFindCommandTest, FindProjectListsWhatTheProjectFinderShows)
{
    Make("projects/z/Same.dpr");
    Make("projects/a/b/Same.dpr");
    Make("projects/a/b/c/Deep.dproj");
    Make("projects/.hidden/Secret.dpr");
    Make("projects/Group.BPG");
    Make("projects/a/pkg.dpk");
    Make("projects/a/Pkg.Demo.dpr");
    Make("more/Demo.groupproj");
    Make("more/tool/Tool.lpi");
    Make("more/tool/Tool.lpr");
    Make("projects/kit/tallykit.lpk");
    Make("more/Notes.txt");
    platform::SaveSearchPath(Root() + "projects," + Root() + "more/");

    TFrmProjectFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    for (const std::string text : {"d", "g", "pkg", "SAME", ".dpr", "tool", "kit"})
        ExpectSameAsDialog(finder, {"find-project"}, text);
    ExpectSameAsDialog(finder, {"find-project"}, "secret", false);
    // The folders given replace the stored ones, in their order; without either there is
    // nothing to search, and it says so.
    platform::SaveSearchPath("");
    const TProcessRun none = Tessaly({"find-project", "e"});
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Out, "");
    EXPECT_NE(none.Err.find("--dir"), std::string::npos) << none.Err;
    ExpectSameAsDialog(finder,
                       {"find-project", "--dir", QString::fromStdString(Root() + "projects"),
                        "--dir", QString::fromStdString(Root() + "more")},
                       "e");
    // A folder that cannot be searched is named; the others are searched still.
    const std::string missing = Root() + "missing";
    const std::string file = Root() + "more/Notes.txt";
    const TProcessRun gone = Tessaly({"find-project", "--dir", QString::fromStdString(missing),
                                      "--dir", QString::fromStdString(file), "e"});
    EXPECT_EQ(gone.Status, 1);
    EXPECT_EQ(gone.Out, "");
    const std::vector<std::string> lines = {"tessaly find-project: cannot search " + missing +
                                                "/: ",
                                            "tessaly find-project: cannot search " + file + "/: "};
    EXPECT_EQ(gone.Err.rfind(lines[0], 0), 0u) << gone.Err;
    EXPECT_NE(gone.Err.find("\n" + lines[1]), std::string::npos) << gone.Err;
    const TProcessRun some = Tessaly({"find-project", "--dir", QString::fromStdString(missing),
                                      "--dir", QString::fromStdString(Root() + "more"), "demo"});
    EXPECT_EQ(some.Status, 0);
    EXPECT_EQ(some.Out, "* " + Root() + "more/Demo.groupproj\n");
    EXPECT_EQ(some.Err.rfind(lines[0], 0), 0u) << some.Err;
}

// A first run with no settings has nowhere to look: it says where the folders come from.
TEST_F(TFindCommandTest, WithNothingToSearchItSaysSo)
{
    Make("lib/Alpha.pas");
    for (const QStringList& args :
         {QStringList{"find", "a"}, QStringList{"find", "--units", "a"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TProcessRun none = Tessaly(args);
        EXPECT_EQ(none.Status, 1);
        EXPECT_EQ(none.Out, "");
        EXPECT_EQ(none.Err.rfind("tessaly find: no folders to search: give --project or "
                                 "--library-path",
                                 0),
                  0u)
            << none.Err;
        // Given a folder, it finds and says nothing more.
        const TProcessRun some =
            Tessaly(args.mid(0, args.size() - 1) +
                    QStringList{"--library-path", QString::fromStdString(Dir("lib")), "a"});
        EXPECT_EQ(some.Status, 0);
        EXPECT_EQ(some.Err, "");
    }
}

TEST_F(TFindCommandTest, ASettingOfTheWrongTypeFailsWithTheSearchesMessage)
{
    Make("lib/Alpha.pas");
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(platform::cLoksetKey, true));
    reg.WriteInteger("FindExtensions", 7);

    const TProcessRun run =
        Tessaly({"find", "--library-path", QString::fromStdString(Dir("lib")), "a"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind("tessaly find: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("FindExtensions"), std::string::npos) << run.Err;
    // Extensions given on the command line need no setting.
    EXPECT_EQ(Tessaly({"find", "--library-path", QString::fromStdString(Dir("lib")), "--ext",
                       ".pas", "a"})
                  .Status,
              0);
}

TEST_F(TFindCommandTest, WrongCommandLinesExitTwoWithTheUsage)
{
    const std::vector<QStringList> wrong = {
        {"find"},
        {"find", "a", "b"},
        {"find", "--json", "-0", "x"},
        {"find", "--units", "--ext", ".pas", "x"},
        {"find", "--units", "--browsing-path", "b", "x"},
        {"find", "--library-path"},
        {"find", "--project=", "x"},
        {"find", "--json=yes", "x"},
        {"find", "--bogus", "x"},
        {"find-project"},
        {"find-project", "--dir"},
        {"find-project", "--first", "x"},
        {"find-project", "-0", "--json", "x"},
    };
    for (const QStringList& args : wrong) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TProcessRun run = Tessaly(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("\nUsage: tessaly " + args.first().toStdString() + " "),
                  std::string::npos)
            << run.Err;
    }
}

} // namespace
