#pragma once
// The editing commands of `tessaly` run as real processes on copies of the sample projects in a
// temporary folder.

#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

namespace cli_test {

struct TRun {
    int Exit = -1; ///< -1 when the process crashed or did not finish
    std::string Out, Err;
    long PeakRssKiB = 0; ///< the most memory it held at once (RunCommandLine only)
};

/// Runs the built tool with `args` in the folder `cwd`; stdin is empty (not a terminal).
/// `env`: variables set for it, "NAME=value", each in the place of one of the same name.
TRun RunTessaly(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::string>& env = {});

/// Runs `command` (a program's path, then its arguments) in `cwd`, every one of them passed to the
/// system as the bytes it holds; stdin is empty. `env` as for RunTessaly. The peak resident set
/// is the largest of the process's and of each process it waited for.
TRun RunCommandLine(const std::vector<std::string>& command, const std::string& cwd,
                    const std::vector<std::string>& env = {});

/// The command line that runs the built tool without root's right to write, read and search any
/// file (dropped with setpriv), so that permissions count for it as for any user; the tool alone
/// for any other user. Empty when root's rights cannot be dropped (no setpriv, or one that may not
/// change them).
std::vector<std::string> UnprivilegedTessaly();

/// The path of the built tool.
std::string TessalyPath();

/// A temporary folder holding copies of samples from examples/cli-samples.
class TSampleTree {
public:
    /// Copies each named sample folder's files (e.g. "shop") into the root of the tree.
    explicit TSampleTree(const std::vector<std::string>& samples);
    /// Removes the tree whatever its names' bytes and its files' permissions.
    ~TSampleTree();
    TSampleTree(const TSampleTree&) = delete;
    TSampleTree& operator=(const TSampleTree&) = delete;
    /// Copies the sample folder's files into the root of the tree.
    void CopySample(const std::string& sample) const;

    std::string Root() const;
    std::string Path(const std::string& name) const;
    std::string Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;
    bool Exists(const std::string& name) const;
    void SetReadOnly(const std::string& name, bool readOnly) const;
    /// The names of the files, sorted, joined by " ".
    std::string Listing() const;
    /// Every file and folder of the tree with its bytes and permissions: equal snapshots mean
    /// nothing was written, created or deleted.
    std::map<std::string, std::string> Snapshot() const;

    TRun Run(const std::vector<std::string>& args) const { return RunTessaly(args, Root()); }

private:
    QTemporaryDir FDir;
};

/// True once the process `pid` has ended, waited for as an event for up to ten seconds; a process
/// that is gone already has ended too.
bool EndsSoon(int pid);

/// Runs the tool once more with `tmpDir` as TMPDIR, which removes what killed runs left there,
/// and expects nothing left in it.
void ExpectSweptEmpty(const std::string& tmpDir);

/// A TMPDIR of a test's own: what the tool's runs leave there is seen apart from other tests'.
class TTestTmpDir {
public:
    std::string Path() const { return FTree.Root(); }
    std::string Env() const { return "TMPDIR=" + Path(); }
    /// The names in it, sorted, joined by " ".
    std::string Listing() const { return FTree.Listing(); }
    /// ExpectSweptEmpty of this folder.
    void ExpectSweptEmpty() const;

private:
    TSampleTree FTree{{}};
};

/// The lines that differ between two texts, after their common first and last lines:
/// "-old\n+new\n" with CR LF shown as a plain line end and a lone CR as "<CR>".
std::string ChangedLines(const std::string& before, const std::string& after);

} // namespace cli_test
