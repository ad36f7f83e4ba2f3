// libFuzzer target over the workbench's readers of project files: the MSBuild and BDS project
// readers, the group readers (make-file and XML forms) and the Pascal heading / uses scanner.
// No crash, no undefined behaviour, no hang; every byte range lies inside the text.
#include "workbench/core/uProjectFiles.h"
#include "workbench/core/uProjectSource.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    TProjectFileInfo info;
    ReadProjectFile("Fuzz.dproj", bytes, info, &error);
    ReadProjectFile("Fuzz.bdsproj", bytes, info, &error);
    for (const char* group : {"Fuzz.bpg", "Fuzz.groupproj", "Fuzz.bdsgroup"}) {
        std::vector<std::string> projects;
        ReadGroupFile(group, bytes, projects, &error);
    }
    CheckSource(bytes);
    (void)IsValidUnitName(bytes);
    return 0;
}
