// Reading and writing a file's library container as a whole.
#include "frtlib/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace frtlib {

EntryData* Archive::find(std::uint16_t kind, const std::string& name) {
  for (EntryData& e : entries)
    if (e.kind == kind && e.name == name) return &e;
  return nullptr;
}

namespace {

Error system_error(const std::string& path) { return path + ": " + std::strerror(errno); }

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  std::int64_t read_at(std::int64_t offset, std::uint8_t* out, std::int64_t n) override {
    std::int64_t size = static_cast<std::int64_t>(bytes_.size());
    if (offset < 0 || offset >= size) return 0;
    std::int64_t got = n < size - offset ? n : size - offset;
    std::memcpy(out, bytes_.data() + offset, static_cast<std::size_t>(got));
    return got;
  }

 private:
  const std::string& bytes_;
};

// The trailer's magic where a container's would be: the file was meant to
// carry one.
bool ends_with_magic(const std::string& bytes) {
  return bytes.size() >= TRAILER_SIZE - 4 &&
         std::memcmp(bytes.data() + bytes.size() - (TRAILER_SIZE - 4), MAGIC, sizeof MAGIC) == 0;
}

// Reads the entries of the container that starts its entries at start.
// The list must end with the end marker exactly where the trailer begins.
Error read_entries(const std::string& bytes, std::int64_t start, Archive& out) {
  MemorySource in(bytes);
  std::int64_t size = static_cast<std::int64_t>(bytes.size());
  WalkResult r = walk_entries(in, start, size, [&](const Entry& e) {
    if (e.next_offset() > size - TRAILER_SIZE) return false;
    out.entries.push_back({e.kind, std::string(e.name_view()),
                           bytes.substr(static_cast<std::size_t>(e.content_offset),
                                        static_cast<std::size_t>(e.content_length))});
    return true;
  });
  if (r.end == WalkEnd::Marker && r.position == size - TRAILER_SIZE) return {};
  char where[64];
  std::snprintf(where, sizeof where, " (bad entry at offset %lld)", static_cast<long long>(r.position));
  return out.path + ": corrupt container" + where;
}

}  // namespace

Error read_whole_file(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_error(path);
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    Error e = system_error(path);
    ::close(fd);
    return e;
  }
  out.clear();
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error e = system_error(path);
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return {};
}

Error read_archive(const std::string& path, bool missing_ok, Archive& out) {
  out = Archive{};
  out.path = path;
  std::string bytes;
  if (Error e = read_whole_file(path, bytes); !e.empty()) {
    if (missing_ok && errno == ENOENT) return {};
    return e;
  }
  MemorySource in(bytes);
  std::int64_t start = find_start(in, static_cast<std::int64_t>(bytes.size()));
  if (start < 0) {
    if (ends_with_magic(bytes)) return path + ": corrupt container (bad header or trailer)";
    out.prefix.assign(bytes.begin(), bytes.end());
    return {};
  }
  out.had_container = true;
  out.prefix.assign(bytes.begin(), bytes.begin() + (start - HEADER_SIZE));
  return read_entries(bytes, start, out);
}

namespace {

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

namespace {

// Puts bytes in place of the file's content, keeping its permissions.
Error replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string temp = path + ".frtlib-new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return system_error(temp);
  bool ok = write_all(fd, bytes.data(), bytes.size()) && ::fchmod(fd, mode) == 0;
  Error e = ok ? Error{} : system_error(temp);
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = system_error(temp);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    e = system_error(path);
  }
  if (!ok) ::unlink(temp.c_str());
  return e;
}

}  // namespace

Error write_archive(const Archive& a) {
  std::vector<std::uint8_t> bytes = a.prefix;
  bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
  std::vector<std::uint8_t> container = encode_container(static_cast<std::int64_t>(bytes.size()), a.entries);
  if (container.empty()) return a.path + ": the container would be larger than 4 GiB";
  bytes.insert(bytes.end(), container.begin(), container.end());
  return replace_file(a.path, bytes);
}

Error write_prefix(const Archive& a) { return replace_file(a.path, a.prefix); }

}  // namespace frtlib
