// The context chain, the context records and the context jump.
#include "cntx.h"

#include <new>
#include <optional>

#include "../dm/dm.h"
#include "../dm/gc.h"
#include "bind.h"
#include "cons.h"
#include "err.h"
#include "eval.h"
#include "inisym.h"
#include "stack.h"
#include "symbol.h"

DEFSSYM(kw_unknown, ":UNKNOWN");
DEFSSYM(kw_error, ":ERROR");
DEFSSYM(kw_error_passed, ":ERROR-PASSED");
DEFSSYM(kw_unwind, ":UNWIND");
DEFSSYM(kw_catch, ":CATCH");
DEFSSYM(kw_catch_passed, ":CATCH-PASSED");

ContextRegisterHooks context_hooks;

namespace {

constexpr const char* CNTX = "KERN\\SRC\\CNTX";

ContextFrame* innermost = nullptr;
ContextFrame* outermost = nullptr;
FreshChain* fresh_chains = nullptr;  // the chains put aside, newest first

// ---- the record pools ----------------------------------------------------------
//
// Made by the start-up hook below and released with the module's statics
// at exit.

std::optional<UserFixedPool> error_pool, catch_pool, unwind_pool;

void make_context_pools() {
  error_pool.emplace(static_cast<std::int16_t>(sizeof(ErrorContext)), "ERROR_CNTXT");
  catch_pool.emplace(static_cast<std::int16_t>(sizeof(CatchContext)), "CATCH_CNTXT");
  unwind_pool.emplace(static_cast<std::int16_t>(sizeof(UnwindContext)), "UNWIND_CNTXT");
}

// ---- the context classes --------------------------------------------------------

struct ContextClass {
  std::optional<UserFixedPool>* pool;  // null for the abstract classes
  int abstract_line;                   // the assertion line of an abstract record
};

const ContextClass context_classes[] = {
    {nullptr, 193},      // CONTEXT_BASE
    {nullptr, 227},      // CONTEXT_JUMP
    {&error_pool, 0},    // CONTEXT_ERROR
    {&catch_pool, 0},    // CONTEXT_CATCH
    {&unwind_pool, 0},   // CONTEXT_UNWIND
};

// The pool of a class; the abstract classes have none.
UserFixedPool& pool_of(ContextClassId kind) {
  const ContextClass& k = context_classes[kind];
  if (!k.pool) assert_failed("p==0", CNTX, k.abstract_line);
  OXA_ASSERT(k.pool->has_value(), CNTX, __LINE__);
  return **k.pool;
}

// The class a record's class word names.
ContextClassId record_class(const BaseContext* c) {
  OXA_ASSERT(c->cls <= CONTEXT_UNWIND, CNTX, __LINE__);
  return static_cast<ContextClassId>(c->cls);
}

// ---- registers --------------------------------------------------------------------

std::uint32_t depth_of(LispObject stack) { return stack != NIL ? stack_count(stack) : 0; }

// Cuts stack back to depth; a stack already at or below it is left alone.
void cut_to(LispObject stack, std::uint32_t depth) {
  if (stack != NIL && stack_count(stack) > depth) stack_cut(stack, depth);
}

void save_registers_into(BaseContext* c) {
  c->env = env_chain;
  c->bind_depth = bind_stack != NIL ? bind_depth() : 0;
  c->value_depth = depth_of(value_stack);
  c->locals_depth = depth_of(locals_stack);
  c->save_depth = depth_of(save_stack);
  c->control_depth = depth_of(control_stack);
  c->profile = context_hooks.profile_list ? *context_hooks.profile_list : NIL;
  c->trace_depth = context_hooks.trace_stack ? depth_of(*context_hooks.trace_stack) : 0;
  c->trace_frame = context_hooks.trace_frame ? *context_hooks.trace_frame : 0;
}

// Cuts every register back to c's snapshot.  The protection chain is not
// touched here: the protection frames of the native frames being left are
// RAII objects that unlink themselves while the jump's exception unwinds
// them, and until then their objects must stay protected (cleanups and the
// jump's collection run before the throw).
void restore_registers_from(const BaseContext* c, bool warn_trace) {
  if (bind_stack != NIL) unbind_to(c->bind_depth);
  if (value_stack != NIL) stack_write_back(value_stack);
  cut_to(value_stack, c->value_depth);
  cut_to(locals_stack, c->locals_depth);
  cut_to(save_stack, c->save_depth);
  cut_to(control_stack, c->control_depth);
  env_chain = c->env;
  if (context_hooks.profile_list) *context_hooks.profile_list = c->profile;
  if (context_hooks.trace_frame) *context_hooks.trace_frame = c->trace_frame;
  if (context_hooks.trace_stack) {
    LispObject trace = *context_hooks.trace_stack;
    if (depth_of(trace) < c->trace_depth) {
      if (warn_trace) msg_text("\n;;; CNTX trace stack warn\n", MsgStream::TerminalIo);
    } else {
      cut_to(trace, c->trace_depth);
    }
  }
}

// ---- closing ------------------------------------------------------------------------

// Unlinks f (when it is still the innermost) and, unless a jump closed its
// record already, marks it closed; a context closed directly inside an open
// unwind context gives back its registers before that context's cleanup
// runs.
void close_context(ContextFrame* f) {
  if (innermost == f) {
    innermost = f->outer();
    if (!innermost) outermost = nullptr;
  }
  BaseContext* c = f->record();
  if (c->status == BaseContext::CLOSED) return;
  c->status = BaseContext::CLOSED;
  ContextFrame* o = f->outer();
  if (o && o->record()->status == BaseContext::UNWIND_OPEN) restore_registers_from(c, false);
}

ContextFrame* frame_of(const JumpContext* target) {
  for (ContextFrame* f = innermost; f; f = f->outer())
    if (f->record() == target) return f;
  return nullptr;
}

// ---- the jump -----------------------------------------------------------------------

void mark_passed(const ContextFrame* target) {
  for (ContextFrame* f = innermost; f && f != target; f = f->outer()) {
    BaseContext* c = f->record();
    if (c->status == BaseContext::CATCH_OPEN) c->status = BaseContext::CATCH_PASSED;
    if (c->status == BaseContext::ERROR_OPEN) c->status = BaseContext::ERROR_PASSED;
  }
}

// Closes every context inside target, innermost first, running the cleanups
// of the unwind contexts among them.  A cleanup that jumps itself leaves
// this walk; the new jump goes on from the chain as it then stands.
void unwind_passed(const ContextFrame* target) {
  while (innermost && innermost != target) {
    ContextFrame* f = innermost;
    if (f->kind() != CONTEXT_UNWIND) {
      close_context(f);
      continue;
    }
    LispObject cleanup = static_cast<UnwindContext*>(f->record())->cleanup;
    GcProtect gp(cleanup);
    close_context(f);
    if (hard_error_in_progress)
      host_prompt(";*** WARNING: skiping unwinding on hard-error\n");
    else
      call_cleanup(cleanup);
  }
}

void clear_argument_registers() {
  for (LispObject& r : global_arg_regs) r = NIL;
  gc_clear_once_slots();
}

// ---- the collector's view --------------------------------------------------------

void mark_record(const ContextFrame* f) {
  const BaseContext* c = f->record();
  mark(c->env);
  mark(c->profile);
  if (f->kind() == CONTEXT_CATCH) {
    mark(static_cast<const CatchContext*>(c)->tag);
    mark(static_cast<const CatchContext*>(c)->value);
  } else if (f->kind() == CONTEXT_UNWIND) {
    mark(static_cast<const UnwindContext*>(c)->cleanup);
  }
}

void mark_chain(const ContextFrame* f) {
  for (; f; f = f->outer()) mark_record(f);
}

// The records hold objects (saved environment chains, tags, thrown values,
// cleanups) that may be referenced nowhere else, also those of the chains
// put aside by fresh chains.
void mark_contexts() {
  mark_chain(innermost);
  for (const FreshChain* f = fresh_chains; f; f = f->saved_next()) mark_chain(f->saved_innermost());
}
GC_ROOT_MARKER(1, mark_contexts);

}  // namespace

