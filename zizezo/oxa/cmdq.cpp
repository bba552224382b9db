// The command queue and its Lisp functions.
//
// Requests, arguments and the cell that receives each request taken share
// one static block of 21 words that the collector keeps alive, so a queued
// object needs no other reference.  The indices are plain 16-bit words:
// everything runs on the host's thread.
#include "zizezo/oxa/cmdq.h"

#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/inisym.h"
#include "zizezo/oxa/entry.h"

std::uint16_t kernel_flags = 0;

namespace {

// Requests in words 0-9, their arguments in 10-19, the take cell in 20.
constexpr int QUEUE_WORDS = 2 * COMMAND_QUEUE_SIZE + 1;
LispObject queue_words[QUEUE_WORDS] = {};
GC_PROTECT_BLOCK(queue_words, QUEUE_WORDS);

LispObject* const requests = queue_words;
LispObject* const arguments = queue_words + COMMAND_QUEUE_SIZE;
LispObject& take_cell = queue_words[2 * COMMAND_QUEUE_SIZE];

std::uint16_t head = 0;
std::uint16_t tail = 0;
std::uint16_t count = 0;
std::uint32_t taken = 0;

std::uint16_t advance(std::uint16_t i) { return static_cast<std::uint16_t>((i + 1) % COMMAND_QUEUE_SIZE); }

void make_take_cell() { take_cell = cons(NIL, NIL); }

// Sets the getting-command bit for its life and puts the bit back as it
// was, however the scope is left.
class GettingCommand {
 public:
  GettingCommand() : was_set_((kernel_flags & KFLAG_GETTING_COMMAND) != 0) { kernel_flags |= KFLAG_GETTING_COMMAND; }
  ~GettingCommand() {
    if (!was_set_) kernel_flags = static_cast<std::uint16_t>(kernel_flags & ~KFLAG_GETTING_COMMAND);
  }
  GettingCommand(const GettingCommand&) = delete;
  GettingCommand& operator=(const GettingCommand&) = delete;

 private:
  bool was_set_;
};

}  // namespace

INIT_HOOK(1, make_take_cell);

// ---- the queue ---------------------------------------------------------------------

void post_command(LispObject request, LispObject argument) {
  if (count == COMMAND_QUEUE_SIZE)
    head = advance(head);  // the oldest entry is dropped, its slot reused
  else
    ++count;
  requests[tail] = request;
  arguments[tail] = argument;
  tail = advance(tail);
}

bool command_queue_empty() { return count == 0; }

LispObject take_command() {
  if (count == 0) return NIL;
  car_ref(take_cell) = requests[head];
  cdr_ref(take_cell) = arguments[head];
  requests[head] = NIL;
  arguments[head] = NIL;
  --count;
  ++taken;
  head = advance(head);
  return take_cell;
}

void wait_for_command() {
  GettingCommand waiting;
  ads_link_step();
}

LispObject call_request(LispObject request, LispObject argument) { return call(request, argument); }

// ---- Lisp functions ---------------------------------------------------------------

namespace {

// (request . argument): the caller's cons filled in place when one was
// given, else a new one.
LispObject request_cons(int argc, LispObject* argv, LispObject request, LispObject argument) {
  if (argc == 1 && consp(argv[0])) {
    car_ref(argv[0]) = request;
    cdr_ref(argv[0]) = argument;
    return argv[0];
  }
  return cons(request, argument);
}

// The shared cell's contents go out in a cons of their own.
LispObject taken_request(int argc, LispObject* argv) {
  LispObject cell = take_command();
  if (cell == NIL) return NIL;
  return request_cons(argc, argv, car_ref(cell), cdr_ref(cell));
}

LispObject lisp_put_command(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  if (argc == 2) {
    post_command(argv[0], argv[1]);
    return NIL;
  }
  if (!consp(argv[0])) bad_type("consp", argv[0]);
  post_command(car_ref(argv[0]), cdr_ref(argv[0]));
  return NIL;
}

LispObject lisp_get_command(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  if (command_queue_empty()) wait_for_command();
  return taken_request(argc, argv);
}

LispObject lisp_peek_command(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  return taken_request(argc, argv);
}

LispObject lisp_test_command(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  if (command_queue_empty()) return NIL;
  return request_cons(argc, argv, requests[head], arguments[head]);
}

LispObject lisp_execute_command(int argc, LispObject* argv) {
  check_argc(argc, 1, 1);
  if (!consp(argv[0])) bad_type("consp", argv[0]);
  return call_request(car_ref(argv[0]), cdr_ref(argv[0]));
}

// The slots keep what they held; only the indices start again.
LispObject lisp_clear_command_queue() {
  head = tail = count = 0;
  return NIL;
}

LispObject lisp_command_count() { return make_fixnum(static_cast<std::int32_t>(taken)); }

LispObject lisp_getting_command_p() { return lisp_bool((kernel_flags & KFLAG_GETTING_COMMAND) != 0); }

}  // namespace

LISP_SUBR("put-command", lisp_put_command);
LISP_SUBR("get-command", lisp_get_command);
LISP_SUBR("peek-command", lisp_peek_command);
LISP_SUBR("test-command", lisp_test_command);
LISP_SUBR("execute-command", lisp_execute_command);
LISP_SUBR("clear-command-queue", lisp_clear_command_queue);
LISP_SUBR("command-count", lisp_command_count);
LISP_SUBR("_getting-command-p", lisp_getting_command_p);
