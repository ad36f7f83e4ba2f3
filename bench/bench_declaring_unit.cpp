// A keystroke in the Find Declaring Unit dialog over the index of every unit source of the Free
// Pascal and Lazarus trees (every folder of them that holds one on the library path), against
// the same lookups without the dialog: the exact lookup of the text, the identifiers that begin
// with it and the lookup of each. The key is typed into the dialog's edit; what it times is the
// list made again, the rows of the identifiers beginning with the text included (the dialog adds
// them on the event loop's next turn); "answer_ms" is the time to the key's own answer, the
// text's declarations. Budget 2 ms a key, whatever the floor. Argument: the text typed, 0
// "TStringList", 1 "TStr", 2 "T". The counter "x_floor" is the time divided by the floor's
// median; "rows" the rows listed.
#include <benchmark/benchmark.h>

#include "uBenchEnvironment.h"
#include "uBenchFloor.h"
#include "uBenchMessages.h"

#include "dialogs/uDeclaringUnitFinder.h"
#include "dialogs/uIndexRefresher.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uWorkbenchCore.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using benchutil::ReportAgainstFloor;
using benchutil::ReportFloor;
using benchutil::TClock;
using benchutil::TimeIterations;

const char* const cTyped[] = {"TStringList", "TStr", "T"};
// As many further identifiers as the dialog lists after those of the text itself.
constexpr size_t cPrefixIdentifiers = 20;

// Every folder of the trees that holds a unit source, in sorted order.
std::string LibraryPath()
{
    std::set<std::string> folders;
    for (const char* root : {TESSALY_FPC_SOURCE_ROOT, TESSALY_LAZARUS_SOURCE_ROOT}) {
        std::error_code error;
        if (!*root || !fs::is_directory(root, error))
            continue;
        for (fs::recursive_directory_iterator it(root, error), end; it != end;
             it.increment(error)) {
            if (error)
                break;
            const std::string ext = it->path().extension().string();
            if (it->is_regular_file(error) &&
                (platform::SameText(ext, ".pas") || platform::SameText(ext, ".pp")))
                folders.insert(it->path().parent_path().string());
        }
    }
    std::string path;
    for (const std::string& folder : folders)
        path += (path.empty() ? "" : ";") + folder;
    return path;
}

// The dialog over the trees' index, refreshed once for the whole run.
struct TSetup {
    workbench::TWorkbenchCore Core;
    QTemporaryDir Cache;
    std::unique_ptr<lokset::TIndexRefresher> Refresher;
    std::unique_ptr<lokset::TFrmDeclaringUnitFinder> Dialog;
    std::string Error;

    TSetup()
    {
        Core.InstallAsBorlandIDEServices();
        const std::string library = LibraryPath();
        if (library.empty()) {
            Error = "neither tree is installed";
            return;
        }
        workbench::TCoreOptions options = Core.OptionsSnapshot();
        options.LibraryPath = library;
        Core.SetOptions(options);
        Refresher = std::make_unique<lokset::TIndexRefresher>(Cache.path().toStdString() +
                                                              "/identifiers.sqlite");
        Dialog = std::make_unique<lokset::TFrmDeclaringUnitFinder>(*Refresher);
        while (Refresher->Refreshing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The report of the refresh's end, queued for the main thread.
        QCoreApplication::processEvents();
        Dialog->show();
    }
};

// Made by the first benchmark, gone before the application.
std::unique_ptr<TSetup> gSetup;

TSetup& Setup()
{
    if (!gSetup)
        gSetup = std::make_unique<TSetup>();
    return *gSetup;
}

void BM_DeclaringUnitKeystroke_Floor(benchmark::State& state)
{
    TSetup& setup = Setup();
    if (!setup.Error.empty()) {
        state.SkipWithError(setup.Error.c_str());
        return;
    }
    const identifiers::TIdentifierIndex& index = setup.Refresher->Index();
    const std::string text = cTyped[state.range(0)];
    size_t rows = 0;
    ReportFloor(text, TimeIterations(state, [&] {
                    rows = index.Find(text).size();
                    size_t more = 0;
                    for (const std::string& name :
                         index.IdentifiersWithPrefix(text, cPrefixIdentifiers + 1))
                        if (!platform::SameText(name, text) && more++ < cPrefixIdentifiers)
                            rows += index.Find(name).size();
                }));
    state.counters["rows"] = double(rows);
}

void BM_DeclaringUnitKeystroke(benchmark::State& state)
{
    TSetup& setup = Setup();
    if (!setup.Error.empty()) {
        state.SkipWithError(setup.Error.c_str());
        return;
    }
    const std::string text = cTyped[state.range(0)];
    QLineEdit* edit = setup.Dialog->edIdentifier;
    const QString typed = QString::fromStdString(text);
    const char last = text.back();
    double total = 0, answers = 0;
    for (auto _ : state) {
        edit->setText(typed.left(typed.size() - 1));
        edit->end(false);
        while (setup.Dialog->PrefixRowsPending())
            QCoreApplication::processEvents();
        const TClock::time_point start = TClock::now();
        QTest::keyClick(edit, last);
        const TClock::time_point answered = TClock::now();
        while (setup.Dialog->PrefixRowsPending())
            QCoreApplication::processEvents();
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        answers += std::chrono::duration<double>(answered - start).count();
    }
    // The key's own answer (the text's declarations), before those beginning with it.
    state.counters["answer_ms"] = answers / double(state.iterations()) * 1000;
    const int rows = setup.Dialog->lvUnits->topLevelItemCount();
    if (edit->text() != typed || rows == 0)
        state.SkipWithError("the key did not list the declarations of the text typed");
    state.counters["rows"] = double(rows);
    ReportAgainstFloor(state, text, total / double(state.iterations()));
}

BENCHMARK(BM_DeclaringUnitKeystroke_Floor)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeclaringUnitKeystroke)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!benchutil::InitializeBenchmark(argc, argv))
        return 1;
    const benchutil::TOffscreenApp app(argc, argv);
    benchutil::PrintMessageBoxes();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gSetup.reset();
    return 0;
}
