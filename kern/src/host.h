// The few host services the kernel itself calls: the command line for
// start-up messages, hard errors and assertions, the user-break test that
// the break polls ask, and the application's file name.  Only host.cpp
// knows the bridge's host interface, so the kernel's layers stay below the
// bridge.
#pragma once

void host_prompt(const char* text);  // writes text on the host's command line
bool host_user_break();              // true when the user asked for a break
// The file name under which the host knows this application; null when the
// host has none.
const char* host_application_name();
