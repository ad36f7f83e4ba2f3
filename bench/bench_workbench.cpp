// What a user of the workbench feels, with the add-in loaded and the Free Pascal and Lazarus
// source folders on the library path, each against a floor of plain Qt doing the same visible work:
// - Ctrl+U to the Lokset dialog shown (its window exposed), against a plain QDialog with a
//   QLineEdit and a QListView shown modally from the same key press;
// - the last key typed into the Lokset dialog's name edit, once its search has completed, to the
//   list updated (the key delivered and the events it leaves processed), against one key into a
//   plain QLineEdit that filters the same names into a QStringListModel shown in a QListView;
// - Enter in the Add Unit dialog to the found unit's name in the buffer of a demo unit (the command
//   returned and its events processed), against QPlainTextEdit::insertPlainText of the same text;
// - one letter typed at the end of the middle line, and of the widest line (each key changing the
//   text's width), of a 100 KB and a 4 MB unit (to its events processed), against a plain
//   QPlainTextEdit holding the same text with the editor's font and wrapping (budget 1.5x), and
//   opening a 6 MB unit to its page shown, against a plain QPlainTextEdit made, filled from the
//   file and shown in a tab (budget 1.3x);
// - a group of 2,000 programs opened to the project manager showing it, against the core alone
//   opening it (budget 2x).
//
// Each floor runs just before what is measured against it. Every benchmark reports the median of
// its iterations as "median_ms"; the measured ones add "x_floor", that median over the floor's,
// and a label saying whether the median is within its budget (50 ms unless given above). Where
// neither tree is installed the library path is empty, and the keystroke benchmarks stop with an
// error.
#include <benchmark/benchmark.h>

#include "uBenchEnvironment.h"

#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uWorkbenchCore.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uKeyboardServices.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uProjectManager.h"
#include "workbench/shell/uWorkbench.h"

#include "platform/uDialogs.h"
#include "platform/uSettings.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr double cBudgetMs = 50;

// --- Timing against a floor -------------------------------------------------------------------

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Seconds(TClock::time_point start, TClock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

/// The floors' medians by name, one per repetition.
std::map<std::string, std::vector<double>>& FloorMedians()
{
    static std::map<std::string, std::vector<double>> medians;
    return medians;
}

/// The seconds of each iteration of one run, given to the benchmark as its manual time.
class TIterationTimes {
public:
    explicit TIterationTimes(benchmark::State& state) : FState(state) {}
    void Add(double seconds)
    {
        FState.SetIterationTime(seconds);
        FSeconds.push_back(seconds);
    }
    double MedianSeconds() const { return Median(FSeconds); }
    void ReportFloor(const std::string& key)
    {
        FState.counters["median_ms"] = MedianSeconds() * 1e3;
        FloorMedians()[key].push_back(MedianSeconds());
    }
    void ReportAgainstFloor(const std::string& key)
    {
        const double median = MedianSeconds();
        FState.counters["median_ms"] = median * 1e3;
        FState.SetLabel(median * 1e3 < cBudgetMs ? "budget 50 ms: met" : "budget 50 ms: MISSED");
        const auto floor = FloorMedians().find(key);
        if (floor != FloorMedians().end())
            FState.counters["x_floor"] = median / Median(floor->second);
    }
    /// Reports the median against the floor's, labelled with whether it is within `budget`
    /// times the floor.
    void ReportAgainstFloor(const std::string& key, double budget)
    {
        const double median = MedianSeconds();
        FState.counters["median_ms"] = median * 1e3;
        const auto floor = FloorMedians().find(key);
        if (floor == FloorMedians().end()) {
            FState.SkipWithError("the floor was not measured in this run");
            return;
        }
        const double ratio = median / Median(floor->second);
        FState.counters["x_floor"] = ratio;
        char label[64];
        std::snprintf(label, sizeof label, "budget %.1fx floor: %s", budget,
                      ratio <= budget ? "met" : "MISSED");
        FState.SetLabel(label);
    }

private:
    benchmark::State& FState;
    std::vector<double> FSeconds;
};

// --- Driving Qt ---------------------------------------------------------------------------------

/// Processes events until a round finds none left (a repeating timer that never idles is cut
/// short after a thousand rounds).
void ProcessUntilIdle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

/// Makes `window` the active window, as the user's click would; false when it did not become so.
bool Activate(QWidget* window)
{
    window->activateWindow();
    const bool active = QTest::qWaitForWindowActive(window);
    ProcessUntilIdle();
    return active;
}

/// Runs `command`, which shows a modal dialog, and calls `inside` with that dialog from within
/// its event loop; a dialog `inside` left open is closed. False when no dialog was shown.
bool RunModal(const std::function<void(QDialog&)>& inside, const std::function<void()>& command)
{
    bool shown = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        shown = true;
        inside(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    command();
    return shown;
}

/// Waits until the finder's search has completed: its title no longer says it runs.
bool WaitForSearch(QWidget& dialog)
{
    const TClock::time_point start = TClock::now();
    while (dialog.windowTitle().endsWith("(Running..)")) {
        if (Seconds(start, TClock::now()) > 60)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ProcessUntilIdle();
    return true;
}

/// Notes when the next modal dialog's window is exposed, then closes that dialog.
class TShownWatch : public QObject {
public:
    TShownWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~TShownWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    void Arm() { FShown.reset(); }
    /// When the dialog was exposed, or none.
    const std::optional<TClock::time_point>& Shown() const { return FShown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (FShown || event->type() != QEvent::Expose)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (window && dialog && dialog->windowHandle() == window && window->isExposed()) {
            FShown = TClock::now();
            QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        }
        return false;
    }

private:
    std::optional<TClock::time_point> FShown;
};

/// A key press into `window` that shows a modal dialog, timed to the dialog's exposure.
/// Closes a dialog that stays unexposed after five seconds; false then.
bool TimeKeyToDialog(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers, double& seconds)
{
    TShownWatch watch;
    watch.Arm();
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    rescue.start(5000);
    const TClock::time_point start = TClock::now();
    QTest::keyClick(window, key, modifiers);
    if (!watch.Shown())
        return false;
    seconds = Seconds(start, *watch.Shown());
    return true;
}

// --- The workbench and the trees on its library path
// ----------------------------------------------

bool IsSearchedName(const std::string& name)
{
    std::string ext = fs::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".pas" || ext == ".pp" || ext == ".inc" || ext == ".int";
}

bool IsUnitFile(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".pas" || ext == ".pp";
}

struct TLibrary {
    std::vector<std::string> Folders; // every folder of the trees holding a .pas or .pp file
    QStringList Names;                // the names Lokset can find there, once each, sorted
};

const TLibrary& Library()
{
    static const TLibrary library = [] {
        TLibrary out;
        std::set<std::string> folders;
        for (const char* root : {TESSALY_FPC_SOURCE_ROOT, TESSALY_LAZARUS_SOURCE_ROOT}) {
            std::error_code error;
            if (!*root || !fs::is_directory(root, error))
                continue;
            for (auto it = fs::recursive_directory_iterator(
                     root, fs::directory_options::skip_permission_denied, error);
                 it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (it->is_regular_file(error) && IsUnitFile(it->path()))
                    folders.insert(it->path().parent_path().string());
            }
        }
        out.Folders.assign(folders.begin(), folders.end());
        std::map<std::string, QString> names; // by the folded name
        for (const std::string& folder : out.Folders) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file(error) && IsSearchedName(name))
                    names.emplace(QString::fromStdString(name).toUpper().toStdString(),
                                  QString::fromStdString(name));
            }
        }
        for (const auto& [folded, name] : names)
            out.Names.push_back(name);
        std::fprintf(stderr, "library path: %zu folders, %lld names\n", out.Folders.size(),
                     static_cast<long long>(out.Names.size()));
        return out;
    }();
    return library;
}

