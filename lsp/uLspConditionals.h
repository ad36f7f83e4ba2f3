#pragma once
// Which parts of a text conditional compilation certainly keeps. A `{$IFDEF X}` (or
// `{$IFNDEF X}`) is decided only when the text itself has said whether X is defined: a
// `{$DEFINE X}` or `{$UNDEF X}` earlier, where it certainly applies, and no include file read
// since (an include file may define anything). Every other condition (`{$IF ...}`, `{$IFOPT}`,
// a symbol that the project, the compiler or the command line may define) is undecided, and so
// are both of its branches: the server never guesses which branch the compiler reads.

#include <cstdint>
#include <string>
#include <vector>

namespace lsp {

enum class TBranchState : uint8_t {
    Active,    ///< outside any conditional, or in branches that are decided and kept
    Inactive,  ///< in a branch that is decided and dropped
    Undecided, ///< in a branch of a condition that the text alone cannot decide
};

class TConditionalMap {
public:
    /// Reads the directives of `text` (line ends as they are).
    explicit TConditionalMap(const std::string& text);
    /// The state of the text at a byte offset.
    TBranchState StateAt(int32_t offset) const;

private:
    struct TChange {
        int32_t Offset; // from here on
        TBranchState State;
    };
    std::vector<TChange> FChanges; // in text order; none: Active everywhere
};

} // namespace lsp
