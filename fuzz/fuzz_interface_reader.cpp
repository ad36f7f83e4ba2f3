// libFuzzer target over the declaration scanner: no crash, no undefined behaviour, no hang, on
// any bytes, with include directives answered from the input itself (its second half, nested
// a few deep). Every declaration stands where it says: its name is the text at its line and
// column, in the text it came from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "index/uInterfaceScan.h"

using namespace identifiers;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name)
{
    std::fprintf(stderr, "invariant broken: %s (%s)\n", what, name.c_str());
    std::abort();
}

// The offset of the 1-based line and byte column, lines ended by CR LF, LF or a lone CR.
size_t OffsetOf(const std::string& text, int32_t line, int32_t column)
{
    size_t at = 0;
    for (int32_t l = 1; l < line; ++l) {
        while (at < text.size() && text[at] != '\n' && text[at] != '\r')
            ++at;
        if (at == text.size())
            return std::string::npos;
        at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    }
    return at + static_cast<size_t>(column - 1);
}

void CheckPlaces(const TUnitDeclarations& unit, const std::string& own, const std::string& included)
{
    for (const TDeclaration& d : unit.Declarations) {
        if (d.Name.empty())
            Fail("an empty name", d.Name);
        if (d.Line < 1 || d.Column < 1)
            Fail("a place before the text", d.Name);
        if (!d.File.empty() && d.File != "inc")
            Fail("a file that was never included", d.File);
        const std::string& text = d.File.empty() ? own : included;
        const size_t at = OffsetOf(text, d.Line, d.Column);
        if (at == std::string::npos || text.compare(at, d.Name.size(), d.Name) != 0)
            Fail("the name is not at its place", d.Name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    // The scan reads up to the first NUL, as from a file.
    std::string raw(reinterpret_cast<const char*>(data), size);
    raw.resize(std::strlen(raw.c_str()));
    const std::string own = raw.substr(0, raw.size() / 2);
    const std::string included = raw.substr(raw.size() / 2);

    TUnitDeclarations unit;
    int depth = 0, reads = 0;
    TInterfaceScanner* self = nullptr;
    TInterfaceScanner scanner(unit, [&](const std::string&) {
        if (depth >= 3 || ++reads > 16)
            return;
        ++depth;
        self->Scan(included.c_str(), "inc");
        --depth;
    });
    self = &scanner;
    scanner.Scan(own.c_str(), {});
    CheckPlaces(unit, own, included);
    return 0;
}