INIT_HOOK(-1, make_context_pools);

// ---- records -----------------------------------------------------------------------

LispObject context_status_report(BaseContext* c) {
  LispObject kw = kw_unknown;
  switch (c->status) {
    case BaseContext::ERROR_OPEN: kw = kw_error; break;
    case BaseContext::ERROR_PASSED: kw = kw_error_passed; break;
    case BaseContext::UNWIND_OPEN: kw = kw_unwind; break;
    case BaseContext::CATCH_OPEN: kw = kw_catch; break;
    case BaseContext::CATCH_PASSED: kw = kw_catch_passed; break;
    default: break;
  }
  LispObject tail = record_class(c) == CONTEXT_CATCH ? static_cast<CatchContext*>(c)->tag : NIL;
  return cons(kw, tail);
}

void trace_mark_push(LispObject keyword, LispObject info) {
  if (context_hooks.push_trace_mark) context_hooks.push_trace_mark(keyword, info);
}

void trace_mark_pop() {
  if (context_hooks.pop_trace_mark) context_hooks.pop_trace_mark();
}

ContextFrame* innermost_frame() { return innermost; }
BaseContext* innermost_context() { return innermost ? innermost->record() : nullptr; }

// ---- frames ------------------------------------------------------------------------

ContextFrame::ContextFrame(ContextClassId kind, LispObject tag, std::uint32_t stacked_args)
    : record_(nullptr), outer_(innermost), entry_frames_(gc_frames), kind_(kind) {
  GcProtect gp(tag);
  std::uint32_t block = pool_of(kind).alloc();  // signals when the pool is exhausted
  OXA_ASSERT(block != 0, CNTX, __LINE__);
  BaseContext* c = nullptr;
  switch (kind) {
    case CONTEXT_ERROR:
      c = new (cage::ptr(block)) ErrorContext{};
      break;
    case CONTEXT_CATCH: {
      auto* k = new (cage::ptr(block)) CatchContext{};
      k->tag = tag;
      c = k;
      break;
    }
    default: {
      auto* u = new (cage::ptr(block)) UnwindContext{};
      u->cleanup = tag;
      c = u;
      break;
    }
  }
  c->cls = kind;
  save_registers_into(c);
  c->value_depth = c->value_depth > stacked_args ? c->value_depth - stacked_args : 0;
  c->next = outer_ ? cage::off(outer_->record()) : 0;
  c->level = static_cast<std::int16_t>(outer_ ? outer_->record()->level + 1 : 1);
  c->status = kind == CONTEXT_ERROR   ? BaseContext::ERROR_OPEN
              : kind == CONTEXT_CATCH ? BaseContext::CATCH_OPEN
                                      : BaseContext::UNWIND_OPEN;
  record_ = c;
  if (!innermost) outermost = this;
  innermost = this;
}

