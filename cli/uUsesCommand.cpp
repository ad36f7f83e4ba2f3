// `tessaly uses FILE...`: the uses clauses of each file, read by the uses walk.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/uCommand.h"
#include "cli/uSourceFile.h"
#include "pascal/uUsesParser.h"
#include "pascal/uUsesWalk.h"

namespace tessaly {

namespace {

// The section of each uses clause, as the locator tells a unit from a program; an empty result
// for a text that is neither (no interface, no program or library heading with a uses clause).
std::vector<std::pair<pascal::TUsesClauseSection, const pascal::TUsesWalkList*>>
SectionsOf(const std::string& text, const std::vector<pascal::TUsesWalkList>& lists)
{
    std::vector<std::pair<pascal::TUsesClauseSection, const pascal::TUsesWalkList*>> sections;
    int32_t interfaceEnd, interfaceUses, implementationEnd, implementationUses;
    pascal::LocateUnitSections(text, interfaceEnd, interfaceUses, implementationEnd,
                               implementationUses);
    const bool unit = interfaceEnd >= 0;
    if (!unit) {
        int32_t headingEnd, programUses;
        pascal::LocateProgramUses(text, headingEnd, programUses);
        if (programUses < 0)
            return sections;
    }
    for (const pascal::TUsesWalkList& list : lists) {
        if (list.Kind != pascal::lkUses)
            continue;
        pascal::TUsesClauseSection section = pascal::ucProgram;
        if (unit)
            section = implementationEnd >= 0 && list.KeywordStart > implementationEnd
                          ? pascal::ucImplementation
                          : pascal::ucInterface;
        sections.push_back({section, &list});
    }
    return sections;
}

constexpr const char* kUsage =
    "Usage: tessaly uses FILE...\n"
    "\n"
    "Lists the uses clauses of each Pascal unit or program, one line per clause:\n"
    "the file, the section (interface, implementation or program) and the unit\n"
    "names, separated by TAB; the names are joined by commas, dotted names are\n"
    "written without blanks and a program's `in 'path'` parts are left out.\n"
    "Every clause is listed, those of both branches of a conditional too, and a\n"
    "unit named like a keyword (Index, Name, Read, ...) as any other.\n"
    "Line ends are read as CR LF whatever the file uses. A file that cannot be\n"
    "read is reported on stderr, the others are still listed, and the exit\n"
    "status is then 1.\n";

int RunUses(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    std::vector<std::string> files;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::fputs(kUsage, out);
            return kExitOk;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(err, "tessaly uses: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return kExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(err, "tessaly uses: no file given\n%s", kUsage);
        return kExitUsage;
    }
    int status = kExitOk;
    std::string text, error, line;
    for (const std::string& file : files) {
        if (!ReadSourceFile(file, text, error)) {
            std::fflush(out);
            std::fprintf(err, "tessaly: cannot read '%s': %s\n", file.c_str(), error.c_str());
            status = kExitFailure;
            continue;
        }
        const std::vector<pascal::TUsesWalkList> lists = pascal::WalkUsesLists(text);
        for (const auto& [section, list] : SectionsOf(text, lists)) {
            line = file;
            line += '\t';
            line += pascal::UsesClauseSectionName(section);
            line += '\t';
            for (size_t i = 0; i < list->Entries.size(); ++i) {
                if (i)
                    line += ',';
                line += list->Entries[i].Name;
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
        }
    }
    return status;
}

const TRegisterCommand kRegister({"uses", "list the uses clauses of Pascal files", kUsage,
                                  &RunUses});

} // namespace

} // namespace tessaly
