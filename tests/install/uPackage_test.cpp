// The Debian package as a user installs it: built by CPack from this build, unpacked into a
// scratch root, and run from there with nothing of the build tree in reach.
#include <gtest/gtest.h>

#include "../cli/uTessalyProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// Tests the Debian package by building it with cpack, unpacking it into a temporary folder and
// then reading or running what lies under Root. The fixture does the building and unpacking before
// every test, so no test sees files another one has changed. The tests then look at the control
// fields, the programs and their libraries, a whole language server session, and the manual with
// the shell completions. Where an expected value depends on the command list, it comes from the
// help of the tool that Tessaly() runs, read by CommandsListed.
const QString kPrefix = "/usr";

bool ToolAt(const char* path)
{
    return QFile::exists(QString(path));
}

/// The commands `tessaly --help` lists, in its order.
std::vector<std::string> CommandsListed(const std::string& help)
{
    std::vector<std::string> names;
    // The line end is part of the search, so the heading must stand alone at the end of its line.
    const size_t list = help.find("Commands:\n");
    if (list == std::string::npos)
        return names;
    // The 10 skips "Commands:" and its line end. The list ends at the first line that does not
    // start with two spaces, such as a blank one.
    for (size_t at = list + 10; at < help.size() && help.compare(at, 2, "  ") == 0;) {
        const size_t end = help.find('\n', at);
        // On a last line without a line end, end is npos and the count stays huge, so substr
        // simply stops at the end of the text.
        const std::string line = help.substr(at + 2, end - at - 2);
        // "  add-unit  text" gives "add-unit"; a line without a space is taken whole.
        names.push_back(line.substr(0, line.find(' ')));
        // npos + 1 would wrap to 0 and read the help from its start again, hence the jump to the
        // end.
        at = end == std::string::npos ? help.size() : end + 1;
    }
    return names;
}

// A file that cannot be opened gives the same empty string as an empty file, so callers must check
// for text where that matters.
std::string FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp also keeps the test body from running, so the tests
        // can rely on Deb and Root being set.
        if (!ToolAt(TESSALY_CPACK) || !ToolAt("/usr/bin/dpkg-deb"))
            GTEST_SKIP() << "cpack or dpkg-deb is not installed";
        ASSERT_TRUE(Work.isValid());
        // -B sends the package to the scratch folder, so the build tree gets no .deb that a later
        // run could pick up.
        const TProcessRun pack =
            RunProgram(TESSALY_CPACK,
                       {"-G", "DEB", "--config", QString(TESSALY_BINARY_DIR) + "/CPackConfig.cmake",
                        "-B", Work.filePath("pack")},
                       {}, QProcessEnvironment::systemEnvironment(), 120000);
        ASSERT_EQ(pack.Status, 0) << pack.Out << pack.Err;
        const QStringList debs = QDir(Work.filePath("pack")).entryList({"*.deb"}, QDir::Files);
        // The file name is not fixed here, so it is looked up; front() below needs this check that
        // there is exactly one.
        ASSERT_EQ(debs.size(), 1) << pack.Out;
        Deb = Work.filePath("pack/" + debs.front());
        // -x only extracts the files: it needs no root rights, runs no maintainer scripts and
        // checks no dependencies.
        const TProcessRun unpack = RunProgram("dpkg-deb", {"-x", Deb, Work.filePath("root")});
        ASSERT_EQ(unpack.Status, 0) << unpack.Err;
        Root = Work.filePath("root") + kPrefix;
    }

    QTemporaryDir Work;
    QString Deb, Root;
};

