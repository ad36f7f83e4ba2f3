// The language server over the Free Pascal and Lazarus source trees, each figure against a floor
// measured in the same run (the counter "x_floor": the server's time over the floor's):
// - the first workspace/symbol query of a 3-letter text ("str"), answered once the walk has
//   ended, against `tessaly find` of the same text on the same paths, in turns;
// - the same query once the server has the listing (its time per query, the budget 5 ms);
// - a code action in a 1 MB unit, against the Add Unit helper's own edit of that text on a
//   workbench core, in turns;
// - a keystroke's didChange in a unit of 200 uses entries until its diagnostics are published,
//   the server's wait after the last change taken off (the budget 10 ms);
// - the peak memory of a `tessaly lsp` holding both trees' listings and index, against that of
//   `tessaly which TStringList` on the same paths.
// The server runs in this process (its reading, worker and diagnostics threads as in
// `tessaly lsp`), but for the memory, which is that of the real process.
#include <benchmark/benchmark.h>

#include "uBenchProcess.h"

#include "editing/uAddUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "lsp/uLspServer.h"
#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uWorkbenchCore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtGlobal>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Every folder of both trees (none when they are not installed).
const std::vector<std::string>& Folders()
{
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> all;
        for (const char* root : {TESSALY_FPC_SOURCE_ROOT, TESSALY_LAZARUS_SOURCE_ROOT}) {
            if (!std::filesystem::is_directory(root))
                continue;
            all.push_back(std::string(root) + "/");
            for (size_t next = all.size() - 1; next < all.size(); ++next) {
                DIR* dir = opendir(all[next].c_str());
                if (!dir)
                    continue;
                while (const dirent* e = readdir(dir)) {
                    struct stat s;
                    const std::string path = all[next] + e->d_name;
                    if (e->d_name[0] != '.' && lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
                        all.push_back(path + "/");
                }
                closedir(dir);
            }
        }
        return all;
    }();
    return folders;
}

std::string LibraryPath()
{
    std::string path;
    for (const std::string& f : Folders())
        path += (path.empty() ? "" : ";") + f;
    return path;
}

