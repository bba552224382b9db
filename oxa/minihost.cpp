// The kernel shell's host: the host functions the kernel calls, answered
// without a CAD program.  The prompt line is standard error; a user break
// is a SIGINT seen since the last poll.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxa/minihost.h"
#include "zizezo/ads.h"

namespace {
volatile std::sig_atomic_t interrupted = 0;
void on_sigint(int) { interrupted = 1; }
}  // namespace

void minihost_install_break_handler() { std::signal(SIGINT, on_sigint); }

extern "C" {

void acrxUnlockApplication(void*) {}

int ads_prompt(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  return RTNORM;
}

const char* ads_getappname() { return "oxa"; }
int ads_getfuncode() { return -1; }

int ads_fail(const char* text) {
  std::fputs(text, stderr);
  return RTNORM;
}

int ads_usrbrk() {
  int v = interrupted;
  interrupted = 0;
  return v;
}


}  // extern "C"
