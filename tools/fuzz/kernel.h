// Start-up shared by the fuzz targets.
#pragma once

#include "kern/src/lobject.h"

// Starts the kernel on the first call: errors are reported to a hook that
// drops them (a fuzz run signals thousands), and no keyboard-break hook is
// installed, so that a break the host answers ends the run with the error
// "unhandled keyboard interrupt".
void start_fuzz_kernel();

// The message of the latest error the hook dropped (a string), nil before
// the first.
LispObject last_fuzz_error();
void clear_last_fuzz_error();
