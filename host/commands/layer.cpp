// LAYER (and -LAYER): layers made, made current, turned on and off,
// frozen and thawed, and given a colour, option after option until Enter.
#include <strings.h>

#include <cstdlib>

#include "host/commands/asks.h"
#include "host/commands/catalog.h"
#include "host/commands/context.h"
#include "host/commands/journal.h"
#include "host/document.h"
#include "host/wildcard.h"

namespace fesk::cmd {
namespace {

constexpr int FROZEN = 1;

std::string current_layer() { return string_variable("CLAYER", "0"); }

long tag_integer(RecordId id, int code, long fallback) {
  const dwg::Tags& t = drawing().record(id).tags;
  std::size_t at = dwg::find_group(t, code);
  return at < t.size() ? std::strtol(t[at].value.c_str(), nullptr, 10) : fallback;
}

void set_tag_integer(RecordId id, int code, long value) {
  journal::touch(id);
  dwg::Tags t = drawing().record(id).tags;
  std::size_t at = dwg::find_group(t, code);
  if (at < t.size()) t[at].value = std::to_string(value);
  else t.push_back({code, std::to_string(value)});
  drawing().set_tags(id, std::move(t));
}

// The layers whose names match one of a comma-separated list of patterns.
std::vector<RecordId> layers_matching(const std::string& list) {
  std::vector<RecordId> out;
  dwg::Drawing& d = drawing();
  for (RecordId id : d.table_entries("LAYER")) {
    const dwg::Tags& t = d.record(id).tags;
    std::size_t at = dwg::find_group(t, 2);
    if (at < t.size() && wildcard_match(t[at].value, list)) out.push_back(id);
  }
  return out;
}

std::string layer_name(RecordId id) {
  const dwg::Tags& t = drawing().record(id).tags;
  std::size_t at = dwg::find_group(t, 2);
  return at < t.size() ? t[at].value : "";
}

void make_layer(const std::string& name) {
  dwg::Drawing& d = drawing();
  if (d.table_entry("LAYER", name) != dwg::NO_RECORD) return;
  if (name.empty() || d.table("LAYER") == dwg::NO_RECORD) throw CommandFailed{"Invalid layer name."};
  journal::keep_whole();
  d.add_table_entry("LAYER", d.new_entry_tags("LAYER", name));
}

void make_current(const std::string& name) {
  journal::keep_variable("CLAYER");
  set_string_variable("CLAYER", name);
}

// A colour typed by number (1 to 255) or by one of the seven names; 0
// when it is none.
int colour_of(const std::string& text) {
  static const char* const names[] = {"RED", "YELLOW", "GREEN", "CYAN", "BLUE", "MAGENTA", "WHITE"};
  for (int i = 0; i < 7; ++i)
    if (strcasecmp(names[i], text.c_str()) == 0) return i + 1;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && end && *end == 0 && n >= 1 && n <= 255 ? static_cast<int>(n) : 0;
}

// The question of a name list, with the current layer as its default.
// (Built outside the coroutines: g++ 12 mishandles the temporaries of a
// conditional expression in a coroutine's body.)
Request names_request(const std::string& prompt, bool current_default) {
  if (!current_default) return word_request(prompt + ": ", "", false, true);
  return word_request(prompt + " <" + current_layer() + ">: ", "", true, true);
}

std::string name_or_current(const Answer& a) { return a.kind == Answer::Text ? a.text : current_layer(); }

std::string colour_text(const Answer& a) {
  return a.kind == Answer::Real ? std::to_string(static_cast<long>(a.real)) : a.text;
}

const char* switching(const Answer& o) {
  return o.is("ON") ? "to turn on" : o.is("OFF") ? "to turn off" : o.is("Freeze") ? "to freeze" : "to thaw";
}

Part<std::string> ask_names(std::string prompt, bool current_default) {
  Answer a = co_await ask(names_request(prompt, current_default));
  std::string names = name_or_current(a);
  co_return names;
}

// ON, OFF, Freeze and Thaw over the layers named.
void switch_layers(const std::string& option, const std::string& names) {
  bool is_current = false;
  for (RecordId id : layers_matching(names)) {
    long colour = tag_integer(id, 62, 7), flags = tag_integer(id, 70, 0);
    bool current = strcasecmp(layer_name(id).c_str(), current_layer().c_str()) == 0;
    if (option == "ON") set_tag_integer(id, 62, std::labs(colour));
    else if (option == "OFF") set_tag_integer(id, 62, -std::labs(colour));
    else if (option == "Thaw") set_tag_integer(id, 70, flags & ~FROZEN);
    else if (current) is_current = true;
    else set_tag_integer(id, 70, flags | FROZEN);
  }
  if (is_current) say("Cannot freeze the current layer.");
}

}  // namespace

Task layer_command() {
  for (;;) {
    Answer o = co_await ask(word_request("Enter an option [?/Make/Set/New/ON/OFF/Color/Freeze/Thaw]: ",
                                         "? Make Set New ON OFF Color Freeze Thaw", true));
    if (o.kind == Answer::None) break;
    if (o.is("?")) {
      for (RecordId id : drawing().table_entries("LAYER")) say(layer_name(id));
    } else if (o.is("Make")) {
      std::string name = co_await ask_names("Enter name for new layer (becomes the current layer)", true);
      make_layer(name);
      make_current(name);
    } else if (o.is("Set")) {
      std::string name = co_await ask_names("Enter layer name to make current", true);
      RecordId id = drawing().table_entry("LAYER", name);
      if (id == dwg::NO_RECORD) say("Cannot find layer \"" + name + "\".");
      else if (tag_integer(id, 70, 0) & FROZEN) say("Cannot make a frozen layer current.");
      else make_current(layer_name(id));
    } else if (o.is("New")) {
      std::string list = co_await ask_names("Enter name list for new layer(s)", false);
      std::size_t from = 0;
      for (;;) {
        std::size_t comma = list.find(',', from);
        make_layer(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    } else if (o.is("Color")) {
      Answer c = co_await ask(word_request("Enter color name or number (1-255): ", {}, false, true));
      int colour = colour_of(colour_text(c));
      if (colour == 0) throw CommandFailed{"Invalid color."};
      std::string names = co_await ask_names("Enter name list of layer(s) for color " + std::to_string(colour), true);
      for (RecordId id : layers_matching(names))
        set_tag_integer(id, 62, tag_integer(id, 62, 7) < 0 ? -colour : colour);
    } else {
      std::string names = co_await ask_names(std::string("Enter name list of layer(s) ") + switching(o), false);
      switch_layers(o.text, names);
    }
  }
}

}  // namespace fesk::cmd
