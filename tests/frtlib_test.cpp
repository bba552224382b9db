// The library container natively: the layout written and walked back for
// every padding, damaged containers never read outside their data, the
// container file closed whatever the answer, and loading from memory.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kern/load/frtlib.h"
#include "kern/load/frtlibfmt.h"
#include "kernel_test.h"
#include "zizezo/ads.h"

namespace {

using frtlib::EntryData;

// Container bytes in memory; records every read, and fails the test on a
// read that reaches outside them.
class CheckedSource final : public frtlib::ByteSource {
 public:
  explicit CheckedSource(std::vector<std::uint8_t> bytes) : bytes(std::move(bytes)) {}
  std::int64_t read_at(std::int64_t offset, std::uint8_t* out, std::int64_t n) override {
    std::int64_t size = static_cast<std::int64_t>(bytes.size());
    EXPECT_GE(offset, 0);
    EXPECT_GE(n, 0);
    ++reads;
    if (offset < 0 || offset >= size) return 0;
    std::int64_t got = std::min(n, size - offset);
    std::copy_n(bytes.begin() + offset, got, out);
    return got;
  }
  std::int64_t size() const { return static_cast<std::int64_t>(bytes.size()); }

  std::vector<std::uint8_t> bytes;
  int reads = 0;
};

struct Walked {
  std::vector<EntryData> entries;
  frtlib::WalkResult result;
};

Walked walk_all(CheckedSource& in) {
  Walked w{{}, {frtlib::WalkEnd::Truncated, -1}};
  std::int64_t start = frtlib::find_start(in, in.size());
  if (start < 0) return w;
  w.result = frtlib::walk_entries(in, start, in.size(), [&](const frtlib::Entry& e) {
    EXPECT_LE(e.content_offset + e.content_length, in.size());
    std::string content(in.bytes.begin() + e.content_offset, in.bytes.begin() + e.content_offset + e.content_length);
    w.entries.push_back({e.kind, std::string(e.name_view()), content});
    return true;
  });
  return w;
}

std::vector<std::uint8_t> with_prefix(std::size_t prefix, const std::vector<EntryData>& entries) {
  std::vector<std::uint8_t> bytes(prefix, 0x7f);
  std::vector<std::uint8_t> c = frtlib::encode_container(static_cast<std::int64_t>(prefix), entries);
  bytes.insert(bytes.end(), c.begin(), c.end());
  return bytes;
}

bool same_entries(const std::vector<EntryData>& a, const std::vector<EntryData>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].name != b[i].name || a[i].content != b[i].content) return false;
  return true;
}

// Names and contents of every length modulo 4, so that each padding
// occurs, with the extreme kinds and name lengths.
TEST(FrtlibLayout, WrittenEntriesWalkBackForEveryPadding) {
  std::vector<EntryData> entries;
  for (std::size_t n = 0; n < 4; ++n)
    for (std::size_t c = 0; c < 4; ++c)
      entries.push_back({static_cast<std::uint16_t>(n * 4 + c), std::string(n, 'n'), std::string(c, '\0')});
  entries.push_back({0xFFFF, std::string(255, 'L'), "last"});
  for (std::size_t prefix : {0u, 4u, 4096u}) {
    SCOPED_TRACE(prefix);
    CheckedSource in(with_prefix(prefix, entries));
    EXPECT_EQ(in.size() % 4, 0);
    EXPECT_EQ(frtlib::find_start(in, in.size()), static_cast<std::int64_t>(prefix) + frtlib::HEADER_SIZE);
    Walked w = walk_all(in);
    EXPECT_TRUE(same_entries(w.entries, entries));
    EXPECT_EQ(w.result.end, frtlib::WalkEnd::Marker);
    EXPECT_EQ(w.result.position, in.size() - frtlib::TRAILER_SIZE);
  }
}

TEST(FrtlibLayout, EncodingRefusesWhatTheLayoutCannotHold) {
  EXPECT_TRUE(frtlib::encode_container(2, {}).empty());
  EXPECT_TRUE(frtlib::encode_container(0, {{1, std::string(256, 'x'), ""}}).empty());
  EXPECT_TRUE(frtlib::encode_container(frtlib::MAX_SIZE - 20, {}).empty());
  EXPECT_EQ(frtlib::encode_container(0, {}).size(), static_cast<std::size_t>(frtlib::MIN_SIZE));
}

