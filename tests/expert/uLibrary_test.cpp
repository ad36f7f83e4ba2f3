// The built add-in library as a file: what it exports and the version data it carries.

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const kLibrary = TESSALY_BINARY_DIR "/bin/Lokset110.so";

// The text a shell command prints on standard output. Its exit status is dropped, so callers judge
// the text alone, and a pipe that cannot be opened comes back as a message that fails their
// comparison.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "(cannot run " + command + ")";
    char chunk[4096];
    size_t n;
    // The count from fread bounds each append, so the chunk needs no terminator and zero bytes in
    // the output are kept.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    pclose(pipe);
    return output;
}

// The bytes of one section of a 64-bit ELF file, or "(no section)".
std::string ReadSection(const std::string& path, const std::string& name)
{
    // A path that cannot be opened reads as an empty file and fails the size check below.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
        file[EI_CLASS] != ELFCLASS64)
        return "(not a 64-bit ELF file)";
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    // Copies each header out, since its offset in the byte buffer need not be aligned for the
    // struct, and steps by the entry size the file itself states.
    auto sectionAt = [&](size_t i) {
        Elf64_Shdr section;
        std::memcpy(&section, file.data() + header.e_shoff + i * header.e_shentsize,
                    sizeof section);
        return section;
    };
    // Section names are offsets into this string table, so it has to be found before any name can
    // be compared.
    const Elf64_Shdr names = sectionAt(header.e_shstrndx);
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr section = sectionAt(i);
        if (file.data() + names.sh_offset + section.sh_name == name)
            return std::string(file.data() + section.sh_offset, section.sh_size);
    }
    return "(no section)";
}

TEST(ExpertLibraryTest, ExportsOnlyTheEntryPoint)
{
    // Every symbol the library itself defines in its dynamic table: "T INITWIZARD0001" alone.
    std::string defined =
        RunCommand(std::string("nm -D --defined-only ") + kLibrary + " | awk '{print $2, $3}'");
    // awk has dropped the address column, so the text does not change with the layout, while one
    // more export would add a line and fail here.
    EXPECT_EQ(defined, "T INITWIZARD0001\n");
}

TEST(ExpertLibraryTest, CarriesItsVersionData)
{
    std::string data = ReadSection(kLibrary, ".tessaly_version");
    // Up to the closing empty text; the section may be padded.
    size_t end = data.find(std::string("\0\0", 2));
    // The messages ReadSection returns for a failure hold no zero bytes, so they end up here and
    // are printed as the reason.
    ASSERT_NE(end, std::string::npos) << data;
    // One of the two closing zeros is kept so that the last entry also ends in a newline: for
    // "a\0b\0\0" the pair is found at 3, and the four characters kept become "a\nb\n".
    std::string text = data.substr(0, end + 1);
    for (char& c : text)
        if (c == '\0')
            c = '\n';
    EXPECT_EQ(text, "StringFileInfo\\040904E4\\Comments=\n"
                    "StringFileInfo\\040904E4\\CompanyName=\n"
                    "StringFileInfo\\040904E4\\FileDescription=\n"
                    "StringFileInfo\\040904E4\\FileVersion=1.1.0.1\n"
                    "StringFileInfo\\040904E4\\InternalName=\n"
                    "StringFileInfo\\040904E4\\LegalCopyright=\n"
                    "StringFileInfo\\040904E4\\LegalTrademarks=\n"
                    "StringFileInfo\\040904E4\\OriginalFilename=\n"
                    "StringFileInfo\\040904E4\\ProductName=\n"
                    "StringFileInfo\\040904E4\\ProductVersion=1.0.0.0\n"
                    "VarFileInfo\\Translation=0409,1252\n");
}

} // namespace
