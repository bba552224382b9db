// Command input to the host (ads-cmd), with its trace, and calls of other
// applications' external functions (ads-invoke).
#include <string>

#include "kern/fns/lreal.h"
#include "kern/fns/lstring.h"
#include "kern/io/print.h"
#include "kern/io/stream.h"
#include "kern/src/cons.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/lentity.h"
#include "zizezo/oxa/lresb.h"
#include "zizezo/oxa/resbuf.h"

DEFSSYM(sym_trace_acad_command, "*trace-acad-command*");
DEFSSYM(sym_ads_cmd_error_hook, "_%ads-cmd-error-hook%");

namespace {

// The poll before a request that may run long in the host: a break the
// user asked for is handled before anything is sent.
void poll_break_before_request() { user_break_check(); }

// ---- sending one item ------------------------------------------------------------

// The entity of an item, which must be live.
void item_entity(LispObject entity, LispObject item, std::int32_t name[2]) {
  if (!handle_live(entity)) lisp_error("killed entity:", item);
  handle_name(entity, name);
}

int point_type(int n) { return n == 3 ? RT_3DPOINT : RT_POINT; }

// A list of an entity and a point: the entity picked at that point.
bool entity_point_p(LispObject item) {
  if (!consp(item) || !lentityp(car_ref(item))) return false;
  LispObject rest = cdr_ref(item);
  return consp(rest) && cdr_ref(rest) == NIL && lisp_point_p(car_ref(rest));
}

// One ads_command call: the item's typed values and the end marker.  A
// list that is neither a point nor an entity point sends the end marker
// alone, as nil does.
int send_item(LispObject item) {
  if (item == NIL) return ads_command(RT_NONE);
  if (fixnump(item)) return ads_command(RT_SHORT, static_cast<int>(fixnum_value(item)), RT_NONE);
  if (stringp(item)) return ads_command(RT_STR, host_chars(item), RT_NONE);
  if (realp(item)) return ads_command(RT_REAL, real_value(item), RT_NONE);
  if (consp(item)) {
    double xyz[3];
    if (int n = lads_list_to_point(item, xyz, true); n > 0) return ads_command(point_type(n), xyz, RT_NONE);
    if (!entity_point_p(item)) return ads_command(RT_NONE);
    std::int32_t name[2];
    item_entity(car_ref(item), item, name);
    int n = lads_list_to_point(car_ref(cdr_ref(item)), xyz, false);
    return ads_command(RT_LB, RT_ENTITY, name, point_type(n), xyz, RT_LE, RT_NONE);
  }
  if (lentityp(item)) {
    std::int32_t name[2];
    item_entity(item, item, name);
    return ads_command(RT_ENTITY, name, RT_NONE);
  }
  if (lselsetp(item)) {
    if (!handle_live(item)) lisp_error("killed selset:", item);
    std::int32_t name[2];
    handle_name(item, name);
    return ads_command(RT_SELSET, name, RT_NONE);
  }
  bad_value("ACAD command:", item);
}

// The result of one item from the host's answer: nil once taken; the
// answer code itself after a handled cancel or a request error the hook
// took.
LispObject item_result(int code, LispObject item) {
  switch (code) {
    case RTNORM: return NIL;
    case RTFAIL: lisp_error("ACAD command link failure:", item);
    case RTREJ: lisp_error("ACAD command rejected:", item);
    case RTCAN: lads_cancel(); return make_fixnum(RTCAN);
    case RTERROR: {
      LispObject hook = symbol_value(sym_ads_cmd_error_hook);
      if (hook == NIL) lisp_error("invalid ACAD command:", item);
      lads_run_hook(hook, &item);
      return make_fixnum(RTERROR);
    }
    default: lisp_error("unknoun error in ACAD command:", item);
  }
}

// ---- the trace ----------------------------------------------------------------------

// The trace of one ads-cmd call on *trace-output*: "ACAD command: (" on a
// fresh line, the items printed as they are sent, ")" and a line end.  An
// item that fails leaves the line open.
class CommandTrace {
 public:
  CommandTrace() : stream_(trace_stream()), gp_(stream_) {
    if (stream_ == NIL) return;
    if (stream_last_char(stream_) != '\n') stream_write_char(stream_, '\n');
    write("ACAD command: (");
  }
  void item(LispObject o, bool first) {
    if (stream_ == NIL) return;
    if (!first) write(" ");
    prin1(o, stream_);
  }
  void finish() {
    if (stream_ == NIL) return;
    write(")\n");
    stream_flush(stream_);
  }

 private:
  static LispObject trace_stream() {
    if (symbol_value(sym_trace_acad_command) == NIL) return NIL;
    return output_stream_arg(symbol_value(sym_trace_output));
  }
  void write(const std::string& text) { stream_write_chars(stream_, text.data(), text.size()); }
  LispObject stream_;
  GcProtect<1> gp_;
};

// (ads-cmd item ...): each item is its own ads_command call, in order; the
// result is the last item's.  Without items one empty command is sent.
LispObject lisp_ads_cmd(int argc, LispObject* argv) {
  poll_break_before_request();
  lads_link_check(false);
  CommandTrace trace;
  LispObject result = NIL;
  LispObject none = NIL;
  for (int i = 0; i < (argc == 0 ? 1 : argc); ++i) {
    LispObject item = argc == 0 ? none : argv[i];
    if (argc > 0) trace.item(item, i == 0);
    result = item_result(send_item(item), item);
  }
  trace.finish();
  return result;
}

// ---- calls of external functions ------------------------------------------------------

// A result chain of several records is a list: LB and LE go round it.
// Should either record not be had, the chain stays as it came.
resbuf* as_list(resbuf* chain) {
  if (!chain->next) return chain;
  resbuf* begin = ads_newrb(RT_LB);
  resbuf* end = ads_newrb(RT_LE);
  if (!begin || !end) {
    ads_relrb(begin);
    ads_relrb(end);
    return chain;
  }
  begin->next = chain;
  rb_last(chain)->next = end;
  return begin;
}

// (ads-invoke name [arguments]): the external function's result chain, or
// the status value of the host's answer when none came back.
LispObject lisp_ads_invoke(int argc, LispObject* argv) {
  poll_break_before_request();
  check_argc(argc, 1, 2);
  // The name is copied: the call may run Lisp code that moves strings.
  std::string name(host_chars(string_designator_arg(argv[0])));
  LispObject arguments = argc == 2 && argv[1] != NIL ? lresb_arg(argv[1]) : NIL;
  lads_link_check(false);
  resbuf head{};
  head.type = RT_STR;
  head.value.string = name.data();
  head.next = arguments != NIL ? lresb_record(arguments) : nullptr;
  resbuf* result = nullptr;
  int code = ads_invoke(&head, &result);
  if (!result) return lads_status(code);
  return lads_wrap_chain(as_list(result));
}

}  // namespace

LISP_SUBR("ads-cmd", lisp_ads_cmd);
LISP_SUBR("ads-invoke", lisp_ads_invoke);
