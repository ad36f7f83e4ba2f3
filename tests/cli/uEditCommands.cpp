/*
 * Runs the built tool as a child process and gives the tests a temporary folder to run it in. A
 * tree is filled from the sample folders when it is constructed, its runs use the root as their
 * working folder, and the tests then compare file bytes, listings or snapshots taken before and
 * after. Files are read and written in binary mode, so that a changed line end stays visible.
 */
#include "uEditCommands.h"
#include "uTessalyProcess.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace cli_test {

std::string TessalyPath()
{
    return TESSALY_CLI;
}

TRun RunTessaly(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::string>& env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& e : env) {
        // Splits at the first =, so "A=b=c" sets A to "b=c"; an entry without = sets that name to
        // an empty value.
        const size_t eq = e.find('=');
        environment.insert(QString::fromStdString(e.substr(0, eq)),
                           QString::fromStdString(eq == std::string::npos ? "" : e.substr(eq + 1)));
    }
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    const TProcessRun run = RunProgram(QString::fromStdString(TessalyPath()), list,
                                       QString::fromStdString(cwd), environment, 60000);
    return TRun{run.Status, run.Out, run.Err};
}

TSampleTree::TSampleTree(const std::vector<std::string>& samples)
{
    EXPECT_TRUE(FDir.isValid());
    for (const std::string& sample : samples)
        CopySample(sample);
}

// Takes just the entries directly in the sample folder. copy_file does not overwrite by default,
// so two samples with a file of the same name cannot share a tree: the second copy throws.
void TSampleTree::CopySample(const std::string& sample) const
{
    for (const auto& e :
         fs::directory_iterator(fs::path(TESSALY_SOURCE_DIR) / "examples/cli-samples" / sample))
        fs::copy_file(e.path(), fs::path(Root()) / e.path().filename());
}

std::string TSampleTree::Root() const
{
    return FDir.path().toStdString();
}

std::string TSampleTree::Path(const std::string& name) const
{
    return Root() + "/" + name;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string TSampleTree::Read(const std::string& name) const
{
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TSampleTree::Write(const std::string& name, const std::string& bytes) const
{
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool TSampleTree::Exists(const std::string& name) const
{
    return fs::exists(Path(name));
}

void TSampleTree::SetReadOnly(const std::string& name, bool readOnly) const
{
    // Adding the write bits does not bring back the former mode: 0644 becomes 0444 and then 0666.
    fs::permissions(Path(name),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

std::string TSampleTree::Listing() const
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(Root()))
        names.push_back(fs::relative(e.path(), Root()).string());
    // Directory iteration has no fixed order, and the tests compare the whole string.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

std::map<std::string, std::string> TSampleTree::Snapshot() const
{
    std::map<std::string, std::string> snapshot;
    for (const auto& e : fs::recursive_directory_iterator(Root())) {
        // Names relative to the root let snapshots of two different trees be compared.
        std::string name = fs::relative(e.path(), Root()).string();
        std::string perms = std::to_string(int(fs::symlink_status(e.path()).permissions()));
        snapshot[name] = e.is_regular_file() ? perms + ":" + Read(name) : perms + ":folder";
    }
    return snapshot;
}

std::string ChangedLines(const std::string& before, const std::string& after)
{
    auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t lf = text.find('\n', start);
            size_t end = lf == std::string::npos ? text.size() : lf + 1;
            std::string line = text.substr(start, end - start);
            // CR LF is folded to LF first, so that the CRs still left are stray ones: "a\r\r\n"
            // comes out as "a<CR>\n".
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
                line.erase(line.size() - 2, 1);
            size_t cr;
            while ((cr = line.find('\r')) != std::string::npos)
                line.replace(cr, 1, "<CR>");
            lines.push_back(line);
            start = end;
        }
        return lines;
    };
    std::vector<std::string> a = split(before), b = split(after);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    // The tail stops where the head ended, so no line counts for both. From "x\n" to "x\nx\n" the
    // head takes 1 line, none is left in the old text, and the result is "+x\n".
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    std::string out;
    for (size_t i = head; i < a.size() - tail; ++i)
        out += "-" + a[i];
    for (size_t i = head; i < b.size() - tail; ++i)
        out += "+" + b[i];
    return out;
}

} // namespace cli_test
