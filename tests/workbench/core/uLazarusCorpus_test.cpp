// Lazarus project files nobody here wrote: every .lpi and .lpk of the installed Lazarus tree (and
// the committed samples, which are always there) opens in the core, listing as its modules what
// its XML lists.

#include "uCoreTestUtil.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <chrono>
#include <cstdio>

namespace workbench::test {
namespace {

// An empty or missing root gives an empty list and no error; the callers decide what that means.
// For the committed samples it is a failure, for the installed tree a reason to skip.
std::vector<fs::path> LazarusProjectFiles(const std::string& root)
{
    std::vector<fs::path> files;
    if (root.empty() || !fs::is_directory(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".lpi" || ext == ".lpk"))
            files.push_back(entry.path());
    }
    // A directory iterator promises no order, so sorting makes each run visit the files in the
    // same sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// The modules the XML lists, counted by a reader of its own: the project's Units entries that are
// part of it, or the package's Files entries, that name a file.
int ListedModules(const fs::path& file)
{
    const bool package = file.extension() == ".lpk";
    const QString section = package ? "Package" : "ProjectOptions";
    const QString list = package ? "Files" : "Units";
    const QByteArray bytes = QByteArray::fromStdString(ReadAll(file));
    QXmlStreamReader xml(bytes);
    // Names of the elements open at this point, outermost first. A field of an entry is at depth
    // five, for example CONFIG, ProjectOptions, Units, Unit, Filename.
    QStringList open;
    int count = 0;
    bool named = false, part = false;
    // A syntax error also makes atEnd true, so the loop ends on broken XML; the check after it
    // reports the error.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            open << xml.name().toString();
            // open[3], the entry's own element, is not compared, so entries with numbered names
            // count as well.
            if (open.size() == 5 && open[1] == section && open[2] == list) {
                const QString value = xml.attributes().value("Value").toString();
                if (open[4] == "Filename")
                    named = !value.isEmpty();
                else if (open[4] == "IsPartOfProject")
                    part = value.compare("true", Qt::CaseInsensitive) == 0;
            }
        } else if (xml.isEndElement()) {
            // At depth four the element being closed is the entry itself, still on the stack
            // because the pop comes last. The two flags describe one entry and are cleared here
            // for the next.
            if (open.size() == 4 && open[1] == section && open[2] == list) {
                // Adds 1 or 0. A package entry needs only a file name, a project entry must also
                // be marked as part of the project.
                count += named && (package || part);
                named = part = false;
            }
            open.removeLast();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return count;
}

void OpenEach(const std::vector<fs::path>& files)
{
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        TWorkbenchCore core;
        std::string error;
        auto project = ota::Supports<ota::IOTAProject>(core.OpenFile(file.string(), &error));
        // A failed ASSERT leaves OpenEach, so the files after the first one that does not open are
        // not tried, though the calling test goes on.
        ASSERT_TRUE(project) << error;
        EXPECT_EQ(project->GetFileName(), file.lexically_normal().string());
        EXPECT_EQ(project->GetModuleCount(), ListedModules(file));
        for (int32_t i = 0; i < project->GetModuleCount(); ++i)
            EXPECT_TRUE(fs::path(project->GetModule(i)->GetFileName()).is_absolute());
    }
}

TEST(CoreLazarusCorpus, TheCommittedSamplesOpenWithWhatTheyList)
{
    const std::vector<fs::path> files = LazarusProjectFiles(RepoRoot() + "/examples/lazarus");
    ASSERT_FALSE(files.empty());
    OpenEach(files);
}

TEST(CoreLazarusCorpus, TheInstalledLazarusProjectsOpenWithWhatTheyList)
{
    const std::vector<fs::path> files = LazarusProjectFiles(TESSALY_LAZARUS_ROOT);
    if (files.empty())
        GTEST_SKIP() << "the Lazarus source tree is not installed";
    const auto start = std::chrono::steady_clock::now();
    OpenEach(files);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // The list holds just the two extensions, so the .lpk count is what remains after the .lpi
    // files.
    const auto projects = std::count_if(files.begin(), files.end(),
                                        [](const fs::path& f) { return f.extension() == ".lpi"; });
    std::printf("Lazarus corpus: %zu files (%ld .lpi, %ld .lpk) opened in %lld ms\n", files.size(),
                long(projects), long(files.size() - size_t(projects)), static_cast<long long>(ms));
    // Stored as properties in the test report, so the figures can be read without parsing the
    // printed line.
    RecordProperty("files", int(files.size()));
    RecordProperty("milliseconds", int(ms));
}

} // namespace
} // namespace workbench::test
