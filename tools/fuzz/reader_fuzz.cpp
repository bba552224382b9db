// libFuzzer target for the reader: every input is read to its end, form by
// form, inside an error context.  Reader errors are expected; crashes,
// hangs and sanitizer reports are faults.
#include <cstddef>
#include <cstdint>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/src/cntx.h"
#include "kern/src/inisym.h"
#include "tools/fuzz/kernel.h"

namespace {

LispObject eof_marker = NIL;
GC_PROTECT_STATIC(eof_marker);

void start_once() {
  if (kernel_startup_state == 2) return;
  start_fuzz_kernel();
  eof_marker = make_string_copy("fuzz end of input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  start_once();
  if (size > 1 << 20) return 0;
  LispObject text = make_string_copy(reinterpret_cast<const char*>(data), static_cast<std::int32_t>(size));
  LispObject in = NIL;
  GcProtect gp(text, in);
  in = make_string_input_stream(text, 0, string_length(text));
  // Each read either gives an object, signals a reader error, or ends the
  // input; a read that consumes nothing after an error would loop, so the
  // number of reads is bounded by the input's length.
  for (std::size_t reads = 0; reads <= size + 1; ++reads) {
    bool at_end = false;
    run_in_error_context(
        [&]() -> LispObject {
          at_end = read_object(in, false, eof_marker) == eof_marker;
          return NIL;
        },
        NIL);
    if (at_end || (stream_node(in)->flags & STREAM_EOF)) break;
  }
  return 0;
}
