// What commands share: variables, entities through the journal, messages.
#include "host/commands/context.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/commands/engine.h"
#include "host/commands/journal.h"
#include "host/console.h"
#include "host/document.h"
#include "host/inputvars.h"
#include "host/sysvars.h"
#include "zizezo/ads.h"

namespace fesk::cmd {
namespace {

using dwg::Group;
using dwg::RecordId;

// The colour number of CECOLOR's value: BYLAYER 256, BYBLOCK 0, a number
// or one of the seven named colours.
int colour_number(const std::string& text) {
  static const char* const names[] = {"RED", "YELLOW", "GREEN", "CYAN", "BLUE", "MAGENTA", "WHITE"};
  if (strcasecmp(text.c_str(), "BYLAYER") == 0 || text.empty()) return 256;
  if (strcasecmp(text.c_str(), "BYBLOCK") == 0) return 0;
  for (int i = 0; i < 7; ++i)
    if (strcasecmp(text.c_str(), names[i]) == 0) return i + 1;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  return end && *end == 0 && n >= 0 && n <= 256 ? static_cast<int>(n) : 256;
}

bool is_leading(int code) { return code == 5 || code == 102 || code == 330 || code == 360; }

}  // namespace

std::string string_variable(const std::string& name, const std::string& fallback) {
  std::optional<SysvarValue> v = get_sysvar(name);
  return v && v->type == SysvarType::String ? v->text : fallback;
}

double real_variable(const std::string& name, double fallback) {
  std::optional<SysvarValue> v = get_sysvar(name);
  if (!v) return fallback;
  if (v->type == SysvarType::Real) return v->real;
  if (v->type == SysvarType::Short || v->type == SysvarType::Long) return static_cast<double>(v->integer);
  return fallback;
}

int integer_variable(const std::string& name, int fallback) {
  std::optional<SysvarValue> v = get_sysvar(name);
  if (!v || (v->type != SysvarType::Short && v->type != SysvarType::Long)) return fallback;
  return static_cast<int>(v->integer);
}

bool set_string_variable(const std::string& name, const std::string& value) { return set_sysvar_string(name, value); }
bool set_real_variable(const std::string& name, double value) { return set_sysvar_real(name, value); }
bool set_integer_variable(const std::string& name, int value) { return set_sysvar_int(name, value); }

// LASTPOINT is kept in the user coordinate system.
dwg::Point last_point() {
  double ucs[3], world[3];
  fesk::last_point(ucs);
  ucs_to_world(ucs, world);
  return {world[0], world[1], world[2]};
}

void set_last_point(const dwg::Point& p) {
  double world[3] = {p.x, p.y, p.z}, ucs[3];
  world_to_ucs(world, ucs);
  fesk::set_last_point(ucs);
}

// ---- entities ----------------------------------------------------------------

const Group* find(const Groups& groups, int code) {
  for (const Group& g : groups)
    if (g.code == code) return &g;
  return nullptr;
}

double real_of(const Groups& groups, int code, double fallback) {
  const Group* g = find(groups, code);
  if (!g) return fallback;
  if (const double* d = std::get_if<double>(&g->value)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&g->value)) return static_cast<double>(*i);
  return fallback;
}

dwg::Point point_of(const Groups& groups, int code) {
  const Group* g = find(groups, code);
  const dwg::Point* p = g ? std::get_if<dwg::Point>(&g->value) : nullptr;
  return p ? *p : dwg::Point{};
}

RecordId make_as_given(Groups groups) {
  dwg::Drawing& d = drawing();
  // A layer that is missing is made with the entity: only a copy of the
  // whole drawing takes a new table entry back.
  const Group* layer = find(groups, 8);
  if (layer && d.table("LAYER") != dwg::NO_RECORD)
    if (const auto* name = std::get_if<std::string>(&layer->value); name && d.table_entry("LAYER", *name) == dwg::NO_RECORD)
      journal::keep_whole();
  return dwg::make_entity(d, groups);
}

RecordId make(Groups groups) {
  Groups props;
  if (!find(groups, 8)) props.push_back(Group::text(8, string_variable("CLAYER", "0")));
  if (!find(groups, 62)) {
    int colour = colour_number(string_variable("CECOLOR", "BYLAYER"));
    if (colour != 256) props.push_back(Group::integer(62, colour));
  }
  if (!find(groups, 6)) {
    std::string lt = string_variable("CELTYPE", "BYLAYER");
    if (strcasecmp(lt.c_str(), "BYLAYER") != 0) props.push_back(Group::text(6, lt));
  }
  double thickness = real_variable("THICKNESS", 0);
  if (!find(groups, 39) && thickness != 0) props.push_back(Group::real(39, thickness));
  groups.insert(groups.begin() + 1, props.begin(), props.end());
  return make_as_given(std::move(groups));
}

Groups entity_groups(RecordId id) {
  const dwg::Tags& t = drawing().record(id).tags;
  dwg::Tags body{t[0]};
  std::size_t i = 1;
  while (i < t.size() && is_leading(t[i].code)) {
    // A 102 group runs from "{NAME" to "}".
    if (t[i].code == 102 && !t[i].value.empty() && t[i].value[0] == '{')
      while (i < t.size() && !(t[i].code == 102 && t[i].value == "}")) ++i;
    ++i;
  }
  body.insert(body.end(), t.begin() + static_cast<std::ptrdiff_t>(i), t.end());
  return dwg::groups_of(body);
}

void change(RecordId id, const Groups& groups) {
  journal::touch(id);
  dwg::modify_entity(drawing(), id, groups);
}

void erase(RecordId id) {
  journal::touch(id);
  drawing().set_erased(id, true);
}

RecordId copy_entity(RecordId id) {
  dwg::Drawing& d = drawing();
  std::vector<RecordId> followers = d.followers(id);
  RecordId made = make_as_given(entity_groups(id));
  for (RecordId f : followers) make_as_given(entity_groups(f));
  return made;
}

// ---- text screen -------------------------------------------------------------

void say(const std::string& text) {
  console_fresh_line();
  console_write(text + "\n");
}

void note(const std::string& text) {
  if (showing_progress()) say(text);
}

std::string number_text(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", value);
  std::string s = buf;
  if (s == "-0.0000") s = "0.0000";
  return s;
}

std::string point_text(const dwg::Point& p, bool with_z) {
  std::string s = number_text(p.x) + "," + number_text(p.y);
  if (with_z) s += "," + number_text(p.z);
  return s;
}

}  // namespace fesk::cmd
