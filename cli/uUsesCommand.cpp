// `tessaly uses FILE...`: the uses clauses the locator finds in each file.
#include <cstring>
#include <string>
#include <vector>

#include "cli/uCommand.h"
#include "cli/uSourceFile.h"
#include "pascal/uUsesParser.h"

namespace tessaly {

namespace {

constexpr const char* kUsage =
    "Usage: tessaly uses FILE...\n"
    "\n"
    "Lists the uses clauses of each Pascal unit or program, one line per clause:\n"
    "the file, the section (interface, implementation or program) and the unit\n"
    "names, separated by TAB; the names are joined by commas, dotted names are\n"
    "written without blanks and a program's `in 'path'` parts are left out.\n"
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
        for (const pascal::TUsesClause& clause : pascal::ListUsesClauses(text)) {
            line = file;
            line += '\t';
            line += pascal::UsesClauseSectionName(clause.Section);
            line += '\t';
            for (size_t i = 0; i < clause.Entries.size(); ++i) {
                if (i)
                    line += ',';
                line += clause.Entries[i].Name;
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
