// Project files nobody here wrote: every .dpr, .bpg and .bdsproj of the installed Free Pascal and
// Lazarus trees opens as its project (or group) and lists what its own text names.

#include "uCoreTestUtil.h"

#include "pascal/uPasParser.h"
#include "pascal/uUsesParser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace workbench::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ProjectFiles()
{
    std::vector<fs::path> files;
    for (const char* root : {TESSALY_FPC_SOURCE_ROOT, TESSALY_LAZARUS_ROOT}) {
        if (!*root || !fs::is_directory(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (entry.is_regular_file() && (ext == ".dpr" || ext == ".bpg" || ext == ".bdsproj"))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many entries of the program's uses clause carry an `in 'file'` part: the lexer's count.
int InClauseEntries(const std::string& crlfText)
{
    int32_t headingEnd = -1, programUses = -1;
    pascal::LocateProgramUses(crlfText, headingEnd, programUses);
    if (programUses < 0)
        return 0;
    pascal::TmPasParser parser;
    parser.SetSource(crlfText.c_str());
    parser.SetPosition(programUses);
    int count = 0;
    for (parser.NextToken();
         parser.Token().Kind != pascal::tkSemicolon && parser.Token().Kind != pascal::tkNull;
         parser.NextToken())
        count += parser.Token().Kind == pascal::tkIn;
    return count;
}

// The first name of a make-file group's PROJECTS line, without its target extension.
std::string FirstGroupProject(const std::string& text)
{
    size_t at = text.find("PROJECTS");
    if (at == std::string::npos)
        return {};
    at = text.find('=', at);
    std::istringstream names(text.substr(at + 1));
    std::string first;
    names >> first;
    return fs::path(first).stem().string();
}

TEST(CoreRealProjects, InstalledProjectFilesOpenAsTheirProjects)
{
    const std::vector<fs::path> files = ProjectFiles();
    if (files.empty())
        GTEST_SKIP() << "neither the Free Pascal nor the Lazarus source tree is installed";
    int programs = 0, groups = 0, refused = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        TWorkbenchCore core;
        std::string error;
        if (!core.OpenProject(file.string(), true, &error)) {
            // Some trees ship a project without its main source: refused, with the reason.
            EXPECT_NE(error.find("the file does not exist"), std::string::npos) << error;
            EXPECT_EQ(ota::As<ota::IOTAModuleServices>(core.Services())->GetModuleCount(), 0);
            // A group's reason names its first project, the one it could not open.
            if (file.extension() == ".bpg") {
                EXPECT_NE(error.find("/" + FirstGroupProject(ReadAll(file)) + ".dpr"),
                          std::string::npos)
                    << error;
            }
            ++refused;
            continue;
        }
        auto services = ota::As<ota::IOTAModuleServices>(core.Services());
        ota::TComPtr<ota::IOTAProjectGroup> group;
        for (int32_t i = 0; i < services->GetModuleCount() && !group; ++i)
            group = ota::Supports<ota::IOTAProjectGroup>(services->GetModule(i));
        ASSERT_TRUE(group) << "every project lives in a group";
        ota::TComPtr<ota::IOTAProject> active = group->GetActiveProject();
        const std::string ext = file.extension().string();
        if (ext == ".bpg") {
            ++groups;
            const std::string first = FirstGroupProject(ReadAll(file));
            ASSERT_TRUE(active);
            EXPECT_EQ(fs::path(active->GetFileName()).stem().string(), first);
            continue;
        }
        ASSERT_TRUE(active);
        EXPECT_EQ(fs::path(active->GetFileName()), fs::absolute(file).lexically_normal());
        if (ext != ".dpr")
            continue;
        ++programs;
        const std::string text = EditBufferOf(active.Get(), 0)->Text();
        EXPECT_EQ(active->GetModuleCount(), InClauseEntries(text));
        for (int32_t i = 0; i < active->GetModuleCount(); ++i)
            EXPECT_TRUE(fs::path(active->GetModule(i)->GetFileName()).is_absolute());
    }
    EXPECT_GT(programs + groups, 0);
    RecordProperty("programs", programs);
    RecordProperty("groups", groups);
    RecordProperty("refused", refused);
}

} // namespace
} // namespace workbench::test
