/*
 * Works out what a unit rename would do to the files, without writing any. PlanRename runs the
 * given program through RunProcess, sorts its stderr lines into leftovers and messages, and reads
 * the JSON records on its stdout. Each changed or created file gets its new text from
 * ApplyUnifiedDiff, applied to the bytes on disk or to an empty text. A record that cannot be read
 * or applied ends the plan with Error set, and the lists may then be partly filled.
 */
#include "uLspRename.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lsp {

namespace {

// Status is the exit code, or -1 when the process did not start or did not exit normally.
struct TRun {
    int Status = -1;
    std::string Out, Err;
};

// Runs `args` (the program first) with the input closed and the folder "/" as the current one,
// so that every path it prints is absolute; both outputs read whole.
TRun RunProcess(const std::vector<std::string>& args)
{
    TRun run;
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of started programs; a stray copy of a write end would
    // hold back the end of file that the read loop waits for. The child's copies made by dup2 on 1
    // and 2 do not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Relative paths in `args` are resolved against "/" too, so callers pass absolute ones.
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    // argv needs writable, null-terminated strings. The pointers go into `copies`, which must not
    // change until the spawn is done.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must be closed before reading, or the pipes never report their end
    // and the loop below never finishes.
    close(out[1]);
    close(err[1]);
    if (spawned == 0) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* into[2] = {&run.Out, &run.Err};
        int open = 2;
        char buffer[65536];
        // Both pipes are read in turn as data comes: a child blocked on a full stderr pipe would
        // never finish its stdout, and the other way round.
        while (open > 0) {
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    into[i]->append(buffer, size_t(n));
                } else if (n == 0 || errno != EINTR) {
                    // poll ignores a negative descriptor, so a finished pipe can keep its slot.
                    // The descriptor itself is closed after the loop, through out[0] or err[0].
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        // Collects the child so that no zombie stays behind; a wait broken by a signal is
        // repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    close(err[0]);
    return run;
}

bool ReadFile(const std::string& path, std::string& bytes)
{
    // False only when the file cannot be opened. An empty one gives empty bytes and true.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// A path the command printed: a "…Bytes" form (\xNN escapes) wins, and a path relative to "/"
// is made absolute.
std::string PrintedPath(const QJsonObject& record, const QString& key)
{
    std::string path;
    if (record.contains(key + "Bytes")) {
        const std::string escaped = record.value(key + "Bytes").toString().toStdString();
        for (size_t i = 0; i < escaped.size(); ++i) {
            // Needs all four characters of the escape: in "a\xE9.pas" the digits E9 become one
            // byte, and the 3 added here with the loop's own step pass over the escape.
            if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x') {
                path += char(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else if (escaped[i] == '\\' && i + 1 < escaped.size()) {
                // After any other backslash the next character is taken as it stands, so a doubled
                // backslash gives one.
                path += escaped[++i];
            } else {
                path += escaped[i];
            }
        }
    } else {
        path = record.value(key).toString().toStdString();
    }
    return !path.empty() && path[0] != '/' ? "/" + path : path;
}

// The lines of a text, each with its LF.
std::vector<std::string> Lines(const std::string& text)
{
    // A last line without LF is kept without it, so the lines joined give the text back byte for
    // byte.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const size_t stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, stop - at));
        at = stop;
    }
    return lines;
}

// A message of the command as the editor's user reads it: without the command's own name before
// it, which names a program the user did not run.
std::string WithoutCommandName(const std::string& line)
{
    static const std::string prefix = "tessaly rename-unit: ";
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
}

} // namespace

// Copies `before` into `after` up to each hunk, then follows the hunk line by line. Hunks must
// come in ascending order; their line counts are not checked against their contents. An empty diff
// gives `before` unchanged. On false, `after` holds only the part built so far.
bool ApplyUnifiedDiff(const std::string& before, const std::string& diff, std::string& after)
{
    const std::vector<std::string> old = Lines(before);
    const std::vector<std::string> patch = Lines(diff);
    after.clear();
    size_t next = 0; // the next line of `old` not yet taken
    for (size_t i = 0; i < patch.size(); ++i) {
        const std::string& line = patch[i];
        if (line.rfind("--- ", 0) == 0 || line.rfind("+++ ", 0) == 0)
            continue;
        if (line.rfind("@@ -", 0) == 0) {
            // "@@ -start[,count] +...": lines before the hunk are taken as they are.
            long start = std::strtol(line.c_str() + 4, nullptr, 10);
            // A comma beyond the first space belongs to the new range: "@@ -3 +3,2 @@" has no old
            // count, which means 1.
            const size_t comma = line.find(',', 4), space = line.find(' ', 4);
            const bool empty =
                comma < space && std::strtol(line.c_str() + comma + 1, nullptr, 10) == 0;
            // Line numbers start at 1, so "@@ -3,2 +3,3 @@" gives 2 and old[0] and old[1] are
            // copied first. With an old count of 0 the start names the line before the insertion:
            // "@@ -5,0 +6,2 @@" gives 5, and "@@ -0,0 +1,4 @@" gives 0 for a new file.
            const size_t first = size_t(std::max(0L, empty ? start : start - 1));
            // The hunk starts in lines already taken or beyond the end of the file.
            if (first < next || first > old.size())
                return false;
            for (; next < first; ++next)
                after += old[next];
            continue;
        }
        if (line.rfind("\\ ", 0) == 0)
            continue; // "\ No newline at end of file": taken with the line before

        if (line.empty())
            return false;
        const std::string text = line.substr(1);
        // The LF that ends this diff line is then not part of the file: "-end." before the marker
        // must match a last line "end." that has no LF.
        const bool noEnd = i + 1 < patch.size() && patch[i + 1].rfind("\\ ", 0) == 0;
        const std::string expected =
            noEnd && !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
        // A context line is compared and copied, a removed one only compared, an added one only
        // copied. The comparison is exact, so a file with other line ends does not fit.
        if (line[0] == ' ' || line[0] == '-') {
            if (next >= old.size() || old[next] != expected)
                return false;
            ++next;
        }
        if (line[0] == ' ' || line[0] == '+')
            after += expected;
        else if (line[0] != '-') {
            return false;
        }
    }
    for (; next < old.size(); ++next)
        after += old[next];
    return true;
}

std::string ThisProgram()
{
    char path[PATH_MAX];
    // readlink writes no terminating null, so the length comes from its result. An empty string
    // means the link could not be read.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

TRenamePlan PlanRename(const std::string& tessaly, const std::string& project,
                       const std::string& file, const std::string& newPath)
{
    TRenamePlan plan;
    const TRun run = RunProcess(
        {tessaly, "rename-unit", "--project", project, "--dry-run", "--json", file, newPath});
    // The references left behind come on stderr, as the command line prints them.
    std::istringstream err(run.Err);
    std::string messages;
    for (std::string line; std::getline(err, line);) {
        // The command ran in "/": its paths are relative to it.
        if (line.find(": still uses ") != std::string::npos)
            plan.Leftovers.push_back(line[0] == '/' ? line : "/" + line);
        else if (line.rfind("Try 'tessaly ", 0) == 0)
            continue; // the command line's hint at its help, no help in an editor
        else if (!line.empty())
            messages += (messages.empty() ? "" : "; ") + WithoutCommandName(line);
    }
    // Output that is not a JSON object gives an empty object here, which the next check turns into
    // an error.
    const QJsonObject document =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    if (run.Status < 0 || document.isEmpty()) {
        plan.Error = messages.empty() ? "the rename did not run" : messages;
        return plan;
    }
    for (const QJsonValue& v : document.value("results").toArray()) {
        const QJsonObject record = v.toObject();
        if (record.value("kind").toString() != "wouldChange")
            continue;
        const std::string path = PrintedPath(record, "file");
        const QString change = record.value("change").toString();
        if (change == "deleted") {
            plan.Deleted.push_back(path);
            continue;
        }
        TRenamePlan::TFile f{path, {}, {}};
        // Only a changed file is read; for a created one Before stays empty, and its diff is
        // applied to that.
        if (change == "changed" && !ReadFile(path, f.Before)) {
            plan.Error = "cannot read " + path;
            return plan;
        }
        if (!ApplyUnifiedDiff(f.Before, record.value("diff").toString().toStdString(), f.After)) {
            plan.Error = "the rename's change of " + path + " does not fit the file";
            return plan;
        }
        (change == "created" ? plan.Created : plan.Changed).push_back(std::move(f));
    }
    // A nonzero exit code alone does not void the plan: with a changed or created file in it,
    // Error stays empty.
    if (run.Status != 0 && plan.Changed.empty() && plan.Created.empty())
        plan.Error = messages.empty() ? "the rename was refused" : messages;
    return plan;
}

} // namespace lsp
