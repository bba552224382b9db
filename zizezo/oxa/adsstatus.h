// The conventions every primitive that calls the host shares: the link
// check, the status value, the status check, the input answer and the host
// answer buffer.
#pragma once
#include <cstddef>

#include "kern/src/lobject.h"

// 0 until the host's first message, 1 from then on: the entry point sets it
// before anything else, and nothing sets it back.
extern int ads_link_state;

// The link check: true when the link state is positive; otherwise false
// when quiet, else the error "ADS not initialized yet".
bool lads_link_check(bool quiet);

// The status value of a host result code: nil for RTNORM and RTERROR,
// :ADS-CANCEL, :ADS-REJECT, :ADS-FAIL, or the code itself as an integer.
LispObject lads_status(int code);

// The status check.  RTNORM answers true.  RTCAN runs the cancel handling:
// the error "Function cancelled" when `_%RTCAN-hook%` is nil, else a call
// of the hook; when the hook returns, the answer is false and the caller
// finishes as on success unless it has its own rule for a handled cancel.
// Every other code signals: "ADS request error", "ADS request rejected",
// "ADS call failure", or "unknown ADS call error:" with the code.
bool lads_check(int code);

// The cancel handling alone, as lads_check runs it for RTCAN.
void lads_cancel();

// Calls a Lisp hook from a primitive, with the one argument *arg, or none
// when arg is null; an error in the hook leaves the primitive.
void lads_run_hook(LispObject hook, const LispObject* arg);

// The input answer after an interactive host call: true for RTNORM, when
// the caller builds its own result.  Otherwise false, and
// lads_input_result() holds what the caller returns: after a cancel (and
// its handling) or a keyword answer (5005, -5005), the typed text that
// ads_getinput gives, as a new string, when it answers RTNORM; nil in every
// other case.  The slot is a collector root; it is cleared by the next
// lads_input_answer.
bool lads_input_answer(int code);
LispObject lads_input_result();

// The status keywords; :ADS-ERROR is never returned by a primitive.
extern LispObject kw_ads_fail, kw_ads_reject, kw_ads_cancel, kw_ads_error;
// _%RTCAN-hook%: nil, or a function of no arguments run on a cancel.
extern LispObject sym_rtcan_hook;

// The host answer buffer: the host writes a NUL-terminated string answer
// into it; host_answer_string copies what is there (cut at the buffer's
// end) into a new Lisp string.  Nothing keeps a pointer into it past the
// primitive that filled it.
constexpr std::size_t HOST_ANSWER_SIZE = 512;
extern char host_answer[HOST_ANSWER_SIZE];
// Clears the buffer before a host call, so that a host that answers RTNORM
// without writing leaves an empty string rather than a stale one.
char* host_answer_buffer();
LispObject host_answer_string();

// The characters of a Lisp string, NUL-terminated, for a host call.  Valid
// until the next allocation (string memory may be compacted).
const char* host_chars(LispObject string);

// The host variable ERRNO: set to the 16-bit integer 0, and read (its
// number, or -1 when the host has none or it holds no integer).
void lads_clear_errno();
int lads_read_errno();
