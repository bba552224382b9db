// The context chain, the context records and the context jump.
#include "cntx.h"

#include <new>
#include <optional>

#include "../dm/dm.h"
#include "../fns/lcons.h"
#include "bind.h"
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

BaseContext* innermost = nullptr;
BaseContext* outermost = nullptr;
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
  int abstract_line;                   // the assertion line of an abstract free
};

const ContextClass context_classes[] = {
    {nullptr, 193},      // CONTEXT_BASE
    {nullptr, 227},      // CONTEXT_JUMP
    {&error_pool, 0},    // CONTEXT_ERROR
    {&catch_pool, 0},    // CONTEXT_CATCH
    {&unwind_pool, 0},   // CONTEXT_UNWIND
};

UserFixedPool& pool_of(ContextClassId kind) {
  std::optional<UserFixedPool>* p = context_classes[kind].pool;
  OXA_ASSERT(p && p->has_value(), "KERN\\SRC\\CNTX", __LINE__);
  return **p;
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

// Unlinks c (when it is still the innermost) and, unless a jump closed it
// already, marks it closed; a context closed directly inside an open unwind
// context gives back its registers before that context's cleanup runs.
void close_context(BaseContext* c) {
  if (innermost == c) {
    innermost = c->outer();
    if (!innermost) outermost = nullptr;
  }
  if (c->status == BaseContext::CLOSED) return;
  c->status = BaseContext::CLOSED;
  BaseContext* o = c->outer();
  if (o && o->status == BaseContext::UNWIND_OPEN) restore_registers_from(c, false);
}

bool in_chain(const BaseContext* target) {
  for (BaseContext* c = innermost; c; c = c->outer())
    if (c == target) return true;
  return false;
}

// ---- the jump -----------------------------------------------------------------------

void mark_passed(const JumpContext* target) {
  for (BaseContext* c = innermost; c && c != target; c = c->outer()) {
    if (c->status == BaseContext::CATCH_OPEN) c->status = BaseContext::CATCH_PASSED;
    if (c->status == BaseContext::ERROR_OPEN) c->status = BaseContext::ERROR_PASSED;
  }
}

// Closes every context inside target, innermost first, running the cleanups
// of the unwind contexts among them.  A cleanup that jumps itself leaves
// this walk; the new jump goes on from the chain as it then stands.
void unwind_passed(const JumpContext* target) {
  while (innermost && innermost != target) {
    BaseContext* c = innermost;
    if (c->cls != CONTEXT_UNWIND) {
      close_context(c);
      continue;
    }
    LispObject cleanup = static_cast<UnwindContext*>(c)->cleanup;
    GcProtect gp(cleanup);
    close_context(c);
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

void mark_record(const BaseContext* c) {
  mark(c->env);
  mark(c->profile);
  if (c->cls == CONTEXT_CATCH) {
    mark(static_cast<const CatchContext*>(c)->tag);
    mark(static_cast<const CatchContext*>(c)->value);
  } else if (c->cls == CONTEXT_UNWIND) {
    mark(static_cast<const UnwindContext*>(c)->cleanup);
  }
}

void mark_chain(const BaseContext* c) {
  for (; c; c = c->outer()) mark_record(c);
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

BaseContext* BaseContext::outer() const { return next ? cage::at<BaseContext>(next) : nullptr; }

void context_destroy(BaseContext* c, bool free_record) {
  const ContextClass& k = context_classes[c->cls];
  if (free_record && !k.pool) assert_failed("p==0", "KERN\\SRC\\CNTX", k.abstract_line);
  close_context(c);
  if (free_record) (*k.pool)->free_block(cage::off(c));
}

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
  LispObject tail = c->cls == CONTEXT_CATCH ? static_cast<CatchContext*>(c)->tag : NIL;
  return cons(kw, tail);
}

void trace_mark_push(LispObject keyword, LispObject info) {
  if (context_hooks.push_trace_mark) context_hooks.push_trace_mark(keyword, info);
}

void trace_mark_pop() {
  if (context_hooks.pop_trace_mark) context_hooks.pop_trace_mark();
}

BaseContext* innermost_context() { return innermost; }

// ---- frames ------------------------------------------------------------------------

ContextFrame::ContextFrame(ContextClassId kind, LispObject tag, std::uint32_t stacked_args) {
  GcFrameBase* entry_frames = gc_frames;  // before this constructor's own frame
  GcProtect gp(tag);
  std::uint32_t block = pool_of(kind).alloc();  // signals when the pool is exhausted
  OXA_ASSERT(block != 0, "KERN\\SRC\\CNTX", __LINE__);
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
  c->protection = entry_frames;
  c->value_depth = c->value_depth > stacked_args ? c->value_depth - stacked_args : 0;
  c->next = innermost ? cage::off(innermost) : 0;
  c->level = static_cast<std::int16_t>(innermost ? innermost->level + 1 : 1);
  if (!innermost) outermost = c;
  innermost = c;
  c->status = kind == CONTEXT_ERROR   ? BaseContext::ERROR_OPEN
              : kind == CONTEXT_CATCH ? BaseContext::CATCH_OPEN
                                      : BaseContext::UNWIND_OPEN;
  record_ = c;
}

ContextFrame::~ContextFrame() { context_destroy(record_, true); }

bool ContextFrame::takes(JumpContext* target) const {
  if (target != record_) return false;
  gc_frames = record_->protection;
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

void jump_to(JumpContext* target, LispObject value) {
  OXA_ASSERT(in_chain(target), "KERN\\SRC\\CNTX", __LINE__);
  GcProtect gp(value);
  if (value_stack != NIL) stack_write_back(value_stack);
  if (target->cls == CONTEXT_CATCH) static_cast<CatchContext*>(target)->value = value;
  mark_passed(target);
  unwind_passed(target);
  if (target->status != BaseContext::CLOSED) {
    target->status = BaseContext::CLOSED;
    restore_registers_from(target, true);
  }
  clear_argument_registers();
  if (!hard_error_in_progress && gc_nomark_age > 0) {
    gc_nomark_age = -1;
    collect_forced("context-jump");
  }
  if (target == outermost) {
    hard_error_in_progress = false;
    break_level = 0;
    if (context_hooks.reset_trace) context_hooks.reset_trace();
  }
  throw target;
}

void jump_to_error_context() {
  if (!innermost) {
    host_prompt("no CONTEXT to process error, exiting\n");
    exit_unwind();
  }
  for (BaseContext* c = innermost; c; c = c->outer())
    if (c->status == BaseContext::ERROR_OPEN) jump_to(static_cast<JumpContext*>(c));
  host_prompt("*** Internal ERROR ***\nERROR CONTEXT not found\n");
  jump_to_outermost();
}

void jump_to_outermost() {
  if (!outermost || outermost->cls == CONTEXT_UNWIND) exit_unwind();
  jump_to(static_cast<JumpContext*>(outermost));
}

void lisp_throw(LispObject tag, LispObject value) {
  GcProtect gp(tag, value);
  for (BaseContext* c = innermost; c; c = c->outer())
    if (c->status == BaseContext::CATCH_OPEN && static_cast<CatchContext*>(c)->tag == tag)
      jump_to(static_cast<JumpContext*>(c), value);
  for (BaseContext* c = innermost; c; c = c->outer())
    if (c->status == BaseContext::CATCH_PASSED && static_cast<CatchContext*>(c)->tag == tag)
      lisp_error("throw to closed catch tag:", tag, value);
  lisp_error("no catch found for throw:", tag, value);
}