struct TBench {
    std::unique_ptr<workbench::TWorkbench> Workbench;
    QTemporaryDir Dir;
    std::string Asked; // the message boxes shown
};

TBench* gBench = nullptr;

QMainWindow* MainWindow()
{
    return gBench->Workbench->MainWindow();
}

/// Makes the workbench's main window active; false with the benchmark stopped.
bool ActivateMainWindow(benchmark::State& state)
{
    if (Activate(MainWindow()))
        return true;
    state.SkipWithError("the main window did not become active");
    return false;
}

QAction* MenuItem(const char* name)
{
    return workbench::TKeyboardServices::FindMenuItem(MainWindow()->menuBar(), name);
}

/// Fails the benchmark when a message box was shown since the last call.
bool NothingAsked(benchmark::State& state)
{
    if (gBench->Asked.empty())
        return true;
    state.SkipWithError(("asked: " + gBench->Asked).c_str());
    gBench->Asked.clear();
    return false;
}

// --- 1. Ctrl+U to the dialog shown --------------------------------------------------------------

// The add-in binds Ctrl+U for the whole application, so the floor's window takes another key.
constexpr Qt::Key cFloorKey = Qt::Key_F12;
constexpr Qt::KeyboardModifiers cFloorModifiers = Qt::ControlModifier | Qt::ShiftModifier;

void BM_ShowDialog_Floor(benchmark::State& state)
{
    QMainWindow window;
    auto* action = new QAction("Show", &window);
    action->setShortcut(QKeySequence(cFloorModifiers | cFloorKey));
    window.addAction(action);
    QObject::connect(action, &QAction::triggered, &window, [&window] {
        QDialog dialog(&window);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLineEdit(&dialog));
        auto* list = new QListView(&dialog);
        list->setModel(new QStringListModel(&dialog));
        layout->addWidget(list);
        dialog.exec();
    });
    window.resize(800, 600);
    window.show();
    TIterationTimes times(state);
    for (auto _ : state) {
        if (!Activate(&window)) {
            state.SkipWithError("the window did not become active");
            break;
        }
        double seconds = 0;
        if (!TimeKeyToDialog(&window, cFloorKey, cFloorModifiers, seconds)) {
            state.SkipWithError("the dialog was not shown");
            break;
        }
        times.Add(seconds);
        ProcessUntilIdle();
    }
    times.ReportFloor("show");
}

