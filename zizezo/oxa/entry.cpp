// The module's three exported entry points and the start-up of the first
// host message.
//
// The host calls acrxEntryPoint for every event that concerns the
// application.  Message 1 starts the kernel; every exception that reaches
// the entry -- a context jump that found no taker, the fatal stop and the
// exit unwinding (a thrown char) -- is swallowed here, because nothing may
// unwind into the host.
#include "entry.h"

#include <cstring>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/features.h"
#include "kern/fns/lcons.h"
#include "kern/src/inisym.h"
#include "kern/src/kversion.h"
#include "kern/src/symbol.h"
#include "zizezo/ads.h"

DEFSSYM(sym_arglist, "*arglist*");
DEFSSYM(sym_ubrk_allowed, "_%ubrk-allowed%");

namespace {

char appname[APPNAME_SIZE];

// ---- instance marker -------------------------------------------------------

// Constant-initialised, so it holds its value before any constructor runs:
// finding it set means the module's statics are being initialised a second
// time in this process.
bool instance_marker = false;

struct InstanceMarker {
  InstanceMarker() {
    if (instance_marker) ads_prompt("Error: second instance loaded\n\n\n\n\n\n\n\n\n\n");
    instance_marker = true;
  }
  ~InstanceMarker() { instance_marker = false; }
} instance_marker_guard;

// ---- the bridge's version --------------------------------------------------

void define_bridge_version() {
  provide_feature("zizezo");
  define_version_variables("oxaads", "v.2.0", "Sep  6 1996");
}

// ---- start-up --------------------------------------------------------------

void set_arglist() {
  LispObject name = make_string_copy(appname);
  LispObject list = cons(name, NIL);
  symbol_value(sym_arglist) = list;
  symbol_flags(sym_arglist) |= SYM_PROTECTED;
}

void start_up(void* packet) {
  acrxUnlockApplication(packet);  // the host may unload the application later
  set_application_name(ads_getappname());
  kernel_start();
  provide_feature("ACRXAPP");
  provide_feature("REL13");
  symbol_value(sym_ubrk_allowed) = NIL;
  set_arglist();
  // Leave the collector as the first request expects it: the age rule off
  // and no forced collection pending.
  gc_nomark_age = -1;
  gc_forced = false;
  // Next, with the library container and the loader: fetch the container's
  // "REVAZAZ" entry and load it, reporting "Init fails, exiting\n" through
  // ads_fail when it is missing; then run the request loop once.
}

// With the host-call layer, the ADS link state is set to 1 here, before
// any message is handled.
void dispatch_message(int message, void* packet) {
  switch (message) {
    case kInitAppMsg:
      start_up(packet);
      break;
    default:
      // The request loop and the command queue come here: messages 3, 4,
      // 5, 7, 8 and 9 post their request symbols, then the loop runs.
      break;
  }
}

}  // namespace

void set_application_name(const char* name) {
  if (!name) return;
  std::strncpy(appname, name, APPNAME_SIZE - 1);
  appname[APPNAME_SIZE - 1] = '\0';
}

const char* application_name() { return appname; }

INIT_HOOK(1, define_bridge_version);

// ---- exported entry points ---------------------------------------------------

extern "C" {

OXA_EXPORT int acrxEntryPoint(int message, void* packet) {
  try {
    dispatch_message(message, packet);
  } catch (...) {
    // Already reported by whoever threw; the host only ever sees 0.
  }
  return 0;
}

OXA_EXPORT unsigned acrxGetApiVersion() { return ACRX_API_VERSION; }

// On Linux the dynamic loader initialises the C++ run time (and every
// static record) when the module is loaded, so there is nothing to re-run.
OXA_EXPORT void _SetacrxPtp() {}

}  // extern "C"
