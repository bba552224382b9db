// Lisp stacks: the stack type and the kernel operations.
#include "stack.h"

#include <cstdlib>

std::uint32_t register_top_cell(std::uint32_t*) { std::abort(); }
LispObject make_stack(int, std::uint32_t) { std::abort(); }
void stack_cache_top(LispObject) { std::abort(); }
void stack_write_back(LispObject) { std::abort(); }
void stack_push_slow(LispObject, LispObject) { std::abort(); }
LispObject stack_pop_slow(LispObject) { std::abort(); }
LispObject stack_top_slow(LispObject) { std::abort(); }
LispObject& stack_elt(LispObject, std::int32_t) { std::abort(); }
void stack_reverse_top(LispObject, std::int32_t) { std::abort(); }
void stack_cut(LispObject, std::uint32_t) { std::abort(); }
void stack_reserve(LispObject, std::uint32_t) { std::abort(); }
LispObject* stack_contig_top(LispObject, std::uint32_t) { std::abort(); }
LispObject* stack_push_nils(LispObject, std::uint32_t) { std::abort(); }
void stack_restore_top(LispObject, const LispObject*) { std::abort(); }
void stack_empty(LispObject) { std::abort(); }
void stack_copy_into(LispObject, LispObject) { std::abort(); }
void stack_set_weak(LispObject, bool) { std::abort(); }
void release_free_stack_segments() {}
std::uint32_t free_stack_segments(bool) { std::abort(); }
LispObject stack_arg(LispObject) { std::abort(); }
