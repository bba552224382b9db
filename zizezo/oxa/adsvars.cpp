// The host's system variables and the AutoLISP symbols it keeps: each value
// crosses as a result buffer.
#include "kern/fns/lstring.h"
#include "kern/src/inisym.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsargs.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/lresb.h"
#include "zizezo/oxa/resbuf.h"

namespace {

// (GETVAR name): the variable's value, or nil when the host has none.  A
// string value is the caller's, given back once copied.
LispObject lisp_getvar(LispObject name) {
  host_string_arg(name);
  lads_link_check(false);
  resbuf value{};
  value.type = RT_NONE;
  if (ads_getvar(host_chars(name), &value) != RTNORM) return NIL;
  struct FreeString {
    resbuf& rb;
    ~FreeString() {
      if (rb.type == RT_STR) acad_free(rb.value.string);
    }
  } release{value};
  return lads_rb_to_value(&value, NIL, RB_TABLE_PLAIN);
}

// (SETVAR name value): the value once the host has taken it.
LispObject lisp_setvar(LispObject name, LispObject value) {
  host_string_arg(name);
  RbScratch rb;
  if (!lads_value_to_rb(value, &rb.rb, true)) bad_value("AutoCAD variable value:", value);
  lads_link_check(false);
  if (ads_setvar(host_chars(name), &rb.rb) != RTNORM) lisp_error("AutoCAD variable setting rejected:", name, value);
  return value;
}

// (ads-getsym name): a new chain of the symbol's value, or nil.
LispObject lisp_ads_getsym(LispObject name) {
  LispObject label = string_designator_arg(name);
  lads_link_check(false);
  resbuf* chain = nullptr;
  int code = ads_getsym(host_chars(label), &chain);
  if (code != RTNORM) {
    ads_relrb(chain);  // a host that answers a failure with a chain still gives it away
    return NIL;
  }
  return lads_wrap_chain(chain);
}

// (ads-putsym name value [quiet]): the value's chain becomes the symbol's
// value.  Quiet, a refusal answers nil; otherwise it goes through the
// status check.
LispObject lisp_ads_putsym(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject label = string_designator_arg(argv[0]);
  LispObject value = lresb_arg(argv[1]);
  bool quiet = argc == 3 && argv[2] != NIL;
  lads_link_check(false);
  int code = ads_putsym(host_chars(label), lresb_record(value));
  if (quiet) return code == RTNORM ? value : NIL;
  lads_check(code);
  return value;
}

}  // namespace

LISP_SUBR("GETVAR", lisp_getvar);
LISP_SUBR("SETVAR", lisp_setvar);
LISP_SUBR("ads-getsym", lisp_ads_getsym);
LISP_SUBR("ads-putsym", lisp_ads_putsym);