void BM_ShowDialog_Lokset(benchmark::State& state)
{
    TIterationTimes times(state);
    for (auto _ : state) {
        if (!Activate(MainWindow())) {
            state.SkipWithError("the main window did not become active");
            break;
        }
        double seconds = 0;
        if (!TimeKeyToDialog(MainWindow(), Qt::Key_U, Qt::ControlModifier, seconds)) {
            state.SkipWithError("Ctrl+U showed no dialog");
            break;
        }
        times.Add(seconds);
        ProcessUntilIdle();
    }
    times.ReportAgainstFloor("show");
    NothingAsked(state);
}

// --- 2. The last key typed to the list updated -------------------------------------------------

// What the user types: one that many names contain, one that few do. The last key is timed.
const char* const cTyped[] = {"str", "lazfileu"};

/// How many of the names contain `typed`, letter case ignored.
int CountContaining(const QString& typed)
{
    int count = 0;
    for (const QString& name : Library().Names)
        count += name.contains(typed, Qt::CaseInsensitive) ? 1 : 0;
    return count;
}

// Types `typed` into `edit`, letting each key's work finish; the seconds the last key took.
double TypeTimingTheLastKey(QLineEdit* edit, const QString& typed)
{
    QTest::keyClicks(edit, typed.left(typed.size() - 1));
    ProcessUntilIdle();
    const TClock::time_point start = TClock::now();
    QTest::keyClick(edit, typed.back().toLatin1());
    ProcessUntilIdle();
    return Seconds(start, TClock::now());
}

void BM_Keystroke_Floor(benchmark::State& state)
{
    const QString typed = cTyped[state.range(0)];
    const QStringList& names = Library().Names;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* list = new QListView(&window);
    auto* model = new QStringListModel(&window);
    list->setModel(model);
    list->setUniformItemSizes(true); // one line of text a row, as in the finder's list
    layout->addWidget(edit);
    layout->addWidget(list);
    // The names folded once, as a list that filters on every key would keep them.
    QStringList folded;
    for (const QString& name : names)
        folded.push_back(name.toUpper());
    QObject::connect(edit, &QLineEdit::textChanged, model,
                     [&names, &folded, model](const QString& text) {
                         const QString upper = text.toUpper();
                         QStringList matches;
                         for (qsizetype i = 0; i < folded.size(); ++i)
                             if (folded[i].contains(upper))
                                 matches.push_back(names[i]);
                         model->setStringList(matches);
                     });
    window.resize(300, 400);
    window.show();
    if (!Activate(&window)) {
        state.SkipWithError("the window did not become active");
        return;
    }
    edit->setFocus();
    TIterationTimes times(state);
    for (auto _ : state) {
        edit->clear();
        times.Add(TypeTimingTheLastKey(edit, typed));
    }
    if (model->rowCount() != CountContaining(typed))
        state.SkipWithError("the list does not show the names that contain the text");
    state.counters["listed"] = double(model->rowCount());
    state.SetLabel(cTyped[state.range(0)]);
    times.ReportFloor(std::string("key/") + cTyped[state.range(0)]);
}

void BM_Keystroke_Lokset(benchmark::State& state)
{
    const QString typed = cTyped[state.range(0)];
    if (!ActivateMainWindow(state))
        return;
    TIterationTimes times(state);
    int listed = -1;
    std::string wrong;
    const auto typeTimed = [&](QDialog& dialog) {
        if (!WaitForSearch(dialog)) {
            wrong = "the search did not complete";
            return;
        }
        auto* edit = dialog.findChild<QLineEdit*>("edUnitName");
        auto* list = dialog.findChild<QListView*>("lbUnits");
        if (!edit || !list) {
            wrong = "the dialog has no edUnitName or lbUnits";
            return;
        }
        const int expected = CountContaining(typed);
        for (auto _ : state) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            times.Add(TypeTimingTheLastKey(edit, typed));
            // Checked at once: an update left for later would not have been timed.
            listed = list->model()->rowCount();
            for (int row = 0; row < listed; ++row)
                if (!list->model()->index(row, 0).data().toString().contains(typed,
                                                                             Qt::CaseInsensitive))
                    wrong = "the list shows a name without the text typed";
            if (listed != expected)
                wrong = "the list shows " + std::to_string(listed) + " names, not the " +
                        std::to_string(expected) + " that contain the text";
            if (!wrong.empty())
                break;
        }
    };
    if (!RunModal(typeTimed, [] { QTest::keyClick(MainWindow(), Qt::Key_U, Qt::ControlModifier); }))
        wrong = "Ctrl+U showed no dialog";
    if (listed <= 0 && wrong.empty())
        wrong = "the list is empty";
    if (!wrong.empty()) {
        state.SkipWithError(wrong.c_str());
        return;
    }
    state.counters["listed"] = double(listed);
    times.ReportAgainstFloor(std::string("key/") + cTyped[state.range(0)]);
    NothingAsked(state);
}

