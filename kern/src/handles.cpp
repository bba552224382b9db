// The failure paths of the handle tables.
#include "handles.h"

#include <cstdio>

#include "err.h"
#include "inisym.h"

void unknown_handle(const HandleCheck& check, std::uint32_t h) {
  char expr[96];
  std::snprintf(expr, sizeof expr, "%s.known(%u)", check.table, h);
  assert_failed(expr, check.source, check.line);
}

// Static constructors cannot signal: their failure waits for the link pass.
void handle_table_full(const HandleCheck& check) {
  if (kernel_startup_state == 0)
    defer_assert_failure(check.full, check.source, check.line);
  else
    assert_failed(check.full, check.source, check.line);
}
