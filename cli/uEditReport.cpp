/*
 * Writes what an editing command did, as lines of text or as JSON records, each function choosing
 * by its `json` flag. Records are built from Record and written through Put, one to a line. In
 * JSON mode TJsonReport gathers them in a temporary file: the caller passes the stream from Out to
 * the report functions, then calls Finish with the real stream to wrap them into one document.
 * Records sent to another stream do not reach that document.
 */
#include "cli/uEditReport.h"

#include "cli/uEditingHost.h"
#include "cli/uJson.h"

namespace tessaly {

namespace {

// A record is one JSON object on a line of its own: JSON strings hold no raw line end.
void Put(std::FILE* out, const TJsonWriter& json)
{
    std::fwrite(json.Text().data(), 1, json.Text().size(), out);
    // Finish copies a record only on reading this byte, so a record without it would be lost.
    std::fputc('\n', out);
}

// The object is returned still open: the caller adds its fields and must call EndObject before
// Put.
TJsonWriter Record(const char* kind)
{
    TJsonWriter json;
    json.BeginObject().Field("kind", kind);
    return json;
}

// A place in a file with what was found there: "FILE:LINE:COLUMN: TEXT" as text, or a record of
// the four as JSON.
void PrintPosition(std::FILE* out, const std::string& file, int32_t line, int32_t column,
                   const std::string& text)
{
    std::fprintf(out, "%s:%d:%d: %s\n", file.c_str(), int(line), int(column), text.c_str());
}

void PutPosition(std::FILE* out, const char* kind, const std::string& file, int32_t line,
                 int32_t column, const std::string& text)
{
    Put(out, Record(kind)
                 .PathField("file", file)
                 .Field("line", line)
                 .Field("column", column)
                 .Field("text", text)
                 .EndObject());
}

} // namespace

// Unit B, clause "interface", newClause true and identifier TFoo give "FILE: B added to a new
// interface uses clause for TFoo"; with an empty identifier the line ends at "clause".
void ReportAdded(bool json, std::FILE* out, const std::string& file, const std::string& unit,
                 const char* clause, bool newClause, const std::string& forIdentifier)
{
    if (!json) {
        std::fprintf(out, "%s: %s added to %s %s uses clause%s%s\n", file.c_str(), unit.c_str(),
                     newClause ? "a new" : "the", clause, forIdentifier.empty() ? "" : " for ",
                     forIdentifier.c_str());
        return;
    }
    TJsonWriter record = Record("added");
    record.PathField("file", file)
        .Field("unit", unit)
        .Field("clause", clause)
        .Field("newClause", newClause);
    // Without an identifier the field is left out, not written empty, so readers must treat "for"
    // as optional.
    if (!forIdentifier.empty())
        record.Field("for", forIdentifier);
    Put(out, record.EndObject());
}

// The direction is fixed in both forms. In the record "clause" names the destination, the same key
// that ReportAdded uses for where a unit ended up.
void ReportMoved(bool json, std::FILE* out, const std::string& file, const std::string& unit,
                 const std::string& forIdentifier)
{
    if (!json) {
        std::fprintf(out, "%s: %s moved from the implementation to the interface uses clause%s%s\n",
                     file.c_str(), unit.c_str(), forIdentifier.empty() ? "" : " for ",
                     forIdentifier.c_str());
        return;
    }
    TJsonWriter record = Record("moved");
    record.PathField("file", file)
        .Field("unit", unit)
        .Field("from", "implementation")
        .Field("clause", "interface");
    if (!forIdentifier.empty())
        record.Field("for", forIdentifier);
    Put(out, record.EndObject());
}

void ReportAlreadyUsed(bool json, std::FILE* out, const std::string& file, const std::string& unit,
                       const std::string& identifier)
{
    if (!json) {
        std::fprintf(out, "%s: %s, which declares %s, is already used\n", file.c_str(),
                     unit.c_str(), identifier.c_str());
        return;
    }
    Put(out, Record("alreadyUsed")
                 .PathField("file", file)
                 .Field("unit", unit)
                 .Field("for", identifier)
                 .EndObject());
}

void ReportDeclaredHere(bool json, std::FILE* out, const std::string& file,
                        const std::string& identifier)
{
    if (!json) {
        std::fprintf(out, "%s: %s is declared in the file itself\n", file.c_str(),
                     identifier.c_str());
        return;
    }
    Put(out, Record("declaredHere").PathField("file", file).Field("for", identifier).EndObject());
}

// The message goes to `err` in both modes; `out` gets something only in JSON mode.
void ReportNotDeclared(bool json, std::FILE* out, std::FILE* err, const std::string& command,
                       const std::string& identifier)
{
    std::fprintf(err, "tessaly %s: no unit declares %s\n", command.c_str(), identifier.c_str());
    if (json)
        Put(out, Record("notDeclared").Field("for", identifier).EndObject());
}

// The old path is under "file" and the new one under "to".
void ReportRenamed(bool json, std::FILE* out, const std::string& from, const std::string& to)
{
    if (!json) {
        std::fprintf(out, "%s renamed to %s\n", from.c_str(), to.c_str());
        return;
    }
    Put(out, Record("renamed").PathField("file", from).PathField("to", to).EndObject());
}

void ReportReplaced(bool json, std::FILE* out, const std::string& file, int32_t line,
                    int32_t column, const std::string& text)
{
    if (json)
        PutPosition(out, "replaced", file, line, column, text);
    else
        PrintPosition(out, file, line, column, text);
}

void ReportSearchPathAdded(bool json, std::FILE* out, const std::string& project,
                           const std::string& folder)
{
    if (!json) {
        std::fprintf(out, "%s: %s added to the unit search path\n", project.c_str(),
                     folder.c_str());
        return;
    }
    Put(out, Record("searchPathAdded")
                 .PathField("file", project)
                 .PathField("folder", folder)
                 .EndObject());
}

void ReportDeleted(bool json, std::FILE* out, const std::string& file)
{
    if (!json) {
        std::fprintf(out, "deleted %s\n", file.c_str());
        return;
    }
    Put(out, Record("deleted").PathField("file", file).EndObject());
}

// Unlike ReportReplaced, which picks one form, this prints the text to `err` in both modes and
// adds the record to `out` for JSON.
void ReportLeftover(bool json, std::FILE* out, std::FILE* err, const std::string& file,
                    int32_t line, int32_t column, const std::string& text)
{
    PrintPosition(err, file, line, column, text);
    if (json)
        PutPosition(out, "leftover", file, line, column, text);
}

// JSON mode writes one record per change, in the order given, and nothing for an empty list.
void ReportDryRun(bool json, std::FILE* out, const std::vector<TDryRunTree::TChange>& changes)
{
    if (!json) {
        PrintDryRunChanges(changes, out);
        return;
    }
    for (const TDryRunTree::TChange& c : changes) {
        const std::string shown = DisplayPath(c.RealPath);
        TJsonWriter record = Record("wouldChange");
        record.PathField("file", shown);
        // There is no default case: a kind added to TChange needs its own case here, or its record
        // has no "change" field.
        switch (c.Kind) {
        case TDryRunTree::TChange::Changed:
            record.Field("change", "changed").Field("diff", ChangeDiff(c, shown));
            break;
        case TDryRunTree::TChange::Created:
            record.Field("change", "created").Field("diff", ChangeDiff(c, shown));
            break;
        // A deletion is reported by path alone, with no diff.
        case TDryRunTree::TChange::Deleted: record.Field("change", "deleted"); break;
        }
        Put(out, record.EndObject());
    }
}

// Text mode prints nothing here.
void ReportBuildCheck(bool json, std::FILE* out, bool builtBefore, bool builtAfter, bool restored,
                      const std::vector<std::string>& errors)
{
    if (!json)
        return;
    TJsonWriter record = Record("verify");
    record.Field("builtBefore", builtBefore);
    // These two fields appear only if the build succeeded beforehand; with builtBefore false the
    // record holds just that and "errors", whatever the other flags say.
    if (builtBefore)
        record.Field("builtAfter", builtAfter).Field("restored", restored);
    // The array is written even when there are no errors, so readers can count on the key.
    record.Key("errors").BeginArray();
    for (const std::string& e : errors)
        record.String(e);
    Put(out, record.EndArray().EndObject());
}

// FRecords is set only for JSON; the other methods take a null FRecords to mean that nothing is
// collected.
TJsonReport::TJsonReport(bool json)
{
    if (json)
        FRecords = std::tmpfile();
}

TJsonReport::~TJsonReport()
{
    // Closing a file from std::tmpfile also deletes it. Finish leaves it open, so this is where it
    // goes.
    if (FRecords)
        std::fclose(FRecords);
}

// With no temporary file the caller's own stream comes back, and reports are written to it
// directly.
std::FILE* TJsonReport::Out(std::FILE* out) const
{
    return FRecords ? FRecords : out;
}

// Returns `status` unchanged, so a command can end with this call. Records A and B with status 0
// give an object whose "status" is 0 and whose "results" is [A,B]; no records give [].
int TJsonReport::Finish(const char* command, int status, std::FILE* out)
{
    if (!FRecords)
        return status;
    std::fprintf(out, "{\"command\":%s,\"status\":%d,\"results\":[", JsonString(command).c_str(),
                 status);
    // The position is at the end after the writes, and C requires a repositioning or a flush
    // between writing and reading one stream.
    std::rewind(FRecords);
    bool first = true;
    std::string line;
    // `c` is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(FRecords)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        // The comma goes before each record but the first, so none trails before the closing
        // bracket.
        std::fputs(first ? "" : ",", out);
        std::fwrite(line.data(), 1, line.size(), out);
        first = false;
        line.clear();
    }
    std::fputs("]}\n", out);
    return status;
}

} // namespace tessaly
