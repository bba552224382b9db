// Vectors: the vector type (marking, freeing, equality, printing), the
// constructor, the "#(" read syntax and the Lisp library of vectors.  The
// body is a block of object words from "::new".
#include "lvector.h"

#include <cstdint>

#include "../dm/dmnew.h"
#include "../dm/gc.h"
#include "../io/print.h"
#include "../io/reader.h"
#include "../io/stream.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/location.h"
#include "../src/symbol.h"
#include "lcons.h"
#include "llist.h"

DEFSSYM(sym_print_vector_size, "*print-vector-size*");
DEFSSYM(sym_rntm_vector, "_rntm-vector");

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
// *print-length* (" ..." after that many elements, or once the printer's
// length bound is spent).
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
    if (i == limit || p.spent()) {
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

// ---- checks and conversions ----------------------------------------------------

LispObject vector_arg(LispObject o) {
  if (!vectorp(o)) bad_type("vectorp", o);
  return o;
}

LispObject indexed_vector_arg(LispObject o) {
  if (!vectorp(o)) bad_type("vectorp:", o);
  return o;
}

std::int32_t vector_index_arg(LispObject v, LispObject i) {
  std::int32_t k = fixnum_arg(i);
  if (k < 0 || k >= vector_length(v)) bad_value("vector index out of range:", i);
  return k;
}

LispObject list_to_vector(LispObject list) {
  GcProtect gp(list);
  std::int32_t n = list_length(list);
  LispObject v = make_vector(n);
  for (std::int32_t i = 0; i < n; ++i, list = cdr_ref(list)) vector_elt(v, i) = car_ref(list);
  return v;
}

// Built from the last element, so each cell is made with its final cdr.
LispObject vector_to_list(LispObject v) {
  LispObject list = NIL;
  GcProtect gp(v, list);
  for (std::int32_t i = vector_length(v) - 1; i >= 0; --i) list = cons(vector_elt(v, i), list);
  return list;
}

namespace {

// ---- read syntax -----------------------------------------------------------------

// Copies the elements read into a vector of length n (n >= count); the
// slots after them get the last element read.
LispObject elements_to_vector(LispObject elements, std::int32_t count, std::int32_t n) {
  GcProtect gp(elements);
  LispObject v = make_vector(n);
  LispObject last = NIL;
  std::int32_t i = 0;
  for (; i < count; ++i, elements = cdr_ref(elements)) vector_elt(v, i) = last = car_ref(elements);
  for (; i < n; ++i) vector_elt(v, i) = last;
  return v;
}

// "#(" elements ")"; with a count, "#n(" reads a vector of exactly n
// elements.  One element too many is refused as soon as it has been read,
// so the input stops there, as after any other read error.
LispObject read_vector(LispObject s, bool counted, std::int32_t n) {
  ListBuilder elements;
  LispObject e = NIL;
  GcProtect gp(s, e);
  std::int32_t count = 0;
  for (;;) {
    int c = reader_skip_white(s);
    if (c < 0) lisp_error("malformed vector on input");
    if (c == ')') break;
    reader_ungetc(s, c);
    if (!read_element(s, e)) lisp_error("malformed vector on input");
    if (e == no_object) continue;
    if (counted && count == n) lisp_error("too many vector elements on input");
    elements.add(e);
    ++count;
  }
  if (!counted) return elements_to_vector(elements.finish(), count, count);
  if (count == 0 && n != 0) lisp_error("malformed vector on input");
  return elements_to_vector(elements.finish(), count, n);
}

// The dispatch entry of "(": called with the stream and the character code,
// and the count when digits came between "#" and "(".
LispObject lisp_rntm_vector(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject s = input_stream_arg(argv[0]);
  fixnum_arg(argv[1]);
  if (argc == 2) return read_vector(s, false, 0);
  return read_vector(s, true, count_arg(argv[2]));
}

void install_vector_syntax() { install_dispatch('(', symbol_value(sym_rntm_vector)); }
INIT_HOOK(1, install_vector_syntax);

// ---- the Lisp library --------------------------------------------------------------

LispObject lisp_vectorp(LispObject o) { return lisp_bool(vectorp(o)); }

LispObject lisp_vector(int argc, LispObject* argv) {
  LispObject v = make_vector(argc);
  for (int i = 0; i < argc; ++i) vector_elt(v, i) = argv[i];
  return v;
}

LispObject lisp_make_vector(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  std::int32_t n = count_arg(argv[0]);
  return make_vector(n, argc > 1 ? argv[1] : NIL);
}

LispObject lisp_vector_length(LispObject v) { return make_fixnum(vector_length(vector_arg(v))); }

LispObject lisp_vector_fill(LispObject v, LispObject x) {
  vector_arg(v);
  for (std::int32_t i = 0; i < vector_length(v); ++i) vector_elt(v, i) = x;
  return v;
}

LispObject lisp_list_to_vector(LispObject list) { return list_to_vector(list); }
LispObject lisp_vector_to_list(LispObject v) { return vector_to_list(vector_arg(v)); }

// Every argument is checked before the new vector is made.  The total is
// counted wide: the same large vector given several times could pass the
// largest length, which no body can hold.
LispObject lisp_vector_append(int argc, LispObject* argv) {
  check_argc(argc, 1, -1);
  std::int64_t total = 0;
  for (int i = 0; i < argc; ++i) total += vector_length(vector_arg(argv[i]));
  if (total > INT32_MAX) lisp_error("no memory for ::new");
  LispObject v = make_vector(static_cast<std::int32_t>(total));
  std::int32_t at = 0;
  for (int i = 0; i < argc; ++i)
    for (std::int32_t k = 0; k < vector_length(argv[i]); ++k) vector_elt(v, at++) = vector_elt(argv[i], k);
  return v;
}

LispObject lisp_vector_elt(LispObject v, LispObject i) {
  indexed_vector_arg(v);
  return vector_elt(v, vector_index_arg(v, i));
}

LispObject lisp_vector_elt_location(LispObject v, LispObject i) {
  indexed_vector_arg(v);
  std::int32_t k = vector_index_arg(v, i);
  return make_location_at(v, cage::off(&vector_elt(v, k)));
}

// The setters take the value before the index.
LispObject lisp_vector_elt_set(LispObject v, LispObject x, LispObject i) {
  indexed_vector_arg(v);
  return vector_elt(v, vector_index_arg(v, i)) = x;
}

LispObject lisp_aset(LispObject v, LispObject i, LispObject x) { return lisp_vector_elt_set(v, x, i); }

// Identity search.  The start is checked against the length only when one
// is given (nil stands for none): a start at or past the end is out of range.
LispObject lisp_vector_position(int argc, LispObject* argv) {
  check_argc(argc, 2, 4);
  LispObject item = argv[0];
  LispObject v = vector_arg(argv[1]);
  std::int32_t start = argc > 2 && argv[2] != NIL ? vector_index_arg(v, argv[2]) : 0;
  bool from_end = argc > 3 && argv[3] != NIL;
  const std::int32_t n = vector_length(v);
  if (from_end) {
    for (std::int32_t i = n - 1; i >= start; --i)
      if (vector_elt(v, i) == item) return make_fixnum(i);
  } else {
    for (std::int32_t i = start; i < n; ++i)
      if (vector_elt(v, i) == item) return make_fixnum(i);
  }
  return NIL;
}

LispObject lisp_vector_swap(LispObject v, LispObject i, LispObject j) {
  indexed_vector_arg(v);
  std::int32_t a = vector_index_arg(v, i);
  std::int32_t b = vector_index_arg(v, j);
  LispObject x = vector_elt(v, a);
  vector_elt(v, a) = vector_elt(v, b);
  vector_elt(v, b) = x;
  return v;
}

}  // namespace

LISP_SUBR_VAR(sym_rntm_vector, lisp_rntm_vector);
LISP_SUBR("vectorp", lisp_vectorp);
LISP_SUBR("vector", lisp_vector);
LISP_SUBR("make-vector", lisp_make_vector);
LISP_SUBR("vector-length", lisp_vector_length);
LISP_SUBR("vector-fill", lisp_vector_fill);
LISP_SUBR("list->vector", lisp_list_to_vector);
LISP_SUBR("vector->list", lisp_vector_to_list);
LISP_SUBR("vector-append", lisp_vector_append);
LISP_SUBR("vector-elt", lisp_vector_elt);
LISP_SUBR("aref", lisp_vector_elt);
LISP_SUBR("vector-elt&", lisp_vector_elt_location);
LISP_SUBR("vector-elt<-", lisp_vector_elt_set);
LISP_SUBR("aref<-", lisp_vector_elt_set);
LISP_SUBR("aset", lisp_aset);
LISP_SUBR("vector-position", lisp_vector_position);
LISP_SUBR("vector-swap", lisp_vector_swap);
