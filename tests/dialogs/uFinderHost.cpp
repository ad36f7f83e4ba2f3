/*
 * Gives finder tests a temporary source tree, a workbench core installed as the IDE services, and
 * message boxes that are recorded instead of shown. Tests fill the tree, point the library and
 * browsing paths at it, wait for a search to end and compare the finder's state as one line of
 * text. Paths inside the tree are shortened, so expected texts don't depend on where it lies.
 */
#include "tests/dialogs/uFinderHost.h"

#include "platform/uDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QThread>

void TFinderTest::SetUp()
{
    Tree = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(Tree->isValid());
    Core = std::make_unique<workbench::TWorkbenchCore>();
    Core->InstallAsBorlandIDEServices();
    platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string& caption, unsigned) {
            // Kept as "caption|text" and answered with OK, so no box waits for a user.
            Boxes.push_back(caption + "|" + text);
            return platform::IDOK;
        });
}

void TFinderTest::TearDown()
{
    // The handler holds `this`, so it must go before the fixture does.
    platform::SetMessageBoxHandler(nullptr);
    Core.reset();
}

std::string TFinderTest::Make(const std::string& relativePath, const std::string& text)
{
    const QString path = Tree->filePath(QString::fromStdString(relativePath));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    return path.toStdString();
}

std::string TFinderTest::Dir(const std::string& relativePath)
{
    // The folder is returned with a closing slash, like Root().
    const QString path = Tree->filePath(QString::fromStdString(relativePath));
    QDir().mkpath(path);
    return path.toStdString() + "/";
}

std::string TFinderTest::Root() const
{
    return Tree->path().toStdString() + "/";
}

void TFinderTest::SetPaths(const std::string& libraryPath, const std::string& browsingPath)
{
    // Starting from the current options keeps the others unchanged.
    workbench::TCoreOptions options = Core->OptionsSnapshot();
    options.LibraryPath = libraryPath;
    options.BrowsingPath = browsingPath;
    Core->SetOptions(options);
}

std::string TFinderTest::Relative(const std::string& path) const
{
    // A path outside the tree comes back whole.
    const std::string root = Root();
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

std::string TFinderTest::Render(lokset::TFrmUnitFinder& finder)
{
    std::string out;
    for (const std::string& name : finder.FoundNames())
        out += (out.empty() ? "" : " ") + name + "=" + Relative(finder.FoundPath(name));
    return out;
}

// A selected row is marked with an asterisk: "*A B".
std::string TFinderTest::RenderList(lokset::TFrmUnitFinder& finder)
{
    std::string out;
    const QItemSelectionModel* selection = finder.lbUnits->selectionModel();
    for (int i = 0; i < finder.Items().Count(); ++i) {
        out += i ? " " : "";
        if (selection->isRowSelected(i, QModelIndex()))
            out += "*";
        out += std::string(finder.Items().Item(i));
    }
    return out;
}

bool TFinderTest::WaitForSearch(lokset::TFrmUnitFinder& finder, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (finder.windowTitle().endsWith("(Running..)")) {
        if (timer.elapsed() > milliseconds)
            return false;
        // The wait keeps handling events, so the window can update its title meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
