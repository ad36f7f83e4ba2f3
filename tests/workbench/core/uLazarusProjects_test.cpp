// Lazarus projects (.lpi, .lpr) and packages (.lpk) in the core: what they list, and a unit's
// save-as changing, in each file, only the text that names the unit.

#include "uCoreTestUtil.h"

#include "pascal/uLineEnds.h"

namespace workbench::test {
namespace {

TEST(CoreLazarus, ProjectsPackagesAndTheirUnitsOpenAsModules)
{
    const std::string root = RepoRoot() + "/examples/lazarus";
    // Shared by two rows, because opening Greeter.lpr has to end in the same modules as opening
    // the Greeter.lpi beside it.
    const std::string greeter =
        "group console/ProjectGroup1.groupproj active console/Greeter.lpi\n"
        "project console/Greeter.lpi [console/Greeter.lpr] uses console/Greeter.lpr, "
        "console/greeting.pas, console/shout.pp, console/src/counter.pas; UnitDir " +
        root + "/console/src;$(LazarusDir)/components/lazutils\n";
    // File names are expected relative to the samples folder, while the folders in UnitDir stay
    // absolute, hence the pieces joined with `root`. A piece with a macro such as $(LazarusDir) is
    // expected exactly as the project has it.
    const TOpenCase rows[] = {
        {"project: the entries that are part of it, macro pieces as written", "console/Greeter.lpi",
         greeter},
        {"program with its project beside it: the project", "console/Greeter.lpr", greeter},
        {"older project: numbered entries, backslashes, the default build mode's path",
         "legacy/Tally.lpi",
         "group legacy/ProjectGroup1.groupproj active legacy/Tally.lpi\n"
         "project legacy/Tally.lpi [legacy/Tally.lpr] uses legacy/Tally.lpr, "
         "legacy/units/tallies.pas, legacy/report.pas; UnitDir " +
             root + "/legacy/units\n"},
        {"package: its files, its unit as the source", "package/tallykit.lpk",
         "group package/ProjectGroup1.groupproj active package/tallykit.lpk\n"
         "project package/tallykit.lpk [package/tallykit.pas] uses package/source/counts.pas, "
         "package/source/countformat.pas; UnitDir " +
             root + "/package/source\n"},
        {"a .pp file is a unit", "console/shout.pp",
         "module console/shout.pp [console/shout.pp]\n"},
        {"a unit with its Lazarus form", "console/greeting.pas",
         "module console/greeting.pas [console/greeting.pas, console/greeting.lfm (form)]\n"},
    };
    ExpectEachOpensAs(root, rows);
}

TEST(CoreLazarus, ProjectsWithoutAProjectFileOrASourceOpenAsWhatTheyHave)
{
    TTempDir dir;
    // Only A names a file, so B is not listed. The backslash in 'sub\a.pas' is expected as a
    // forward slash, and neither unit has to exist on disk to be listed.
    WriteAll(dir.Path() / "Alone.lpr",
             "program Alone;\nuses\n  A in 'sub\\a.pas', B;\nbegin\nend.\n");
    // No NoUnit.pas lies beside the package, so the brackets for the source are expected empty,
    // unlike tallykit.lpk, which has its unit in the folder.
    WriteAll(dir.Path() / "NoUnit.lpk",
             "<CONFIG><Package><Name Value=\"NoUnit\"/><Files><Item><Filename Value=\"x.pas\"/>"
             "</Item></Files></Package></CONFIG>");
    // A MainUnit of -1 points at no entry. lib.pas must then be listed as a used unit without
    // being taken for the source.
    WriteAll(dir.Path() / "NoMain.lpi",
             "<CONFIG><ProjectOptions><General><MainUnit Value=\"-1\"/></General><Units>"
             "<Unit><Filename Value=\"lib.pas\"/><IsPartOfProject Value=\"True\"/></Unit>"
             "</Units></ProjectOptions></CONFIG>");
    const std::string base = dir.Path().string();
    const TOpenCase rows[] = {
        {"a program alone lists its files", "Alone.lpr",
         "group ProjectGroup1.groupproj active Alone.lpr\n"
         "project Alone.lpr [Alone.lpr] uses sub/a.pas\n"},
        {"a package without its unit has no source", "NoUnit.lpk",
         "group ProjectGroup1.groupproj active NoUnit.lpk\nproject NoUnit.lpk [] uses x.pas\n"},
        {"a project without a main unit has no source", "NoMain.lpi",
         "group ProjectGroup1.groupproj active NoMain.lpi\nproject NoMain.lpi [] uses lib.pas\n"},
    };
    ExpectEachOpensAs(base, rows);
}

TEST(CoreLazarus, MalformedXmlIsRefusedNamingTheFileAndTheLine)
{
    TTempDir dir;
    struct TRow {
        const char* name;
        const char* file;
        const char* bytes;
        const char* expected; ///< the message's start, after the quoted path
    };
    const TRow rows[] = {
        {"a tag closed by another", "Broken.lpi",
         "<?xml version=\"1.0\"?>\n<CONFIG>\n  <ProjectOptions>\n  </Units>\n</CONFIG>\n",
         " is not a well-formed project file (line 4, "},
        {"an attribute without its closing quote", "Broken.lpk",
         "<CONFIG>\n  <Package>\n    <Name Value=\"x/>\n  </Package>\n</CONFIG>\n",
         " is not a well-formed project file (line "},
        {"nothing but blanks", "Empty.lpi", "  \n", " is not a well-formed project file (line 1, "},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        WriteAll(dir.Path() / row.file, row.bytes);
        TWorkbenchCore core;
        std::string error;
        EXPECT_FALSE(core.OpenFile(dir / row.file, &error));
        // rfind with position 0 can match only at the very start, so this is a "begins with" test.
        // What follows the line number is left unchecked.
        EXPECT_EQ(error.rfind("\"" + (dir / row.file) + "\"" + row.expected, 0), 0u) << error;
        // A refused file must leave nothing behind in the core, not even a default project group.
        EXPECT_EQ(RenderModules(core, dir.Path().string()), "");
    }
}

// `text` with each `from` (which must occur exactly once) replaced by its `to`.
std::string Substituted(std::string text,
                        const std::vector<std::pair<std::string, std::string>>& changes)
{
    // The changes are applied in turn, so a later `from` is looked for in text the earlier ones
    // have already altered. Demanding a single occurrence leaves no doubt about which place the
    // expected text changes.
    for (const auto& [from, to] : changes) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // When `from` is missing, `at` is npos and `at + 1` wraps to 0. The second search then
        // finds nothing again, so only the check above fails.
        EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

TEST(CoreLazarus, CommentsCDataAndQuotingHideNoEntryAndMakeNone)
{
    TTempDir dir;
    // Two real entries among look-alikes. Comments hold comment.pas and hidden.pas, a CDATA
    // section holds cdata.pas, and none of them may be listed. The real ones are made hard to
    // read: a ">" inside an attribute, a value in single quotes with an escaped "&", and a tag
    // broken over two lines with blanks around "=".
    const std::string lpi =
        "<?xml version=\"1.0\"?>\n"
        "<!-- <Units><Unit><Filename Value=\"comment.pas\"/> -->\n"
        "<CONFIG>\n"
        "  <ProjectOptions>\n"
        "    <General><MainUnit Value=\"-1\"/></General>\n"
        "    <Units>\n"
        "      <Unit>\n"
        "        <Filename Note=\"a > b\" Value='x&amp;y.pas'/>\n"
        "        <IsPartOfProject Value=\"True\"/>\n"
        "      </Unit>\n"
        "      <!-- <Unit><Filename Value=\"hidden.pas\"/><IsPartOfProject Value=\"True\"/> -->\n"
        "      <Unit><![CDATA[<Filename Value=\"cdata.pas\"/>]]>\n"
        "        <Filename\n          Value = \"real.pas\" />\n"
        "        <IsPartOfProject Value=\"true\"/>\n"
        "      </Unit>\n"
        "    </Units>\n"
        "  </ProjectOptions>\n"
        "</CONFIG>\n";
    WriteAll(dir.Path() / "Tricky.lpi", lpi);
    // real.pas has to exist because it is opened and saved under a new name below; x&y.pas is made
    // only later, as listing an entry does not need its file.
    WriteAll(dir.Path() / "real.pas", "unit real;\ninterface\nimplementation\nend.\n");
    TWorkbenchCore core;
    std::string error;
    ASSERT_TRUE(core.OpenFile(dir / "Tricky.lpi", &error)) << error;
    EXPECT_EQ(RenderModules(core, dir.Path().string()),
              "group ProjectGroup1.groupproj active Tricky.lpi\n"
              "project Tricky.lpi [] uses x&y.pas, real.pas\n");

    // The project stays open in the same core while its unit is renamed; that is how the new name
    // reaches the project's entry.
    auto unit = core.OpenFile(dir / "real.pas", &error);
    ASSERT_TRUE(unit) << error;
    core.SetSaveAsPrompt([&](const std::string&) { return std::optional(dir / "Renamed.pas"); });
    ASSERT_TRUE(unit->Save(true, true)) << core.LastError();
    ASSERT_TRUE(core.SaveAll(&error)) << error;
    // Everything but the quoted name must come back byte for byte, with the comments, the CDATA
    // and the odd spacing of the rewritten tag.
    const std::string renamed = Substituted(lpi, {{"\"real.pas\"", "\"Renamed.pas\""}});
    EXPECT_EQ(ReadAll(dir / "Tricky.lpi"), renamed);

    // A new path with a quote in it, into a value written in single quotes, is escaped so that
    // the file stays well formed and names the moved unit.
    WriteAll(dir.Path() / "x&y.pas", "unit xy;\ninterface\nimplementation\nend.\n");
    // The apostrophe is in the folder name, so it becomes part of the relative path that is
    // written into the entry.
    fs::create_directory(dir.Path() / "it's");
    auto quoted = core.OpenFile(dir / "x&y.pas", &error);
    ASSERT_TRUE(quoted) << error;
    core.SetSaveAsPrompt([&](const std::string&) { return std::optional(dir / "it's/Moved.pas"); });
    ASSERT_TRUE(quoted->Save(true, true)) << core.LastError();
    ASSERT_TRUE(core.SaveAll(&error)) << error;
    // Builds on `renamed`, since the first change is already on disk. The value keeps its single
    // quotes, so the apostrophe inside has to become &apos; or it would end the value early.
    EXPECT_EQ(ReadAll(dir / "Tricky.lpi"),
              Substituted(renamed, {{"'x&amp;y.pas'", "'it&apos;s/Moved.pas'"}}));
    // A second core knows only what is on disk, so this shows that the escaped path reads back as
    // it's/Moved.pas.
    TWorkbenchCore reread;
    ASSERT_TRUE(reread.OpenFile(dir / "Tricky.lpi", &error)) << error;
    EXPECT_EQ(RenderModules(reread, dir.Path().string()),
              "group ProjectGroup1.groupproj active Tricky.lpi\n"
              "project Tricky.lpi [] uses it's/Moved.pas, Renamed.pas\n");
}

TEST(CoreLazarus, SaveAsOfAUnitChangesOnlyTheTextNamingItInEachFile)
{
    using TChanges = std::vector<std::pair<std::string, std::string>>;
    struct TRow {
        const char* name;
        // `unit` and `newName` are relative to the copied sample's folder. `newName` is what the
        // prompt answers and may lack an extension.
        std::string sample, project, unit, newName;
        // Pairs of old and new text, the first list for the project or package file, the second
        // for its Pascal source. Each old text must occur exactly once in its file, which is why
        // the pairs carry quotes, blanks or punctuation around the name.
        TChanges projectFile, source;
        /// The project file as written on Windows, with a non-ASCII title.
        bool crLfAndUtf8 = false;
    };
    // Each project file changes in two places, the path of the entry and the unit name kept in a
    // value of its own. "Loud" gains the .pp of the unit it replaces, and "units/Summary.pas" is
    // written as units\Summary.pas because that project uses backslashes.
    const TRow rows[] = {
        {"project entry, program uses, the form beside the unit",
         "console",
         "Greeter.lpi",
         "greeting.pas",
         "Welcome.pas",
         {{"\"greeting.pas\"", "\"Welcome.pas\""}, {"\"Greeting\"", "\"Welcome\""}},
         {{"  Greeting,", "  Welcome,"}}},
        {"a project file with CR LF line ends and UTF-8 text before the entry",
         "console",
         "Greeter.lpi",
         "greeting.pas",
         "Welcome.pas",
         {{"\"greeting.pas\"", "\"Welcome.pas\""}, {"\"Greeting\"", "\"Welcome\""}},
         {{"  Greeting,", "  Welcome,"}},
         true},
        {"a .pp unit keeps its kind of name",
         "console",
         "Greeter.lpi",
         "shout.pp",
         "Loud",
         {{"\"shout.pp\"", "\"Loud.pp\""}, {"\"Shout\"", "\"Loud\""}},
         {{" Shout,", " Loud,"}}},
        {"into another folder: the path relative to the project, in its separator",
         "legacy",
         "Tally.lpi",
         "report.pas",
         "units/Summary.pas",
         {{"\"report.pas\"", "\"units\\Summary.pas\""}, {"\"Report\"", "\"Summary\""}},
         {{" Report;", " Summary;"}}},
        {"package entry and its unit's uses",
         "package",
         "tallykit.lpk",
         "source/counts.pas",
         "source/Tallies.pas",
         {{"\"source\\counts.pas\"", "\"source\\Tallies.pas\""}, {"\"Counts\"", "\"Tallies\""}},
         {{"  Counts,", "  Tallies,"}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        // The save writes into the project's folder, so each row works on its own copy and the
        // committed sample stays as it is.
        fs::copy(RepoRoot() + "/examples/lazarus/" + row.sample, dir.Path(),
                 fs::copy_options::recursive);
        // The new title has more bytes than characters: "Grüße" is 5 characters but 7 bytes in
        // UTF-8. It stands before the entry, so a position counted in characters would land in the
        // wrong place in the file. The CR LF ends check in the same way that line ends are neither
        // converted nor miscounted.
        if (row.crLfAndUtf8) {
            WriteAll(dir.Path() / row.project,
                     pascal::ToCrLf(Substituted(ReadAll(dir / row.project),
                                                {{"Greeter &amp; friends", "Grüße &amp; Ünits"}})));
        }
        TWorkbenchCore core;
        std::string error;
        auto project = ota::As<ota::IOTAProject>(core.OpenFile(dir / row.project, &error));
        ASSERT_TRUE(project) << error;
        // Editor 0 of the project is its Pascal source: the program for a project, the package's
        // unit for a package.
        const std::string sourceName = project->GetModuleFileEditor(0)->GetFileName();
        // The texts are read before the save, so the comparisons below start from what was on
        // disk, including the CR LF variant.
        const std::string projectBefore = ReadAll(dir / row.project);
        const std::string sourceBefore = ReadAll(sourceName);
        const std::string unitBefore = ReadAll(dir / row.unit);
        auto unit = core.OpenFile(dir / row.unit, &error);
        ASSERT_TRUE(unit) << error;
        // Editor 1 exists only for a unit with a form. For the others the text stays empty, and
        // the form check further down is passed over.
        const std::string formBefore = unit->GetModuleFileCount() > 1
                                           ? ReadAll(unit->GetModuleFileEditor(1)->GetFileName())
                                           : "";

        core.SetSaveAsPrompt([&](const std::string&) { return std::optional(dir / row.newName); });
        ASSERT_TRUE(unit->Save(true, true)) << core.LastError();
        // The project and its source are compared only after SaveAll, when their changed texts are
        // on disk as well as the renamed unit.
        ASSERT_TRUE(core.SaveAll(&error)) << error;

        EXPECT_EQ(ReadAll(dir / row.project), Substituted(projectBefore, row.projectFile));
        EXPECT_EQ(ReadAll(sourceName), Substituted(sourceBefore, row.source));
        const std::string oldName = fs::path(row.unit).stem().string();
        std::string newUnit = unit->GetFileName();
        const std::string newName = fs::path(newUnit).stem().string();
        // The kind of file is kept whatever the prompt answered, so "Loud" must have become
        // Loud.pp.
        EXPECT_EQ(fs::path(newUnit).extension(), fs::path(row.unit).extension());
        // Everything up to and including the first semicolon, which is replaced by "unit " and the
        // new name. The sample units therefore have to begin with their heading, since a comment
        // before it would be expected to vanish.
        std::string heading = unitBefore.substr(0, unitBefore.find(';') + 1);
        EXPECT_EQ(ReadAll(newUnit), Substituted(unitBefore, {{heading, "unit " + newName + ";"}}));
        // The form moves along under the unit's new name, here Welcome.lfm, with its content
        // unchanged.
        if (!formBefore.empty()) {
            EXPECT_EQ(ReadAll(fs::path(newUnit).replace_extension(".lfm")), formBefore);
        }
        // The open project must agree with the file: no module may keep the old path, and one must
        // have the new path.
        bool listed = false;
        for (int32_t i = 0; i < project->GetModuleCount(); ++i) {
            EXPECT_NE(project->GetModule(i)->GetFileName(), dir / row.unit);
            listed = listed || project->GetModule(i)->GetFileName() == newUnit;
        }
        EXPECT_TRUE(listed) << oldName << " is not listed as " << newUnit;
    }
}

} // namespace
} // namespace workbench::test
