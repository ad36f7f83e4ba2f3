/*
 * Gets a compiled unit's declarations by running the external dumper up to twice. The JSON dump
 * gives the symbols; the text dump, asked for only when the first one listed enumeration values,
 * decides which of those stay. A missing dumper, a first run that does not finish or JSON that
 * cannot be read gives a NamesOnly result, whose UnitName is still empty.
 */
#include "index/uCompiledUnitReader.h"

#include "index/uCompiledUnitDump.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace identifiers {

namespace {

// TESSALY_PPUDUMP names another dumper (for tests); otherwise `ppudump` on the PATH.
std::string FindDumper()
{
    // An empty variable counts as unset, but a path that is not executable gives no dumper at all:
    // PATH is not tried instead.
    if (const char* named = std::getenv("TESSALY_PPUDUMP"); named && *named)
        return access(named, X_OK) == 0 ? std::string(named) : std::string();
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // Without a colon the whole rest is dropped, which ends the loop.
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
        // An empty entry means the current folder: ":/b" tries ./ppudump, then /b/ppudump.
        const std::string candidate = (folder.empty() ? "." : folder) + "/ppudump";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

const std::string& Dumper()
{
    // Initialised once even when threads race here; later environment changes go unseen.
    static const std::string dumper = FindDumper();
    return dumper;
}

TUnitDeclarations NamesOnly()
{
    TUnitDeclarations unit;
    unit.NamesOnly = true;
    return unit;
}

} // namespace

bool CompiledUnitReaderAvailable()
{
    return !Dumper().empty();
}

TUnitDeclarations ReadCompiledUnit(const std::string& path)
{
    return ReadCompiledUnitWith(Dumper(), path, TDumperLimits{});
}

TUnitDeclarations ReadCompiledUnitWith(const std::string& dumper, const std::string& path,
                                       const TDumperLimits& limits)
{
    if (dumper.empty())
        return NamesOnly();
    // The dumper reads an argument that begins with '-' as an option.
    const std::string file = path.starts_with('-') ? "./" + path : path;
    const TDumperRun json = RunDumper(dumper, {"-Fj", file}, limits);
    if (!json.Finished)
        return NamesOnly();
    std::optional<TUnitDeclarations> unit = DeclarationsFromDump(json.Output);
    if (!unit)
        return NamesOnly();
    const bool hasEnumValues =
        std::any_of(unit->Declarations.begin(), unit->Declarations.end(),
                    [](const TDeclaration& d) { return d.Kind == TDeclKind::dkEnumValue; });
    if (hasEnumValues) {
        // Without the text dump, which types are scoped is not known: every value stays.
        const TDumperRun text = RunDumper(dumper, {"-VS", file}, limits);
        if (text.Finished)
            KeepUnscopedEnumValues(*unit, UnscopedEnumValues(text.Output));
    }
    return *unit;
}

} // namespace identifiers
