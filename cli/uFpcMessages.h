#pragma once
// The messages of the Free Pascal compiler that stand at a place in a file,
// `FILE(LINE,COL) Error: TEXT` (with `-vq`, `Error: (5000) TEXT`), and the identifier of those
// that say it is not declared.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

struct TFpcMessage {
    std::string File; ///< as the compiler wrote it (with `-vb`, its full path)
    int32_t Line = 0;
    int32_t Column = 0; ///< 0 when the compiler gave none
    std::string Level;  ///< "Error", "Fatal", "Warning", "Note", "Hint"
    std::string Text;   ///< after the level and its number
};

/// The positioned messages of a compiler's output, in order; other lines are skipped.
std::vector<TFpcMessage> PositionedMessages(const std::string& output);

/// The identifier an error says is not declared (`Identifier not found "X"`,
/// `Unknown identifier "X"`, and for a pointer's type `Forward type not resolved "X"`); empty
/// for any other message.
std::string UndeclaredIdentifier(const TFpcMessage& message);

/// The errors among `messages`: every positioned error and fatal error but the closing count
/// ("There were 3 errors compiling module, stopping").
size_t ErrorCount(const std::vector<TFpcMessage>& messages);

} // namespace tessaly
