/*
 * Puts a question on stderr and reads the reply from stdin, which keeps prompts out of a
 * redirected stdout. The asking does not test for terminals itself.
 */
#include "uTerminal.h"

#include "platform/uDialogs.h"

#include <cctype>
#include <cstdio>

#include <unistd.h>

namespace tessaly {

namespace {

std::string WithNewLines(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // A CR LF pair is one break: "a\r\nb" becomes "a\nb", without an empty line between.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

bool CanAskOnTerminal()
{
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
}

int AskOnTerminal(const std::string& text, bool allowCancel)
{
    std::fflush(stdout);
    std::string prompt = WithNewLines(text) + (allowCancel ? " [y/n/c] " : " [y/n] ");
    for (;;) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
        char line[256];
        // End of input or a read error must leave the loop, which would otherwise ask forever.
        if (!std::fgets(line, sizeof line, stdin)) {
            std::fputs("\n", stderr);
            return allowCancel ? platform::IDCANCEL : platform::IDNO;
        }
        std::string answer = line;
        size_t first = answer.find_first_not_of(" \t\r\n");
        // Only the first non-blank character counts: " Yes" gives 'y', a blank line '\0', which
        // asks again.
        char c =
            first == std::string::npos ? '\0' : char(std::tolower((unsigned char)answer[first]));
        if (c == 'y')
            return platform::IDYES;
        if (c == 'n')
            return platform::IDNO;
        if (c == 'c' && allowCancel)
            return platform::IDCANCEL;
    }
}

} // namespace tessaly
