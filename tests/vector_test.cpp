// Vectors and boxes: what the Lisp cases cannot see from outside: the
// lifetime of elements and owners across collections, the element slots
// that locations point at, the box pool's page source, and the read
// syntax keeping every element it collects while collections run at each
// allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kern/dm/dms.h"
#include "kern/dm/dmseg.h"
#include "kern/dm/gc.h"
#include "kern/fns/lbox.h"
#include "kern/fns/lcons.h"
#include "kern/fns/lvector.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/src/location.h"
#include "tests/kernel_test.h"

namespace {


LispObject read_text(const std::string& text) {
  LispObject s = make_string_copy(text.c_str(), static_cast<std::int32_t>(text.size()));
  return car_ref(read_from_string(s, true, NIL, 0, static_cast<std::int32_t>(text.size()), false));
}


bool freed(LispObject o) { return (node_of(o)->gc & GC_FREE) != 0; }

// A vector of n fresh strings "0" .. "n-1" that only the vector holds.
LispObject numbered_strings(std::int32_t n) {
  LispObject v = make_vector(n);
  GcProtect gp(v);
  for (std::int32_t i = 0; i < n; ++i) vector_elt(v, i) = make_string_copy(std::to_string(i).c_str());
  return v;
}

void expect_numbered_strings(LispObject v, std::int32_t n) {
  ASSERT_TRUE(vectorp(v));
  ASSERT_EQ(vector_length(v), n);
  for (std::int32_t i = 0; i < n; ++i) {
    LispObject e = vector_elt(v, i);
    ASSERT_TRUE(stringp(e)) << i;
    EXPECT_EQ(text_of(e), std::to_string(i));
  }
}

// ---- lifetime ----------------------------------------------------------------------

// The only references are a location of one element and a box's content:
// both keep their owners, and the owners their elements.
TEST(VectorTest, LocationsAndBoxesKeepOwnersAndElements) {
  LispObject loc = NIL, b = NIL;
  GcProtect gp(loc, b);
  {
    LispObject v = numbered_strings(5);
    GcProtect gv(v);
    loc = call("vector-elt&", {v, make_fixnum(3)});
    b = make_box(v);
    b = make_box(b);
  }
  collect_forced(nullptr);
  LispObject owner = location_owner(loc);
  ASSERT_FALSE(freed(owner));
  expect_numbered_strings(owner, 5);
  EXPECT_EQ(&location_ref(loc), &vector_elt(owner, 3));
  EXPECT_EQ(text_of(location_ref(loc)), "3");

  LispObject inner = box_content(b);
  ASSERT_TRUE(boxp(inner));
  expect_numbered_strings(box_content(inner), 5);

  // Storing through the location is seen by the vector, and what is
  // stored stays alive through the vector alone.
  call("location-value<-", {loc, make_string_copy("new")});
  collect_forced(nullptr);
  EXPECT_EQ(text_of(vector_elt(owner, 3)), "new");
  EXPECT_EQ(location_ref(call("unbox&", {inner})), box_content(inner));
}

// A vector that nobody holds is freed with its body; its elements go with
// it when nothing else holds them.
TEST(VectorTest, UnreachableVectorIsFreed) {
  LispObject v = numbered_strings(3);
  LispObject e = vector_elt(v, 0);
  collect_forced(nullptr);
  EXPECT_TRUE(freed(v));
  EXPECT_TRUE(freed(e));
}

// Boxes are list-like cells: their pages come from "CONS memory".
TEST(VectorTest, BoxPagesComeFromConsMemory) {
  EXPECT_EQ(box_pool.area, &cons_area);
  EXPECT_EQ(box_pool.node_size, 12);
  LispObject b = make_box(NIL);
  EXPECT_EQ(lisp_type_id(b), TID_BOX);
  EXPECT_EQ(owner_of(page_beg(b)), &box_pool);
}

// ---- constructors under collections ------------------------------------------------

// Every constructor that copies elements into a new vector, with fresh
// elements and a collection at every allocation.  The native ones get
// arguments that nothing but the call itself holds.
TEST(VectorTest, ConstructorsKeepEveryElementUnderStress) {
  StressScope stress;
  constexpr std::int32_t n = 40;
  LispObject v = numbered_strings(n);
  GcProtect gp(v);
  expect_numbered_strings(list_to_vector(vector_to_list(numbered_strings(n))), n);
  LispObject appended = call("vector-append", {v, call("make-vector", {make_fixnum(0)}), v});
  ASSERT_EQ(vector_length(appended), 2 * n);
  for (std::int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(vector_elt(appended, i), vector_elt(v, i));
    EXPECT_EQ(vector_elt(appended, n + i), vector_elt(v, i));
  }
  EXPECT_EQ(print_to_string(make_vector(3, make_string_copy("x"))), "#(\"x\" \"x\" \"x\")");
  EXPECT_EQ(print_to_string(make_box(make_string_copy("y"))), "#&\"y\"");
}

// ---- read syntax -------------------------------------------------------------------

// The elements read wait for the closing parenthesis while every
// allocation collects; the padding of a counted vector repeats the last
// element read itself, not a copy.
TEST(VectorTest, ReaderKeepsEveryElementUnderStress) {
  StressScope stress;
  constexpr std::int32_t n = 300;
  std::string text = "#(";
  for (std::int32_t i = 0; i < n; ++i) text += "\"" + std::to_string(i) + "\" ; comment\n";
  text += ")";
  expect_numbered_strings(read_text(text), n);

  LispObject padded = read_text("#50(\"0\" \"1\" (x))");
  GcProtect gp(padded);
  ASSERT_EQ(vector_length(padded), 50);
  EXPECT_EQ(text_of(vector_elt(padded, 1)), "1");
  for (std::int32_t i = 3; i < 50; ++i) EXPECT_EQ(vector_elt(padded, i), vector_elt(padded, 2)) << i;
  EXPECT_EQ(print_to_string(vector_elt(padded, 49)), "(x)");

  LispObject boxed = read_text("#&#&(\"a\" #(\"b\"))");
  EXPECT_EQ(print_to_string(boxed), "#&#&(\"a\" #(\"b\"))");
}

// After a read error the reader is usable and the stream stands after the
// characters taken: a counted vector stops at the first element too many.
TEST(VectorTest, ReadErrorsLeaveTheStreamAfterTheElementTooMany) {
  const std::string text = "#1(a b c) d";
  LispObject s = make_string_copy(text.c_str());
  GcProtect gp(s);
  LispObject stream = make_string_input_stream(s, 0, static_cast<std::int32_t>(text.size()));
  GcProtect gs(stream);
  EXPECT_LISP_ERROR(read_object(stream, true, NIL), "too many vector elements on input");
  EXPECT_EQ(print_to_string(read_object(stream, true, NIL)), "c");
  EXPECT_LISP_ERROR(read_object(stream, true, NIL), "undefined read tmacro for character: )");
  EXPECT_EQ(print_to_string(read_object(stream, true, NIL)), "d");
}

}  // namespace
