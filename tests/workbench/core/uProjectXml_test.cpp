// XML project files from elsewhere: a document type declaration is refused before anything reads
// the file, and a file that Qt's reader and the byte-exact tag walk read differently is refused
// too, while the samples and the legitimate escapes still read.

#include "uCoreTestUtil.h"

#include "workbench/core/uXmlProlog.h"

#include <functional>

namespace workbench::test {
namespace {

// A sample project file in a copy of its folder, so that it opens with its sources.
struct TSample {
    const char* folder; ///< under examples/
    const char* file;
};
// The comment and CDATA test picks rows by index: Samples[0] has to be a file holding "<CONFIG>"
// and Samples[2] one holding "<ItemGroup>". Add new samples at the end, or adjust those indices
// too.
const TSample Samples[] = {
    {"lazarus/console", "Greeter.lpi"},
    {"lazarus/package", "tallykit.lpk"},
    {"Demo", "Demo.dproj"},
    {"Demo", "Demo.groupproj"},
    {"projects-samples", "Legacy.bdsproj"},
    {"projects-samples", "All.bdsgroup"},
};

// Gives the path of the sample inside `dir`, so tests can overwrite it without touching examples/.
// The path is good only while `dir` lives.
std::string CopySample(const TTempDir& dir, const TSample& sample)
{
    // Without an overwrite option, fs::copy throws on a file that already exists, so each call
    // needs a fresh folder.
    fs::copy(RepoRoot() + "/examples/" + sample.folder, dir.Path(), fs::copy_options::recursive);
    return dir / sample.file;
}

// `xml` with `text` put just before its root element (after its XML declaration, if any).
std::string BeforeRoot(const std::string& xml, const std::string& text)
{
    // Only a declaration at the very first byte counts. For `<?xml version="1.0"?><a/>` the "?>"
    // is found at 19, so the text goes in at 21; with no declaration it goes in at 0. A byte-order
    // mark therefore has to be added to the result, not to `xml`.
    size_t at = xml.rfind("<?xml", 0) == 0 ? xml.find("?>") + 2 : 0;
    return xml.substr(0, at) + text + xml.substr(at);
}

// `text` (ASCII) in UTF-16, little-endian, with its byte-order mark.
std::string Utf16(const std::string& text)
{
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        // The zero high byte comes second, which makes the order little-endian. It is appended as
        // a char because a "\0" literal would append nothing.
        out += '\0';
    }
    return out;
}

const std::string Bom = "\xEF\xBB\xBF";

// Replaces the first occurrence only. A missing `from` is recorded as a test failure and the text
// comes back unchanged, so a sample that was edited can't make a test pass without its change.
std::string Substituted(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// `xml` with an element of 0.6 MB of entity references put first into its root.
std::string WithRepeatedEntity(const std::string& xml, const std::string& entityValue)
{
    // 200,000 references of 3 bytes each make 600,000 bytes. With the 100-character value used
    // below, a parser that expanded them would produce 20 million characters.
    std::string references;
    for (int i = 0; i < 200000; ++i)
        references += "&e;";
    std::string out = BeforeRoot(xml, "<!DOCTYPE CONFIG [<!ENTITY e \"" + entityValue + "\">]>\n");
    // The root is taken to be the first '<' after the "]>" that closes the declaration. This holds
    // only if the entity value has no "]>" in it and no comment stands between the declaration and
    // the root.
    size_t root = out.find('<', out.find("]>"));
    // The padding goes right behind the '>' of the root's start tag, so that tag must not be
    // self-closing or have a '>' in an attribute value.
    out.insert(out.find('>', root) + 1, "<Padding Value=\"" + references + "\"/>");
    return out;
}

// The whole message is compared, so a file refused for another reason, such as a parse error,
// fails the test.
std::string DocumentTypeRefusal(const std::string& path)
{
    return "\"" + path +
           "\" is not read: project files with a document type declaration (<!DOCTYPE>) are "
           "refused";
}

// Each row is applied to each sample in its own folder with its own core. Besides the message, the
// test checks that no module stays loaded and that the refusal adds or removes no file in the
// folder.
TEST(CoreProjectXml, ADocumentTypeDeclarationIsRefusedInEveryKindOfProjectFile)
{
    struct TRow {
        const char* name;
        std::function<std::string(const std::string&)> make; ///< the sample's text to the file's
    };
    const TRow rows[] = {
        {"a system literal with a bracket in it",
         [](const std::string& xml) {
             // A scan that took this quoted bracket for the start of an internal subset would look
             // for a closing "]" that never comes.
             return BeforeRoot(xml, "<!DOCTYPE CONFIG SYSTEM \"[\">\n");
         }},
        {"an entity value with a bracket and tags in it",
         [](const std::string& xml) {
             // A scan that ended the declaration at the first "]>" would stop inside the quoted
             // value and take the evil.pas unit for a real element of the project.
             return BeforeRoot(xml, "<!DOCTYPE CONFIG [<!ENTITY x \"]><CONFIG><ProjectOptions>"
                                    "<Units><Unit><Filename Value='evil.pas'/></Unit></Units>"
                                    "</ProjectOptions></CONFIG>\">]>\n");
         }},
        {"one entity repeated 200,000 times",
         [](const std::string& xml) { return WithRepeatedEntity(xml, std::string(100, 'x')); }},
        {"after a byte-order mark, a comment and a processing instruction",
         [](const std::string& xml) {
             return Bom + BeforeRoot(xml, "\n<!-- <Unit> -->\n<?tool x?>\n<!DOCTYPE CONFIG>\n");
         }},
        {"in UTF-7, where only the parser sees it",
         [](const std::string& xml) {
             // The sample's own XML declaration is cut off first, since a file may have only one
             // and this one must name UTF-7. The '!' is written as +ACE-, so the bytes hold no
             // "<!" for a scan to find, and the refusal has to come from the parser.
             return "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" +
                    BeforeRoot(xml.rfind("<?xml", 0) == 0 ? xml.substr(xml.find("?>") + 2) : xml,
                               "<+ACE-DOCTYPE CONFIG SYSTEM \"[\">");
         }},
    };
    for (const TSample& sample : Samples) {
        for (const TRow& row : rows) {
            SCOPED_TRACE(std::string(sample.file) + ": " + row.name);
            TTempDir dir;
            const std::string path = CopySample(dir, sample);
            WriteAll(path, row.make(ReadAll(path)));
            // Listed after the changed file is written, so that a difference can only come from
            // OpenFile.
            const std::string before = dir.Listing();
            TWorkbenchCore core;
            std::string error;
            EXPECT_FALSE(core.OpenFile(path, &error));
            EXPECT_EQ(error, DocumentTypeRefusal(path));
            EXPECT_EQ(RenderModules(core, dir.Path().string()), "");
            EXPECT_EQ(dir.Listing(), before);
        }
    }
}

// The counterpart of the refusals: the same project is opened with and without the harmless text,
// and both must give the same modules.
TEST(CoreProjectXml, ADeclarationInACommentOrACDataSectionIsNoDeclaration)
{
    struct TRow {
        const char* name;
        TSample sample;
        std::pair<std::string, std::string> change; ///< a text of the sample and its replacement
    };
    const TRow rows[] = {
        {"in a comment before the root",
         Samples[0],
         {"<CONFIG>", "<!-- <!DOCTYPE CONFIG SYSTEM \"[\"> -->\n<CONFIG>"}},
        {"in a CDATA section of the root",
         Samples[0],
         {"<CONFIG>", "<CONFIG><![CDATA[<!DOCTYPE CONFIG [ <Unit> ]>]]>"}},
        {"in a comment of a .dproj",
         Samples[2],
         {"<ItemGroup>", "<ItemGroup><!-- <!DOCTYPE Project> -->"}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir plain, changed;
        const std::string plainPath = CopySample(plain, row.sample);
        const std::string path = CopySample(changed, row.sample);
        WriteAll(path, Substituted(ReadAll(path), row.change.first, row.change.second));
        TWorkbenchCore expected, core;
        ASSERT_TRUE(expected.OpenFile(plainPath));
        std::string error;
        ASSERT_TRUE(core.OpenFile(path, &error)) << error;
        // The same modules, in the folder of the copy.
        std::string rendered = RenderModules(core, changed.Path().string());
        // The two copies lie in different folders, so the paths are made equal before comparing.
        // Each search starts again at the beginning, so the loop ends only because the new path
        // does not contain the old one.
        for (size_t at; (at = rendered.find(changed.Path().string())) != std::string::npos;)
            rendered.replace(at, changed.Path().string().size(), plain.Path().string());
        EXPECT_EQ(rendered, RenderModules(expected, plain.Path().string()));
    }
}

TEST(CoreProjectXml, ThePrologIsReadUpToItsFirstElement)
{
    const struct {
        const char* name;
        // Rows with zero bytes give their length explicitly, because a plain literal would end at
        // the first zero. The big-endian row, for instance, is 2 bytes of mark and 3 characters of
        // 2 bytes, so 8.
        std::string bytes;
        // Whether the byte scan alone must find it. The UTF-7 row is false here although such a
        // file is still refused when opened, as the test of the refusals shows.
        bool declares;
    } rows[] = {
        {"a plain declaration", "<!DOCTYPE a><a/>", true},
        {"after the XML declaration and blanks", "<?xml version=\"1.0\"?>\r\n\t <!DOCTYPE a><a/>",
         true},
        {"after a byte-order mark", Bom + "<!DOCTYPE a><a/>", true},
        {"after a comment with a tag in it", "<!-- <a> --><!DOCTYPE a><a/>", true},
        {"after an instruction with a '>' in it", "<?pi a > b?><!DOCTYPE a><a/>", true},
        {"any declaration but a comment", "<!ENTITY e \"x\"><a/>", true},
        {"in UTF-16, little-endian", Utf16("<!DOCTYPE a><a/>"), true},
        {"in UTF-16, big-endian", std::string("\xFE\xFF\0<\0!\0D", 8), true},
        {"in UTF-16 without its mark", std::string("<\0!\0D\0", 6), true},
        {"in UTF-32", std::string("\0\0\xFE\xFF\0\0\0<\0\0\0!", 12), true},
        {"none", "<?xml version=\"1.0\"?><a/>", false},
        {"in a comment", "<!-- <!DOCTYPE a> --><a/>", false},
        {"after the root element's start", "<a><!DOCTYPE a></a>", false},
        {"in a CDATA section", "<a><![CDATA[<!DOCTYPE a>]]></a>", false},
        {"after an unclosed comment", "<!-- <!DOCTYPE a>", false},
        {"in UTF-7, left to the parser",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?><+ACE-DOCTYPE a>", false},
        {"after text", "x<!DOCTYPE a>", false},
        {"nothing", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HasDocumentTypeDeclaration(row.bytes), row.declares);
    }
}

TEST(CoreProjectXml, AFileTheTwoReadersSeeDifferentlyIsRefused)
{
    struct TRow {
        const char* name;
        const char* file;
        std::string bytes;
        const char* why; ///< the message after the quoted path
    };
    const std::string lpi = "<CONFIG><ProjectOptions><Units><Unit><Filename Value=\"caf\xE9.pas\"/>"
                            "<IsPartOfProject Value=\"True\"/></Unit></Units></ProjectOptions>"
                            "</CONFIG>\n";
    const TRow rows[] = {
        {"a name in UTF-7, which the walk keeps as bytes", "Greeter.lpi",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n" + Substituted(lpi, "\xE9", "+AOk-"),
         " cannot be read unambiguously: two XML readers see its element <Filename> on line 2 "
         "differently"},
        {"a name in Latin-1, which the walk keeps as bytes", "Greeter.lpi",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + lpi,
         " cannot be read unambiguously: two XML readers see its element <Filename> on line 2 "
         "differently"},
        {"a reference in an element read as text", "Demo.dproj",
         "<Project><PropertyGroup><MainSource>Demo.dpr<DCCReference Include=\"x.pas\"/>"
         "</MainSource></PropertyGroup><ItemGroup><DCCReference Include=\"a.pas\"/></ItemGroup>"
         "</Project>",
         " cannot be read unambiguously: two XML readers see different DCCReference items"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        const std::string path = dir / row.file;
        WriteAll(path, row.bytes);
        // Written for every row, though only the .dproj names it: its main source exists, so the
        // refusal can't be put down to a missing file.
        WriteAll(dir.Path() / "Demo.dpr", "program Demo;\nbegin\nend.\n");
        TWorkbenchCore core;
        std::string error;
        EXPECT_FALSE(core.OpenFile(path, &error));
        EXPECT_EQ(error, "\"" + path + "\"" + row.why);
        EXPECT_EQ(RenderModules(core, dir.Path().string()), "");
    }
}

// The units named in the project are not created, so only the reading of their names is tested.
// Both numeric references, &#x3C; and &#60;, mean '<', as &lt; does, hence "lt<<<.pas".
TEST(CoreProjectXml, EscapesAndLineEndsReadAlikeInBothReaders)
{
    TTempDir dir;
    // Entries that name the files below through every kind of escape a value may hold.
    WriteAll(dir.Path() / "Escapes.lpi",
             Bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CONFIG>\r\n"
                   "  <ProjectOptions>\r\n    <General><MainUnit Value=\"-1\"/>\r\n"
                   "      <Title Value=\"two\r\n  lines&#13;&#10;and a\ttab\"/></General>\r\n"
                   "    <Units>\r\n"
                   "      <Unit><Filename Value=\"a&amp;b.pas\"/><IsPartOfProject Value=\"True\"/>"
                   "</Unit>\r\n"
                   "      <Unit><Filename Value=\"lt&#x3C;&#60;&lt;.pas\"/>"
                   "<IsPartOfProject Value=\"True\"/></Unit>\r\n"
                   "      <Unit><Filename Value='&quot;&apos;&gt;.pas'/>"
                   "<IsPartOfProject Value=\"True\"/></Unit>\r\n"
                   "      <Unit><Filename Value=\"caf\xC3\xA9&#xE9;.pas\"/>"
                   "<IsPartOfProject Value=\"True\"/></Unit>\r\n"
                   "    </Units>\r\n  </ProjectOptions>\r\n</CONFIG>\r\n");
    TWorkbenchCore core;
    std::string error;
    ASSERT_TRUE(core.OpenFile(dir / "Escapes.lpi", &error)) << error;
    // The last name holds é once as UTF-8 bytes and once as &#xE9;, and both must come out as the
    // bytes C3 A9.
    EXPECT_EQ(
        RenderModules(core, dir.Path().string()),
        "group ProjectGroup1.groupproj active Escapes.lpi\n"
        "project Escapes.lpi [] uses a&b.pas, lt<<<.pas, \"'>.pas, caf\xC3\xA9\xC3\xA9.pas\n");
}

TEST(CoreProjectXml, AReferenceInACommentOrCDataIsNeitherReadNorCorrected)
{
    TTempDir dir;
    // The same reference stands here three times, in a comment, in CDATA and as a real item. Only
    // the last may be listed as a unit or changed when the unit is renamed.
    const std::string dproj =
        "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
        "  <PropertyGroup><MainSource>Demo.dpr</MainSource></PropertyGroup>\n"
        "  <ItemGroup>\n"
        "    <!-- <DCCReference Include=\"uOrders.pas\" /> -->\n"
        "    <Note><![CDATA[<DCCReference Include=\"uOrders.pas\" />]]></Note>\n"
        "    <DCCReference Include=\"uOrders.pas\" />\n"
        "  </ItemGroup>\n"
        "</Project>\n";
    WriteAll(dir.Path() / "Demo.dproj", dproj);
    WriteAll(dir.Path() / "Demo.dpr",
             "program Demo;\nuses\n  uOrders in 'uOrders.pas';\nbegin\nend.\n");
    WriteAll(dir.Path() / "uOrders.pas", "unit uOrders;\ninterface\nimplementation\nend.\n");
    TWorkbenchCore core;
    std::string error;
    ASSERT_TRUE(core.OpenFile(dir / "Demo.dproj", &error)) << error;
    EXPECT_EQ(RenderModules(core, dir.Path().string()),
              "group ProjectGroup1.groupproj active Demo.dproj\n"
              "project Demo.dproj [Demo.dpr] uses uOrders.pas\n");
    auto unit = core.OpenFile(dir / "uOrders.pas", &error);
    ASSERT_TRUE(unit) << error;
    // Answers the save-as question with a new name in the same folder, which turns the save below
    // into a rename of uOrders.pas to uSales.pas.
    core.SetSaveAsPrompt([&](const std::string&) { return std::optional(dir / "uSales.pas"); });
    ASSERT_TRUE(unit->Save(true, true)) << core.LastError();
    ASSERT_TRUE(core.SaveAll(&error)) << error;
    // The searched text includes the line end and </ItemGroup>, which follow only the real item.
    // With the tag alone, Substituted would change the first occurrence, the one in the comment.
    // The rest of the file must stay the same byte for byte.
    EXPECT_EQ(ReadAll(dir / "Demo.dproj"),
              Substituted(dproj, "<DCCReference Include=\"uOrders.pas\" />\n  </ItemGroup>",
                          "<DCCReference Include=\"uSales.pas\" />\n  </ItemGroup>"));
}

} // namespace
} // namespace workbench::test
