/*
 * Keeps named text values under one registry key: the public functions pass a value name to two
 * local helpers, which do the opening, reading and writing.
 */
#include "uSettings.h"

#include "uRegistry.h"

namespace platform {

namespace {

std::string ReadString(const char* name)
{
    TRegistry reg(KEY_READ);
    // A missing key thus reads as "", the same as a missing value.
    if (!reg.OpenKey(cLoksetKey, false))
        return {};
    return reg.ReadString(name);
}

void WriteString(const char* name, const std::string& value)
{
    TRegistry reg(KEY_READ | KEY_WRITE);
    if (reg.OpenKey(cLoksetKey, true))
        reg.WriteString(name, value);
}

} // namespace

std::string ReadFindExtensions()
{
    std::string text = ReadString("FindExtensions");
    // Storing "" therefore brings the defaults back at the next read.
    return text.empty() ? cDefaultExtensions : text;
}

void WriteFindExtensions(const std::string& text)
{
    WriteString("FindExtensions", text);
}

void GetExtensions(TStringList& list)
{
    list.SetCommaText(ReadFindExtensions());
}

std::string LoadSearchPath()
{
    return ReadString("ProjectSearchPath");
}

void SaveSearchPath(const std::string& path)
{
    WriteString("ProjectSearchPath", path);
}

} // namespace platform
