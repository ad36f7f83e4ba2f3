// `tessaly find-project TEXT`: the Find Project search without a window.
#include "cli/uCommand.h"
#include "cli/uEditingHost.h"
#include "cli/uFinderSearch.h"
#include "cli/uOptionReader.h"

#include "platform/uSettings.h"
#include "search/uSearchEngine.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

namespace {

// Turns the command line into one run of the project finder's search and prints the result.
// RunFindProject reads the options, fills the public fields of a TCommandSearch with folders and
// extensions, then calls its List, which walks the folders on the calling thread. The list goes
// straight to PrintFinderList, whose return value becomes the exit status. The folders and
// extensions must be set before List runs, since the walk asks the search object for them.
constexpr const char* kUsage =
    "Usage: tessaly find-project [--dir D]... [--json] [-0] TEXT\n"
    "\n"
    "Searches as the Find Project dialog does and lists what it would show for TEXT:\n"
    "every project and project-group file (.dpr, .dpk, .dpkw, .dproj, .bdsproj, .proj,\n"
    ".bpg, .groupproj, .bdsgroup, and Lazarus's .lpr, .lpi, .lpk) below the folders,\n"
    "with all their subfolders (hidden ones and links to folders left out), whose name\n"
    "contains TEXT ignoring letter case, by full path, in the dialog's order (by name,\n"
    "ignoring letter case; of files with the same name the first found wins, folders\n"
    "walked breadth first). The item the dialog would select first (the first name\n"
    "that begins with TEXT, else the first listed) is marked \"* \", the others are\n"
    "indented by two blanks.\n"
    "\n"
    "Options:\n"
    "  --dir D      search the folder D (repeatable; default: the folders the dialog\n"
    "               keeps in \"ProjectSearchPath\")\n"
    "  --json       print one JSON document: {\"command\", \"text\", \"files\": [{\"name\",\n"
    "               \"path\"}], \"first\": the first item's path or null}\n"
    "  -0           print the paths only, each ended by a NUL byte\n"
    "  -h, --help   show this help\n"
    "\n"
    "A folder that cannot be searched (missing, not a folder, not readable) is named\n"
    "on stderr; the others are still searched.\n"
    "\n"
    "Exit status: 0 when something was listed, 1 when nothing was, 2 for a wrong\n"
    "command line.\n"
    "\n"
    "Example:\n"
    "  tessaly find-project --dir examples demo\n";

int UsageError(std::FILE* err, const std::string& message)
{
    // The qualification is needed: the two-parameter function here hides the shared four-parameter
    // one from an unqualified call.
    return tessaly::UsageError(err, "find-project", kUsage, message);
}

int RunFindProject(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    // Unset means that no --dir was given, and only then are the saved folders used. The first
    // --dir creates the list, so given folders replace the saved ones rather than add to them.
    std::optional<platform::TStringList> dirs;
    TFinderOutput output;
    TOptionReader reader(args);
    while (reader.NextOption()) {
        const std::string& option = reader.Option();
        if (option == "--dir") {
            std::string dir;
            if (!reader.TakeValue(dir) || dir.empty())
                return UsageError(err, "--dir needs a folder");
            if (!dirs)
                dirs.emplace();
            // Given on the command line: relative to the current folder, printed in full.
            dirs->Add(FullPath(dir));
        } else if (reader.HasInlineValue()) {
            // Tested before the flags are compared, so `--json=x` is refused instead of being
            // taken as a plain --json.
            return UsageError(err, "option '" + option + "' takes no value");
        } else if (option == "--help" || option == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        } else if (!ReadOutputOption(option, false, output)) {
            // ReadOutputOption is told that --first is not allowed, so that option ends here too
            // and FirstOnly stays false.
            return UsageError(err, "unknown option '" + option + "'");
        }
    }
    // PrintFinderList looks at Json first and would silently ignore Nul. Checking after the loop
    // makes the order of the two options irrelevant.
    if (output.Json && output.Nul)
        return UsageError(err, "--json and -0 cannot be used together");
    if (reader.Operands().size() != 1)
        return UsageError(err,
                          reader.Operands().empty() ? "no text given" : "one text only (quote it)");
    const std::string& text = reader.Operands().front();

    // The project finder's answers; no IDE, so no project of its own.
    TCommandSearch search;
    try {
        // Both sources reach ProjectSearchDirs as one comma text, so given and saved folders are
        // treated alike.
        lokset::ProjectSearchDirs(dirs ? dirs->CommaText() : platform::LoadSearchPath(),
                                  search.Dirs);
        if (search.Dirs.Count() == 0) {
            std::fprintf(err, "tessaly find-project: no folders to search: give --dir, or keep "
                              "them with the Find Project dialog's Path...\n");
            return kExitFailure;
        }
        // The search passes over a folder it cannot read; the command line says which.
        for (const std::string& dir : search.Dirs) {
            std::error_code ec;
            // The iterator is built only for its error code and dropped at once. It probes the
            // listed folders themselves, not their subfolders, and a failure here does not change
            // the exit status.
            std::filesystem::directory_iterator(dir, ec);
            if (ec)
                std::fprintf(err, "tessaly find-project: cannot search %s: %s\n", dir.c_str(),
                             ec.message().c_str());
        }
        lokset::ProjectFileExtensions(search.Extensions);
        search.Subdirs = true;
        // The list points into `search`, so it has to be printed while that object lives.
        return PrintFinderList("find-project", text, search.List(text), output, out);
    } catch (const std::exception& e) {
        std::fprintf(err, "tessaly find-project: %s\n", e.what());
        return kExitFailure;
    }
}

const TRegisterCommand registered({"find-project",
                                   "find a project file as the Find Project dialog lists it",
                                   kUsage, RunFindProject});

} // namespace

} // namespace tessaly
