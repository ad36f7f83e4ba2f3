// workbench [--expert PATH]... [FILE|PROJECT|GROUP]...
#include "uMainWindow.h"
#include "uQuitOnSignal.h"
#include "uWorkbench.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tessaly");
    QApplication::setApplicationName("workbench");

    QCommandLineParser parser;
    parser.setApplicationDescription("A small Pascal IDE that hosts Open Tools add-ins.");
    parser.addHelpOption();
    parser.addOption({"expert", "Load the add-in library PATH (repeatable).", "PATH"});
    parser.addPositionalArgument("files", "Units, projects or project groups to open.",
                                 "[FILE|PROJECT|GROUP...]");
    parser.process(app);
    // Before the add-ins load: from then on SIGTERM and SIGINT end through Shutdown().
    workbench::TQuitOnSignal quitOnSignal;
    if (!quitOnSignal.Error().empty())
        std::fprintf(stderr, "workbench: %s\n", quitOnSignal.Error().c_str());

    workbench::TWorkbenchOptions options;
    for (const QString& path : parser.values("expert"))
        options.Experts.push_back(path.toStdString());
    workbench::TWorkbench bench(options);
    workbench::TMainWindow* window = bench.Window();
    // A project or group comes up with its active project's source in front.
    for (const QString& file : parser.positionalArguments())
        window->OpenPath(file.toStdString());
    window->show();
    // A signal during the start (in a message box's loop, say) has ended the loops already.
    const int result = quitOnSignal.Received() ? 0 : app.exec();
    bench.Shutdown();
    return result;
}
