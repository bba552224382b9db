// The link check, the status value and check, the cancel handling, the
// input answer and the host answer buffer.
#include "zizezo/oxa/adsstatus.h"

#include <cstring>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/src/bind.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"
#include "zizezo/ads.h"

DEFSSYM(kw_ads_fail, ":ADS-FAIL");
DEFSSYM(kw_ads_reject, ":ADS-REJECT");
DEFSSYM(kw_ads_cancel, ":ADS-CANCEL");
DEFSSYM(kw_ads_error, ":ADS-ERROR");
DEFSSYM(sym_rtcan_hook, "_%RTCAN-hook%");

int ads_link_state = 0;
char host_answer[HOST_ANSWER_SIZE];

namespace {

LispObject input_result = NIL;
GC_PROTECT_STATIC(input_result);

}  // namespace

bool lads_link_check(bool quiet) {
  if (ads_link_state > 0) return true;
  if (quiet) return false;
  lisp_error("ADS not initialized yet");
}

LispObject lads_status(int code) {
  switch (code) {
    case RTNORM:
    case RTERROR: return NIL;
    case RTCAN: return kw_ads_cancel;
    case RTREJ: return kw_ads_reject;
    case RTFAIL: return kw_ads_fail;
    default: return make_fixnum(code);
  }
}

// Hooks run as every native call of Lisp hook code does: with the caller's
// lexical environment and the argument registers saved around them.
void lads_run_hook(LispObject hook, const LispObject* arg) {
  BindScope scope;
  bind(sym_global_lexical_env, env_chain);
  save_registers();
  if (arg)
    call(hook, *arg);
  else
    call(hook);
  restore_registers();
}

void lads_cancel() {
  LispObject hook = symbol_value(sym_rtcan_hook);
  if (hook == NIL) lisp_error("Function cancelled");
  lads_run_hook(hook, nullptr);
}

bool lads_check(int code) {
  switch (code) {
    case RTNORM: return true;
    case RTERROR: lisp_error("ADS request error");
    case RTCAN: lads_cancel(); return false;
    case RTREJ: lisp_error("ADS request rejected");
    case RTFAIL: lisp_error("ADS call failure");
    default: lisp_error("unknown ADS call error:", make_fixnum(code));
  }
}

bool lads_input_answer(int code) {
  input_result = NIL;
  if (code == RTNORM) return true;
  if (code == RTCAN) lads_cancel();
  // -RTKWORD is the other keyword answer, 5005.
  if (code == RTCAN || code == RTKWORD || code == -RTKWORD) {
    if (ads_getinput(host_answer_buffer()) == RTNORM) input_result = host_answer_string();
  }
  return false;
}

LispObject lads_input_result() { return input_result; }

char* host_answer_buffer() {
  host_answer[0] = '\0';
  return host_answer;
}

LispObject host_answer_string() {
  host_answer[HOST_ANSWER_SIZE - 1] = '\0';
  return make_string_copy(host_answer);
}

const char* host_chars(LispObject string) { return string_chars(string); }

namespace {
constexpr const char* ERRNO_NAME = "ERRNO";
}  // namespace

void lads_clear_errno() {
  resbuf zero{};
  zero.type = RT_SHORT;
  zero.value.short_int = 0;
  ads_setvar(ERRNO_NAME, &zero);  // a host without ERRNO is read as such
}

int lads_read_errno() {
  resbuf value{};
  value.type = RT_NONE;
  if (ads_getvar(ERRNO_NAME, &value) != RTNORM) return -1;
  if (value.type == RT_SHORT) return value.value.short_int;
  if (value.type == RT_STR) acad_free(value.value.string);
  return -1;
}
