/*
 * Turns the XML of a Lazarus project or package into a TLazarusProjectInfo in one pass over its
 * start tags. ReadLazarusProject checks the text first, then hands each tag to the project or
 * package reader, chosen by file extension. Both readers recognise a tag by its path and keep no
 * state but the result: an item's tag appends an entry and the tags below it fill the last one, so
 * document order matters. Modules and MainEntry answer from the filled result.
 */
#include "uLazarusProjects.h"

#include "uProjectFiles.h"

#include "platform/uSysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace workbench {

namespace {

// "Unit", "Unit0", "Unit12": an entry of either form of the list.
bool IsListItem(std::string_view name, std::string_view stem)
{
    if (!name.starts_with(stem))
        return false;
    // An empty tail passes too, which is how plain "Unit" is accepted; "Units" fails on its 's'.
    return std::all_of(name.begin() + stem.size(), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

TXmlValue ValueOf(const TXmlStartTag& tag)
{
    TXmlValue v;
    if (const TXmlAttribute* a = tag.Attribute("Value")) {
        v.Value = a->Value;
        v.Start = a->Start;
        v.End = a->End;
    }
    return v;
}

// The path of a tag below the root element, joined by '/': "ProjectOptions/Units/Unit0".
bool PathIs(const TXmlStartTag& tag, std::initializer_list<std::string_view> names)
{
    // The extra one is the root element, whose name is not compared: {"Package", "Name"} matches a
    // path of three. The size test must come first, since std::equal reads the path without a
    // bound of its own.
    if (tag.Path.size() != names.size() + 1)
        return false;
    return std::equal(names.begin(), names.end(), tag.Path.begin() + 1);
}

void ReadProjectTag(const TXmlStartTag& tag, TLazarusProjectInfo& info)
{
    const auto& path = tag.Path;
    if (path.size() == 4 && path[1] == "ProjectOptions" && path[2] == "Units" &&
        IsListItem(path[3], "Unit")) {
        // Appended even for an item that never gets a file name, because MainUnit counts positions
        // in this list.
        info.Entries.emplace_back();
    } else if (path.size() == 5 && path[1] == "ProjectOptions" && path[2] == "Units" &&
               IsListItem(path[3], "Unit") && !info.Entries.empty()) {
        TLazarusEntry& entry = info.Entries.back();
        if (path[4] == "Filename")
            entry.FileName = ValueOf(tag);
        else if (path[4] == "UnitName")
            entry.UnitName = ValueOf(tag);
        else if (path[4] == "IsPartOfProject")
            entry.PartOfProject = platform::SameText(ValueOf(tag).Value, "True");
    } else if (PathIs(tag, {"ProjectOptions", "General", "MainUnit"})) {
        const std::string v = ValueOf(tag).Value;
        char* end = nullptr;
        long index = std::strtol(v.c_str(), &end, 10);
        // strtol stops at the first character it can't use, so "3x" is turned down and MainUnit
        // keeps its earlier value. The strict upper bound also rejects an overflow where long has
        // 32 bits and strtol returns INT32_MAX.
        if (!v.empty() && end && *end == '\0' && index >= -1 && index < INT32_MAX)
            info.MainUnit = int32_t(index);
    } else if (PathIs(tag, {"ProjectOptions", "PathDelim"})) {
        info.PathDelim = ValueOf(tag).Value == "\\" ? '\\' : '/';
    } else if (PathIs(tag, {"CompilerOptions", "SearchPaths", "OtherUnitFiles"})) {
        info.OtherUnitFiles = ValueOf(tag).Value;
    } else if (PathIs(tag, {"CompilerOptions", "SearchPaths", "IncludeFiles"})) {
        info.IncludeFiles = ValueOf(tag).Value;
    } else if (PathIs(tag, {"CompilerOptions", "SearchPaths", "UnitOutputDirectory"})) {
        info.UnitOutputDirectory = ValueOf(tag).Value;
    }
}

// Works as ReadProjectTag does, but a package holds its compiler options under Package, one level
// deeper than a project.
void ReadPackageTag(const TXmlStartTag& tag, TLazarusProjectInfo& info)
{
    const auto& path = tag.Path;
    if (path.size() == 4 && path[1] == "Package" && path[2] == "Files" &&
        IsListItem(path[3], "Item")) {
        info.Entries.emplace_back();
        info.Entries.back().PartOfProject = true;
    } else if (path.size() == 5 && path[1] == "Package" && path[2] == "Files" &&
               IsListItem(path[3], "Item") && !info.Entries.empty()) {
        TLazarusEntry& entry = info.Entries.back();
        if (path[4] == "Filename")
            entry.FileName = ValueOf(tag);
        else if (path[4] == "UnitName")
            entry.UnitName = ValueOf(tag);
    } else if (PathIs(tag, {"Package", "Name"})) {
        info.PackageName = ValueOf(tag).Value;
    } else if (PathIs(tag, {"Package", "PathDelim"})) {
        info.PathDelim = ValueOf(tag).Value == "\\" ? '\\' : '/';
    } else if (PathIs(tag, {"Package", "CompilerOptions", "SearchPaths", "OtherUnitFiles"})) {
        info.OtherUnitFiles = ValueOf(tag).Value;
    } else if (PathIs(tag, {"Package", "CompilerOptions", "SearchPaths", "IncludeFiles"})) {
        info.IncludeFiles = ValueOf(tag).Value;
    } else if (PathIs(tag, {"Package", "CompilerOptions", "SearchPaths", "UnitOutputDirectory"})) {
        info.UnitOutputDirectory = ValueOf(tag).Value;
    }
}

} // namespace

std::vector<std::string> TLazarusProjectInfo::Modules() const
{
    std::vector<std::string> modules;
    for (const TLazarusEntry& e : Entries)
        if (e.PartOfProject && !e.FileName.Value.empty())
            modules.push_back(e.FileName.Value);
    return modules;
}

const TLazarusEntry* TLazarusProjectInfo::MainEntry() const
{
    // Tested here and not while reading, because the MainUnit tag may come before the units it
    // counts; with three entries, 3 gives none.
    if (Package || MainUnit < 0 || size_t(MainUnit) >= Entries.size())
        return nullptr;
    // The result points into Entries, so it holds only while that vector is unchanged.
    const TLazarusEntry& e = Entries[size_t(MainUnit)];
    return e.FileName.Value.empty() ? nullptr : &e;
}

bool IsLazarusProjectFile(const std::string& path)
{
    return HasExt(path, ".lpi") || HasExt(path, ".lpk");
}

bool ReadLazarusProject(const std::string& path, std::string_view bytes, TLazarusProjectInfo& info,
                        std::string* error)
{
    if (!CheckProjectXml(path, bytes, error))
        return false;
    // Cleared only after the check, so a refused file leaves `info` as it was. Package is set
    // after the clearing, which would reset it, and before the walk, which reads it.
    info = {};
    info.Package = HasExt(path, ".lpk");
    WalkXmlStartTags(bytes, [&](const TXmlStartTag& tag) {
        if (info.Package)
            ReadPackageTag(tag, info);
        else
            ReadProjectTag(tag, info);
    });
    return true;
}

} // namespace workbench