// --- 3. Enter in Add Unit to the name in the buffer ---------------------------------------------

// A unit of the Lazarus tree, found by the adder's search.
const char* const cAdded = "lazfileutils";

void BM_AddUnit_Floor(benchmark::State& state)
{
    QPlainTextEdit edit;
    std::string text;
    {
        std::ifstream in(fs::path(TESSALY_SOURCE_DIR) / "examples" / "Demo" / "uOrders.pas");
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const QString original = QString::fromStdString(text);
    edit.setPlainText(original);
    edit.resize(800, 600);
    edit.show();
    if (!Activate(&edit)) {
        state.SkipWithError("the editor did not become active");
        return;
    }
    const int at = int(original.indexOf("Demo.Money") + QString("Demo.Money").size());
    TIterationTimes times(state);
    for (auto _ : state) {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(at);
        edit.setTextCursor(cursor);
        ProcessUntilIdle();
        const TClock::time_point start = TClock::now();
        edit.insertPlainText(QString(", ") + cAdded);
        ProcessUntilIdle();
        times.Add(Seconds(start, TClock::now()));
        edit.undo();
    }
    if (edit.toPlainText() != original)
        state.SkipWithError("undo did not restore the text");
    times.ReportFloor("insert");
}

/// Stamps the first change of a buffer after Arm().
class TBufferWatch : public workbench::TWorkbenchCore::TObserver {
public:
    void Arm() { FChanged.reset(); }
    const std::optional<TClock::time_point>& Changed() const { return FChanged; }
    void BufferChanged(ota::IOTAEditBuffer*) override
    {
        if (!FChanged)
            FChanged = TClock::now();
    }

private:
    std::optional<TClock::time_point> FChanged;
};

void BM_AddUnit(benchmark::State& state)
{
    workbench::TWorkbench& bench = *gBench->Workbench;
    const fs::path unit = fs::path(gBench->Dir.path().toStdString()) / "Demo" / "uOrders.pas";
    if (!bench.Window()->OpenPath(unit.string())) {
        state.SkipWithError("the demo unit did not open");
        return;
    }
    workbench::TEditorWidget* page = bench.Window()->CurrentEditor();
    if (!page || page->Editor()->GetFileName() != unit.string()) {
        state.SkipWithError("the demo unit is not in front");
        return;
    }
    const std::string original = page->Buffer()->Text();
    TBufferWatch watch;
    bench.Core().AddObserver(&watch);
    TIterationTimes times(state);
    std::vector<double> toBuffer;
    std::string wrong;
    for (auto _ : state) {
        if (!Activate(MainWindow())) {
            wrong = "the main window did not become active";
            break;
        }
        std::string typed;
        TClock::time_point start;
        const auto typeAndEnter = [&](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>("edUnitName");
            if (!edit || !WaitForSearch(dialog)) {
                wrong = "the search did not complete";
                return;
            }
            QTest::keyClicks(edit, cAdded);
            ProcessUntilIdle();
            typed = edit->text().toStdString();
            watch.Arm();
            start = TClock::now();
            QTest::keyClick(edit, Qt::Key_Return);
        };
        if (!RunModal(typeAndEnter,
                      [] { QTest::keyClick(MainWindow(), Qt::Key_F11, Qt::AltModifier); }))
            wrong = "Alt+F11 showed no dialog";
        ProcessUntilIdle();
        const TClock::time_point end = TClock::now();
        if (!wrong.empty())
            break;
        const std::string text = page->Buffer()->Text();
        if (typed.empty() || text.find(typed) == std::string::npos || !watch.Changed()) {
            wrong = "the buffer does not hold \"" + typed + "\"";
            break;
        }
        times.Add(Seconds(start, end));
        toBuffer.push_back(Seconds(start, *watch.Changed()));
        bench.UpdateActions();
        MenuItem("EditUndoItem")->trigger();
        ProcessUntilIdle();
        if (page->Buffer()->Text() != original) {
            wrong = "undo did not restore the unit";
            break;
        }
    }
    bench.Core().RemoveObserver(&watch);
    if (!wrong.empty()) {
        state.SkipWithError(wrong.c_str());
        return;
    }
    state.counters["to_buffer_ms"] = Median(toBuffer) * 1e3;
    times.ReportAgainstFloor("insert");
    NothingAsked(state);
}

// --- 4. One key typed in a large unit, 5. a large unit opened -----------------------------------

/// A unit of about `bytes` bytes as people write them: procedures with comments, strings and
/// numbers, LF line ends.
std::string LargeUnit(const std::string& name, size_t bytes)
{
    std::string text = "unit " + name + ";\n\ninterface\n\nimplementation\n\n";
    for (int n = 0; text.size() < bytes; ++n) {
        const std::string id = std::to_string(n);
        text += "{ Works out the total of order " + id + ". }\nprocedure Total" + id +
                "(const Name: string; Count: Integer);\nvar\n  Sum: Double;\nbegin\n"
                "  Sum := Count * 1.5 + " +
                id + ";\n  WriteLn('Order ', Name, ': ', Sum:0:2); // shown to the user\nend;\n\n";
    }
    return text + "end.\n";
}

/// Writes a large unit of about `bytes` bytes into the benchmark's folder, once; its path.
std::string LargeUnitFile(size_t bytes)
{
    const std::string name = "Large" + std::to_string(bytes >> 10) + "K";
    const fs::path path = fs::path(gBench->Dir.path().toStdString()) / (name + ".pas");
    std::error_code error;
    if (!fs::exists(path, error))
        std::ofstream(path, std::ios::binary) << LargeUnit(name, bytes);
    return path.string();
}

/// What a unit file holds, as an editor shows it.
QString FileAsShown(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

/// The editor's looks that change what typing costs, the same for the floor and the workbench.
void LikeTheWorkbenchEditor(QPlainTextEdit& edit, const QPlainTextEdit& page)
{
    edit.setFont(page.font());
    edit.setLineWrapMode(page.lineWrapMode());
    edit.setTabStopDistance(page.tabStopDistance());
}

/// The line typed on: the middle one, or the widest (the first of the widest from the middle on),
/// where each key changes the width of the whole text.
enum class TLine { Middle, Widest };

QTextBlock LineToTypeOn(const QTextDocument& document, TLine which)
{
    const QTextBlock middle = document.findBlockByNumber(document.blockCount() / 2);
    if (which == TLine::Middle)
        return middle;
    int widest = 0;
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next())
        widest = std::max(widest, b.length());
    QTextBlock b = middle;
    while (b.length() != widest)
        b = b.next().isValid() ? b.next() : document.firstBlock();
    return b;
}

/// Puts the cursor at the end of the chosen line, then types a letter and takes it back with
/// Backspace, each iteration; the letter's key is timed, to its events processed.
void TypeAtLineEnd(QPlainTextEdit& edit, TLine which, TIterationTimes& times,
                   benchmark::State& state)
{
    QTextCursor cursor(LineToTypeOn(*edit.document(), which));
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit.setTextCursor(cursor);
    edit.setFocus();
    ProcessUntilIdle();
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        QTest::keyClick(&edit, Qt::Key_A);
        ProcessUntilIdle();
        times.Add(Seconds(start, TClock::now()));
        QTest::keyClick(&edit, Qt::Key_Backspace);
        ProcessUntilIdle();
    }
}

