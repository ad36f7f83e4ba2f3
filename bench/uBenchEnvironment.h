#pragma once
// What the benchmark programs share before their QApplication: no display, and the settings
// and runtime files in a temporary folder of their own, removed at the end.

#include <QApplication>
#include <QTemporaryDir>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace benchutil {

/// Parses the benchmark flags; false when an unknown one was given.
inline bool InitializeBenchmark(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

/// Make one before the QApplication and keep it for the program's life.
class TOffscreenEnvironment {
public:
    TOffscreenEnvironment()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", (FHome.path() + "/config").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", FHome.path().toLocal8Bit());
    }

private:
    QTemporaryDir FHome;
};

/// The program's QApplication, made in its environment: one in main, after the benchmark flags.
class TOffscreenApp {
public:
    TOffscreenApp(int& argc, char** argv) : FApp(argc, argv) {}

private:
    TOffscreenEnvironment FEnvironment; // before the application
    QApplication FApp;
};

} // namespace benchutil
