// The definition forms: defun and defmacro (with setter definitions),
// defvar, defparameter, defconstant and deftype, and the setter names.
//
// Every form checks its whole shape before it evaluates or defines
// anything, so a malformed definition leaves the symbol as it was.
#include <string>

#include "cons.h"
#include "err.h"
#include "eval.h"
#include "gcprotect.h"
#include "hash.h"
#include "inisym.h"
#include "sforms.h"
#include "symbol.h"

namespace {
DEFSSYM(sym_deftype_hook, "*deftype-hook*");
}  // namespace

// ---- setter names ----------------------------------------------------------------

LispObject setter_name(LispObject sym) {
  // Copied out first: interning allocates, and the name may move.
  std::string name = symbol_name_chars(sym);
  name += "<-";
  return intern_oxa(name.c_str());
}

namespace {

LispObject lisp_make_setter_name(LispObject sym) { return setter_name(symbol_arg(sym)); }

// "bad list: tail" unless list ends in nil.
void check_proper(LispObject list) {
  while (list_cell_p(list)) list = cdr_ref(list);
  if (list != NIL) lisp_error("bad list:", list);
}

// A definition body: a non-empty proper list.
void check_body(LispObject body) {
  if (body == NIL) too_few_arguments();
  check_proper(body);
}

// ---- defun and defmacro -------------------------------------------------------------

// (setf s), naming the setter of s.
bool setf_name_p(LispObject name) {
  if (car_ref(name) != sym_setf) return false;
  LispObject rest = cdr_ref(name);
  return consp(rest) && symbolp(car_ref(rest)) && cdr_ref(rest) == NIL;
}

// The parameters of a setter definition with the first two swapped: the
// source names the new value first, the setter takes the object first.
LispObject setter_parameters(LispObject params) {
  if (!consp(params) || !consp(cdr_ref(params))) lisp_error("bad setter lambda list", params);
  LispObject rest = cdr_ref(cdr_ref(params));
  check_proper(rest);
  LispObject value = car_ref(params);
  LispObject object = car_ref(cdr_ref(params));
  GcProtect gp(object);
  return cons(object, cons(value, rest));
}

// (lambda name params . body) for (defun name params . body).
LispObject function_definition(LispObject name, LispObject tail) {
  if (!list_cell_p(tail) && tail != NIL) lisp_error("invalid argument list:", tail);
  LispObject params = tail != NIL ? car_ref(tail) : NIL;
  if (params != NIL && !consp(params)) lisp_error("bad lambda list:", params);
  check_body(tail != NIL ? cdr_ref(tail) : NIL);
  return cons(sym_lambda, cons(name, tail));
}

// The same for (defun (setf s) params . body), named by s's setter.
LispObject setter_definition(LispObject& name, LispObject tail) {
  if (!setf_name_p(name)) lisp_error("bad function/macro name:", name);
  GcProtect gp(tail);
  LispObject params = pop_arg(tail);
  LispObject swapped = setter_parameters(params);
  GcProtect gp_swapped(swapped);
  check_body(tail);
  name = setter_name(car_ref(cdr_ref(name)));
  GcProtect gp_name(name);
  return cons(sym_lambda, cons(name, cons(swapped, tail)));
}

LispObject define_function(LispObject forms, bool macro) {
  GcProtect gp(forms);
  LispObject name = pop_arg(forms);
  GcProtect gp_name(name);
  LispObject definition = NIL;
  if (symbolp(name))
    definition = function_definition(name, forms);
  else if (consp(name))
    definition = setter_definition(name, forms);
  else
    lisp_error("bad function/macro name:", name);
  GcProtect gp_definition(definition);
  if (macro) definition = cons(sym_macro, definition);
  symbol_define(name, definition);
  symbol_flags(name) |= SYM_PROTECTED;
  return name;
}

LispObject lisp_defun(LispObject forms) { return define_function(forms, false); }
LispObject lisp_defmacro(LispObject forms) { return define_function(forms, true); }

// ---- variables -----------------------------------------------------------------------

enum class VarKind { Var, Parameter, Constant };

// (defvar s [value [doc]]) and its relatives: the value, when given, is
// assigned whether or not s had one; s becomes declared, and protected
// unless it is a defvar.
LispObject define_variable(LispObject forms, VarKind kind) {
  GcProtect gp(forms);
  LispObject s = symbol_arg(pop_arg(forms));
  GcProtect gp_s(s);
  if (forms != NIL || kind == VarKind::Constant) {
    LispObject value_form = forms;  // evaluated once the shape is known good
    pop_arg(forms);
    if (forms != NIL) {
      LispObject doc = pop_arg(forms);
      if (!stringp(doc)) bad_type("stringp", doc);
      end_args(forms);
    }
    symbol_define(s, pop_eval_arg(value_form));
  }
  symbol_flags(s) |= SYM_DECLARED;
  if (kind == VarKind::Var)
    symbol_flags(s) &= static_cast<std::uint16_t>(~SYM_PROTECTED);
  else
    symbol_flags(s) |= SYM_PROTECTED;
  return s;
}

LispObject lisp_defvar(LispObject forms) { return define_variable(forms, VarKind::Var); }
LispObject lisp_defparameter(LispObject forms) { return define_variable(forms, VarKind::Parameter); }
LispObject lisp_defconstant(LispObject forms) { return define_variable(forms, VarKind::Constant); }

// ---- types ---------------------------------------------------------------------------

// (deftype s [definition]): the kernel keeps no types of its own; the
// definition goes to *deftype-hook*, whose value is dropped.
LispObject lisp_deftype(LispObject forms) {
  GcProtect gp(forms);
  LispObject s = symbol_arg(pop_arg(forms));
  LispObject definition = NIL;
  if (forms != NIL) {
    definition = pop_arg(forms);
    if (!listp(definition)) bad_type("listp", definition);
    end_args(forms);
  }
  GcProtect gp_parts(s, definition);
  call_hook(sym_deftype_hook, {s, definition});
  return s;
}

}  // namespace

LISP_SUBR("make-setter-name", lisp_make_setter_name);
LISP_FSUBR("defun", lisp_defun);
LISP_FSUBR("defmacro", lisp_defmacro);
LISP_FSUBR("defvar", lisp_defvar);
LISP_FSUBR("defparameter", lisp_defparameter);
LISP_FSUBR("defconstant", lisp_defconstant);
LISP_FSUBR("deftype", lisp_deftype);
