#include "index/uInterfaceReader.h"

#include "index/uFileStamp.h"
#include "index/uIncludeLookups.h"
#include "index/uInterfaceScan.h"
#include "platform/uFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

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
    TIncludeReader(const std::string& unitPath, TIncludeLookups& lookups, TUnitDeclarations& out)
        : FLookups(lookups), FUnitDir(fs::path(unitPath).parent_path().string()), FOut(out),
          FScanner(out, [this](const std::string& name) { Include(name); })
    {
        FStack.push_back(fs::path(unitPath).lexically_normal().string());
    }

    /// Scans the unit's NUL-terminated text.
    void Run(const char* text) { FScanner.Scan(text, kNone); }

    /// The folders each lookup looked in, each lookup's once, in the order first made.
    const std::vector<const TLookedFolders*>& Looked() const { return FLooked; }

private:
    void Include(const std::string& name)
    {
        if (FStack.size() >= kMaxIncludeNesting || FReads >= kMaxIncludeReads)
            return;
        const TIncludeLookup& lookup = FLookups.Find(name, FStack.back(), FUnitDir);
        if (std::find(FLooked.begin(), FLooked.end(), lookup.Looked) == FLooked.end())
            FLooked.push_back(lookup.Looked);
        const std::string& path = lookup.Found;
        if (path.empty())
            return; // the compiler would stop here; the rest of the unit is still worth reading
        // A file that includes itself, directly or not, would never end.
        if (std::find(FStack.begin(), FStack.end(), path) != FStack.end())
            return;
        // The same file may be included again, with other symbols defined (one part for the
        // types, one for the routines): it is read again, from memory.
        const TIncludeText text = FLookups.Texts().Get(path);
        if (!text.Bytes)
            return;
        if (std::find(FOut.Includes.begin(), FOut.Includes.end(), path) == FOut.Includes.end()) {
            FOut.Includes.push_back(path);
            FOut.IncludeStamps.push_back(text.Stamp);
        }
        ++FReads;
        FStack.push_back(path);
        if (text.Lexed)
            FScanner.Scan(*text.Lexed, path);
        else
            FScanner.Scan(text.Bytes->c_str(), path);
        FStack.pop_back();
    }

    inline static const std::string kNone;
    TIncludeLookups& FLookups;
    const std::string FUnitDir;
    TUnitDeclarations& FOut;
    TInterfaceScanner FScanner;
    std::vector<std::string> FStack; // the unit, then the include files being read
    std::vector<const TLookedFolders*> FLooked;
    int FReads = 0;
};

} // namespace

TUnitDeclarations ReadSourceUnit(const std::string& path, TIncludeLookups& lookups,
                                 std::shared_ptr<const TPackedFolders>& lookedIn)
{
    // A refresh reads thousands of units one after the other on each thread, each needed only
    // while it is scanned: one buffer per thread serves them all, not a new one cleared per
    // file. One grown past a large unit is let go after it.
    constexpr size_t kKeptBuffer = 4u << 20;
    thread_local std::string buffer;
    TUnitDeclarations out;
    std::string reason;
    size_t size = 0;
    lookedIn = nullptr;
    if (!platform::ReadRegularFileReusing(path, buffer, size, reason)) {
        out.NamesOnly = true;
        out.UnitName = fs::path(path).stem().string();
        return out;
    }
    TIncludeReader reader(path, lookups, out);
    reader.Run(buffer.c_str());
    if (buffer.size() > kKeptBuffer)
        std::string().swap(buffer);
    lookedIn = lookups.Packed(reader.Looked());
    return out;
}

TUnitDeclarations ReadSourceUnit(const std::string& path, const TIncludeSearch& includes)
{
    TUnitDeclarations out;
    std::string text, reason;
    if (!platform::ReadRegularFile(path, text, reason)) {
        out.NamesOnly = true;
        out.UnitName = fs::path(path).stem().string();
        return out;
    }
    TIncludeLookups lookups(includes);
    TIncludeReader reader(path, lookups, out);
    reader.Run(text.c_str());
    out.LookedIn = lookups.Folders(reader.Looked());
    return out;
}

} // namespace identifiers
