// The kernel shell's stand-in for the host functions.
#pragma once

// SIGINT sets the flag that ads_usrbrk reports.
void minihost_install_break_handler();