// Closes and frees by the class the frame knows: the record's own class
// word may have been written over.
ContextFrame::~ContextFrame() {
  close_context(this);
  (*context_classes[kind_].pool)->free_block(cage::off(record_));
}

bool ContextFrame::takes(JumpContext* target) const {
  if (target != record_) return false;
  gc_frames = entry_frames_;
  return true;
}

LispObject ContextFrame::thrown_value() const { return static_cast<CatchContext*>(record_)->value; }

void call_cleanup(LispObject cleanup) { call(cleanup); }

FreshChain::FreshChain() : innermost_(innermost), outermost_(outermost), link_(fresh_chains) {
  fresh_chains = this;
  innermost = outermost = nullptr;
}

FreshChain::~FreshChain() {
  innermost = innermost_;
  outermost = outermost_;
  fresh_chains = link_;
}

// ---- jumps ---------------------------------------------------------------------------

namespace {

// Jumps to the context of frame f, an error or catch context of the chain.
[[noreturn]] void jump_to_frame(ContextFrame* f, LispObject value) {
  GcProtect gp(value);
  auto* target = static_cast<JumpContext*>(f->record());
  if (value_stack != NIL) stack_write_back(value_stack);
  if (f->kind() == CONTEXT_CATCH) static_cast<CatchContext*>(target)->value = value;
  mark_passed(f);
  unwind_passed(f);
  if (target->status != BaseContext::CLOSED) {
    target->status = BaseContext::CLOSED;
    restore_registers_from(target, true);
  }
  clear_argument_registers();
  if (!hard_error_in_progress && gc_nomark_age > 0) {
    gc_nomark_age = -1;
    collect_forced("context-jump");
  }
  if (f == outermost) {
    hard_error_in_progress = false;
    break_level = 0;
    if (context_hooks.reset_trace) context_hooks.reset_trace();
  }
  throw target;
}

// The innermost frame of the kind whose record has the status (and, for
// catch contexts, the tag).
ContextFrame* find_frame(ContextClassId kind, std::int32_t status, LispObject tag = NIL) {
  for (ContextFrame* f = innermost; f; f = f->outer()) {
    if (f->kind() != kind || f->record()->status != status) continue;
    if (kind != CONTEXT_CATCH || static_cast<CatchContext*>(f->record())->tag == tag) return f;
  }
  return nullptr;
}

}  // namespace

void jump_to(JumpContext* target, LispObject value) {
  ContextFrame* f = frame_of(target);
  OXA_ASSERT(f != nullptr, CNTX, __LINE__);
  jump_to_frame(f, value);
}

void jump_to_error_context() {
  if (!innermost) {
    host_prompt("no CONTEXT to process error, exiting\n");
    exit_unwind();
  }
  if (ContextFrame* f = find_frame(CONTEXT_ERROR, BaseContext::ERROR_OPEN)) jump_to_frame(f, NIL);
  host_prompt("*** Internal ERROR ***\nERROR CONTEXT not found\n");
  jump_to_outermost();
}

void jump_to_outermost() {
  if (!outermost || outermost->kind() == CONTEXT_UNWIND) exit_unwind();
  jump_to_frame(outermost, NIL);
}

void lisp_throw(LispObject tag, LispObject value) {
  GcProtect gp(tag, value);
  if (ContextFrame* f = find_frame(CONTEXT_CATCH, BaseContext::CATCH_OPEN, tag)) jump_to_frame(f, value);
  if (find_frame(CONTEXT_CATCH, BaseContext::CATCH_PASSED, tag))
    lisp_error("throw to closed catch tag:", tag, value);
  lisp_error("no catch found for throw:", tag, value);
}
