// The file search of fesk's host functions.
#include "host/files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zizezo/ads.h"

namespace fesk {
namespace {

std::string drawing_directory;

bool regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The full path of a file that exists, as a program expects a found file.
std::string absolute(const std::string& path) {
  char* full = realpath(path.c_str(), nullptr);
  if (!full) return path;
  std::string out = full;
  std::free(full);
  return out;
}

}  // namespace

std::string local_file_name(const char* name) {
  std::string local = name ? name : "";
  for (char& c : local)
    if (c == '\\') c = '/';
  return local;
}

void set_drawing_directory(const std::string& directory) { drawing_directory = directory; }

std::vector<std::string> search_directories() {
  std::vector<std::string> dirs{"."};
  if (!drawing_directory.empty()) dirs.push_back(drawing_directory);
  if (const char* support = std::getenv("FESK_SUPPORT_PATH")) {
    std::string path = support;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t colon = path.find(':', start);
      if (colon == std::string::npos) colon = path.size();
      if (colon > start) dirs.push_back(path.substr(start, colon - start));
      start = colon + 1;
    }
  }
  return dirs;
}

std::string find_file(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return regular_file(name) ? absolute(name) : "";
  for (const std::string& dir : search_directories()) {
    std::string path = dir == "." ? "./" + name : dir + "/" + name;
    if (regular_file(path)) return absolute(path);
  }
  return "";
}

}  // namespace fesk

extern "C" {

// The path found goes into the caller's 512-byte answer buffer; one that
// does not fit is not found.
OXA_EXPORT int ads_findfile(const char* name, char* path) {
  std::string found = fesk::find_file(fesk::local_file_name(name));
  if (found.empty() || found.size() >= 512) return RTERROR;
  std::memcpy(path, found.c_str(), found.size() + 1);
  return RTNORM;
}

}  // extern "C"
