// libFuzzer target for library containers: every input is taken as a whole
// file.  The layout's own walk over the bytes in memory, `frtlib-list` and
// `frtlib-get` over the file and `frtlib-find-start` over a string stream
// must agree on where the container starts and on every entry; crashes,
// hangs, sanitizer reports and disagreements are faults.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/fns/lcons.h"
#include "kern/io/stream.h"
#include "kern/load/frtlib.h"
#include "kern/load/frtlibfmt.h"
#include "kern/src/cntx.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"
#include "tools/fuzz/kernel.h"

namespace {

std::string fixture_path;

void start_once() {
  if (kernel_startup_state == 2) return;
  start_fuzz_kernel();
  const char* dir = std::getenv("TMPDIR");
  fixture_path = std::string(dir && *dir ? dir : "/tmp") + "/container_fuzz." + std::to_string(getpid());
  std::atexit([] { std::remove(fixture_path.c_str()); });
}

[[noreturn]] void disagree(const char* what) {
  std::fprintf(stderr, "container_fuzz: %s\n", what);
  std::abort();
}

class MemorySource final : public frtlib::ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(static_cast<std::int64_t>(size)) {}
  std::int64_t read_at(std::int64_t offset, std::uint8_t* out, std::int64_t n) override {
    if (offset < 0 || offset >= size_) return 0;
    std::int64_t got = n < size_ - offset ? n : size_ - offset;
    std::memcpy(out, data_ + offset, static_cast<std::size_t>(got));
    return got;
  }

 private:
  const std::uint8_t* data_;
  std::int64_t size_;
};

void write_fixture(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(fixture_path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) disagree("cannot write the fixture file");
}

LispObject lisp_string(const void* bytes, std::size_t n) {
  return make_string_copy(static_cast<const char*>(bytes), static_cast<std::int32_t>(n));
}

// `frtlib-find-start` over a string stream of the same bytes.
LispObject find_start_in_string(const std::uint8_t* data, std::size_t size) {
  LispObject text = lisp_string(data, size);
  GcProtect gp(text);
  LispObject in = make_string_input_stream(text, 0, string_length(text));
  GcProtect gi(in);
  return call(intern("frtlib-find-start"), in, make_fixnum(static_cast<std::int32_t>(size)));
}

bool first_with_key(const std::vector<frtlib::Entry>& entries, std::size_t i) {
  for (std::size_t j = 0; j < i; ++j)
    if (entries[j].kind == entries[i].kind && entries[j].name_view() == entries[i].name_view()) return false;
  return true;
}

// One entry of `frtlib-list` against the walk's: (kind name length offset).
void check_listed(LispObject d, const frtlib::Entry& e) {
  if (fixnum_value(car_ref(d)) != e.kind) disagree("kind");
  d = cdr_ref(d);
  LispObject name = car_ref(d);
  if (string_length(name) != e.name_length || std::memcmp(string_chars(name), e.name, e.name_length) != 0)
    disagree("name");
  d = cdr_ref(d);
  if (fixnum_value(car_ref(d)) != e.content_length) disagree("content length");
  if (fixnum_value(car_ref(cdr_ref(d))) != e.content_offset) disagree("content offset");
}

void check_file(const std::uint8_t* data, const std::vector<frtlib::Entry>& entries) {
  LispObject file = make_string_copy(fixture_path.c_str());
  GcProtect gp(file);
  LispObject list = run_in_error_context([&] { return call(intern("frtlib-list"), file); }, NIL);
  GcProtect gl(list);
  std::size_t i = 0;
  for (LispObject p = list; p != NIL; p = cdr_ref(p), ++i) {
    if (i >= entries.size()) disagree("frtlib-list has more entries than the walk");
    check_listed(car_ref(p), entries[i]);
  }
  if (i != entries.size()) disagree("frtlib-list has fewer entries than the walk");
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const frtlib::Entry& e = entries[k];
    if (!first_with_key(entries, k)) continue;
    LispObject name = lisp_string(e.name, e.name_length);
    GcProtect gn(name);
    LispObject content = frtlib_get(file, e.kind, name);
    if (!stringp(content) || string_length(content) != e.content_length ||
        std::memcmp(string_chars(content), data + e.content_offset, static_cast<std::size_t>(e.content_length)) != 0)
      disagree("frtlib-get");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  start_once();
  if (size > 1 << 20) return 0;
  MemorySource mem(data, size);
  std::int64_t start = frtlib::find_start(mem, static_cast<std::int64_t>(size));
  std::vector<frtlib::Entry> entries;
  if (start >= 0)
    frtlib::walk_entries(mem, start, static_cast<std::int64_t>(size), [&](const frtlib::Entry& e) {
      entries.push_back(e);
      return true;
    });
  LispObject found = run_in_error_context([&] { return find_start_in_string(data, size); }, make_fixnum(-1));
  if (found != (start >= 0 ? make_fixnum(static_cast<std::int32_t>(start)) : NIL))
    disagree("frtlib-find-start over a string stream");
  write_fixture(data, size);
  check_file(data, entries);
  return 0;
}
