// The uses walk as it stood before it learnt to stop where no further list can start, over the
// reference lexer: what the differential tests and fuzzers compare the production walk with.
#pragma once

#include "pascal/uUsesWalk.h"

namespace pascal::reference {

/// The lists of a text, read to its last token, as pascal::WalkUsesFile did.
TUsesWalkFile WalkUsesFile(const std::string& Text);

} // namespace pascal::reference
