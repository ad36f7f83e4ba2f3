// `tessaly find TEXT`: the Lokset search without a window, or Add Unit's with --units.
#include "cli/uCommand.h"
#include "cli/uFinderSearch.h"
#include "cli/uOptionReader.h"

#include "platform/uSettings.h"
#include "search/uSearchEngine.h"
#include "workbench/core/uSettings.h"
#include "workbench/core/uWorkbenchCore.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

namespace {

// This text has three uses: --help prints it, UsageError passes it on with its message, and the
// registration at the end hands it over with the command. The option rules it states are enforced
// by hand in ParseArgs and RunFind, so a change to one needs the same change to the other.
constexpr const char* kUsage =
    "Usage: tessaly find [--project P] [--library-path PATH] [--browsing-path PATH]\n"
    "                    [--ext LIST] [--units] [--first] [--json] [-0] TEXT\n"
    "\n"
    "Searches as the Lokset dialog does and lists what it would show for TEXT: every file\n"
    "found whose name contains TEXT (ignoring letter case), by full path, in the dialog's\n"
    "order (by name, ignoring letter case; of files with the same name the first found\n"
    "wins). The item the dialog would select first (the first name that begins with TEXT,\n"
    "else the first listed) is marked \"* \", the others are indented by two blanks.\n"
    "\n"
    "Searched, in this order: the project's own modules, the project's folder, the\n"
    "library path, the browsing path and the project's unit folders (\"UnitDir\"), each\n"
    "folder without its subfolders, then the project file itself; \"$(BDS)\" stands for\n"
    "the folder above the one tessaly is in.\n"
    "\n"
    "Options:\n"
    "  --project P          open the project (or project group) P first, as the\n"
    "                       workbench opens it, and search it as the active project\n"
    "  --library-path PATH  folders separated by ';' (default: the workbench's setting)\n"
    "  --browsing-path PATH folders separated by ';' (default: the workbench's setting)\n"
    "  --ext LIST           the extensions, comma-separated with their dots, as\n"
    "                       \"FindExtensions\" holds them (default: that setting, else\n"
    "                       .pas,.inc,.int)\n"
    "  --units              answer as Add Unit does: .pas, .dcu, .pp and .ppu files,\n"
    "                       listed by unit name (without extension), no browsing path,\n"
    "                       no project file\n"
    "  --first              print the first item alone, unmarked\n"
    "  --json               print one JSON document: {\"command\", \"text\", \"files\": [{\"name\",\n"
    "                       \"path\"}], \"first\": the first item's path or null}\n"
    "  -0                   print the paths only, each ended by a NUL byte\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 when something was listed, 1 when nothing was (or the project\n"
    "could not be opened), 2 for a wrong command line.\n"
    "\n"
    "Examples:\n"
    "  tessaly find --project examples/Demo/Demo.dpr --library-path examples/lib u\n"
    "  tessaly find --units --first --library-path examples/lib demo.m\n";

// Filled by ParseArgs and read by RunFind; the combinations have been checked only when ParseArgs
// returned no status.
struct TFindArgs {
    // An absent option differs from an empty one: --ext with an empty value still replaces the
    // setting and still conflicts with --units, while an absent path reaches EnvironmentOptions as
    // no value.
    std::optional<std::string> Project, LibraryPath, BrowsingPath, Extensions;
    bool Units = false;
    TFinderOutput Output;
    std::string Text;
};

int UsageError(std::FILE* err, const std::string& message)
{
    // The qualifier is needed: an unqualified call would find the two-parameter function it stands
    // in and not compile.
    return tessaly::UsageError(err, "find", kUsage, message);
}

// Parses the command line; a status to return at once, or none to go on.
std::optional<int> ParseArgs(const std::vector<std::string>& args, TFindArgs& a, std::FILE* out,
                             std::FILE* err)
{
    // The loop judges each option alone, in the order given; combinations are checked after it, so
    // that "--units --ext .pas" and "--ext .pas --units" fail alike.
    TOptionReader reader(args);
    while (reader.NextOption()) {
        const std::string& option = reader.Option();
        // Points at the field an option with a value fills, so that the four share one path below;
        // null means a flag or an unknown option. A repeated option overwrites the earlier value.
        std::optional<std::string>* valued = option == "--project"         ? &a.Project
                                             : option == "--library-path"  ? &a.LibraryPath
                                             : option == "--browsing-path" ? &a.BrowsingPath
                                             : option == "--ext"           ? &a.Extensions
                                                                           : nullptr;
        if (valued) {
            std::string value;
            if (!reader.TakeValue(value))
                return UsageError(err, option + " needs a value");
            *valued = value;
        } else if (reader.HasInlineValue()) {
            // Tested before the flags are compared, since those branches look at the name alone
            // and would drop the value silently.
            return UsageError(err, "option '" + option + "' takes no value");
        } else if (option == "--help" || option == "-h") {
            std::fputs(kUsage, out);
            // Returns before the checks below, so --help works without a TEXT; a wrong option
            // ahead of it is still reported first.
            return kExitOk;
        } else if (option == "--units") {
            a.Units = true;
        } else if (!ReadOutputOption(option, true, a.Output)) {
            return UsageError(err, "unknown option '" + option + "'");
        }
    }
    // An empty project would count as given in RunFind: it would be opened, and the hint about
    // missing folders would be held back.
    if (a.Project && a.Project->empty())
        return UsageError(err, "--project needs a project file");
    if (a.Output.Json && a.Output.Nul)
        return UsageError(err, "--json and -0 cannot be used together");
    // RunFind takes the unit extensions whenever Units is set and would ignore the list without a
    // word.
    if (a.Units && a.Extensions)
        return UsageError(err,
                          "--units searches unit files (.pas, .dcu, .pp, .ppu): it takes no --ext");
    if (a.Units && a.BrowsingPath)
        return UsageError(err, "--units searches no browsing path");
    // Just the number of operands is tested: "find my unit" has two and is refused, "find 'my
    // unit'" has one.
    if (reader.Operands().size() != 1)
        return UsageError(err,
                          reader.Operands().empty() ? "no text given" : "one text only (quote it)");
    a.Text = reader.Operands().front();
    return std::nullopt;
}

int RunFind(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    TFindArgs a;
    // The test is whether there is a status, not whether it is nonzero: --help gives kExitOk and
    // must end the command too.
    if (const std::optional<int> status = ParseArgs(args, a, out, err))
        return *status;

    // The environment as the workbench starts with it, then what the command line says.
    workbench::TCoreOptions options = workbench::EnvironmentOptions(lokset::RootDirOfApplication(),
                                                                    a.LibraryPath, a.BrowsingPath);

    TCommandSearch search;
    try {
        workbench::TWorkbenchCore core(options);
        // Comes before the project is opened and the snapshot taken: Take is passed no core, so it
        // depends on the installed services.
        core.InstallAsBorlandIDEServices();
        std::string error;
        if (a.Project && !core.OpenFile(*a.Project, &error)) {
            // The fallback string is a temporary, but it lives until the whole fprintf call is
            // done, so its c_str() stays valid.
            std::fprintf(err, "tessaly find: %s\n",
                         error.empty() ? ("cannot open " + *a.Project).c_str() : error.c_str());
            return kExitFailure;
        }
        // Must precede CloseAll, which closes the project; from here on the search works from the
        // snapshot.
        search.Ide = lokset::TSearchSnapshot::Take();
        core.CloseAll();
        // The unit finder's answers, or the unit adder's.
        lokset::UnitSearchDirs(search.Ide, !a.Units, lokset::RootDirOfApplication(), search.Dirs);
        // Units goes first, then --ext, then the stored setting; with --ext .pas,.inc the setting
        // is not read at all.
        if (a.Units)
            lokset::UnitFileExtensions(search.Extensions);
        else if (a.Extensions)
            search.Extensions.SetCommaText(*a.Extensions);
        else
            platform::GetExtensions(search.Extensions);
        // Both follow from --units: units are listed by name without extension, and the project
        // file is no unit.
        search.KeepExtensions = !a.Units;
        search.ProjectFile = !a.Units;
        // With neither a project nor a path there is nowhere to look: say so, as Find Project does.
        if (!a.Project && search.Dirs.Count() == 0)
            std::fprintf(err,
                         "tessaly find: no folders to search: give --project or --library-path%s,"
                         " or set the paths in the workbench's Tools > Environment Options\n",
                         a.Units ? "" : " (or --browsing-path)");
        // Also reached after the hint above, which does not return, so the list is still printed
        // in the chosen form and its status becomes the command's.
        return PrintFinderList("find", a.Text, search.List(a.Text), a.Output, out);
    } catch (const std::exception& e) {
        std::fprintf(err, "tessaly find: %s\n", e.what());
        return kExitFailure;
    }
}

// Constructed at program start, before main, which is how the command becomes known; nothing else
// here refers to RunFind.
const TRegisterCommand registered({"find", "find a file as the Lokset dialog lists it", kUsage,
                                   RunFind});

} // namespace

} // namespace tessaly
