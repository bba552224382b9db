// The collector's Lisp interface: native entries of its built-in functions,
// so that native callers and tests reach them without the evaluator.
#pragma once
#include "../src/lnode.h"

extern LispObject sym_gc;  // the collector's symbol (also a break-loop command)

LispObject lisp_gc(int argc, LispObject* argv);
LispObject lisp_gc_count();
LispObject lisp_gc_run_time();
LispObject lisp_gc_info(int argc, LispObject* argv);
LispObject lisp_dmpage_gc_age(LispObject o);
LispObject lisp_nomark_gc_age(int argc, LispObject* argv);
LispObject lisp_dmfl_type_p(LispObject type);
LispObject lisp_dmfl_gc_order(int argc, LispObject* argv);
LispObject lisp_mem_ratio(int argc, LispObject* argv);
LispObject lisp_mem_expand(int argc, LispObject* argv);
LispObject lisp_mem_shrink(LispObject type);
LispObject lisp_sgcpro_count(int argc, LispObject* argv);
LispObject lisp_svgcpro_count(int argc, LispObject* argv);
LispObject lisp_dgcpro_count(int argc, LispObject* argv);
LispObject lisp_dml_reclaim(LispObject o);
LispObject lisp_reclaim_list(int argc, LispObject* argv);

// The confirm variables of the explicit reclaim functions.
extern LispObject sym_dml_reclaim_confirm;   // _%dml-reclaim-confirm%
extern LispObject sym_reclaim_list_confirm;  // _%reclaim-list-confirm%
