// libFuzzer target over the settings' text formats: comma text and the registry-style store file.
// No crash, no undefined behaviour; what is written reads back as it was.
#include "platform/uRegFile.h"
#include "platform/uStringList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
}

void CheckCommaText(const std::string& text)
{
    platform::TStringList list;
    list.SetCommaText(text);
    platform::TStringList again;
    again.SetCommaText(list.CommaText());
    if (again.Count() != list.Count())
        Fail("comma text item count");
    for (int i = 0; i < list.Count(); ++i)
        if (again[i] != list[i])
            Fail("comma text item");
}

void CheckStoreFile(const QByteArray& text)
{
    QSettings::SettingsMap map;
    QString error;
    if (!platform::regfile::Parse(text, map, error))
        return;
    QByteArray rendered;
    if (!platform::regfile::Render(map, rendered))
        return;
    QSettings::SettingsMap again;
    if (!platform::regfile::Parse(rendered, again, error))
        Fail("store file written that does not read back");
    if (again != map)
        Fail("store file values");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckCommaText(text);
    CheckStoreFile(QByteArray(text.data(), qsizetype(text.size())));
    return 0;
}
