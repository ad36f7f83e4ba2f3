#include "uFinderSearch.h"

#include "cli/uCommand.h"
#include "cli/uJson.h"

#include <algorithm>

namespace tessaly {

namespace {

// Writes by length and not up to a terminator, so a NUL byte can be written as well.
void Write(std::string_view bytes, std::FILE* out)
{
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// The lines gathered and written in large pieces: a million paths cost a million small writes
// into the stream otherwise.
class TPieceWriter {
public:
    explicit TPieceWriter(std::FILE* out) : FOut(out) { FPiece.reserve(cPiece + 4096); }
    ~TPieceWriter() { Flush(); }
    TPieceWriter(const TPieceWriter&) = delete;
    TPieceWriter& operator=(const TPieceWriter&) = delete;

    void Add(std::string_view bytes)
    {
        FPiece.append(bytes);
        if (FPiece.size() >= cPiece)
            Flush();
    }
    void Flush()
    {
        Write(FPiece, FOut);
        FPiece.clear();
    }

private:
    static constexpr size_t cPiece = 64 * 1024;
    std::FILE* FOut;
    std::string FPiece;
};

} // namespace

// --- The search -------------------------------------------------------------------------------

TFinderList TCommandSearch::List(const std::string& text)
{
    FLowerText = platform::LowerCase(text);
    FTextMatches = !text.empty() && text.find('\0') == std::string::npos;
    lokset::TSearchWalk walk;
    walk.Run(*this, Ide);
    // The walk has ended on this thread: nothing adds to the lists any more.
    TFinderList list;
    list.Names = &FNames;
    // Only names that contain the text were recorded: each is listed.
    list.Count = list.Names->Count();
    // The dialog's first item: the first listed name that begins with the text, else the first
    // listed. Those names stand together in the list's order.
    if (list.Count > 0) {
        const int prefixed = list.Names->FirstStartingWith(text);
        list.First = prefixed >= 0 ? prefixed : 0;
    }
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
    const std::string_view name = lokset::DisplayName(fileName, KeepExtensions);
    if (FTextMatches && lokset::ContainsFolded(name, FLowerText, FFoldBuffer))
        FNames.Add(name, dir, fileName);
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
    const size_t begin = output.FirstOnly ? size_t(std::max(list.First, 0)) : 0;
    const size_t end = output.FirstOnly ? (list.First >= 0 ? begin + 1 : 0) : size_t(list.Count);
    // Each path is written as its folder and its file name, straight from the list.
    TPieceWriter lines(out);
    const auto writePath = [&](int row) {
        std::string_view dir, fileName;
        list.Names->PathAt(row, dir, fileName);
        lines.Add(dir);
        lines.Add(fileName);
    };

    if (output.Json) {
        TJsonWriter json;
        json.BeginObject().Field("command", command).Field("text", text).Key("files").BeginArray();
        for (size_t i = begin; i < end; ++i) {
            const int row = int(i);
            json.BeginObject()
                .PathField("name", list.Names->Name(row))
                .PathField("path", list.Names->Path(row))
                .EndObject();
        }
        json.EndArray();
        if (list.First >= 0)
            json.PathField("first", list.Names->Path(list.First));
        else
            json.Key("first").Null();
        json.EndObject();
        Write(json.Text(), out);
        Write("\n", out);
    } else {
        for (size_t i = begin; i < end; ++i) {
            if (output.Nul) {
                writePath(int(i));
                lines.Add(std::string_view("\0", 1));
                continue;
            }
            if (!output.FirstOnly)
                lines.Add(int(i) == list.First ? "* " : "  ");
            writePath(int(i));
            lines.Add("\n");
        }
    }
    return end > begin ? kExitOk : kExitFailure;
}

} // namespace tessaly
