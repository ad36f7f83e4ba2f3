#include "index/uIncludeFinder.h"

#include "index/uFolderListings.h"
#include "index/uNameTable.h"
#include "platform/uFileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace identifiers {

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string Cased(std::string text, bool upper)
{
    for (char& c : text)
        if (upper ? c >= 'a' && c <= 'z' : c >= 'A' && c <= 'Z')
            c = static_cast<char>(c ^ 0x20);
    return text;
}

std::string Joined(const std::string& dir, const std::string& name)
{
    return dir.empty() || dir.back() == '/' ? dir + name : dir + '/' + name;
}

// The name in `dir` as written, else in lower case, else in upper case (on a file system that
// tells cases apart, the compiler's own order).
std::string InFolder(const std::string& dir, const std::string& name)
{
    for (int variant = 0; variant < 3; ++variant) {
        const std::string n = variant == 0 ? name : Cased(name, variant == 2);
        if (variant > 0 && n == name)
            continue;
        if (std::string path = Joined(dir, n); IsRegularFile(path))
            return path;
    }
    return {};
}

std::string Extension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

// The components of a path one after the other, empty ones and `.` left out.
class TComponents {
public:
    explicit TComponents(std::string_view path) : FPath(path) {}

    bool Next(std::string_view& component)
    {
        while (FAt < FPath.size()) {
            const size_t end = std::min(FPath.find('/', FAt), FPath.size());
            component = FPath.substr(FAt, end - FAt);
            FAt = end + 1;
            if (!component.empty() && component != ".")
                return true;
        }
        return false;
    }

private:
    std::string_view FPath;
    size_t FAt = 0;
};

} // namespace

size_t CommonComponents(const std::string& a, const std::string& b)
{
    TComponents x(a), y(b);
    std::string_view cx, cy;
    size_t n = 0;
    while (x.Next(cx) && y.Next(cy) && cx == cy)
        ++n;
    return n;
}

static std::string InListedFolder(const TFolderListing* listing, const std::string& dir,
                                  const std::string& name, const std::string* variants,
                                  uint32_t hash);

// What a thread knows of the unit search folders of the units it reads one after the other
// (most of them with the same folders, and many beside each other): their order for the last
// unit's folder, and their listings. Kept per thread, so that nothing is locked for them.
struct TIncludeFinder::TThreadFolders {
    std::vector<std::string> Dirs;
    std::vector<std::shared_ptr<const TFolderListing>> Listings; // by index in Dirs
    std::string OrderedFor = "\n";                               // no folder's name
    std::vector<uint32_t> Order;                                 // indexes in Dirs
    uint64_t Generation = 0; // of the folder listings, when Listings were taken
};

TIncludeFinder::TIncludeFinder(const TIncludeSearch& search, std::string unitDir)
    : FSearch(search), FUnitDir(std::move(unitDir))
{
}

TIncludeFinder::~TIncludeFinder() = default;

TIncludeFinder::TThreadFolders& TIncludeFinder::UnitFolders()
{
    if (FFolders)
        return *FFolders;
    thread_local TThreadFolders folders;
    FFolders = &folders;
    if (folders.Dirs != FSearch.UnitDirs) {
        folders.Dirs = FSearch.UnitDirs;
        folders.Listings.assign(folders.Dirs.size(), nullptr);
        folders.OrderedFor = "\n";
    }
    // Ordered on the first look in them, as most include files are beside the file that
    // names them.
    if (folders.OrderedFor != FUnitDir) {
        folders.OrderedFor = FUnitDir;
        std::vector<std::pair<size_t, uint32_t>> nearness;
        nearness.reserve(folders.Dirs.size());
        for (size_t i = 0; i < folders.Dirs.size(); ++i)
            nearness.emplace_back(CommonComponents(folders.Dirs[i], FUnitDir), uint32_t(i));
        std::stable_sort(nearness.begin(), nearness.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });
        folders.Order.clear();
        for (const auto& n : nearness)
            folders.Order.push_back(n.second);
    }
    return folders;
}

std::string TIncludeFinder::InUnitFolder(TThreadFolders& folders, size_t index,
                                         const std::string& name, const std::string* variants,
                                         uint32_t hash)
{
    const std::string& dir = folders.Dirs[index];
    std::shared_ptr<const TFolderListing>& listing = folders.Listings[index];
    if (!listing || !listing->Watched)
        listing = TFolderListings::Instance().Of(dir);
    return InListedFolder(listing.get(), dir, name, variants, hash);
}

