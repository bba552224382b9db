// The script driver.
#include "host/dialogs/script.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "host/console.h"

namespace fesk::dialogs {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads the words of a line: plain words end at a blank or a '#', quoted
// ones at their closing quote.
class Words {
 public:
  explicit Words(std::string_view line) : s_(line) {}

  // Skips blanks; true when the line (before any comment) has ended.
  bool at_end() {
    while (i_ < s_.size() && blank(s_[i_])) ++i_;
    return i_ >= s_.size() || s_[i_] == '#';
  }
  // The next word; false with error set when a quote is left open.
  bool word(std::string& out, std::string& error) {
    out.clear();
    if (at_end()) return false;
    if (s_[i_] != '"') {
      while (i_ < s_.size() && !blank(s_[i_]) && s_[i_] != '#') out += s_[i_++];
      return true;
    }
    for (++i_; i_ < s_.size(); ++i_) {
      char c = s_[i_];
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == '"' || s_[i_ + 1] == '\\')) c = s_[++i_];
      out += c;
    }
    error = "a quoted text is not closed";
    return false;
  }
  // The rest of the line before any comment, blanks around it dropped; a
  // quoted text as the whole.
  bool rest(std::string& out, std::string& error) {
    out.clear();
    if (at_end()) return true;
    if (s_[i_] == '"') {
      if (!word(out, error)) return false;
      if (!at_end()) {
        error = "nothing may follow the quoted value";
        return false;
      }
      return true;
    }
    std::size_t end = s_.find('#', i_);
    if (end == std::string_view::npos) end = s_.size();
    std::string_view v = s_.substr(i_, end - i_);
    while (!v.empty() && blank(v.back())) v.remove_suffix(1);
    out = v;
    i_ = s_.size();
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

bool integer(const std::string& s, int& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

ScriptLine bad(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

ScriptLine parse_script_line(std::string_view line) {
  Words words(line);
  std::string verb, error;
  if (words.at_end()) return {};
  if (!words.word(verb, error)) return bad(error);
  UserAction a;
  if (verb == "set" || verb == "drag" || verb == "double") {
    a.kind = UserAction::Set;
    a.reason = verb == "drag" ? 3 : verb == "double" ? 4 : 0;
    if (!words.word(a.key, error)) return bad(error.empty() ? verb + " takes a tile's key and a value" : error);
    if (!words.rest(a.value, error)) return bad(error);
  } else if (verb == "press") {
    a.kind = UserAction::Press;
    if (!words.word(a.key, error)) return bad(error.empty() ? "press takes a tile's key" : error);
    if (!words.at_end()) {
      std::string x, y;
      words.word(x, error);
      if (!words.word(y, error) || !integer(x, a.x) || !integer(y, a.y) || !words.at_end())
        return bad("press takes a tile's key and, for an image button, the point's X and Y");
    }
  } else if (verb == "accept" || verb == "cancel") {
    a.kind = verb == "accept" ? UserAction::Accept : UserAction::Cancel;
    if (!words.at_end()) return bad(verb + " takes nothing after it");
  } else {
    return bad("unknown dialog action '" + verb + "' (set, drag, double, press, accept or cancel)");
  }
  return {a, ""};
}

ScriptDriver::ScriptDriver(std::string name, std::string_view text) : name_(std::move(name)) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    lines_.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::unique_ptr<ScriptDriver> ScriptDriver::open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    console_error("fesk: " + path + ": cannot read the dialog script\n");
    return std::make_unique<ScriptDriver>(path, "");
  }
  return std::make_unique<ScriptDriver>(path, text.str());
}

UserAction ScriptDriver::next_action(const DialogView& view) {
  UserAction stop;
  if (stopped_) {
    stopped_ = false;
    next_ = lines_.size();  // the rest of the script no longer matches the dialogs
    return stop;
  }
  while (next_ < lines_.size()) {
    ScriptLine line = parse_script_line(lines_[next_++]);
    last_ = next_;
    if (line.action) return *line.action;
    if (!line.error.empty()) {
      console_error("fesk: " + name_ + ":" + std::to_string(last_) + ": " + line.error + "\n");
      next_ = lines_.size();
      return stop;
    }
  }
  stop.message = "fesk: " + name_ + ": no more dialog actions for dialog " + view.dialog.name();
  return stop;
}

void ScriptDriver::refused(const DialogView&, const UserAction&, const std::string& reason) {
  console_error("fesk: " + name_ + ":" + std::to_string(last_) + ": " + reason + "\n");
  stopped_ = true;
}

}  // namespace fesk::dialogs
