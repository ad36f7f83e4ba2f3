/*
 * Keeps one search's finds in FNames and takes FLock in each method here that touches them, so Add
 * can run on the search thread while a finder reads. Names and FindPath hand back copies, usable
 * after the lock is gone.
 */
#include "uSearchResults.h"

namespace lokset {

std::string_view DisplayName(std::string_view fileName, bool keepExtension)
{
    if (keepExtension)
        return fileName;
    // As platform::StripFileExt, without a copy.
    const size_t dot = fileName.find_last_of("./");
    // Looking for the slash too keeps a folder's dot from passing as an extension: "Shop.Tax.pas"
    // gives "Shop.Tax", "a.b/c" stays whole, and ".pas" gives an empty name.
    return dot != std::string_view::npos && fileName[dot] == '.' ? fileName.substr(0, dot)
                                                                 : fileName;
}

void TSearchResults::Add(const std::string& fileName, const std::string& dir, bool keepExtension)
{
    const std::string_view displayName = DisplayName(fileName, keepExtension);
    std::lock_guard lock(FLock);
    FNames.Add(displayName, dir, fileName);
}

void TSearchResults::Clear()
{
    std::lock_guard lock(FLock);
    FNames.Clear();
}

void TSearchResults::Settle()
{
    std::lock_guard lock(FLock);
    FNames.Settle();
}

std::vector<std::string> TSearchResults::Names()
{
    std::lock_guard lock(FLock);
    std::vector<std::string> names;
    names.reserve(size_t(FNames.Count()));
    for (int i = 0; i < FNames.Count(); ++i)
        names.emplace_back(FNames.Name(i));
    return names;
}

bool TSearchResults::FindPath(std::string_view name, std::string& path)
{
    std::lock_guard lock(FLock);
    return FNames.IndexOf(name, &path) >= 0;
}

} // namespace lokset
