// Start-up shared by the fuzz targets.
#pragma once

#include "kern/src/lobject.h"

// Starts the kernel on the first call: errors are reported to a hook that
// drops them (a fuzz run signals thousands), and no keyboard-break hook is
// installed, so that a break the host answers ends the run with the error
// "unhandled keyboard interrupt".
//
// A compiled unit in fuzzed text ("#y") is read, its two modules made into
// compiled functions, and the main module answered, but its code is not
// run: the code is random, and through its literals (any symbol the text
// names) it could call any function of the kernel.  Running byte code is
// the module target's work.
void start_fuzz_kernel();

// The message of the latest error the hook dropped (a string), nil before
// the first.
LispObject last_fuzz_error();
void clear_last_fuzz_error();