/// The editor page of the unit at `path`, opened in the workbench and in front; none with the
/// benchmark stopped.
workbench::TEditorWidget* OpenedPage(benchmark::State& state, const std::string& path)
{
    if (!gBench->Workbench->Window()->OpenPath(path)) {
        state.SkipWithError("the unit did not open");
        return nullptr;
    }
    workbench::TEditorWidget* page = gBench->Workbench->Window()->CurrentEditor();
    if (!page || page->Editor()->GetFileName() != path) {
        state.SkipWithError("the unit is not in front");
        return nullptr;
    }
    return page;
}

void CloseModuleOf(const std::string& path)
{
    if (auto module = gBench->Workbench->Core().FindModule(path))
        gBench->Workbench->Core().CloseModule(module.Get());
    ProcessUntilIdle();
}

/// A plain editor with the looks and the size of the workbench's page for the unit at `path`
/// (opened to measure them and closed again), for the floors to copy; none with the benchmark
/// stopped.
std::unique_ptr<QPlainTextEdit> LooksOfPage(benchmark::State& state, const std::string& path)
{
    workbench::TEditorWidget* page = OpenedPage(state, path);
    if (!page)
        return nullptr;
    auto looks = std::make_unique<QPlainTextEdit>();
    LikeTheWorkbenchEditor(*looks, *page);
    looks->resize(page->size());
    CloseModuleOf(path);
    return looks;
}

/// Shows `text` in `edit`, made to look as `looks`, in a window of its own and active; false with
/// the benchmark stopped.
bool ShowPlainEditor(benchmark::State& state, QPlainTextEdit& edit, const QPlainTextEdit& looks,
                     const QString& text)
{
    LikeTheWorkbenchEditor(edit, looks);
    edit.resize(looks.size());
    edit.setPlainText(text);
    edit.show();
    if (!Activate(&edit)) {
        state.SkipWithError("the editor did not become active");
        return false;
    }
    return true;
}

std::string SizeKey(const char* what, benchmark::State& state)
{
    return std::string(what) + "/" + std::to_string(state.range(0));
}

void TypeInLargeUnitFloor(benchmark::State& state, TLine which, const char* key)
{
    const std::string path = LargeUnitFile(size_t(state.range(0)));
    const auto looks = LooksOfPage(state, path);
    QPlainTextEdit edit;
    const QString text = FileAsShown(path);
    if (!looks || !ShowPlainEditor(state, edit, *looks, text))
        return;
    TIterationTimes times(state);
    TypeAtLineEnd(edit, which, times, state);
    if (edit.toPlainText() != text)
        state.SkipWithError("typing and Backspace changed the text");
    times.ReportFloor(SizeKey(key, state));
}

