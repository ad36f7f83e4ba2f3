#pragma once
// Shared bits of the workbench core tests: a temporary folder with real files, and renderings
// of what the core holds that a failing comparison shows at a glance.

#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uWorkbenchCore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace workbench::test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

/// A fresh folder under the system temp dir, removed at the end.
class TTempDir {
public:
    TTempDir()
    {
        static int counter = 0;
        FPath = fs::temp_directory_path() /
                ("tessaly-core-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(FPath);
        fs::create_directories(FPath);
    }
    ~TTempDir()
    {
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    const fs::path& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }
    /// The names in the folder (recursively), sorted, "/"-separated.
    std::string Listing() const
    {
        std::vector<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(FPath))
            names.push_back(fs::relative(e.path(), FPath).generic_string());
        std::sort(names.begin(), names.end());
        std::string r;
        for (auto& n : names)
            r += (r.empty() ? "" : " ") + n;
        return r;
    }

private:
    fs::path FPath;
};

/// Makes "\n" in a test's text readable: CR as \r, LF as \n.
inline std::string Visible(const std::string& s)
{
    std::string r;
    for (char c : s) {
        if (c == '\r')
            r += "\\r";
        else if (c == '\n')
            r += "\\n";
        else if (c == '\t')
            r += "\\t";
        else
            r += c;
    }
    return r;
}

/// A path relative to `base` for readable renderings.
inline std::string Rel(const std::string& path, const std::string& base)
{
    if (path.empty())
        return "";
    return fs::path(path).lexically_relative(base).generic_string();
}

/// The files of a module, "(form)" after a form file's name.
inline std::string Editors(ota::IOTAModule* m, const std::string& base)
{
    std::string r;
    for (int32_t i = 0; i < m->GetModuleFileCount(); ++i) {
        auto e = m->GetModuleFileEditor(i);
        r += (i ? ", " : "") + Rel(e->GetFileName(), base) +
             (ota::Supports<ota::IOTASourceEditor>(e) ? "" : " (form)");
    }
    return r;
}

/// One line per module of the list, through the contract only.
inline std::string RenderModules(TWorkbenchCore& core, const std::string& base)
{
    auto services = ota::As<ota::IOTAModuleServices>(core.Services());
    std::string r;
    for (int32_t i = 0; i < services->GetModuleCount(); ++i) {
        auto m = services->GetModule(i);
        std::string line;
        if (auto g = ota::Supports<ota::IOTAProjectGroup>(m)) {
            line = "group " + Rel(g->GetFileName(), base);
            auto active = g->GetActiveProject();
            line += " active " + (active ? Rel(active->GetFileName(), base) : "none");
        } else if (auto p = ota::Supports<ota::IOTAProject>(m)) {
            line =
                "project " + Rel(p->GetFileName(), base) + " [" + Editors(p.Get(), base) + "] uses";
            for (int32_t k = 0; k < p->GetModuleCount(); ++k)
                line += (k ? ", " : " ") + Rel(p->GetModule(k)->GetFileName(), base);
            std::string unitDir = p->GetProjectOptions()->GetOptionValue("UnitDir");
            if (!unitDir.empty())
                line += "; UnitDir " + unitDir;
        } else {
            line = "module " + Rel(m->GetFileName(), base) + " [" + Editors(m.Get(), base) + "]";
        }
        r += line + "\n";
    }
    return r;
}

/// A file to open in a fresh core, and the module list it leaves.
struct TOpenCase {
    const char* name;
    std::string file;     ///< relative to the base folder
    std::string expected; ///< RenderModules against the base folder
};

/// Opens each case's file under `base` in a core of its own and compares the module list.
inline void ExpectEachOpensAs(const std::string& base, std::span<const TOpenCase> cases)
{
    for (const TOpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkbenchCore core;
        std::string error;
        EXPECT_TRUE(core.OpenFile(base + "/" + c.file, &error)) << error;
        EXPECT_EQ(RenderModules(core, base), c.expected);
    }
}

inline std::string RepoRoot()
{
    return fs::path(TESSALY_SOURCE_DIR).lexically_normal().generic_string();
}

} // namespace workbench::test
