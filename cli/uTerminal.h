#pragma once
// Questions of the editing commands asked on the user's terminal: the question on stderr, the
// answer read from stdin. Only when both are terminals; a script or a pipe is never asked.

#include <string>

namespace tessaly {

/// True when stdin and stderr are both terminals.
bool CanAskOnTerminal();

/// Shows `text` (its CR / CR LF line breaks as new lines) with "[y/n/c]" (or "[y/n]" without
/// `allowCancel`) and reads answers until one is y, n or c: IDYES, IDNO or IDCANCEL. The end of
/// the input answers Cancel when allowed, No otherwise.
int AskOnTerminal(const std::string& text, bool allowCancel);

} // namespace tessaly
