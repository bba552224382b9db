// Helpers shared by the native tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kern/src/cntx.h"
#include "kern/src/err.h"
#include "kern/src/lnode.h"

// Runs f inside an error context; answers the message of the error it
// signalled, or "" when it returned normally.
template <class F>
std::string error_of(F&& f) {
  bool failed = true;
  run_in_error_context(
      [&]() -> LispObject {
        f();
        failed = false;
        return NIL;
      },
      NIL);
  return failed ? last_error_message() : std::string();
}

#define EXPECT_LISP_ERROR(stmt, message) EXPECT_EQ(error_of([&] { stmt; }), message)
