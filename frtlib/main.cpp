// frtlib: lists, fetches and edits the library container at the end of a
// file, such as the one the build appends to revazaz.arx.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frtlib/archive.h"

namespace {

constexpr const char* VERSION_TEXT = "frtlib (revazaz) 2.0\n";

void usage(std::FILE* out) {
  std::fputs(
      "Usage: frtlib COMMAND FILE [ARGUMENT]...\n"
      "List, fetch and edit the library container at the end of FILE.\n"
      "KIND is a number from 0 to 65535; NAME has at most 255 bytes and is\n"
      "compared case-sensitively.\n"
      "\n"
      "  list FILE                             one line per entry: kind, name,\n"
      "                                        content length, content offset\n"
      "  get FILE KIND NAME [OUT-FILE]         write the entry's content to OUT-FILE\n"
      "                                        (default: standard output)\n"
      "  add FILE KIND NAME CONTENT-FILE       add an entry; FILE gets a container\n"
      "                                        when it has none (and is created\n"
      "                                        when missing)\n"
      "  replace FILE KIND NAME CONTENT-FILE   replace an entry's content\n"
      "  remove FILE KIND NAME                 remove an entry\n"
      "  pack FILE [KIND NAME CONTENT-FILE]... give FILE a container of exactly\n"
      "                                        these entries, replacing its own\n"
      "  strip FILE                            remove FILE's container\n"
      "\n"
      "  -h, --help     display this help and exit\n"
      "  -V, --version  output version information and exit\n"
      "\n"
      "Exit status: 0 on success, 1 when the command fails, 2 for a bad command line.\n",
      out);
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "frtlib: %s\n", text.c_str());
  std::fputs("Try 'frtlib --help' for more information.\n", stderr);
  return 2;
}

int failure(const std::string& text) {
  std::fprintf(stderr, "frtlib: %s\n", text.c_str());
  return 1;
}

// ---- arguments -----------------------------------------------------------------------

bool parse_kind(const std::string& text, std::uint16_t& kind) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v > 0xFFFF) return false;
  kind = static_cast<std::uint16_t>(v);
  return true;
}

// The command's arguments after FILE.
struct Command {
  std::string name;
  std::string file;
  std::vector<std::string> args;
};

// Checks KIND and NAME at args[i], args[i + 1]; answers the usage error text.
std::string entry_key(const Command& c, std::size_t i, std::uint16_t& kind) {
  if (!parse_kind(c.args[i], kind)) return "bad kind '" + c.args[i] + "': a number from 0 to 65535 is needed";
  if (c.args[i + 1].size() > frtlib::MAX_NAME_LENGTH) return "the name '" + c.args[i + 1] + "' is longer than 255 bytes";
  return {};
}

std::string entry_label(std::uint16_t kind, const std::string& name) {
  return "entry " + std::to_string(kind) + " \"" + name + "\"";
}

// ---- commands ------------------------------------------------------------------------

int list_entries(const Command& c) {
  frtlib::Archive a;
  if (frtlib::Error e = frtlib::read_archive(c.file, false, a); !e.empty()) return failure(e);
  if (!a.had_container) return failure(c.file + ": no container");
  // Offsets as the container has them: after the prefix and the header.
  std::int64_t p = static_cast<std::int64_t>(a.prefix.size()) + frtlib::HEADER_SIZE;
  for (const frtlib::EntryData& d : a.entries) {
    std::int64_t length = frtlib::ENTRY_HEADER_SIZE + static_cast<std::int64_t>(d.name.size() + d.content.size());
    std::printf("%u %s %zu %lld\n", d.kind, d.name.c_str(), d.content.size(),
                static_cast<long long>(p + frtlib::ENTRY_HEADER_SIZE + static_cast<std::int64_t>(d.name.size())));
    p += (length + 3) & ~3ll;
  }
  return std::fflush(stdout) == 0 ? 0 : failure(std::string("write error: ") + std::strerror(errno));
}

int write_content(const std::string& content, const std::string& out) {
  std::FILE* f = out.empty() ? stdout : std::fopen(out.c_str(), "wb");
  if (!f) return failure(out + ": " + std::strerror(errno));
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = (f == stdout ? std::fflush(f) : std::fclose(f)) == 0 && ok;
  return ok ? 0 : failure((out.empty() ? std::string("write error") : out) + ": " + std::strerror(errno));
}

