#pragma once
// A language client for the tests: runs the built `tessaly lsp` as a process on two pipes and
// speaks the protocol to it as an editor does (framed JSON-RPC), with raw writes for the tests
// of the framing itself. Reads wait for the server's next message; the wait's limit only keeps a
// broken server from hanging the test run.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class TLspClient {
public:
    /// Starts `tessaly lsp` with this process's environment, `environment`'s entries ("NAME=value")
    /// in place of those of their names.
    explicit TLspClient(const std::vector<std::string>& environment = {},
                        const std::string& program = TESSALY_CLI)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // An entry of `environment` takes the place of this process's of that name.
        std::vector<std::string> env = environment;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            const std::string_view name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(environment.begin(), environment.end(),
                             [&](const std::string& given) { return given.starts_with(name); }))
                env.emplace_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string name = program, command = "lsp";
        char* argv[] = {name.data(), command.data(), nullptr};
        if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            throw std::runtime_error("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        FIn = in[1];
        FOut = out[0];
        std::signal(SIGPIPE, SIG_IGN);
    }

    ~TLspClient()
    {
        CloseInput();
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        close(FOut);
    }

    /// Writes bytes as they are.
    void WriteRaw(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = write(FIn, bytes.data(), bytes.size());
            if (n <= 0)
                return;
            bytes.remove_prefix(size_t(n));
        }
    }
    static std::string Frame(const std::string& body)
    {
        return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string Json(const QJsonObject& o)
    {
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
    void Send(const QJsonObject& message) { WriteRaw(Frame(Json(message))); }
    void Request(int id, const QString& method, const QJsonObject& params = {})
    {
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    }
    void Notify(const QString& method, const QJsonObject& params = {})
    {
        Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    /// Opens a Pascal document in the server, as an editor does on opening a file.
    void Open(const QString& uri, const QString& text, int version = 1)
    {
        Notify("textDocument/didOpen", {{"textDocument", QJsonObject{{"uri", uri},
                                                                     {"languageId", "pascal"},
                                                                     {"version", version},
                                                                     {"text", text}}}});
    }
    void CloseInput()
    {
        if (FIn >= 0)
            close(FIn);
        FIn = -1;
    }

    /// The next message the server sends; none when it ends its output (or sends nothing for a
    /// long time, which fails the test).
    std::optional<QJsonObject> Next()
    {
        for (;;) {
            const size_t end = FBuffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t at = FBuffer.find("Content-Length: ");
                const size_t length = std::stoul(FBuffer.substr(at + 16, end - at - 16));
                if (FBuffer.size() >= end + 4 + length) {
                    const std::string body = FBuffer.substr(end + 4, length);
                    FBuffer.erase(0, end + 4 + length);
                    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
                }
            }
            pollfd p{FOut, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) {
                ADD_FAILURE() << "the server sent nothing for a minute";
                return std::nullopt;
            }
            char buffer[65536];
            const ssize_t n = read(FOut, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            FBuffer.append(buffer, size_t(n));
        }
    }

    /// The next message that is no notification of the server's (its log, its diagnostics):
    /// an answer, or a request of the server's.
    std::optional<QJsonObject> NextAnswer()
    {
        std::optional<QJsonObject> m = Next();
        while (m && m->contains("method") && !m->contains("id")) {
            Notifications.push_back(*m);
            m = Next();
        }
        return m;
    }

    /// The answer to request `id`; the other messages before it are kept in Notifications.
    QJsonObject Answer(int id)
    {
        // Answers may come in any order: one read past may be kept already.
        for (size_t i = 0; i < Notifications.size(); ++i) {
            const QJsonObject& m = Notifications[i];
            if (m.contains("id") && !m.contains("method") && m.value("id").toInt() == id) {
                const QJsonObject answer = m;
                Notifications.erase(Notifications.begin() + long(i));
                return answer;
            }
        }
        while (std::optional<QJsonObject> m = Next()) {
            if (m->contains("id") && !m->contains("method") && m->value("id").toInt() == id)
                return *m;
            Notifications.push_back(*m);
        }
        ADD_FAILURE() << "no answer to request " << id;
        return {};
    }

    /// The next notification of `method` (from those kept first).
    QJsonObject NextNotification(const QString& method)
    {
        for (size_t i = 0; i < Notifications.size(); ++i) {
            if (Notifications[i].value("method").toString() == method) {
                const QJsonObject m = Notifications[i];
                Notifications.erase(Notifications.begin() + long(i));
                return m;
            }
        }
        while (std::optional<QJsonObject> m = Next()) {
            if (m->value("method").toString() == method)
                return *m;
            Notifications.push_back(*m);
        }
        ADD_FAILURE() << "no " << method.toStdString();
        return {};
    }

    /// Sends initialize (with `root` as the workspace folder and `options`) and initialized.
    QJsonObject Initialize(const std::string& root, const QJsonObject& options = {},
                           const QJsonObject& capabilities = {})
    {
        QJsonObject params{{"processId", QJsonValue::Null},
                           {"capabilities", capabilities},
                           {"initializationOptions", options}};
        if (!root.empty())
            params["workspaceFolders"] = QJsonArray{
                QJsonObject{{"uri", QString::fromStdString("file://" + root)}, {"name", "root"}}};
        Request(1000, "initialize", params);
        const QJsonObject answer = Answer(1000);
        Notify("initialized");
        return answer;
    }

    /// Waits for the process's end: its exit status, or -1 for a crash.
    int Wait()
    {
        int status = 0;
        waitpid(FPid, &status, 0);
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<QJsonObject> Notifications;

private:
    pid_t FPid = -1;
    int FIn = -1, FOut = -1;
    std::string FBuffer;
};
