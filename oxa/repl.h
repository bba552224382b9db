// The interactive read-eval-print loop of the kernel shell.
#pragma once

namespace oxa {

// Runs until end of input or (exit).  With a terminal, lines are read with
// line editing and history.  Answers the exit status.
int run_repl(bool terminal);

}  // namespace oxa
