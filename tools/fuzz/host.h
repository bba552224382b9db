// The host functions of the fuzz targets, and the two things a target sets
// or reads through them: when the user-break poll answers "break", and
// whether the kernel reported a failed assertion.
#pragma once

namespace fuzz_host {

// ads_usrbrk answers "no break" to the next `polls` polls, then "break" to
// every poll until the next call; a negative count never breaks (the
// start-up state).  A target bounds a run that may loop forever with it:
// each break runs the kernel's keyboard-break handler, which ends the run
// with a Lisp error while no break hook is installed.
void break_after(int polls);

// Whether the kernel printed "Assert failed" since the last clear: an
// assertion of the kernel's own, reached from fuzzed input, is a fault even
// though it arrives as a Lisp error.
bool assertion_reported();
void clear_assertion_report();

}  // namespace fuzz_host
