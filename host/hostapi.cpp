// The host functions fesk exports to the module.  The module resolves them
// from the process when it is loaded (fesk is linked with -rdynamic), as an
// application module resolves them from the CAD program.
#include "host/hostapi.h"
#include "host/console.h"

#include "host/apps.h"


#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zizezo/ads.h"

namespace fesk {
namespace {

std::string module_path;
int function_code = -1;
bool unlocked = false;
bool exited = false;
int exit_status = 0;
volatile std::sig_atomic_t break_requested = 0;
volatile std::sig_atomic_t interrupts = 0;  // every one, polled or not

void on_interrupt(int) {
  break_requested = 1;
  interrupts = interrupts + 1;
}

}  // namespace

void set_module_path(const std::string& path) { module_path = path; }
void set_function_code(int code) { function_code = code; }
bool application_unlocked() { return unlocked; }
bool application_exited() { return exited; }
int application_exit_status() { return exit_status; }

int interrupt_count() { return fesk::interrupts; }

void install_break_handler() {
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace fesk

extern "C" {

OXA_EXPORT void acrxUnlockApplication(void*) { fesk::unlocked = true; }

// The command line is the terminal: the text goes out at once, so that what
// the module writes interleaves correctly with anything else on stdout.
OXA_EXPORT int ads_prompt(const char* text) {
  fesk::console_write(text);
  return RTNORM;
}

OXA_EXPORT const char* ads_getappname() {
  return fesk::module_path.empty() ? nullptr : fesk::module_path.c_str();
}

OXA_EXPORT int ads_getfuncode() { return fesk::function_code; }

// Each failure report is a line of its own on standard error.
OXA_EXPORT int ads_fail(const char* text) {
  fesk::record_failure(text);
  std::size_t n = std::strlen(text);
  std::fprintf(stderr, "fesk: %s%s", text, n > 0 && text[n - 1] == '\n' ? "" : "\n");
  std::fflush(stderr);
  return RTNORM;
}

OXA_EXPORT void ads_exit(int status) {
  fesk::exited = true;
  fesk::exit_status = status;
}

// Letters are the ASCII ones only: text on Linux is UTF-8, whose multi-byte
// characters a byte-wise conversion of other codes would break.
OXA_EXPORT int ads_toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
OXA_EXPORT int ads_tolower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Answers whether an interrupt arrived since the last test, and forgets it.
OXA_EXPORT int ads_usrbrk() {
  int requested = fesk::break_requested;
  fesk::break_requested = 0;
  return requested;
}


}  // extern "C"
