// `tessaly uses FILE...`: the uses clauses of each file, read by the uses walk.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/uCommand.h"
#include "cli/uJson.h"
#include "cli/uOptionReader.h"
#include "cli/uOrderedWork.h"
#include "cli/uSourceFile.h"
#include "pascal/uUsesParser.h"
#include "pascal/uUsesWalk.h"

namespace tessaly {

namespace {

// The section a list is printed under: a unit's lists by their place before or after its
// implementation keyword, a program's or library's as its own, a package's by their word.
const char* SectionOf(const pascal::TUsesWalkFile& file, const pascal::TUsesWalkList& list)
{
    switch (file.Kind) {
    // A unit's lists carry no section of their own, so it follows from their offsets. With the
    // implementation keyword at 120, a list whose keyword stands at 40 is an interface one and a
    // list at 130 an implementation one. A negative ImplementationStart means there is no such
    // keyword, and the first test then makes every list interface.
    case pascal::skUnit:
        return pascal::UsesClauseSectionName(file.ImplementationStart >= 0 &&
                                                     list.KeywordStart > file.ImplementationStart
                                                 ? pascal::ucImplementation
                                                 : pascal::ucInterface);
    case pascal::skProgram:
    case pascal::skLibrary: return pascal::UsesClauseSectionName(pascal::ucProgram);
    case pascal::skPackage: return pascal::UsesListKindName(list.Kind);
    case pascal::skNone: break;
    }
    // Reached for skNone. Both callers append the result to text as a C string, where null would
    // be undefined behaviour, so they must ask Listed first, which turns skNone away.
    return nullptr;
}

// The lists that are printed: in a package all three kinds, elsewhere the uses clauses (a
// `requires` list outside a package is no list at all, the walk gives none).
bool Listed(const pascal::TUsesWalkFile& file, const pascal::TUsesWalkList& list)
{
    return file.Kind != pascal::skNone &&
           (list.Kind == pascal::lkUses || file.Kind == pascal::skPackage);
}

// One slot per file, filled by the reading step and printed by the delivering step. With --json an
// unreadable file fills both members: Out holds its error object and Error the text for stderr.
struct TFileResult {
    std::string Out;   ///< the lines (or the JSON object) of the file
    std::string Error; ///< why it could not be read; empty when it was
};

// A unit Foo.pas with SysUtils and Classes in its interface clause gives "Foo.pas", "interface"
// and "SysUtils,Classes", separated by TAB. A file without a listed clause adds no line at all, so
// it is simply absent from the output.
void AppendLines(const std::string& name, const pascal::TUsesWalkFile& walk, std::string& out)
{
    for (const pascal::TUsesWalkList& list : walk.Lists) {
        if (!Listed(walk, list))
            continue;
        out += name;
        out += '\t';
        out += SectionOf(walk, list);
        out += '\t';
        for (size_t i = 0; i < list.Entries.size(); ++i) {
            if (i)
                out += ',';
            out += list.Entries[i].Name;
        }
        out += '\n';
    }
}

// The object takes the failed file's place in the "files" array, so the array still has one entry
// per file in command-line order.
void AppendJsonError(const std::string& name, const std::string& error, std::string& out)
{
    TJsonWriter json;
    json.BeginObject().PathField("file", name).Field("error", error).EndObject();
    out += json.Text();
}

// Unlike the line output, this writes an object for a file without clauses too: its kind and an
// empty "clauses" array. The caller supplies the commas between files and the brackets around
// them.
void AppendJson(const std::string& name, const pascal::TUsesWalkFile& walk, std::string& out)
{
    TJsonWriter json;
    json.BeginObject().PathField("file", name);
    json.Field("kind", pascal::SourceKindName(walk.Kind));
    if (walk.Kind == pascal::skProgram)
        json.Field("headless", walk.Headless);
    json.Key("clauses").BeginArray();
    for (const pascal::TUsesWalkList& list : walk.Lists) {
        if (!Listed(walk, list))
            continue;
        // This object stays open while the units are written; the closing pair after the inner
        // loop ends first the units array and then the clause.
        json.BeginObject().Field("section", SectionOf(walk, list));
        json.Field("complete", list.EndsInSemicolon);
        json.Key("units").BeginArray();
        for (const pascal::TUsesWalkEntry& e : list.Entries)
            json.BeginObject()
                .Field("name", e.Name)
                .Field("line", e.Line)
                .Field("column", e.Column)
                .EndObject();
        json.EndArray().EndObject();
    }
    json.EndArray().EndObject();
    out += json.Text();
}

constexpr const char* kUsage =
    "Usage: tessaly uses [-j N] [--json] FILE...\n"
    "\n"
    "Lists the uses clauses of each Pascal unit, program, library or package, one line\n"
    "per clause: the file, the section and the unit names, separated by TAB; the names\n"
    "are joined by commas, dotted names are written without blanks and a program's\n"
    "`in 'path'` parts are left out. The heading tells what a file is: a unit's clauses\n"
    "are interface or implementation ones (all interface when it has no implementation\n"
    "part), a program's or library's are program ones (a program may start with its\n"
    "uses clause, without a heading), a package's are named by their word (requires,\n"
    "contains). A file without any of these headings is not listed.\n"
    "Every clause is listed, those of both branches of a conditional too, and a\n"
    "unit named like a keyword (Index, Name, Read, ...) as any other.\n"
    "Line ends are read as CR LF whatever the file uses. A file that cannot be\n"
    "read is reported on stderr, the others are still listed, and the exit\n"
    "status is then 1.\n"
    "\n"
    "Options:\n"
    "  -j N        read N files at a time (default: the number of processors); the\n"
    "              output keeps the order of the files on the command line\n"
    "  --json      print one JSON document instead of the lines: {\"files\": [...]} with,\n"
    "              for each file in order, \"file\", and either \"error\" or \"kind\"\n"
    "              (unit, program, library, package, none), \"headless\" for a program,\n"
    "              and \"clauses\": each with \"section\", \"complete\" (false when\n"
    "              the list does not end in ';') and \"units\" (\"name\", \"line\", \"column\")\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when one could not be, 2 for a wrong\n"
    "command line.\n"
    "\n"
    "Examples:\n"
    "  tessaly uses Unit1.pas Project1.dpr\n"
    "  tessaly uses -j 4 --json src/*.pas\n";

// Binds the command's name and usage text. The call must be qualified: inside this namespace the
// plain name finds this two-parameter function, which hides the general one.
int UsageError(std::FILE* err, const std::string& message)
{
    return tessaly::UsageError(err, "uses", kUsage, message);
}

// A count of threads: a whole number from 1 to 1024.
bool ParseJobs(const std::string& text, unsigned& jobs)
{
    // strtoul would accept leading blanks and signs, so anything but digits is refused first. The
    // limit of four characters rules out overflow, and also refuses padding: "0008" is read as 8,
    // "00008" is not a count.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long n = std::strtoul(text.c_str(), nullptr, 10);
    if (n < 1 || n > 1024)
        return false;
    jobs = static_cast<unsigned>(n);
    return true;
}

// Works in two stages: the whole command line is parsed before a file is opened, so a wrong option
// late on the line leaves no partial output. Then the files are read by `work` and printed by
// `deliver`.
int RunUses(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    std::vector<std::string> files;
    bool options = true, json = false;
    unsigned jobs = ProcessorCount();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" each further argument falls through to the last branch, so a file called
        // "-x.pas" can be named.
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::fputs(kUsage, out);
            return kExitOk;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && arg.rfind("-j", 0) == 0) {
            // Both "-j4" and "-j 4" are taken: an empty rest means the count is the next argument,
            // and i moves past it. A longer word such as "-jobs" also lands here and fails as the
            // count "obs".
            std::string value = arg.substr(2);
            if (value.empty()) {
                if (i + 1 >= args.size())
                    return UsageError(err, "-j needs a number of files to read at a time");
                value = args[++i];
            }
            if (!ParseJobs(value, jobs))
                return UsageError(err, "'" + value + "' is not a number of files (1 to 1024)");
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not come here, because the branch asks for more than one character;
            // it counts as a file name.
            return UsageError(err, "unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        return UsageError(err, "no file given");

    // Sized before any work starts, so no element moves while files are being read. Each call of
    // `work` writes to its own slot only and just reads the shared names and flags, which is why
    // it takes no lock.
    std::vector<TFileResult> results(files.size());
    auto work = [&](size_t i) {
        std::string text;
        TFileResult& r = results[i];
        std::string error;
        if (!ReadSourceBytes(files[i], text, error)) {
            // `deliver` recognises a failure by a non-empty Error, so a reader that gives no
            // reason still needs some text here; otherwise the exit status would stay 0.
            r.Error = error.empty() ? "cannot be read" : error;
            if (json)
                AppendJsonError(files[i], r.Error, r.Out);
            return;
        }
        const pascal::TUsesWalkFile walk = pascal::WalkUsesFile(text, pascal::leAsRead);
        if (json)
            AppendJson(files[i], walk, r.Out);
        else
            AppendLines(files[i], walk, r.Out);
    };
    int status = kExitOk;
    if (json)
        std::fputs("{\"files\":[", out);
    // Sets the shared status and writes to both streams without a lock, so calls must come one at
    // a time. The comma rule also relies on file 0 being delivered first.
    auto deliver = [&](size_t i) {
        TFileResult& r = results[i];
        if (json && i > 0)
            std::fputc(',', out);
        if (!r.Error.empty()) {
            status = kExitFailure;
            std::fflush(out); // the message stands after the lines of the files before it
            std::fprintf(err, "tessaly: cannot read '%s': %s\n", files[i].c_str(), r.Error.c_str());
        }
        std::fwrite(r.Out.data(), 1, r.Out.size(), out);
        std::string().swap(r.Out); // printed: its memory is not needed any more
    };
    // Both lambdas hold references to locals of this function, and the status and the closing
    // bracket below depend on every file having been delivered by the time this returns.
    RunInOrder(files.size(), jobs, work, deliver);
    if (json)
        std::fputs("]}\n", out);
    return status;
}

// Constructing this object hands over the command's name, summary, usage text and entry point;
// nothing else in these lines refers to RunUses.
const TRegisterCommand kRegister({"uses", "list the uses clauses of Pascal files", kUsage,
                                  &RunUses});

} // namespace

} // namespace tessaly
