#include "uFinderSearch.h"

#include "cli/uCommand.h"
#include "cli/uJson.h"

#include "search/uNameMatch.h"

namespace tessaly {

namespace {

void Write(std::string_view bytes, std::FILE* out)
{
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

} // namespace

// --- The search -------------------------------------------------------------------------------

TFinderList TCommandSearch::List(const std::string& text)
{
    lokset::TSearchWalk walk;
    walk.Run(*this, Ide);
    TFinderList list;
    FResults.ForEachEntryContaining(text, [&](std::string_view name, std::string_view path) {
        list.Files.push_back({std::string(name), std::string(path)});
    });
    list.First = lokset::FirstSelection(
                     int(list.Files.size()),
                     [&](int i) { return std::string_view(list.Files[size_t(i)].Name); }, text)
                     .Row;
    return list;
}

void TCommandSearch::GetExtensions(platform::TStringList& list)
{
    list = Extensions;
}

void TCommandSearch::GetSearchDirs(platform::TStringList& list)
{
    list = Dirs;
}

bool TCommandSearch::SearchSubdirs()
{
    return Subdirs;
}

void TCommandSearch::AddProjectFile()
{
    if (ProjectFile)
        lokset::AddProjectFileOf(Ide, *this);
}

void TCommandSearch::AddResult(const std::string& fileName, const std::string& dir)
{
    FResults.Add(fileName, dir, KeepExtensions);
}

// --- The output -------------------------------------------------------------------------------

bool ReadOutputOption(const std::string& option, bool firstAllowed, TFinderOutput& output)
{
    if (option == "--json")
        output.Json = true;
    else if (option == "-0")
        output.Nul = true;
    else if (option == "--first" && firstAllowed)
        output.FirstOnly = true;
    else
        return false;
    return true;
}

int PrintFinderList(const char* command, const std::string& text, const TFinderList& list,
                    const TFinderOutput& output, std::FILE* out)
{
    std::vector<const TFoundFile*> shown;
    for (size_t i = 0; i < list.Files.size(); ++i)
        if (!output.FirstOnly || int(i) == list.First)
            shown.push_back(&list.Files[i]);
    const TFoundFile* first = list.First >= 0 ? &list.Files[size_t(list.First)] : nullptr;

    if (output.Json) {
        TJsonWriter json;
        json.BeginObject().Field("command", command).Field("text", text).Key("files").BeginArray();
        for (const TFoundFile* file : shown)
            json.BeginObject()
                .PathField("name", file->Name)
                .PathField("path", file->Path)
                .EndObject();
        json.EndArray();
        if (first)
            json.PathField("first", first->Path);
        else
            json.Key("first").Null();
        json.EndObject();
        Write(json.Text(), out);
        Write("\n", out);
    } else {
        for (const TFoundFile* file : shown) {
            if (output.Nul) {
                Write(file->Path, out);
                Write(std::string_view("\0", 1), out);
                continue;
            }
            if (!output.FirstOnly)
                Write(file == first ? "* " : "  ", out);
            Write(file->Path, out);
            Write("\n", out);
        }
    }
    return shown.empty() ? kExitFailure : kExitOk;
}

} // namespace tessaly
