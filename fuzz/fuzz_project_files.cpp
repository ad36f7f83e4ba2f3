// libFuzzer target over the workbench's readers of project files: the MSBuild and BDS project
// readers, the Lazarus project and package readers with the byte-exact tag walk under them, the
// group readers (make-file and XML forms) and the Pascal heading / uses scanner.
// No crash, no undefined behaviour, no hang; every byte range lies inside the text; a text that
// declares a document type is read by none of the XML readers.
#include "workbench/core/uLazarusProjects.h"
#include "workbench/core/uProjectFiles.h"
#include "workbench/core/uProjectSource.h"
#include "workbench/core/uXmlProlog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace workbench;

namespace {

void CheckRange(int32_t start, int32_t end, size_t size, const char* what)
{
    if (start < 0 || end < start || size_t(end) > size) {
        std::fprintf(stderr, "range out of the text: %s [%d, %d) of %zu\n", what, start, end, size);
        std::abort();
    }
}

void CheckSource(std::string_view text)
{
    TPascalSource source = ScanPascalSource(text);
    if (!source.HeadingKeyword.empty())
        CheckRange(source.HeadingNameStart, source.HeadingNameEnd, text.size(), "heading name");
    for (const TUsesEntry& e : source.Entries) {
        CheckRange(e.NameStart, e.NameEnd, text.size(), "entry name");
        if (e.HasFile)
            CheckRange(e.FileStart, e.FileEnd, text.size(), "entry file");
    }
}

// The tag walk runs on any bytes, well formed or not: every value range lies in the text.
void CheckXmlTags(std::string_view text)
{
    WalkXmlStartTags(text, [&](const TXmlStartTag& tag) {
        if (tag.Path.empty() || tag.Name().empty())
            std::abort();
        for (const TXmlAttribute& a : tag.Attributes)
            CheckRange(a.Start, a.End, text.size(), "attribute value");
    });
}

void MustBeRefused(bool read, const char* file)
{
    if (read) {
        std::fprintf(stderr, "a document type declaration was read as %s\n", file);
        std::abort();
    }
}

void CheckLazarus(std::string_view text, bool declaresType)
{
    for (const char* file : {"Fuzz.lpi", "Fuzz.lpk"}) {
        TLazarusProjectInfo info;
        std::string error;
        const bool read = ReadLazarusProject(file, text, info, &error);
        if (declaresType)
            MustBeRefused(read, file);
        if (!read) {
            if (error.find(file) == std::string::npos)
                std::abort(); // a refusal names the file
            continue;
        }
        for (const TLazarusEntry& e : info.Entries)
            for (const TXmlValue* v : {&e.FileName, &e.UnitName})
                if (v->Start >= 0)
                    CheckRange(v->Start, v->End, text.size(), "entry value");
        (void)info.Modules();
        (void)info.MainEntry();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool declaresType = HasDocumentTypeDeclaration(bytes);
    std::string error;
    for (const char* project : {"Fuzz.dproj", "Fuzz.bdsproj"}) {
        TProjectFileInfo info;
        const bool read = ReadProjectFile(project, bytes, info, &error);
        if (declaresType)
            MustBeRefused(read, project);
    }
    for (const char* group : {"Fuzz.bpg", "Fuzz.groupproj", "Fuzz.bdsgroup"}) {
        std::vector<std::string> projects;
        const bool read = ReadGroupFile(group, bytes, projects, &error);
        if (declaresType && std::string_view(group) != "Fuzz.bpg")
            MustBeRefused(read, group);
    }
    if (declaresType)
        MustBeRefused(CheckProjectXml("Fuzz.xml", bytes, &error), "Fuzz.xml");
    CheckXmlTags(bytes);
    CheckLazarus(bytes, declaresType);
    CheckSource(bytes);
    (void)IsValidUnitName(bytes);
    return 0;
}