void TypeInLargeUnit(benchmark::State& state, TLine which, const char* key, double budget)
{
    const std::string path = LargeUnitFile(size_t(state.range(0)));
    if (!ActivateMainWindow(state))
        return;
    workbench::TEditorWidget* page = OpenedPage(state, path);
    if (!page)
        return;
    const std::string original = page->Buffer()->Text();
    TIterationTimes times(state);
    TypeAtLineEnd(*page, which, times, state);
    // Every key went into the buffer, and Backspace took each back out.
    if (page->Buffer()->Text() != original ||
        workbench::DisplayToBuffer(page->toPlainText()) != original)
        state.SkipWithError("the buffer does not hold what the editor shows");
    CloseModuleOf(path);
    times.ReportAgainstFloor(SizeKey(key, state), budget);
    NothingAsked(state);
}

void BM_TypeInLargeUnit_Floor(benchmark::State& state)
{
    TypeInLargeUnitFloor(state, TLine::Middle, "type");
}

void BM_TypeInLargeUnit(benchmark::State& state)
{
    TypeInLargeUnit(state, TLine::Middle, "type", 1.5);
}

void BM_TypeOnWidestLineOfLargeUnit_Floor(benchmark::State& state)
{
    TypeInLargeUnitFloor(state, TLine::Widest, "type-widest");
}

void BM_TypeOnWidestLineOfLargeUnit(benchmark::State& state)
{
    TypeInLargeUnit(state, TLine::Widest, "type-widest", 1.3);
}

void BM_OpenLargeUnit_Floor(benchmark::State& state)
{
    const std::string path = LargeUnitFile(size_t(state.range(0)));
    const auto looks = LooksOfPage(state, path);
    if (!looks)
        return;
    QTabWidget tabs;
    tabs.setDocumentMode(true);
    tabs.resize(looks->size());
    tabs.show();
    if (!Activate(&tabs)) {
        state.SkipWithError("the window did not become active");
        return;
    }
    TIterationTimes times(state);
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        auto* edit = new QPlainTextEdit(&tabs);
        LikeTheWorkbenchEditor(*edit, *looks);
        edit->setPlainText(FileAsShown(path));
        tabs.setCurrentIndex(tabs.addTab(edit, QFileInfo(QString::fromStdString(path)).fileName()));
        ProcessUntilIdle();
        times.Add(Seconds(start, TClock::now()));
        delete edit;
        ProcessUntilIdle();
    }
    times.ReportFloor(SizeKey("open", state));
}

void BM_OpenLargeUnit(benchmark::State& state)
{
    const std::string path = LargeUnitFile(size_t(state.range(0)));
    if (!ActivateMainWindow(state))
        return;
    const QString shown = FileAsShown(path);
    TIterationTimes times(state);
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        workbench::TEditorWidget* page = OpenedPage(state, path);
        ProcessUntilIdle();
        times.Add(Seconds(start, TClock::now()));
        if (!page)
            return;
        if (page->toPlainText() != shown) {
            state.SkipWithError("the editor does not show the unit");
            return;
        }
        CloseModuleOf(path);
    }
    times.ReportAgainstFloor(SizeKey("open", state), 1.3);
    NothingAsked(state);
}

// --- 5b. A far jump and a search step in a large unit -------------------------------------------

/// Presses `key` in `edit` and processes what it set off for two rounds of the event loop: the
/// key itself, then what it posted (the colouring of the view, its paint). Work that goes on in
/// the background after that is not part of the answer; the longest of its rounds is given in
/// `longestRound`, a key typed meanwhile waiting at most that long.
double PressAndAnswer(QWidget* edit, Qt::Key key, Qt::KeyboardModifiers modifiers,
                      double& longestRound)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const TClock::time_point start = TClock::now();
    QTest::keyClick(edit, key, modifiers);
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        dispatcher->processEvents(QEventLoop::AllEvents);
    }
    const double answer = Seconds(start, TClock::now());
    longestRound = 0;
    for (int round = 0; round < 100000; ++round) {
        const TClock::time_point begun = TClock::now();
        QCoreApplication::sendPostedEvents();
        const bool any = dispatcher->processEvents(QEventLoop::AllEvents);
        longestRound = std::max(longestRound, Seconds(begun, TClock::now()));
        if (!any)
            break;
    }
    return answer;
}

/// The first Ctrl+End in a freshly opened large unit, in a plain QPlainTextEdit.
void BM_JumpToEndOfLargeUnit_Floor(benchmark::State& state)
{
    const std::string path = LargeUnitFile(size_t(state.range(0)));
    const auto looks = LooksOfPage(state, path);
    if (!looks)
        return;
    const QString text = FileAsShown(path);
    TIterationTimes times(state);
    for (auto _ : state) {
        QPlainTextEdit edit;
        if (!ShowPlainEditor(state, edit, *looks, text))
            return;
        double longest = 0;
        times.Add(PressAndAnswer(&edit, Qt::Key_End, Qt::ControlModifier, longest));
    }
    times.ReportFloor(SizeKey("jump", state));
}

