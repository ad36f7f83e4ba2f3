// Project files from elsewhere on the command line: one with a document type declaration is
// refused by every command before anything reads it (exit 1, nothing changed), a group goes on
// without it, and an entity repeated to gigabytes is never expanded.

#include "uEditCommands.h"
#include "uTessalyProcess.h"

#include "tests/lazarus/uLazarusSamples.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace cli_test;

namespace {

#if defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define TESSALY_SANITIZED 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define TESSALY_SANITIZED 1
#endif

// `xml` with `text` put just after its XML declaration, before the root element.
std::string AfterDeclaration(const std::string& xml, const std::string& text)
{
    const size_t at = xml.find("?>") + 2;
    return xml.substr(0, at) + "\n" + text + xml.substr(at);
}

std::string Refusal(const char* command, const std::string& path)
{
    return std::string("tessaly ") + command + ": \"" + path +
           "\" is not read: project files with a document type declaration (<!DOCTYPE>) are "
           "refused\n";
}

TEST(ProjectXml, EveryCommandRefusesAProjectFileWithADocumentTypeAndChangesNothing)
{
    const struct {
        const char* name;
        std::string declaration;
    } files[] = {
        {"a system literal with a bracket", "<!DOCTYPE CONFIG SYSTEM \"[\">"},
        {"an entity with a bracket and tags planting an entry",
         "<!DOCTYPE CONFIG [<!ENTITY x \"]><CONFIG><ProjectOptions><Units><Unit>"
         "<Filename Value='evil.pas'/><IsPartOfProject Value='True'/></Unit></Units>"
         "</ProjectOptions></CONFIG>\">]>"},
    };
    const struct {
        const char* command;
        std::vector<std::string> args;
    } commands[] = {
        {"rename-unit", {"rename-unit", "--project", "Greeter.lpi", "greeting.pas", "Hello"}},
        {"rename-unit", {"rename-unit", "--project", "Greeter.lpr", "shout.pp", "Yell"}},
        {"add-unit", {"add-unit", "--project", "Greeter.lpi", "shout.pp", "Counter"}},
        {"find", {"find", "--project", "Greeter.lpi", "greet"}},
    };
    for (const auto& file : files)
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(file.name) + ": " + command.args[0] + " " + command.args[2]);
            TSampleTree tree(std::vector<std::string>{});
            lazarus_test::CopySample("console", tree.Root());
            tree.Write("Greeter.lpi", AfterDeclaration(tree.Read("Greeter.lpi"), file.declaration));
            const auto before = tree.Snapshot();
            const TRun r = tree.Run(command.args);
            EXPECT_EQ(r.Exit, 1);
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(r.Err, Refusal(command.command, tree.Path("Greeter.lpi")));
            EXPECT_EQ(tree.Snapshot(), before);
        }
}

// 0.6 MB whose one entity, repeated 200,000 times, a parser would expand to 1.6 GB of text (each
// reference under the parser's own limit for one expansion): refused with the message under an
// address-space limit far below that.
TEST(ProjectXml, ARepeatedEntityIsRefusedBeforeAnythingExpandsIt)
{
#ifdef TESSALY_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit";
#endif
    const QString prlimit = QStandardPaths::findExecutable("prlimit");
    if (prlimit.isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    TSampleTree tree(std::vector<std::string>{});
    lazarus_test::CopySample("console", tree.Root());
    std::string references;
    for (int i = 0; i < 200000; ++i)
        references += "&e;";
    std::string lpi =
        AfterDeclaration(tree.Read("Greeter.lpi"),
                         "<!DOCTYPE CONFIG [<!ENTITY e \"" + std::string(4000, 'x') + "\">]>");
    const std::string title = "<Title Value=\"Greeter &amp; friends\"/>";
    lpi.replace(lpi.find(title), title.size(), "<Title Value=\"" + references + "\"/>");
    tree.Write("Greeter.lpi", lpi);
    ASSERT_GT(lpi.size(), 600000u);

    const TProcessRun r = RunProgram(prlimit,
                                     {"--as=400000000", QString::fromStdString(TessalyPath()),
                                      "find", "--project", "Greeter.lpi", "greet"},
                                     QString::fromStdString(tree.Root()));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, Refusal("find", tree.Path("Greeter.lpi")));
}

// A group whose project cannot be read opens with the others: the search goes on in the
// folders of the project that can.
TEST(ProjectXml, AGroupSearchGoesOnWithoutItsProjectWithADocumentType)
{
    TSampleTree tree(std::vector<std::string>{});
    lazarus_test::CopySample("console", tree.Root() + "/bad");
    lazarus_test::CopySample("console", tree.Root() + "/good");
    tree.Write("bad/Greeter.lpi",
               AfterDeclaration(tree.Read("bad/Greeter.lpi"), "<!DOCTYPE CONFIG SYSTEM \"[\">"));
    tree.Write("Both.groupproj", "<Project><ItemGroup><Projects Include=\"bad/Greeter.lpi\"/>"
                                 "<Projects Include=\"good/Greeter.lpi\"/></ItemGroup></Project>");
    const TRun r = tree.Run({"find", "--project", "Both.groupproj", "counter"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "* " + tree.Path("good/src/counter.pas") + "\n");
}

} // namespace
