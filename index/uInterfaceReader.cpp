#include "index/uInterfaceReader.h"

#include "index/uIncludeFinder.h"
#include "index/uInterfaceScan.h"
#include "platform/uFileSystem.h"

#include <algorithm>
#include <filesystem>

namespace identifiers {

namespace fs = std::filesystem;

namespace {

// The compiler's own limit on include files within include files.
constexpr size_t kMaxIncludeNesting = 32;

// Reads a unit's own text and, where they stand, the include files it names.
class TIncludeReader {
public:
    TIncludeReader(const std::string& unitPath, const TIncludeSearch& search,
                   TUnitDeclarations& out)
        : FFinder(search, fs::path(unitPath).parent_path().string()), FOut(out),
          FScanner(out, [this](const std::string& name) { Include(name); })
    {
        FStack.push_back(fs::path(unitPath).lexically_normal().string());
    }

    void Run(const std::string& text) { FScanner.Scan(text.c_str(), kNone); }

private:
    void Include(const std::string& name)
    {
        if (FStack.size() > kMaxIncludeNesting)
            return;
        const std::string found = FFinder.Find(name, FStack.back());
        if (found.empty())
            return; // the compiler would stop here; the rest of the unit is still worth reading
        const std::string path = fs::path(found).lexically_normal().string();
        // A file is read once per unit: that also ends every cycle.
        if (path == FStack.front() ||
            std::find(FOut.Includes.begin(), FOut.Includes.end(), path) != FOut.Includes.end())
            return;
        std::string text, reason;
        if (!platform::ReadRegularFile(path, text, reason))
            return;
        FOut.Includes.push_back(path);
        FStack.push_back(path);
        FScanner.Scan(text.c_str(), path);
        FStack.pop_back();
    }

    inline static const std::string kNone;
    TIncludeFinder FFinder;
    TUnitDeclarations& FOut;
    TInterfaceScanner FScanner;
    std::vector<std::string> FStack; // the unit, then the include files being read
};

} // namespace

TUnitDeclarations ReadSourceUnit(const std::string& path, const TIncludeSearch& includes)
{
    TUnitDeclarations out;
    std::string text, reason;
    if (!platform::ReadRegularFile(path, text, reason)) {
        out.NamesOnly = true;
        out.UnitName = fs::path(path).stem().string();
        return out;
    }
    TIncludeReader reader(path, includes, out);
    reader.Run(text);
    return out;
}

} // namespace identifiers