// Every single byte of a container changed to each of a few values: the
// walk ends, reads only inside the data, and visits only entries that fit.
TEST(FrtlibLayout, DamagedBytesNeverLeadOutsideTheData) {
  std::vector<EntryData> entries = {{1212, "REVAZAZ", "(a)"}, {7, "AB", ""}, {8, "AB", "eight"}};
  const std::vector<std::uint8_t> good = with_prefix(8, entries);
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (std::uint8_t v : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
      CheckedSource in(good);
      in.bytes[at] = v;
      Walked w = walk_all(in);
      ASSERT_FALSE(testing::Test::HasFailure()) << "byte " << at << " = " << int(v);
      EXPECT_LE(w.entries.size(), entries.size() + good.size() / 8);
    }
  }
  // Cut off at every length: the trailer's place moves, so nothing is found.
  for (std::size_t n = 0; n < good.size(); ++n) {
    CheckedSource in(std::vector<std::uint8_t>(good.begin(), good.begin() + n));
    EXPECT_EQ(frtlib::find_start(in, in.size()), -1) << n;
  }
}

// A size that the data does not have: the reads fall short and nothing is
// found, whatever size is claimed.
TEST(FrtlibLayout, ClaimedSizesBeyondTheData) {
  CheckedSource in(with_prefix(0, {{1, "A", "x"}}));
  for (std::int64_t size : {in.size() + 4, in.size() * 2, std::int64_t{1} << 31, frtlib::MAX_SIZE + 1, std::int64_t{-4}})
    EXPECT_EQ(frtlib::find_start(in, size), -1) << size;
}

// ---- the container file ----------------------------------------------------------

int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

class FrtlibFile : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/frtlib_testXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }
  void TearDown() override { std::remove(path.c_str()); }

  void write(const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  LispObject get(std::uint16_t kind, const char* name) {
    LispObject file = make_string_copy(path.c_str());
    GcProtect gp(file);
    LispObject n = make_string_copy(name);
    return frtlib_get(file, kind, n);
  }

  std::string path;
};

// Found, not found, no container, a name too long and a missing file: no
// path leaves the file open.
TEST_F(FrtlibFile, TheFileIsClosedOnEveryPath) {
  write(with_prefix(4, {{3, "N", "content"}}));
  int before = open_descriptors();
  EXPECT_EQ(text_of(get(3, "N")), "content");
  EXPECT_EQ(get(3, "M"), NIL);
  EXPECT_EQ(get(3, std::string(300, 'N').c_str()), NIL);
  EXPECT_EQ(open_descriptors(), before);
  write({'n', 'o', 'n', 'e'});
  EXPECT_EQ(get(3, "N"), NIL);
  EXPECT_EQ(open_descriptors(), before);
  std::remove(path.c_str());
  EXPECT_EQ(error_of([&] { get(3, "N"); }), "open file error: " + path);
  EXPECT_EQ(open_descriptors(), before);
}

// The start-up takes the module's file name from the host.
TEST(FrtlibStartup, FexeFilenameIsTheHostsApplicationName) {
  EXPECT_EQ(text_of(symbol_value(sym_fexe_filename)), ads_getappname());
  EXPECT_TRUE(symbol_protected(sym_fexe_filename));
}

// ---- loading from memory ---------------------------------------------------------

TEST(LoadFromMemory, AnswersTheLastValueOrNilAfterAnError) {
  VarScope a(intern("memload-a"), NIL);
  const std::string text = "(setq memload-a 1) (list memload-a 2)";
  EXPECT_EQ(printed(load_from_memory(text.data(), static_cast<std::int32_t>(text.size()))), "(1 2)");
  const std::string failing = "(setq memload-a 3) (car 1) (setq memload-a 4)";
  EXPECT_EQ(load_from_memory(failing.data(), static_cast<std::int32_t>(failing.size())), NIL);
  EXPECT_EQ(printed(symbol_value(intern("memload-a"))), "3");
}

// The bytes are taken as they are, a zero byte included, and only size of
// them.
TEST(LoadFromMemory, ReadsExactlySizeBytes) {
  const char text[] = "(list 1 \"a\0b\") (car 1)";
  EXPECT_EQ(printed(load_from_memory(text, 14)), "(1 \"a\\000b\")");
}

TEST(LoadFromMemory, InternalChecks) {
  std::string message = error_of([] { load_from_memory("x", 0); });
  EXPECT_NE(message.find("ssz > 0"), std::string::npos) << message;
  EXPECT_EQ(load_string(make_fixnum(5)), NIL);
  EXPECT_NE(last_error_message().find("stringp(lcs_str)"), std::string::npos) << last_error_message();
}

}  // namespace
