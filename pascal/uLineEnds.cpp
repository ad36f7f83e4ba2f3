#include "pascal/uLineEnds.h"

namespace pascal {

std::string ToCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    size_t run = 0; // start of the stretch not copied yet
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.append(text, run, i - run);
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            run = i + 1;
        } else if (c == '\n') {
            out.append(text, run, i - run);
            out += "\r\n";
            run = i + 1;
        }
    }
    out.append(text, run, text.size() - run);
    return out;
}

} // namespace pascal
