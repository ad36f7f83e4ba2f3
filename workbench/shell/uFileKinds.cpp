/*
 * Sorts file extensions into three lists and derives from them both the test for a Pascal file and
 * the filter strings for the file dialogs, so an extension added to a list reaches each filter
 * built from that list.
 */
#include "uFileKinds.h"

#include "platform/uSysUtils.h"

#include <initializer_list>

namespace workbench {

namespace {

// The lists may overlap: .dpr, .lpr and .dpk are both sources and projects, and Patterns drops the
// repeats.
constexpr std::initializer_list<const char*> Sources = {".pas", ".pp",  ".dpr",
                                                        ".lpr", ".dpk", ".inc"};
constexpr std::initializer_list<const char*> Projects = {".dpr",     ".lpr", ".dpk", ".dproj",
                                                         ".bdsproj", ".lpi", ".lpk"};
constexpr std::initializer_list<const char*> Groups = {".bpg", ".groupproj", ".bdsgroup"};

// "*.pas *.pp" for the lists given, each extension once.
std::string Patterns(std::initializer_list<std::initializer_list<const char*>> lists)
{
    std::string patterns;
    for (const auto& list : lists)
        for (const char* ext : list) {
            const std::string pattern = std::string("*") + ext;
            // The added spaces make this a whole-word search. Without them "*.dpr" would count as
            // present wherever "*.dproj" already stood.
            if ((" " + patterns + " ").find(" " + pattern + " ") != std::string::npos)
                continue;
            patterns += (patterns.empty() ? "" : " ") + pattern;
        }
    return patterns;
}

} // namespace

bool IsPascalFile(const std::string& fileName)
{
    const std::string ext = platform::ExtractFileExt(fileName);
    for (const auto& list : {Sources, Projects, Groups})
        for (const char* kind : list)
            if (platform::SameText(ext, kind))
                return true;
    return false;
}

std::string OpenFileFilter()
{
    return "Pascal files (" + Patterns({Sources, Projects, Groups}) + ");;Any file (*)";
}

std::string OpenProjectFilter()
{
    return "Projects and groups (" + Patterns({Projects, Groups}) + ");;Any file (*)";
}

std::string SaveAsFilter()
{
    return "Pascal files (" + Patterns({Sources}) + ");;Any file (*)";
}

} // namespace workbench
