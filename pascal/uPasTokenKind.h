// The kinds of the Pascal lexer's tokens, keywords included, generated from their one list.
#pragma once

#include <cstdint>

namespace pascal {

enum TTokenKind : uint8_t {
#define TOKEN(Kind) Kind,
#define KEYWORD(Kind, Spelling) Kind,
#include "pascal/uPasTokenKinds.def"
};

} // namespace pascal
