/*
 * Walks the argument list with one cursor shared by NextOption and TakeValue. A caller loops on
 * NextOption and, for an option that needs a value, calls TakeValue before moving on; otherwise a
 * separate value would be read as an operand or option.
 */
#include "uOptionReader.h"

#include "cli/uCommand.h"

#include <cstring>

namespace tessaly {

bool TOptionReader::NextOption()
{
    while (FNext < FArgs.size()) {
        const std::string& arg = FArgs[FNext++];
        if (FOptionsEnded || arg.size() < 2 || arg[0] != '-') {
            FOperands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            FOptionsEnded = true;
            continue;
        }
        // Only long options are split, at the first '=': "--a=b=c" yields "--a" and "b=c", while
        // "-x=1" stays whole.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        FHasInlineValue = equals != std::string::npos;
        FOption = FHasInlineValue ? arg.substr(0, equals) : arg;
        FInlineValue = FHasInlineValue ? arg.substr(equals + 1) : std::string();
        return true;
    }
    return false;
}

bool TOptionReader::TakeValue(std::string& value)
{
    if (FHasInlineValue) {
        value = FInlineValue;
        return true;
    }
    if (FNext >= FArgs.size())
        return false;
    value = FArgs[FNext++];
    return true;
}

int UsageError(std::FILE* err, const char* command, const char* usage, const std::string& message)
{
    const char* blank = std::strstr(usage, "\n\n");
    // The added 1 keeps the newline that ends the last synopsis line.
    const size_t synopsis = blank ? size_t(blank - usage) + 1 : std::strlen(usage);
    std::fprintf(err, "tessaly %s: %s\n", command, message.c_str());
    std::fwrite(usage, 1, synopsis, err);
    std::fprintf(err, "Try 'tessaly %s --help'.\n", command);
    return kExitUsage;
}

} // namespace tessaly
