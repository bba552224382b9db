// Vectors: the vector type (marking, freeing, equality, printing) and the
// constructor.  The body is a block of object words from "::new".
#include "lvector.h"

#include "../dm/dmnew.h"
#include "../dm/gc.h"
#include "../io/print.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "lcons.h"

DEFSSYM(sym_print_vector_size, "*print-vector-size*");

namespace {

LispObject sym_vector_type = NIL;  // filled when the type registry is linked

void mark_vector(LispObject v) {
  set_mark(v);
  for (std::int32_t i = vector_length(v) - 1; i >= 0; --i) mark(vector_elt(v, i));
}

int free_vector(LispObject v) {
  if (node_word(v, 3) != 0) free_bytes(node_word(v, 3));
  node_word(v, 2) = 0;
  node_word(v, 3) = 0;
  return 1;
}

bool equal_vector(LispObject a, LispObject b) {
  std::int32_t n = vector_length(a);
  if (n != vector_length(b)) return false;
  for (std::int32_t i = 0; i < n; ++i)
    if (!lisp_equal(vector_elt(a, i), vector_elt(b, i))) return false;
  return true;
}

// Under the list rule for *print-level* ("#( ... )" at that depth) and
// *print-length* (" ..." after that many elements).
void print_vector(LispObject v, Printer& p) {
  GcProtect gp(v);  // printing an element may allocate
  p.write("#");
  if (sym_print_vector_size != NIL && symbol_value(sym_print_vector_size) != NIL) p.write_int(vector_length(v));
  p.write("(");
  if (p.level_exhausted()) {
    p.write(" ... )");
    return;
  }
  p.enter_level();
  const int limit = p.length_limit();
  for (std::int32_t i = 0; i < vector_length(v); ++i) {
    if (i == limit) {
      p.write(" ...");
      break;
    }
    if (i > 0) p.write(" ");
    p.print(vector_elt(v, i));
  }
  p.leave_level();
  p.write(")");
}

}  // namespace

TypeDescriptor vector_type(&sym_vector_type, "vector", mark_vector, type_of_registered, print_vector,
                           equal_vector, free_vector, TID_VECTOR);
FixedPool vector_pool(16, &vector_type, 40, 80);

// The node is made first, empty, so that a failing body allocation leaves
// only an empty vector for the collector and no body without an owner.
LispObject make_vector(std::int32_t length, LispObject init) {
  LispObject v = NIL;
  GcProtect gp(init, v);
  v = vector_pool.alloc();
  node_word(v, 2) = 0;
  node_word(v, 3) = 0;
  if (length > 0) {
    std::uint32_t body = new_bytes(static_cast<std::size_t>(length) * sizeof(LispObject));
    LispObject* elts = cage::at<LispObject>(body);
    for (std::int32_t i = 0; i < length; ++i) elts[i] = init;
    node_word(v, 3) = body;
    node_word(v, 2) = static_cast<std::uint32_t>(length);
  }
  return v;
}
