#include "pascal/uLineEnds.h"

#include <cstring>

namespace pascal {

namespace {

const char* Find(const char* from, const char* end, char c)
{
    if (from == end) // memchr takes no null pointer, not even for no bytes
        return end;
    const void* at = std::memchr(from, c, static_cast<size_t>(end - from));
    return at ? static_cast<const char*>(at) : end;
}

} // namespace

std::string ToCrLf(std::string_view text)
{
    std::string out;
    ToCrLf(text, out);
    return out;
}

void ToCrLf(std::string_view text, std::string& out)
{
    // Each line is copied whole: memchr finds the line ends far faster than a byte loop.
    // At most every byte becomes two; the string is cut to size at the end.
    if (text.empty()) {
        out.clear();
        return;
    }
    if (out.size() < text.size() * 2)
        out.resize(text.size() * 2);
    char* o = out.data();
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* cr = Find(p, end, '\r');
    const char* lf = Find(p, end, '\n');
    while (p < end) {
        const char* stop = cr < lf ? cr : lf;
        std::memcpy(o, p, static_cast<size_t>(stop - p));
        o += stop - p;
        if (stop == end)
            break;
        *o++ = '\r';
        *o++ = '\n';
        p = stop + 1;
        if (stop == cr) {
            if (p < end && *p == '\n')
                ++p;
            cr = Find(p, end, '\r');
        }
        if (lf < p)
            lf = Find(p, end, '\n');
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

} // namespace pascal
