// `tessaly which IDENT...`: the units that declare each identifier, from the identifier index,
// best first; `--prefix TEXT` lists the identifiers that begin with TEXT.
#include "cli/uCommand.h"
#include "cli/uEditingHost.h"
#include "cli/uIdentifierLookup.h"
#include "cli/uJson.h"
#include "cli/uOptionReader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

namespace {

// TESSALY_INDEX_PATHS_HELP is joined in by the concatenation of adjacent literals, so it has to
// stay a macro that expands to string literals; a variable would not compile there.
constexpr const char* kUsage =
    "Usage: tessaly which [--project P] [--library-path PATH] [--browsing-path PATH]\n"
    "                     [--json] [-0] IDENT...\n"
    "       tessaly which --prefix TEXT [--project P] [--library-path PATH]\n"
    "                     [--browsing-path PATH] [--json] [-0]\n"
    "\n"
    "Lists, for each IDENT, the units whose interface part declares it (ignoring letter\n"
    "case; Unit.Ident asks that unit only), best first: the project's own units, then\n"
    "in the order Add Unit searches, over the project's modules and folder, the library\n"
    "path, the browsing path and the project's unit folders. One line per declaration:\n"
    "IDENT, the unit, file:line:column and the kind, separated by TAB; the kind is\n"
    "followed by \" (conditional)\" when the declaration stands inside a {$IF...} block.\n"
    "The file is the one the declaration is written in (the unit's, or an include\n"
    "file's). A declaration of a compiled unit whose source is nowhere beside it nor on\n"
    "the paths gives the compiled unit's own file without a place, and its kind ends\n"
    "with \" (compiled, no source)\" (line and column 0 in JSON). An identifier no unit\n"
    "declares is said so on stderr.\n"
    "\n"
    "The answers come from the identifier index, kept in $XDG_CACHE_HOME/tessaly/\n"
    "(~/.cache/tessaly/): each run reads again only the files that changed. Compiled\n"
    "units (.ppu) without a source are read with ppudump when it is installed, and are\n"
    "otherwise known by their name only (a note says so once). When the cache folder\n"
    "cannot hold the index, it is kept for the run only (a note says so). With neither\n"
    "a library path nor a browsing path, the folders where fpc finds units are searched\n"
    "last, after the project's (a note says so when fpc is not on the PATH).\n"
    "\n"
    "Options:\n" TESSALY_INDEX_PATHS_HELP
    "  --prefix TEXT        list the identifiers that begin with TEXT instead, one a\n"
    "                       line, sorted ignoring letter case\n"
    "  --json               print one JSON document: {\"identifiers\": [{\"name\": IDENT,\n"
    "                       \"units\": [{\"unit\", \"file\", \"line\", \"column\", \"kind\",\n"
    "                       \"conditional\"}]}]}, one entry per IDENT in the order asked;\n"
    "                       with --prefix, {\"prefix\": TEXT, \"names\": [...]}\n"
    "  -0                   print the files of the declarations only (with --prefix,\n"
    "                       the identifiers), each ended by a NUL byte\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 when every IDENT was found (with --prefix: when one identifier\n"
    "was listed), 1 when one was not (or the project or the index could not be\n"
    "opened), 2 for a wrong command line.\n"
    "\n"
    "Examples:\n"
    "  tessaly which --library-path examples/lib TCents FormatCents\n"
    "  tessaly which --json Classes.TStringList IntToStr\n"
    "  tessaly which --prefix TString\n";

// Whether Prefix is set chooses the mode, not whether it has text, so an empty prefix is still a
// prefix request. Once ParseArgs lets the command go on, either Prefix is set and Identifiers is
// empty, or the other way round.
struct TWhichArgs {
    TIndexPaths Paths;
    std::optional<std::string> Prefix;
    bool Json = false, Nul = false;
    std::vector<std::string> Identifiers;
};

// Adds the command's name and usage text. The qualified call reaches the general function, which
// this one hides inside the namespace.
int UsageError(std::FILE* err, const std::string& message)
{
    return tessaly::UsageError(err, "which", kUsage, message);
}

// Parses the command line; a status to return at once, or none to go on.
std::optional<int> ParseArgs(const std::vector<std::string>& args, TWhichArgs& a, std::FILE* out,
                             std::FILE* err)
{
    TOptionReader reader(args);
    while (reader.NextOption()) {
        const std::string& option = reader.Option();
        // Handed over as a callback so that the index options can fetch their value from the same
        // reader, which keeps its position in the arguments.
        const auto takeValue = [&](std::string& value) { return reader.TakeValue(value); };
        std::string why;
        // True means the option was one of the index paths, even when its value was wrong; `why`
        // then holds the message. Testing only the result would let a bad value through.
        if (ReadIndexPathOption(option, takeValue, a.Paths, why)) {
            if (!why.empty())
                return UsageError(err, why);
        } else if (option == "--prefix") {
            std::string value;
            if (!reader.TakeValue(value))
                return UsageError(err, "--prefix needs a value");
            a.Prefix = value;
        } else if (reader.HasInlineValue()) {
            // Stands after the options that take a value and before the plain switches, so
            // "--json=x" is refused here instead of passing as --json. A new option with a value
            // belongs above this branch.
            return UsageError(err, "option '" + option + "' takes no value");
        } else if (option == "--help" || option == "-h") {
            std::fputs(kUsage, out);
            // This is a status, not an empty result, so the caller stops here as well. Help is
            // answered as soon as it is met: "--help --bogus" prints the text and does not
            // complain about the second option.
            return kExitOk;
        } else if (option == "--json") {
            a.Json = true;
        } else if (option == "-0") {
            a.Nul = true;
        } else {
            return UsageError(err, "unknown option '" + option + "'");
        }
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (a.Json && a.Nul)
        return UsageError(err, "--json and -0 cannot be used together");
    a.Identifiers = reader.Operands();
    if (a.Prefix && !a.Identifiers.empty())
        return UsageError(err, "--prefix lists identifiers: it takes no IDENT");
    if (!a.Prefix && a.Identifiers.empty())
        return UsageError(err, "no identifier given");
    // The check for a unit name is used because the dotted form, as in Classes.TStringList, must
    // pass as well. All identifiers are checked before the index is opened, so one bad name stops
    // the run without partial results.
    for (const std::string& identifier : a.Identifiers)
        if (!IsUnitName(identifier))
            return UsageError(err, "'" + identifier + "' is not an identifier");
    return std::nullopt;
}

// Writes by length, so a NUL byte goes out like any other and the view needs no terminator, which
// "%s" would rely on.
void Write(std::string_view bytes, std::FILE* out)
{
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// An identifier that is not found does not end the run: it is named on stderr, the rest are still
// looked up, and the status becomes a failure. In JSON it keeps its entry with an empty "units"
// array, so entries match the identifiers asked for one to one.
int PrintDeclarations(const TWhichArgs& a, const identifiers::TIdentifierIndex& index,
                      std::FILE* out, std::FILE* err)
{
    // The document is collected here and printed after the loop, whereas the other two formats
    // write each declaration as it comes.
    TJsonWriter json;
    if (a.Json)
        json.BeginObject().Key("identifiers").BeginArray();
    bool allFound = true;
    for (const std::string& identifier : a.Identifiers) {
        const std::vector<identifiers::TFoundDeclaration> found = index.Find(identifier);
        if (found.empty()) {
            std::fprintf(err, "tessaly which: no unit declares %s\n", identifier.c_str());
            allFound = false;
        }
        if (a.Json)
            json.BeginObject().Field("name", identifier).Key("units").BeginArray();
        for (const identifiers::TFoundDeclaration& f : found) {
            const identifiers::TDeclaration& d = f.Declaration;
            if (a.Json) {
                json.BeginObject()
                    .Field("unit", f.UnitName)
                    .PathField("file", d.File)
                    .Field("line", d.Line)
                    .Field("column", d.Column)
                    .Field("kind", identifiers::DeclKindName(d.Kind))
                    .Field("conditional", d.Conditional)
                    .EndObject();
            } else if (a.Nul) {
                // One path per declaration, with repeats kept: two identifiers declared in the
                // same file print that file twice.
                Write(d.File, out);
                // The length must be given. Built from the pointer alone, the view would end at
                // the NUL and be empty, and the file names would run together.
                Write(std::string_view("\0", 1), out);
            } else {
                std::fprintf(out, "%s\t%s\t", identifier.c_str(), f.UnitName.c_str());
                Write(d.File, out);
                // Line 0: known from a compiled unit whose source is nowhere on the paths.
                if (d.Line > 0)
                    std::fprintf(out, ":%d:%d", int(d.Line), int(d.Column));
                std::fprintf(out, "\t%s%s%s\n", identifiers::DeclKindName(d.Kind),
                             d.Conditional ? " (conditional)" : "",
                             d.Line > 0 ? "" : " (compiled, no source)");
            }
        }
        // Ends the "units" array and the identifier's object opened above the inner loop; the
        // array of identifiers stays open for the next round.
        if (a.Json)
            json.EndArray().EndObject();
    }
    if (a.Json) {
        json.EndArray().EndObject();
        Write(json.Text(), out);
        Write("\n", out);
    }
    return allFound ? kExitOk : kExitFailure;
}

int PrintPrefixed(const TWhichArgs& a, const identifiers::TIdentifierIndex& index, std::FILE* out,
                  std::FILE* err)
{
    // Prefix is dereferenced without a test, so this may be called only when the option was given;
    // RunWhich sees to that.
    const std::vector<std::string> names = index.IdentifiersWithPrefix(*a.Prefix);
    if (a.Json) {
        TJsonWriter json;
        // An empty result still gives a complete document with an empty "names" array; the message
        // on stderr and the failure status below come in addition to it.
        json.BeginObject().Field("prefix", *a.Prefix).Key("names").BeginArray();
        for (const std::string& name : names)
            json.String(name);
        json.EndArray().EndObject();
        Write(json.Text(), out);
        Write("\n", out);
    } else {
        for (const std::string& name : names) {
            Write(name, out);
            // The separator follows each name, the last one included, so a reader that splits at
            // NUL needs no special case for the end.
            Write(a.Nul ? std::string_view("\0", 1) : std::string_view("\n"), out);
        }
    }
    if (names.empty())
        std::fprintf(err, "tessaly which: no identifier begins with %s\n", a.Prefix->c_str());
    return names.empty() ? kExitFailure : kExitOk;
}

// Parsing comes first, so help and usage errors are answered without touching the index. Then one
// index serves whichever of the two printers the mode calls for, and the printer's result is the
// exit status.
int RunWhich(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    TWhichArgs a;
    if (const std::optional<int> status = ParseArgs(args, a, out, err))
        return *status;
    // With --prefix there are no identifiers to look up, so null is passed in place of a pointer
    // to an empty list.
    const std::unique_ptr<identifiers::TIdentifierIndex> index =
        RefreshedIndex("which", a.Paths, err, nullptr, a.Prefix ? nullptr : &a.Identifiers);
    // Without an index neither printer can run, as both take it by reference. No message is added
    // here; RefreshedIndex was given the command's name and the error stream.
    if (!index)
        return kExitFailure;
    return a.Prefix ? PrintPrefixed(a, *index, out, err) : PrintDeclarations(a, *index, out, err);
}

// Constructing this object passes on the name, summary, usage text and entry point, the only
// mention of RunWhich besides its definition.
const TRegisterCommand registered({"which", "list the units that declare an identifier", kUsage,
                                   RunWhich});

} // namespace

} // namespace tessaly