// The benchmark's own settings and caches.
struct THome {
    THome()
    {
        qputenv("XDG_CONFIG_HOME", (Dir.path() + "/config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (Dir.path() + "/cache").toLocal8Bit());
    }
    QTemporaryDir Dir;
};
const THome& Home()
{
    static const THome home;
    return home;
}

// A server in this process, spoken to as a client does; its messages kept until asked for.
class TServer {
public:
    TServer()
        : FServer(
              [this](const std::string& body) {
                  std::lock_guard lock(FLock);
                  FMessages.push_back(
                      QJsonDocument::fromJson(QByteArray::fromStdString(body)).object());
                  FArrived.notify_all();
              },
              [](const std::string&) {})
    {
    }
    void Send(const QJsonObject& m)
    {
        FServer.Receive(QJsonDocument(m).toJson(QJsonDocument::Compact).toStdString());
    }
    void Request(int id, const QString& method, const QJsonObject& params)
    {
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    }
    void Notify(const QString& method, const QJsonObject& params)
    {
        Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    /// Waits for the first message kept that `match` takes, and takes it.
    QJsonObject Wait(const std::function<bool(const QJsonObject&)>& match)
    {
        std::unique_lock lock(FLock);
        for (;;) {
            for (auto i = FMessages.begin(); i != FMessages.end(); ++i) {
                if (match(*i)) {
                    QJsonObject m = *i;
                    FMessages.erase(i);
                    return m;
                }
            }
            FArrived.wait(lock);
        }
    }
    QJsonObject Answer(int id)
    {
        return Wait([id](const QJsonObject& m) {
            return !m.contains("method") && m.value("id").toInt() == id;
        });
    }
    QJsonObject Initialize(const QJsonObject& options)
    {
        Request(1, "initialize",
                {{"capabilities", QJsonObject()},
                 {"rootUri", "file://" + Home().Dir.path() + "/work"},
                 {"initializationOptions", options}});
        return Answer(1);
    }
    void WaitIndexReady()
    {
        Wait([](const QJsonObject& m) { return m.value("method") == "window/logMessage"; });
    }
    void Open(const QString& uri, const std::string& text)
    {
        Notify("textDocument/didOpen",
               {{"textDocument", QJsonObject{{"uri", uri},
                                             {"languageId", "pascal"},
                                             {"version", 1},
                                             {"text", QString::fromStdString(text)}}}});
    }

private:
    std::mutex FLock;
    std::condition_variable FArrived;
    std::vector<QJsonObject> FMessages;
    lsp::TLspServer FServer; // last: its threads may call back at once
};

double Seconds(TClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs `server` and `floor` in turns every iteration; the iteration's time is the server's, the
// counter x_floor the ratio of their totals.
void InTurns(benchmark::State& state, const std::function<void()>& server,
             const std::function<void()>& floor)
{
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        TClock::time_point t = TClock::now();
        server();
        const double s = Seconds(TClock::now() - t);
        state.SetIterationTime(s);
        ours += s;
        state.PauseTiming();
        t = TClock::now();
        floor();
        theirs += Seconds(TClock::now() - t);
        state.ResumeTiming();
    }
    state.counters["x_floor"] = theirs > 0 ? ours / theirs : 0;
    state.counters["floor_ms"] = 1000 * theirs / double(state.iterations());
}

void BM_SymbolFirstQuery(benchmark::State& state)
{
    Home();
    if (Folders().empty())
        return state.SkipWithError("fpc-source and lazarus-src are not installed");
    const QJsonObject options{{"libraryPath", QString::fromStdString(LibraryPath())},
                              {"extensions", ".pas,.pp,.inc"}};
    size_t listed = 0;
    InTurns(
        state,
        [&] {
            TServer server;
            server.Initialize(options);
            server.Request(2, "workspace/symbol", {{"query", "str"}, {"partialResultToken", "t"}});
            listed = size_t(server.Answer(2).value("result").toArray().size());
        },
        [&] {
            benchutil::RunProgram(TESSALY_CLI, {"find", "--ext", ".pas,.pp,.inc", "--library-path",
                                                LibraryPath(), "str"});
        });
    state.counters["listed_after_first"] = double(listed);
}

void BM_SymbolListed(benchmark::State& state)
{
    Home();
    if (Folders().empty())
        return state.SkipWithError("fpc-source and lazarus-src are not installed");
    TServer server;
    server.Initialize(
        {{"libraryPath", QString::fromStdString(LibraryPath())}, {"extensions", ".pas,.pp,.inc"}});
    server.Request(2, "workspace/symbol", {{"query", "str"}, {"partialResultToken", "t"}});
    server.Answer(2);
    server.WaitIndexReady(); // the listing and the index both there
    int id = 3;
    for (auto _ : state) {
        const TClock::time_point t = TClock::now();
        server.Request(id, "workspace/symbol", {{"query", "str"}});
        server.Answer(id++);
        state.SetIterationTime(Seconds(TClock::now() - t));
    }
}

// A unit of about 1 MB whose implementation part uses TStringList.
std::string BigUnit()
{
    std::string text =
        "unit Big;\r\n\r\ninterface\r\n\r\nuses\r\n  SysUtils;\r\n\r\nimplementation\r\n\r\n";
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += "procedure P" + std::to_string(i) + ";\r\nbegin\r\n  WriteLn('" +
                std::to_string(i) + "');\r\nend;\r\n\r\n";
    return text + "var\r\n  Names: TStringList;\r\n\r\nend.\r\n";
}

void BM_CodeAction1MB(benchmark::State& state)
{
    const THome& home = Home();
    const std::string lib = home.Dir.path().toStdString() + "/lib";
    std::filesystem::create_directories(lib);
    std::ofstream(lib + "/Classes.pas")
        << "unit Classes;\ninterface\ntype\n  TStringList = class\n  end;\nimplementation\nend.\n";
    const std::string path = home.Dir.path().toStdString() + "/work/Big.pas";
    std::filesystem::create_directories(home.Dir.path().toStdString() + "/work");
    const std::string text = BigUnit();
    std::ofstream(path, std::ios::binary) << text;

    TServer server;
    server.Initialize({{"libraryPath", QString::fromStdString(lib)}});
    server.WaitIndexReady();
    const QString uri = QString::fromStdString("file://" + path);
    server.Open(uri, text);
    const size_t at = text.rfind("TStringList");
    const int line = int(std::count(text.begin(), text.begin() + long(at), '\n'));
    const QJsonObject position{{"line", line}, {"character", 10}};
    int id = 2, offered = 0;
    std::string added;
    InTurns(
        state,
        [&] {
            server.Request(id, "textDocument/codeAction",
                           {{"textDocument", QJsonObject{{"uri", uri}}},
                            {"range", QJsonObject{{"start", position}, {"end", position}}},
                            {"context", QJsonObject{{"diagnostics", QJsonArray()}}}});
            offered = int(server.Answer(id++).value("result").toArray().size());
        },
        [&] {
            // The helper's own edit: the text in a buffer of the core, Classes added.
            workbench::TWorkbenchCore core;
            core.InstallAsBorlandIDEServices();
            ota::TComPtr<ota::IOTAModule> module = core.OpenFile(path);
            workbench::TEditBuffer* buffer = workbench::EditBufferOf(module.Get());
            buffer->LoadBytes(text);
            lokset::TAddUnitHelper helper(lokset::GetCurrentSourceEditor().Get());
            helper.AddUnit("Classes", lokset::usImplementation);
            added = buffer->FileBytes();
            core.SetCloseQuestion(
                [](const std::vector<ota::IOTAModule*>&) { return workbench::TCloseAnswer::caNo; });
            core.CloseAll();
        });
    if (offered != 1 || added.size() <= text.size())
        state.SkipWithError("the code action or the helper did not add the unit");
    state.counters["actions"] = offered;
}

// A unit of 200 uses entries, names of both trees' units and some that are nowhere.
std::string UnitOf200Entries()
{
    std::vector<std::string> names;
    for (const std::string& folder : Folders()) {
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            const std::string ext = e.path().extension().string();
            if (names.size() < 180 && (ext == ".pas" || ext == ".pp"))
                names.push_back(e.path().stem().string());
        }
    }
    for (int i = 0; names.size() < 200; ++i)
        names.push_back("Nowhere" + std::to_string(i));
    std::string text = "unit Many;\n\ninterface\n\nuses\n";
    for (size_t i = 0; i < names.size(); ++i)
        text += "  " + names[i] + (i + 1 < names.size() ? ",\n" : ";\n");
    return text + "\nimplementation\n\n{ typed here }\n\nend.\n";
}

void BM_KeystrokeDiagnostics(benchmark::State& state)
{
    Home();
    if (Folders().empty())
        return state.SkipWithError("fpc-source and lazarus-src are not installed");
    TServer server;
    server.Initialize({{"libraryPath", QString::fromStdString(LibraryPath())}});
    const std::string text = UnitOf200Entries();
    const QString uri = "file://" + Home().Dir.path() + "/work/Many.pas";
    server.Open(uri, text);
    const auto published = [&](int version) {
        return server.Wait([&](const QJsonObject& m) {
            return m.value("method") == "textDocument/publishDiagnostics" &&
                   m.value("params").toObject().value("version").toInt() == version;
        });
    };
    // The first publish comes once the unit search has ended.
    published(1);
    const int line = int(std::count(text.begin(), text.begin() + long(text.find("{ typed")), '\n'));
    int version = 1, warned = 0;
    for (auto _ : state) {
        ++version;
        const TClock::time_point t = TClock::now();
        server.Notify(
            "textDocument/didChange",
            {{"textDocument", QJsonObject{{"uri", uri}, {"version", version}}},
             {"contentChanges",
              QJsonArray{QJsonObject{
                  {"range", QJsonObject{{"start", QJsonObject{{"line", line}, {"character", 2}}},
                                        {"end", QJsonObject{{"line", line}, {"character", 2}}}}},
                  {"text", "x"}}}}});
        warned = int(
            published(version).value("params").toObject().value("diagnostics").toArray().size());
        state.SetIterationTime(Seconds(TClock::now() - t - lsp::TLspServer::kDiagnosticsDelay));
    }
    state.counters["warnings"] = warned;
}

// The peak memory (VmHWM, kB) of a process, read before it ends.
long PeakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void BM_ServerMemory(benchmark::State& state)
{
    Home();
    if (Folders().empty())
        return state.SkipWithError("fpc-source and lazarus-src are not installed");
    const std::string libraryPath = LibraryPath();
    long server = 0, which = 0;
    for (auto _ : state) {
        // `tessaly lsp` on two pipes, until it has both listings and its index.
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return state.SkipWithError("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child keeps no end of its own pipes: its input ends when this one closes it.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string program = TESSALY_CLI, command = "lsp";
        char* argv[] = {program.data(), command.data(), nullptr};
        pid_t pid = 0;
        posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        const auto send = [&](const QJsonObject& m) {
            const std::string body = QJsonDocument(m).toJson(QJsonDocument::Compact).toStdString();
            const std::string framed =
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            (void)!write(in[1], framed.data(), framed.size());
        };
        std::string received;
        const auto waitFor = [&](const std::string& text) {
            char buffer[65536];
            while (received.find(text) == std::string::npos) {
                const ssize_t n = read(out[0], buffer, sizeof buffer);
                if (n <= 0)
                    return;
                received.append(buffer, size_t(n));
            }
        };
        send({{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "initialize"},
              {"params",
               QJsonObject{{"capabilities", QJsonObject()},
                           {"initializationOptions",
                            QJsonObject{{"libraryPath", QString::fromStdString(libraryPath)}}}}}});
        waitFor("window/logMessage");
        send({{"jsonrpc", "2.0"},
              {"id", 2},
              {"method", "workspace/symbol"},
              {"params", QJsonObject{{"query", "str"}, {"partialResultToken", "t"}}}});
        waitFor("\"id\":2");
        server = PeakKilobytes(pid);
        close(in[1]);
        waitpid(pid, nullptr, 0);
        close(out[0]);

        // `tessaly which` on the same paths: its peak from the kernel's count of the child.
        pid_t child = 0;
        std::string w = "which", lp = "--library-path", ident = "TStringList";
        char* wargv[] = {program.data(), w.data(),
                         lp.data(),      const_cast<char*>(libraryPath.c_str()),
                         ident.data(),   nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn(&child, wargv[0], &quiet, nullptr, wargv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        which = usage.ru_maxrss;
    }
    state.counters["server_MB"] = double(server) / 1024;
    state.counters["which_MB"] = double(which) / 1024;
    state.counters["x_floor"] = which > 0 ? double(server) / double(which) : 0;
}

} // namespace

BENCHMARK(BM_SymbolFirstQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SymbolListed)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeAction1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KeystrokeDiagnostics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ServerMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