static std::string InListedFolder(const TFolderListing* listing, const std::string& dir,
                                  const std::string& name, const std::string* variants,
                                  uint32_t hash)
{
    if (!listing)
        return {};
    // The name as written, else in lower case, else in upper case, as InFolder tries them.
    const std::string* best = nullptr;
    int bestVariant = 3;
    listing->ByName.FindAll(
        name, hash, [&](uint32_t row) -> std::string_view { return listing->Names[row]; },
        [&](uint32_t row) {
            const std::string& file = listing->Names[row];
            for (int variant = 0; variant < bestVariant; ++variant)
                if (file == variants[variant]) {
                    best = &file;
                    bestVariant = variant;
                }
        });
    if (best)
        if (std::string path = Joined(dir, *best); IsRegularFile(path))
            return path;
    return {};
}

// The folder that a name with folders in it (`sub/x.inc`) is looked for in, in each of the cases
// InFolder tries it in.
void TIncludeFinder::Looking(const std::string& dir, const std::string& inFolder)
{
    if (!FLooking)
        return;
    const size_t slash = inFolder.rfind('/');
    if (slash == std::string::npos) {
        FLooking(dir);
        return;
    }
    const std::string folders = inFolder.substr(0, slash);
    for (int variant = 0; variant < 3; ++variant) {
        const std::string f = variant == 0 ? folders : Cased(folders, variant == 2);
        if (variant == 0 || f != folders)
            FLooking(Joined(dir, f));
    }
}

std::string TIncludeFinder::Find(const std::string& name, const std::string& includingFile)
{
    std::string written = name;
    std::replace(written.begin(), written.end(), '\\', '/');
    const size_t slash = written.rfind('/');
    const std::string path =
        slash == std::string::npos ? std::string() : written.substr(0, slash + 1);
    std::string fileName = written.substr(path.size());
    if (fileName.empty())
        return {};
    // `{$I *.inc}` names the including file's own name with that extension.
    if (fileName[0] == '*') {
        const fs::path including = fs::path(includingFile).filename();
        fileName = including.stem().string() + Extension(fileName);
    }
    std::vector<std::string> names{fileName};
    const std::string extension = Extension(fileName);
    if (extension.empty())
        for (const char* e : {".inc", ".pp", ".pas"})
            names.push_back(fileName + e);
    else if (extension == "." && fileName.size() >= 2)
        names.push_back(fileName.substr(0, fileName.size() - 1));

    const std::string beside = fs::path(includingFile).parent_path().string();
    const uint64_t generation = TFolderListings::Instance().Sync();
    for (const std::string& n : names) {
        if (!path.empty() && path[0] == '/') {
            if (FLooking)
                FLooking(path);
            if (std::string found = InFolder(path, n); !found.empty())
                return found;
            continue;
        }
        const std::string inFolder = path + n;
        if (!path.empty()) {
            // A name with folders in it is looked for file by file.
            Looking(beside, inFolder);
            if (std::string found = InFolder(beside, inFolder); !found.empty())
                return found;
            for (const std::string& dir : FSearch.IncludePath) {
                Looking(dir, inFolder);
                if (std::string found = InFolder(dir, inFolder); !found.empty())
                    return found;
            }
            for (const std::string& dir : FSearch.UnitDirs) {
                Looking(dir, inFolder);
                if (std::string found = InFolder(dir, inFolder); !found.empty())
                    return found;
            }
            continue;
        }
        const std::string variants[3] = {inFolder, Cased(inFolder, false), Cased(inFolder, true)};
        const uint32_t hash = TNameTable::Hash(inFolder);
        if (FLooking)
            FLooking(beside);
        if (std::string found = InListedFolder(TFolderListings::Instance().Of(beside).get(), beside,
                                               inFolder, variants, hash);
            !found.empty())
            return found;
        for (const std::string& dir : FSearch.IncludePath) {
            if (FLooking)
                FLooking(dir);
            if (std::string found = InListedFolder(TFolderListings::Instance().Of(dir).get(), dir,
                                                   inFolder, variants, hash);
                !found.empty())
                return found;
        }
        if (FSearch.UnitDirs.empty())
            continue;
        TThreadFolders& folders = UnitFolders();
        if (folders.Generation != generation) {
            folders.Listings.assign(folders.Dirs.size(), nullptr);
            folders.Generation = generation;
        }
        for (const uint32_t i : folders.Order) {
            if (FLookingInUnitDir)
                FLookingInUnitDir(i);
            else if (FLooking)
                FLooking(folders.Dirs[i]);
            if (std::string found = InUnitFolder(folders, i, inFolder, variants, hash);
                !found.empty())
                return found;
        }
    }
    return {};
}

} // namespace identifiers
