// The few host services the kernel itself calls: the command line for
// start-up messages, hard errors and assertions, and the user-break test
// that the break polls ask.  Only host.cpp knows the bridge's host
// interface, so the kernel's layers stay below the bridge.
#pragma once

void host_prompt(const char* text);  // writes text on the host's command line
bool host_user_break();              // true when the user asked for a break
