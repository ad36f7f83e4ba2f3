#pragma once
// A folder of unit files for the index's tests, with the index's database inside it, and the
// index's answers rendered as text to compare whole.

#include "index/uIdentifierIndex.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace index_test {

class TIndexTree {
public:
    std::string Root() const { return FDir.path().toStdString(); }
    std::string Path(const std::string& relative) const { return Root() + "/" + relative; }
    std::string DbPath() const { return Path("cache/tessaly/identifiers.sqlite"); }

    /// Writes the file (and its folders) with a modification time no earlier write had, so that
    /// a change shows whatever the file system's clock granularity; the folder of a file added
    /// gets one too, as the file system changes it then.
    void Write(const std::string& relative, const std::string& text)
    {
        const std::string path = Path(relative);
        for (size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            ::mkdir(path.substr(0, slash).c_str(), 0700);
        struct stat existing {};
        const bool added = ::stat(path.c_str(), &existing) != 0;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + ++FWrites, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        if (added)
            ::utimensat(AT_FDCWD, path.substr(0, path.rfind('/')).c_str(), times, 0);
    }
    void Remove(const std::string& relative) const { std::remove(Path(relative).c_str()); }

    /// The unit files in the order given, each under its file name's stem.
    std::vector<identifiers::TUnitFile> Units(const std::vector<std::string>& relatives) const
    {
        std::vector<identifiers::TUnitFile> units;
        for (const std::string& relative : relatives) {
            const size_t slash = relative.rfind('/') + 1;
            units.push_back({Path(relative), relative.substr(slash, relative.rfind('.') - slash)});
        }
        return units;
    }

    /// One line per answer: "Unit kind line:column file", the file relative to the root,
    /// " conditional" at the end when it is.
    std::string Render(const std::vector<identifiers::TFoundDeclaration>& found) const
    {
        std::string text;
        for (const identifiers::TFoundDeclaration& f : found) {
            const std::string& file = f.Declaration.File;
            text += f.UnitName + " " + identifiers::DeclKindName(f.Declaration.Kind) + " " +
                    std::to_string(f.Declaration.Line) + ":" +
                    std::to_string(f.Declaration.Column) + " " +
                    (file.rfind(Root() + "/", 0) == 0 ? file.substr(Root().size() + 1) : file) +
                    (f.Declaration.Conditional ? " conditional" : "") + "\n";
        }
        return text;
    }

private:
    QTemporaryDir FDir;
    int FWrites = 0;
};

/// A small unit source declaring `procedure` for each name, in the interface part.
inline std::string UnitSource(const std::string& unitName, const std::vector<std::string>& routines,
                              const std::string& implementationRoutine = "Hidden")
{
    std::string text = "unit " + unitName + ";\n\ninterface\n\n";
    for (const std::string& r : routines)
        text += "procedure " + r + ";\n";
    text += "\nimplementation\n\nprocedure " + implementationRoutine + ";\nbegin\nend;\n\nend.\n";
    return text;
}

} // namespace index_test
