#pragma once
// The results of the editing commands on stdout: a line of text each, or with --json one
// record each, gathered into one JSON document when the command ends. The commands print
// through these functions only, so that both forms hold the same facts; messages stay on stderr
// as text in either form.

#include "cli/uDryRun.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessaly {

/// "FILE: UNIT added to the CLAUSE uses clause" (or "to a new CLAUSE uses clause"), followed by
/// " for IDENT" when the unit was added for an identifier it declares (JSON: "for").
void ReportAdded(bool json, std::FILE* out, const std::string& file, const std::string& unit,
                 const char* clause, bool newClause, const std::string& forIdentifier = {});
/// "FILE: UNIT moved from the implementation to the interface uses clause", with " for IDENT"
/// as ReportAdded.
void ReportMoved(bool json, std::FILE* out, const std::string& file, const std::string& unit,
                 const std::string& forIdentifier = {});
/// "FILE: UNIT, which declares IDENT, is already used".
void ReportAlreadyUsed(bool json, std::FILE* out, const std::string& file, const std::string& unit,
                       const std::string& identifier);
/// "FILE: IDENT is declared in the file itself".
void ReportDeclaredHere(bool json, std::FILE* out, const std::string& file,
                        const std::string& identifier);
/// "no unit declares IDENT" on err; with json also a record on out, so that a reader of the
/// results can tell which identifier found nothing.
void ReportNotDeclared(bool json, std::FILE* out, std::FILE* err, const std::string& command,
                       const std::string& identifier);
/// "FROM renamed to TO".
void ReportRenamed(bool json, std::FILE* out, const std::string& from, const std::string& to);
/// "FILE:LINE:COLUMN: TEXT" for a corrected reference (TEXT: "Replaced OLD with NEW").
void ReportReplaced(bool json, std::FILE* out, const std::string& file, int32_t line,
                    int32_t column, const std::string& text);
/// "PROJECT: FOLDER added to the unit search path".
void ReportSearchPathAdded(bool json, std::FILE* out, const std::string& project,
                           const std::string& folder);
/// "deleted FILE".
void ReportDeleted(bool json, std::FILE* out, const std::string& file);
/// "FILE:LINE:COLUMN: TEXT" on err for a reference the edit left (TEXT: "still uses OLD"); with
/// json also a record on out.
void ReportLeftover(bool json, std::FILE* out, std::FILE* err, const std::string& file,
                    int32_t line, int32_t column, const std::string& text);
/// A dry run's changes: the unified diffs and "would delete FILE" lines; with json a record of
/// each change with its diff.
void ReportDryRun(bool json, std::FILE* out, const std::vector<TDryRunTree::TChange>& changes);
/// What a build check found (nothing in text, whose messages are on stderr). `restored`: the
/// files are as they were, the edit not written.
void ReportBuildCheck(bool json, std::FILE* out, bool builtBefore, bool builtAfter, bool restored,
                      const std::vector<std::string>& errors);

/// Gathers the records of a --json run and prints them as one document:
/// {"command": NAME, "status": EXIT, "results": [RECORD...]}. Without json, nothing.
class TJsonReport {
public:
    explicit TJsonReport(bool json);
    ~TJsonReport();
    TJsonReport(const TJsonReport&) = delete;
    TJsonReport& operator=(const TJsonReport&) = delete;

    /// Where the command prints its results: `out` itself without json.
    std::FILE* Out(std::FILE* out) const;
    /// Prints the document (with json) and gives back the status.
    int Finish(const char* command, int status, std::FILE* out);

private:
    std::FILE* FRecords = nullptr;
};

} // namespace tessaly
