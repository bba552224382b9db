// Loading Lisp text from memory: the start-up library's entry, fetched
// from the container, is loaded this way.
#include "../dm/dms.h"
#include "../io/stream.h"
#include "../src/cntx.h"
#include "../src/err.h"
#include "../src/gcprotect.h"
#include "frtlib.h"
#include "loader.h"

namespace {

constexpr const char* MEMLOAD = "KERN\\LOAD\\MEMLOAD";

}  // namespace

LispObject load_string(LispObject string) {
  GcProtect gp(string);
  return run_in_error_context(
      [&] {
        if (!stringp(string)) assert_failed("stringp(lcs_str)", MEMLOAD, __LINE__);
        LispObject in = make_string_input_stream(string, 0, string_length(string));
        return load_stream(in, NIL, true);
      },
      NIL);
}

LispObject load_from_memory(const char* bytes, std::int32_t size) {
  if (size <= 0) assert_failed("ssz > 0", MEMLOAD, __LINE__);
  return load_string(make_string_copy(bytes, size));
}