TEST_F(PackageTest, DeclaresWhatItNeedsFromDebian)
{
    // Asked for several fields, dpkg-deb prints each with its name, which is why "Package:
    // tessaly" can be matched. The library names are matched as substrings, so libqt6core6t64
    // would also do for libqt6core6.
    const TProcessRun info =
        RunProgram("dpkg-deb", {"-f", Deb, "Package", "Depends", "Recommends"});
    ASSERT_EQ(info.Status, 0) << info.Err;
    EXPECT_NE(info.Out.find("Package: tessaly"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("libqt6core6"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("libqt6widgets6"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("fp-utils"), std::string::npos) << info.Out;
}

TEST_F(PackageTest, TheInstalledProgramsRunWithTheirOwnLibraries)
{
    QProcessEnvironment clean = QProcessEnvironment::systemEnvironment();
    // This variable could lead the loader to libraries outside the package and hide one that the
    // package lacks.
    clean.remove("LD_LIBRARY_PATH");
    const TProcessRun help = RunProgram(Root + "/bin/tessaly", {"--help"}, {}, clean);
    ASSERT_EQ(help.Status, 0) << help.Err;
    EXPECT_EQ(CommandsListed(help.Out), CommandsListed(Tessaly({"--help"}).Out));

    // Every library the programs and the add-in load comes from the installed tree.
    for (const QString& binary :
         {Root + "/bin/tessaly", Root + "/bin/workbench", Root + "/lib/tessaly/Lokset110.so"}) {
        const TProcessRun ldd = RunProgram("ldd", {binary}, {}, clean);
        ASSERT_EQ(ldd.Status, 0) << ldd.Err;
        EXPECT_EQ(ldd.Out.find("not found"), std::string::npos) << ldd.Out;
        for (const QString& line : QString::fromStdString(ldd.Out).split('\n')) {
            // ldd indents its lines, hence trimmed(). Qt and the C library rightly come from the
            // system, so just the libtessaly_ lines must point into Root.
            if (!line.trimmed().startsWith("libtessaly_"))
                continue;
            EXPECT_TRUE(line.contains("=> " + Root + "/")) << binary.toStdString() << ":\n"
                                                           << ldd.Out;
        }
    }

    // And it does its work: the uses clause of a unit.
    QFile unit(Work.filePath("Hello.pas"));
    ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
    unit.write("unit Hello;\ninterface\nuses Classes, SysUtils;\nimplementation\nend.\n");
    // Closing flushes the text to disk before the other process reads it.
    unit.close();
    const TProcessRun uses =
        RunProgram(Root + "/bin/tessaly", {"uses", unit.fileName()}, {}, clean);
    EXPECT_EQ(uses.Status, 0) << uses.Err;
    EXPECT_NE(uses.Out.find("SysUtils"), std::string::npos) << uses.Out;
}

/// One message of the language server's protocol, framed.
QByteArray Framed(const QByteArray& json)
{
    // The length counts the bytes of the body alone: the exit message below has 33, so it goes out
    // after "Content-Length: 33" and a blank line.
    return "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

TEST_F(PackageTest, TheInstalledLanguageServerAnswersAnEditor)
{
    QProcess server;
    QProcessEnvironment clean = QProcessEnvironment::systemEnvironment();
    clean.remove("LD_LIBRARY_PATH");
    // With its own config and cache folders the server does not depend on those of the user who
    // runs the tests.
    clean.insert("XDG_CONFIG_HOME", Work.filePath("config"));
    clean.insert("XDG_CACHE_HOME", Work.filePath("cache"));
    server.setProcessEnvironment(clean);
    server.start(Root + "/bin/tessaly", {"lsp"});
    ASSERT_TRUE(server.waitForStarted());
    server.write(Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize",)"
                        R"("params":{"processId":null,"rootUri":null,"capabilities":{}}})"));
    QByteArray answer;
    // One read may bring just a part of a message, so the output is gathered until the word turns
    // up or 30 seconds pass without any.
    while (!answer.contains("capabilities") && server.waitForReadyRead(30000))
        answer += server.readAllStandardOutput();
    EXPECT_TRUE(answer.contains(R"("id":1)")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("capabilities")) << answer.toStdString();
    server.write(Framed(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") +
                 Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})"));
    // The answer to shutdown is awaited before exit is sent, because the protocol ties exit status
    // 0 to a shutdown that came first.
    while (!answer.contains(R"("id":2)") && server.waitForReadyRead(30000))
        answer += server.readAllStandardOutput();
    server.write(Framed(R"({"jsonrpc":"2.0","method":"exit"})"));
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
}

TEST_F(PackageTest, TheManualAndTheCompletionsKnowEveryCommand)
{
    const std::string manual = FileText(Root + "/share/man/man1/tessaly.1");
    const std::string bash = FileText(Root + "/share/bash-completion/completions/tessaly");
    const std::string zsh = FileText(Root + "/share/zsh/vendor-completions/_tessaly");
    const std::string fish = FileText(Root + "/share/fish/vendor_completions.d/tessaly.fish");
    ASSERT_FALSE(manual.empty());
    const std::vector<std::string> commands = CommandsListed(Tessaly({"--help"}).Out);
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(commands.empty());
    for (const std::string& name : commands) {
        SCOPED_TRACE(name);
        // The command's whole help: its first line stands in the manual as the tool prints it.
        const std::string help = Tessaly({QString::fromStdString(name), "--help"}).Out;
        // The closing quote here, like the ")", ":" and space in the patterns below, ends the
        // name, so that "add-unit" cannot stand in for a command called "add".
        EXPECT_NE(manual.find(".SS \"tessaly " + name + "\""), std::string::npos);
        EXPECT_NE(manual.find(help.substr(0, help.find('\n'))), std::string::npos);
        EXPECT_NE(bash.find("        " + name + ") options=\""), std::string::npos);
        EXPECT_NE(zsh.find("'" + name + ":"), std::string::npos);
        EXPECT_NE(fish.find("-a " + name + " "), std::string::npos);
    }
    // The options a command names are offered after it.
    EXPECT_NE(bash.find("--dry-run"), std::string::npos);
    EXPECT_NE(fish.find("__fish_seen_subcommand_from add-unit\" -l dry-run"), std::string::npos);

    // -n makes bash parse the script without running it.
    const TProcessRun syntax =
        RunProgram("bash", {"-n", Root + "/share/bash-completion/completions/tessaly"});
    EXPECT_EQ(syntax.Status, 0) << syntax.Err;
    // -z drops the formatted page and -ww turns on all warnings, so the error output holds nothing
    // but complaints.
    const TProcessRun roff =
        RunProgram("groff", {"-man", "-Tutf8", "-ww", "-z", Root + "/share/man/man1/tessaly.1"});
    // A process exits with 0 to 255, so a negative status means there is no result from groff, and
    // the page is then not judged.
    if (roff.Status >= 0) {
        EXPECT_EQ(roff.Err, "") << "the manual page has roff warnings";
    }
}

} // namespace
