/*
 * Turns the text output of Free Pascal into messages with a file, line and column, and answers two
 * questions about them. PositionedMessages goes through the output line by line, finds the level
 * and has ReadPlace take apart what stands before it; lines without a readable place are dropped.
 * UndeclaredIdentifier and ErrorCount then work on the parsed level and text alone, so they rely
 * on the message number having been removed.
 */
#include "cli/uFpcMessages.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace tessaly {

namespace {

// An empty text is refused, so a place such as "(4,)" is not read as column 0.
bool AllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The compiler names what it does not know as written: one identifier.
bool IsIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// "FILE(LINE)" or "FILE(LINE,COL)": the file may hold parentheses of its own.
bool ReadPlace(const std::string& place, TFpcMessage& message)
{
    // The shortest place has four characters, as in "a(1)".
    if (place.size() < 4 || place.back() != ')')
        return false;
    // The last parenthesis opens the position: "a(1).pas(4,3)" gives the file "a(1).pas" and the
    // inside "4,3".
    const size_t open = place.rfind('(');
    if (open == std::string::npos || open == 0)
        return false;
    const std::string inside = place.substr(open + 1, place.size() - open - 2);
    const size_t comma = inside.find(',');
    const std::string line = inside.substr(0, comma);
    const std::string column = comma == std::string::npos ? "0" : inside.substr(comma + 1);
    // Nine digits at most keep the value below 1000000000, which fits int32_t. The message is
    // filled only after this test, so a refused place leaves it untouched.
    if (!AllDigits(line) || !AllDigits(column) || line.size() > 9 || column.size() > 9)
        return false;
    message.File = place.substr(0, open);
    message.Line = int32_t(std::atol(line.c_str()));
    message.Column = int32_t(std::atol(column.c_str()));
    return true;
}

} // namespace

std::vector<TFpcMessage> PositionedMessages(const std::string& output)
{
    std::vector<TFpcMessage> messages;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (const char* level : {"Error", "Fatal", "Warning", "Note", "Hint"}) {
            const std::string marker = std::string(") ") + level + ": ";
            // The marker starts with the closing parenthesis of the place, so at + 1 below keeps
            // that character for ReadPlace.
            const size_t at = line.find(marker);
            if (at == std::string::npos)
                continue;
            TFpcMessage message;
            if (!ReadPlace(line.substr(0, at + 1), message))
                continue;
            message.Level = level;
            message.Text = line.substr(at + marker.size());
            // With -vq the message's number comes first: "(5000) Identifier not found".
            if (message.Text.size() > 2 && message.Text[0] == '(') {
                // For "(5000) Identifier not found" close is 5, the digits are characters 1 to 4,
                // and 7 characters are erased. A text that opens with other words in parentheses
                // stays whole.
                const size_t close = message.Text.find(") ");
                if (close != std::string::npos && AllDigits(message.Text.substr(1, close - 1)))
                    message.Text.erase(0, close + 2);
            }
            messages.push_back(std::move(message));
            break;
        }
    }
    return messages;
}

std::string UndeclaredIdentifier(const TFpcMessage& message)
{
    if (message.Level != "Error")
        return {};
    for (const char* wording :
         {"Identifier not found \"", "Unknown identifier \"", "Forward type not resolved \""}) {
        const std::string prefix = wording;
        // The name must run up to a quote that ends the text. If the text is the bare prefix, its
        // own quote passes this test, the name comes out empty and IsIdentifier refuses it.
        if (message.Text.rfind(prefix, 0) != 0 || message.Text.back() != '"')
            continue;
        const std::string name =
            message.Text.substr(prefix.size(), message.Text.size() - prefix.size() - 1);
        return IsIdentifier(name) ? name : std::string();
    }
    return {};
}

size_t ErrorCount(const std::vector<TFpcMessage>& messages)
{
    size_t count = 0;
    // The closing count arrives as a Fatal of its own: two errors followed by "There were 2
    // errors" count as 2, not 3.
    for (const TFpcMessage& m : messages)
        if (m.Level == "Error" || (m.Level == "Fatal" && m.Text.rfind("There were ", 0) != 0))
            ++count;
    return count;
}

} // namespace tessaly
