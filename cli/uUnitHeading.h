#pragma once
// Whether a Pascal text is a unit at all: its first token, past blanks, comments and
// directives, is the `unit` keyword.

#include <string>

namespace tessaly {

bool HasUnitHeading(const std::string& text);

} // namespace tessaly