/// The same in the workbench: the view at the end is coloured at once; the lines before it are
/// coloured in the background without holding up a key for long.
void BM_JumpToEndOfLargeUnit(benchmark::State& state)
{
    const std::string path = LargeUnitFile(size_t(state.range(0)));
    if (!ActivateMainWindow(state))
        return;
    TIterationTimes times(state);
    std::vector<double> longest;
    for (auto _ : state) {
        workbench::TEditorWidget* page = OpenedPage(state, path);
        if (!page)
            return;
        page->setFocus();
        ProcessUntilIdle();
        double round = 0;
        times.Add(PressAndAnswer(page, Qt::Key_End, Qt::ControlModifier, round));
        longest.push_back(round);
        const QTextBlock last = page->document()->lastBlock().previous();
        if (last.layout()->formats().isEmpty()) {
            state.SkipWithError("the last line is not coloured");
            return;
        }
        CloseModuleOf(path);
    }
    state.counters["longest_round_ms"] = *std::max_element(longest.begin(), longest.end()) * 1e3;
    times.ReportAgainstFloor(SizeKey("jump", state));
    NothingAsked(state);
}

/// The last procedure's name in a large unit: a search for it from the top passes over the
/// whole text.
QString LastProcedureOf(const QString& text)
{
    const qsizetype at = text.lastIndexOf("procedure Total");
    return text.mid(at + 10, text.indexOf('(', at) - at - 10);
}

/// A search from the top for the unit's last procedure: QTextDocument::find in a plain editor,
/// its match selected and shown.
void BM_FindInLargeUnit_Floor(benchmark::State& state)
{
    const std::string path = LargeUnitFile(size_t(state.range(0)));
    const auto looks = LooksOfPage(state, path);
    QPlainTextEdit edit;
    const QString text = FileAsShown(path);
    const QString wanted = LastProcedureOf(text);
    if (!looks || !ShowPlainEditor(state, edit, *looks, text))
        return;
    TIterationTimes times(state);
    for (auto _ : state) {
        edit.moveCursor(QTextCursor::Start);
        ProcessUntilIdle();
        const TClock::time_point start = TClock::now();
        const QTextCursor found = edit.document()->find(wanted, edit.textCursor());
        edit.setTextCursor(found);
        edit.centerCursor();
        ProcessUntilIdle();
        times.Add(Seconds(start, TClock::now()));
        if (found.isNull()) {
            state.SkipWithError("the floor did not find the name");
            return;
        }
    }
    times.ReportFloor(SizeKey("find", state));
}

/// The same with the workbench's Find Next (F3), after Find set the text once.
void BM_FindInLargeUnit(benchmark::State& state)
{
    const std::string path = LargeUnitFile(size_t(state.range(0)));
    if (!ActivateMainWindow(state))
        return;
    workbench::TEditorWidget* page = OpenedPage(state, path);
    if (!page)
        return;
    const QString wanted = LastProcedureOf(FileAsShown(path));
    page->setFocus();
    const bool asked = RunModal(
        [&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("edFind")->setText(wanted);
            dialog.findChild<QCheckBox*>("cbCaseSensitive")->setChecked(true);
            dialog.findChild<QPushButton*>("btnOK")->click();
        },
        [] {
            gBench->Workbench->UpdateActions();
            MenuItem("EditFindItem")->trigger();
        });
    if (!asked) {
        state.SkipWithError("Find showed no dialog");
        return;
    }
    Activate(MainWindow());
    TIterationTimes times(state);
    std::vector<double> longest;
    for (auto _ : state) {
        page->GoTo(1, 1);
        ProcessUntilIdle();
        double round = 0;
        times.Add(PressAndAnswer(page, Qt::Key_F3, Qt::NoModifier, round));
        longest.push_back(round);
        if (page->textCursor().selectedText() != wanted) {
            state.SkipWithError("Find Next did not select the name");
            return;
        }
    }
    CloseModuleOf(path);
    state.counters["longest_round_ms"] = *std::max_element(longest.begin(), longest.end()) * 1e3;
    times.ReportAgainstFloor(SizeKey("find", state));
    NothingAsked(state);
}

// --- 6. A group of many projects shown ----------------------------------------------------------

/// A project group of `count` programs, each using a unit of its own; its path.
std::string LargeGroupFile(int count)
{
    const fs::path dir =
        fs::path(gBench->Dir.path().toStdString()) / ("Group" + std::to_string(count));
    const fs::path group = dir / "Large.bpg";
    std::error_code error;
    if (fs::exists(group, error))
        return group.string();
    fs::create_directories(dir, error);
    std::string projects, rules;
    for (int n = 0; n < count; ++n) {
        const std::string id = std::to_string(n);
        std::ofstream(dir / ("P" + id + ".dpr"), std::ios::binary)
            << "program P" << id << ";\n\nuses\n  U" << id << " in 'U" << id
            << ".pas';\n\nbegin\nend.\n";
        std::ofstream(dir / ("U" + id + ".pas"), std::ios::binary)
            << "unit U" << id << ";\n\ninterface\n\nimplementation\n\nend.\n";
        projects += " P" + id + ".exe";
        rules += "P" + id + ".exe: P" + id + ".dpr\n  $(DCC)\n\n";
    }
    std::ofstream(group, std::ios::binary)
        << "VERSION = BWS.01\nPROJECTS =" << projects << "\ndefault: $(PROJECTS)\n\n"
        << rules;
    return group.string();
}

