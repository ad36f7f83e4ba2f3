#include "index/uInterfaceReader.h"

#include "index/uFileStamp.h"
#include "index/uIncludeFinder.h"
#include "index/uInterfaceScan.h"
#include "platform/uFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace identifiers {

namespace fs = std::filesystem;

namespace {

// The compiler's own limit on the files open at once, the unit's own among them.
constexpr size_t kMaxIncludeNesting = 32;
// Files that include the same file twice, nested, would be read 2^32 times without a limit.
constexpr int kMaxIncludeReads = 4096;

// Reads a unit's own text and, where they stand, the include files it names.
class TIncludeReader {
public:
    TIncludeReader(const std::string& unitPath, const TIncludeSearch& search,
                   TUnitDeclarations& out)
        : FFinder(search, fs::path(unitPath).parent_path().string()), FOut(out),
          FScanner(out, [this](const std::string& name) { Include(name); })
    {
        FStack.push_back(fs::path(unitPath).lexically_normal().string());
        FFinder.OnLooking([this](const std::string& folder) {
            if (FLookedIn.find(folder) == FLookedIn.end()) {
                FLookedIn.insert(folder);
                FOut.LookedIn.emplace_back(folder, KeptFolderStampOf(folder));
            }
        });
    }

    void Run(const std::string& text) { FScanner.Scan(text.c_str(), kNone); }

private:
    void Include(const std::string& name)
    {
        if (FStack.size() >= kMaxIncludeNesting || FReads >= kMaxIncludeReads)
            return;
        const std::string found = FFinder.Find(name, FStack.back());
        if (found.empty())
            return; // the compiler would stop here; the rest of the unit is still worth reading
        const std::string path = fs::path(found).lexically_normal().string();
        // A file that includes itself, directly or not, would never end.
        if (std::find(FStack.begin(), FStack.end(), path) != FStack.end())
            return;
        // The same file may be included again, with other symbols defined (one part for the
        // types, one for the routines): it is read again, from memory.
        auto [text, added] = FTexts.try_emplace(path);
        if (added) {
            std::string reason;
            const TFileStamp stamp = StampOf(path);
            // The finder has looked at it already.
            if (!platform::ReadLookedAtRegularFile(path, text->second, reason)) {
                FTexts.erase(text);
                return;
            }
            FOut.Includes.push_back(path);
            FOut.IncludeStamps.push_back(stamp);
        }
        ++FReads;
        FStack.push_back(path);
        FScanner.Scan(text->second.c_str(), path);
        FStack.pop_back();
    }

    inline static const std::string kNone;
    TIncludeFinder FFinder;
    TUnitDeclarations& FOut;
    TInterfaceScanner FScanner;
    std::vector<std::string> FStack; // the unit, then the include files being read
    std::unordered_map<std::string, std::string> FTexts; // the include files read, by path
    std::unordered_set<std::string> FLookedIn;           // the folders in FOut.LookedIn
    int FReads = 0;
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