int get_entry(const Command& c) {
  std::uint16_t kind;
  if (std::string e = entry_key(c, 0, kind); !e.empty()) return usage_error(e);
  frtlib::Archive a;
  if (frtlib::Error e = frtlib::read_archive(c.file, false, a); !e.empty()) return failure(e);
  if (!a.had_container) return failure(c.file + ": no container");
  const frtlib::EntryData* d = a.find(kind, c.args[1]);
  if (!d) return failure(c.file + ": no " + entry_label(kind, c.args[1]));
  return write_content(d->content, c.args.size() == 3 ? c.args[2] : std::string());
}

// add, replace and remove: one entry changed, the rest kept in order.
int edit_entry(const Command& c) {
  std::uint16_t kind;
  if (std::string e = entry_key(c, 0, kind); !e.empty()) return usage_error(e);
  const std::string& name = c.args[1];
  std::string content;
  if (c.name != "remove")
    if (frtlib::Error e = frtlib::read_whole_file(c.args[2], content); !e.empty()) return failure(e);
  frtlib::Archive a;
  if (frtlib::Error e = frtlib::read_archive(c.file, c.name == "add", a); !e.empty()) return failure(e);
  if (c.name != "add" && !a.had_container) return failure(c.file + ": no container");
  frtlib::EntryData* d = a.find(kind, name);
  if (c.name == "add") {
    if (d) return failure(c.file + ": " + entry_label(kind, name) + " exists; use replace");
    a.entries.push_back({kind, name, std::move(content)});
  } else if (!d) {
    return failure(c.file + ": no " + entry_label(kind, name));
  } else if (c.name == "replace") {
    d->content = std::move(content);
  } else {
    a.entries.erase(a.entries.begin() + (d - a.entries.data()));
  }
  frtlib::Error e = frtlib::write_archive(a);
  return e.empty() ? 0 : failure(e);
}

int pack_entries(const Command& c) {
  if (c.args.size() % 3 != 0) return usage_error("pack needs KIND NAME CONTENT-FILE triples");
  std::vector<frtlib::EntryData> entries;
  for (std::size_t i = 0; i < c.args.size(); i += 3) {
    std::uint16_t kind;
    if (std::string e = entry_key(c, i, kind); !e.empty()) return usage_error(e);
    std::string content;
    if (frtlib::Error e = frtlib::read_whole_file(c.args[i + 2], content); !e.empty()) return failure(e);
    entries.push_back({kind, c.args[i + 1], std::move(content)});
  }
  frtlib::Archive a;
  if (frtlib::Error e = frtlib::read_archive(c.file, false, a); !e.empty()) return failure(e);
  a.entries = std::move(entries);
  frtlib::Error e = frtlib::write_archive(a);
  return e.empty() ? 0 : failure(e);
}

int strip_container(const Command& c) {
  frtlib::Archive a;
  if (frtlib::Error e = frtlib::read_archive(c.file, false, a); !e.empty()) return failure(e);
  if (!a.had_container) return failure(c.file + ": no container");
  frtlib::Error e = frtlib::write_prefix(a);
  return e.empty() ? 0 : failure(e);
}

// One subcommand: its name, the arguments it takes after FILE, and its run.
struct Subcommand {
  const char* name;
  std::size_t min_args, max_args;  // after FILE
  int (*run)(const Command&);
};

constexpr Subcommand COMMANDS[] = {
    {"list", 0, 0, list_entries},     {"get", 2, 3, get_entry},          {"add", 3, 3, edit_entry},
    {"replace", 3, 3, edit_entry},    {"remove", 2, 2, edit_entry},      {"pack", 0, SIZE_MAX, pack_entries},
    {"strip", 0, 0, strip_container},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage_error("missing command");
  std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    usage(stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (first == "-V" || first == "--version") {
    std::fputs(VERSION_TEXT, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  for (const Subcommand& command : COMMANDS) {
    if (first != command.name) continue;
    if (argc < 3) return usage_error(first + ": missing FILE");
    Command c{first, argv[2], std::vector<std::string>(argv + 3, argv + argc)};
    if (c.args.size() < command.min_args) return usage_error(first + ": missing arguments");
    if (c.args.size() > command.max_args) return usage_error(first + ": too many arguments");
    return command.run(c);
  }
  if (first.size() > 1 && first[0] == '-') return usage_error("unrecognized option '" + first + "'");
  return usage_error("unknown command '" + first + "'");
}