constexpr int cGroupProjects = 2000;

void BM_OpenLargeGroup_Core(benchmark::State& state)
{
    const std::string group = LargeGroupFile(cGroupProjects);
    TIterationTimes times(state);
    for (auto _ : state) {
        workbench::TWorkbenchCore core;
        std::string error;
        const TClock::time_point start = TClock::now();
        const bool opened = core.OpenProject(group, true, &error);
        times.Add(Seconds(start, TClock::now()));
        if (!opened) {
            state.SkipWithError(("the group did not open: " + error).c_str());
            return;
        }
    }
    times.ReportFloor("group");
}

void BM_OpenLargeGroup(benchmark::State& state)
{
    const std::string group = LargeGroupFile(cGroupProjects);
    if (!ActivateMainWindow(state))
        return;
    TIterationTimes times(state);
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        const bool opened = gBench->Workbench->Window()->OpenPath(group);
        ProcessUntilIdle();
        times.Add(Seconds(start, TClock::now()));
        const QTreeWidgetItem* shown =
            gBench->Workbench->Window()->ProjectManager()->topLevelItem(0);
        if (!opened || !shown || shown->childCount() != cGroupProjects) {
            state.SkipWithError("the project manager does not show the group's projects");
            return;
        }
        CloseModuleOf(group);
    }
    times.ReportAgainstFloor("group", 2.0);
    NothingAsked(state);
}

// A dialog opened per iteration starts a search over the whole library path: a fixed number of
// iterations keeps the run short.
BENCHMARK(BM_ShowDialog_Floor)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowDialog_Lokset)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke_Floor)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke_Lokset)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddUnit_Floor)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddUnit)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
// Unit sizes in bytes: 100 KB and 4 MB typed in, 6 MB opened.
BENCHMARK(BM_TypeInLargeUnit_Floor)
    ->Arg(100 << 10)
    ->Arg(4 << 20)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeInLargeUnit)
    ->Arg(100 << 10)
    ->Arg(4 << 20)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeOnWidestLineOfLargeUnit_Floor)
    ->Arg(100 << 10)
    ->Arg(4 << 20)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeOnWidestLineOfLargeUnit)
    ->Arg(100 << 10)
    ->Arg(4 << 20)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeUnit_Floor)
    ->Arg(6 << 20)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeUnit)
    ->Arg(6 << 20)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpToEndOfLargeUnit_Floor)
    ->Arg(5 << 20)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpToEndOfLargeUnit)
    ->Arg(5 << 20)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInLargeUnit_Floor)
    ->Arg(5 << 20)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInLargeUnit)
    ->Arg(5 << 20)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeGroup_Core)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeGroup)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!benchutil::InitializeBenchmark(argc, argv))
        return 1;
    const benchutil::TOffscreenApp app(argc, argv);

    TBench bench;
    gBench = &bench;
    const fs::path examples = fs::path(TESSALY_SOURCE_DIR) / "examples";
    const fs::path dir = bench.Dir.path().toStdString();
    fs::copy(examples / "Demo", dir / "Demo", fs::copy_options::recursive);
    fs::copy(examples / "lib", dir / "lib", fs::copy_options::recursive);
    platform::WriteFindExtensions(".pas,.inc,.int,.pp");

    workbench::TWorkbenchOptions options;
    options.Experts.push_back(
        (QCoreApplication::applicationDirPath() + "/Lokset110.so").toStdString());
    options.LoadExpertsFromSettings = false;
    bench.Workbench = std::make_unique<workbench::TWorkbench>(options);
    if (bench.Workbench->Core().Wizards().empty()) {
        std::fprintf(stderr, "the add-in did not load\n");
        return 1;
    }
    platform::SetMessageBoxHandler(
        [](const std::string& text, const std::string& caption, unsigned) {
            gBench->Asked += caption + ": " + text + "\n";
            return platform::IDNO;
        });
    workbench::TCoreOptions core = bench.Workbench->Core().OptionsSnapshot();
    core.LibraryPath.clear();
    for (const std::string& folder : Library().Folders)
        core.LibraryPath += (core.LibraryPath.empty() ? "" : ";") + folder;
    core.BrowsingPath.clear();
    bench.Workbench->Core().SetOptions(core);
    bench.Workbench->MainWindow()->resize(1024, 768);
    bench.Workbench->MainWindow()->show();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.Workbench->Shutdown();
    gBench = nullptr;
    return 0;
}
