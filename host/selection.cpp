// Selection sets over fesk's drawing: at most MAX_SELECTION_SETS at a
// time, each named by (slot + 1, a number never given to another set), so
// that the name of a set given back names nothing.  When none is left, the
// request fails with ERRNO 3.
//
// ssget selects main entities of the drawing (not those of block
// definitions): "X" all of them, "A" those of model space on layers that
// are not frozen, "W" those whose extents lie inside a window, "C" those
// whose extents meet it, "WP" those inside a polygon, "CP" those inside or
// crossing it, "F" those a fence (an open path) crosses, "P" the previous
// selection, "L" the last entity, "I" the implied selection (sssetfirst),
// and with no mode and a point the topmost entity whose extents hold the
// point; with neither the user selects (selection_by_user).  Polygons and
// fences test the entities' outlines (host/outline.h).  A filter list
// narrows any of them.
#include "host/selection.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "host/dbchain.h"
#include "host/document.h"
#include "host/console.h"
#include "host/dwg/entities.h"
#include "host/outline.h"
#include "host/inputvars.h"
#include "host/picks.h"
#include "host/userinput.h"
#include "host/wildcard.h"

namespace {

using dwg::Group;
using dwg::RecordId;

constexpr short ERRNO_NO_SELECTION_SET = 3;

// How a member was selected, as ssnamex tells it.
enum Method : short { NOT_PICKED = 0, PICKED = 1, WINDOW = 2, CROSSING = 3, FENCE = 4 };

struct Member {
  RecordId id;
  Method method;
};

struct SelectionSet {
  std::int32_t number = 0;  // 0: the slot is free
  std::uint32_t serial = 0;
  std::vector<Member> members;
};

std::array<SelectionSet, fesk::MAX_SELECTION_SETS> sets;
std::int32_t last_number = 0;
std::vector<Member> previous, implied;
std::uint32_t selections_serial = 0;

void set_errno(short value) {
  resbuf rb{};
  rb.type = RT_SHORT;
  rb.value.short_int = value;
  ads_setvar("ERRNO", &rb);
}

// Selections kept for a drawing that has since been replaced are dropped.
void drop_stale_selections() {
  if (selections_serial == fesk::drawing_serial()) return;
  previous.clear();
  implied.clear();
  selections_serial = fesk::drawing_serial();
}

SelectionSet* set_of(const ads_name name) {
  if (!name || name[0] <= 0 || static_cast<std::size_t>(name[0]) > sets.size()) return nullptr;
  SelectionSet& s = sets[static_cast<std::size_t>(name[0] - 1)];
  if (s.number == 0 || s.number != name[1] || s.serial != fesk::drawing_serial()) return nullptr;
  return &s;
}

// A new set holding members, its name in result; false with ERRNO 3 when
// every set is taken.
bool new_set(std::vector<Member> members, ads_name result) {
  fesk::clear_name(result);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    SelectionSet& s = sets[i];
    // A set of a drawing that has been replaced names nothing: its slot is free.
    if (s.number != 0 && s.serial == fesk::drawing_serial()) continue;
    if (++last_number <= 0) last_number = 1;
    s = SelectionSet{last_number, fesk::drawing_serial(), std::move(members)};
    result[0] = static_cast<std::int32_t>(i + 1);
    result[1] = s.number;
    return true;
  }
  set_errno(ERRNO_NO_SELECTION_SET);
  return false;
}

bool has_member(const SelectionSet& s, RecordId id) {
  return std::any_of(s.members.begin(), s.members.end(), [&](const Member& m) { return m.id == id; });
}

RecordId entity_of(const ads_name name) {
  RecordId id = fesk::named_record(name);
  return id != dwg::NO_RECORD && fesk::drawing().is_entity(id) ? id : dwg::NO_RECORD;
}

// ---- filters -------------------------------------------------------------

// One test of a filter list, or a grouping of tests.
struct Filter {
  enum Kind { Test, Applications, And, Or, Xor, Not } kind = And;
  const resbuf* value = nullptr;  // Test: the record to compare with
  std::string op = "=";           // Test: the relational operator
  std::vector<std::string> applications;
  std::vector<Filter> parts;
};

struct FilterError {};

bool is_word(const resbuf* rb, const char* word) {
  return rb && rb->type == -4 && rb->value.string && strcasecmp(rb->value.string, word) == 0;
}

// An opening or closing word out of place.
bool is_grouping_word(const char* text) {
  for (const char* w : {"<AND", "AND>", "<OR", "OR>", "<XOR", "XOR>", "<NOT", "NOT>"})
    if (strcasecmp(text, w) == 0) return true;
  return false;
}

// Parses tests up to the closing word of a grouping (nullptr: the end).
void parse_filters(const resbuf*& rb, const char* closing, std::vector<Filter>& out) {
  static const struct { const char* open; const char* close; Filter::Kind kind; } groupings[] = {
      {"<AND", "AND>", Filter::And}, {"<OR", "OR>", Filter::Or}, {"<XOR", "XOR>", Filter::Xor}, {"<NOT", "NOT>", Filter::Not}};
  while (rb) {
    if (closing && is_word(rb, closing)) {
      rb = rb->next;
      return;
    }
    bool grouped = false;
    for (const auto& g : groupings) {
      if (!is_word(rb, g.open)) continue;
      rb = rb->next;
      Filter f;
      f.kind = g.kind;
      parse_filters(rb, g.close, f.parts);
      std::size_t n = f.parts.size();
      if (n == 0 || (g.kind == Filter::Xor && n != 2) || (g.kind == Filter::Not && n != 1)) throw FilterError{};
      out.push_back(std::move(f));
      grouped = true;
      break;
    }
    if (grouped) continue;
    Filter f;
    f.kind = Filter::Test;
    if (rb->type == -4) {
      if (!rb->value.string || !rb->next || is_grouping_word(rb->value.string)) throw FilterError{};
      f.op = rb->value.string;
      rb = rb->next;
      if (rb->type == -4 || rb->type == -3) throw FilterError{};
    } else if (rb->type == -3) {
      f.kind = Filter::Applications;
      for (rb = rb->next; rb && rb->type == 1001; rb = rb->next)
        if (rb->value.string) f.applications.push_back(rb->value.string);
      if (f.applications.empty()) throw FilterError{};
      out.push_back(std::move(f));
      continue;
    }
    if (rb->type >= RT_FIRST_RESULT_TYPE || fesk::value_hold(rb->type) == fesk::ValueHold::None) throw FilterError{};
    f.value = rb;
    rb = rb->next;
    out.push_back(std::move(f));
  }
  if (closing) throw FilterError{};  // a grouping left open
}

// The group codes the tests of a filter list look at.
using Codes = std::vector<int>;

void add_tested_codes(const std::vector<Filter>& fs, Codes& codes) {
  for (const Filter& f : fs) {
    if (f.kind == Filter::Test && std::find(codes.begin(), codes.end(), f.value->type) == codes.end())
      codes.push_back(f.value->type);
    add_tested_codes(f.parts, codes);
  }
}

bool is_tested(const Codes& codes, int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

// The groups the tests look at: the entity's own of the codes tested (a
// point's Y and Z tags with it), and the defaults of the common groups it
// lacks.  Only the tags tested are converted: a filter over a large
// drawing looks at a few groups of every entity.
std::vector<Group> tested_groups(const dwg::Drawing& d, RecordId id, const Codes& codes) {
  const dwg::Tags& tags = d.record(id).tags;
  dwg::Tags kept;
  for (std::size_t i = 0, end = dwg::xdata_start(tags); i < end; ++i) {
    int c = tags[i].code;
    if (is_tested(codes, c) || is_tested(codes, c - 10) || is_tested(codes, c - 20)) kept.push_back(tags[i]);
  }
  std::vector<Group> groups = dwg::groups_of(kept);
  std::optional<dwg::CommonGroups> common;
  auto lacks = [&](int code) {
    if (!is_tested(codes, code)) return false;
    if (std::any_of(groups.begin(), groups.end(), [&](const Group& g) { return g.code == code; })) return false;
    if (!common) common = dwg::common_groups(d, id);
    return true;
  };
  if (lacks(8)) groups.push_back(Group::text(8, common->layer));
  if (lacks(6)) groups.push_back(Group::text(6, common->linetype));
  if (lacks(62)) groups.push_back(Group::integer(62, common->color));
  if (lacks(67)) groups.push_back(Group::integer(67, common->paper_space ? 1 : 0));
  if (lacks(39)) groups.push_back(Group::real(39, common->thickness));
  if (lacks(210)) groups.push_back(Group::point(210, common->extrusion));
  return groups;
}

bool compare(double a, const std::string& op, double b) {
  if (op == "*") return true;
  if (op == "=") return a == b;
  if (op == "!=" || op == "/=" || op == "<>") return a != b;
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  if (op == ">=") return a >= b;
  throw FilterError{};
}

bool compare_integer(std::int64_t a, const std::string& op, std::int64_t b) {
  if (op == "&") return (a & b) != 0;
  if (op == "&=") return (a & b) == b;
  return compare(static_cast<double>(a), op, static_cast<double>(b));
}

// A point's operator may name one for each coordinate ("<,>,*").
bool compare_point(const dwg::Point& p, const std::string& op, const double* q) {
  std::vector<std::string> ops;
  std::size_t start = 0;
  for (std::size_t comma; (comma = op.find(',', start)) != std::string::npos; start = comma + 1)
    ops.push_back(op.substr(start, comma - start));
  ops.push_back(op.substr(start));
  if (ops.size() != 1 && ops.size() != 3 && ops.size() != 2) throw FilterError{};
  const double v[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i) {
    const std::string& o = ops[ops.size() == 1 ? 0 : std::min<std::size_t>(i, ops.size() - 1)];
    if (ops.size() == 2 && i == 2) continue;
    if (!compare(v[i], o, q[i])) return false;
  }
  return true;
}

bool test_group(const dwg::Drawing& d, const Group& g, const Filter& f) {
  const resbuf* rb = f.value;
  const std::string& op = f.op;
  const auto* text = std::get_if<std::string>(&g.value);
  const auto* real = std::get_if<double>(&g.value);
  const auto* integer = std::get_if<std::int64_t>(&g.value);
  const auto* point = std::get_if<dwg::Point>(&g.value);
  switch (fesk::value_hold(rb->type)) {
    case fesk::ValueHold::Text: {
      if (!text || !rb->value.string) return false;
      bool same = fesk::wildcard_match(*text, rb->value.string);
      if (op == "*") return true;
      if (op == "=") return same;
      if (op == "!=" || op == "/=" || op == "<>") return !same;
      throw FilterError{};
    }
    case fesk::ValueHold::Real:
      if (real) return compare(fesk::chain_real(g.code, *real), op, rb->value.real);
      if (integer) return compare(static_cast<double>(*integer), op, rb->value.real);
      return false;
    case fesk::ValueHold::Short:
    case fesk::ValueHold::Long: {
      std::int64_t want = rb->type == 1071 || fesk::value_hold(rb->type) == fesk::ValueHold::Long ? rb->value.long_int : rb->value.short_int;
      if (integer) return compare_integer(*integer, op, want);
      if (real) return compare(*real, op, static_cast<double>(want));
      return false;
    }
    case fesk::ValueHold::Point: return point && compare_point(*point, op, rb->value.point);
    case fesk::ValueHold::Name: {
      RecordId want = fesk::named_record(rb->value.name);
      std::optional<dwg::Handle> h = text ? dwg::parse_handle(*text) : std::nullopt;
      bool same = want != dwg::NO_RECORD && h && d.by_handle(*h) == want;
      if (op == "=") return same;
      if (op == "!=" || op == "/=" || op == "<>") return !same;
      return op == "*";
    }
    default: return false;
  }
}

bool passes(const dwg::Drawing& d, RecordId id, const std::vector<Group>& groups, const Filter& f);

bool passes_all(const dwg::Drawing& d, RecordId id, const std::vector<Group>& groups, const std::vector<Filter>& fs) {
  return std::all_of(fs.begin(), fs.end(), [&](const Filter& f) { return passes(d, id, groups, f); });
}

bool passes(const dwg::Drawing& d, RecordId id, const std::vector<Group>& groups, const Filter& f) {
  switch (f.kind) {
    case Filter::Test:
      return std::any_of(groups.begin(), groups.end(),
                         [&](const Group& g) { return g.code == f.value->type && test_group(d, g, f); });
    case Filter::Applications: {
      std::vector<std::string> apps = d.xdata_applications(id);
      return std::all_of(f.applications.begin(), f.applications.end(), [&](const std::string& pattern) {
        return std::any_of(apps.begin(), apps.end(), [&](const std::string& a) { return fesk::wildcard_match(a, pattern); });
      });
    }
    case Filter::And: return passes_all(d, id, groups, f.parts);
    case Filter::Or:
      return std::any_of(f.parts.begin(), f.parts.end(), [&](const Filter& p) { return passes(d, id, groups, p); });
    case Filter::Xor: return passes(d, id, groups, f.parts[0]) != passes(d, id, groups, f.parts[1]);
    case Filter::Not: return !passes(d, id, groups, f.parts[0]);
  }
  return false;
}

// ---- modes -----------------------------------------------------------------

std::vector<RecordId> main_entities(const dwg::Drawing& d) {
  std::vector<RecordId> out;
  for (RecordId id = d.first_entity(); id != dwg::NO_RECORD; id = d.next_entity(id))
    if (d.main_entity(id) == id) out.push_back(id);
  return out;
}

struct Window {
  double x0, y0, x1, y1;
};

Window window_of(const double* a, const double* b) {
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

bool inside(const dwg::Box& e, const Window& w) {
  return e.min.x >= w.x0 && e.max.x <= w.x1 && e.min.y >= w.y0 && e.max.y <= w.y1;
}

bool meets(const dwg::Box& e, const Window& w) {
  return e.min.x <= w.x1 && e.max.x >= w.x0 && e.min.y <= w.y1 && e.max.y >= w.y0;
}

std::vector<Member> by_window(const dwg::Drawing& d, const double* a, const double* b, bool crossing) {
  std::vector<Member> out;
  Window w = window_of(a, b);
  for (RecordId id : main_entities(d)) {
    std::optional<dwg::Box> box = dwg::extents(d, id);
    if (box && (crossing ? meets(*box, w) : inside(*box, w))) out.push_back({id, crossing ? CROSSING : WINDOW});
  }
  return out;
}

std::vector<Member> by_point(const dwg::Drawing& d, const double* p) {
  std::vector<RecordId> all = main_entities(d);
  Window w{p[0], p[1], p[0], p[1]};
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    std::optional<dwg::Box> box = dwg::extents(d, *it);
    if (box && meets(*box, w)) return {{*it, PICKED}};
  }
  return {};
}

// "A": the main entities of model space on layers that are not frozen.
std::vector<Member> all_in_space(const dwg::Drawing& d) {
  std::vector<Member> out;
  for (RecordId id : main_entities(d)) {
    dwg::CommonGroups common = dwg::common_groups(d, id);
    if (common.paper_space) continue;
    RecordId layer = d.table_entry("LAYER", common.layer);
    if (layer != dwg::NO_RECORD && (dwg::integer_group(d.record(layer), 70).value_or(0) & 1)) continue;
    out.push_back({id, NOT_PICKED});
  }
  return out;
}

// The points of a polygon or fence: a chain of POINT or 3DPOINT records.
// nullopt for a chain with anything else or fewer points than needed.
std::optional<std::vector<fesk::PlanPoint>> path_of(const void* chain, std::size_t at_least) {
  std::vector<fesk::PlanPoint> path;
  for (const resbuf* rb = static_cast<const resbuf*>(chain); rb; rb = rb->next) {
    if (rb->type != RT_POINT && rb->type != RT_3DPOINT) return std::nullopt;
    path.push_back({rb->value.point[0], rb->value.point[1]});
  }
  if (path.size() < at_least) return std::nullopt;
  return path;
}

enum class PathTest { Inside, InsideOrCrossing, Crossing };

std::vector<Member> by_path(const dwg::Drawing& d, const std::vector<fesk::PlanPoint>& path, PathTest test) {
  std::vector<Member> out;
  for (RecordId id : main_entities(d)) {
    std::vector<fesk::OutlinePiece> shape = fesk::outline(d, id);
    if (shape.empty()) continue;
    bool selected = false;
    switch (test) {
      case PathTest::Inside: selected = fesk::outline_inside_polygon(shape, path); break;
      case PathTest::InsideOrCrossing:
        selected = fesk::outline_meets_path(shape, path, true) || fesk::inside_polygon(shape[0].a, path);
        break;
      case PathTest::Crossing: selected = fesk::outline_meets_path(shape, path, false); break;
    }
    if (selected) out.push_back({id, test == PathTest::Inside ? WINDOW : test == PathTest::Crossing ? FENCE : CROSSING});
  }
  return out;
}

std::vector<Member> live_only(const dwg::Drawing& d, const std::vector<Member>& members) {
  std::vector<Member> out;
  for (const Member& m : members)
    if (d.live(m.id)) out.push_back(m);
  return out;
}

// The candidates of a mode; nullopt for a mode fesk does not know or one
// that lacks its points.  point1 is one point (three doubles), or for the
// polygon and fence modes a chain of points.
std::optional<std::vector<Member>> candidates(const char* mode, const void* point1, const double* p2) {
  const double* p1 = static_cast<const double*>(point1);
  const dwg::Drawing& d = fesk::drawing();
  std::string m = mode ? mode : "";
  if (!m.empty() && m[0] == '_') m.erase(0, 1);
  m = dwg::upper(m);
  if (m.empty()) {
    if (mode || !p1) return std::nullopt;
    return by_point(d, p1);
  }
  std::vector<Member> out;
  if (m == "X") {
    for (RecordId id : main_entities(d)) out.push_back({id, NOT_PICKED});
    return out;
  }
  if (m == "W" || m == "C") {
    if (!p1 || !p2) return std::nullopt;
    return by_window(d, p1, p2, m == "C");
  }
  if (m == "A") return all_in_space(d);
  if (m == "WP" || m == "CP" || m == "F") {
    std::optional<std::vector<fesk::PlanPoint>> path = path_of(point1, m == "F" ? 2 : 3);
    if (!path) return std::nullopt;
    return by_path(d, *path, m == "WP" ? PathTest::Inside : m == "CP" ? PathTest::InsideOrCrossing : PathTest::Crossing);
  }
  if (m == "P") return live_only(d, previous);
  if (m == "I") return live_only(d, implied);
  if (m == "L") {
    RecordId last = d.last_entity();
    if (last != dwg::NO_RECORD) out.push_back({last, NOT_PICKED});
    return out;
  }
  return std::nullopt;
}

// With no mode and no point the user selects, asked "Select objects: "
// until an empty answer: a point picks the entity there (host/picks.h),
// "W" and "C" take the two corners of a window or crossing, "L" the last
// entity, "P" the previous selection, "ALL" every entity of model space
// not on a frozen layer; after "R" what is selected is removed, after "A"
// added again.  nullopt when the user cancels or the input ends.
std::optional<std::vector<Member>> selection_by_user(const dwg::Drawing& d) {
  std::vector<Member> chosen;
  bool removing = false;
  auto take = [&](const std::vector<Member>& found) {
    std::size_t before = chosen.size();
    for (const Member& m : found) {
      auto at = std::find_if(chosen.begin(), chosen.end(), [&](const Member& c) { return c.id == m.id; });
      if (removing && at != chosen.end()) chosen.erase(at);
      if (!removing && at == chosen.end()) chosen.push_back(m);
    }
    std::size_t changed = removing ? before - chosen.size() : chosen.size() - before;
    fesk::console_write(std::to_string(found.size()) + " found" +
                        (removing ? ", " + std::to_string(changed) + " removed" : "") + ", " +
                        std::to_string(chosen.size()) + " total\n");
  };
  for (;;) {
    fesk::InputRequest ask;
    ask.prompt = removing ? "Remove objects: " : "Select objects: ";
    ask.keywords = "Window Crossing Last Previous ALL Remove Add";
    ask.bits = fesk::INPUT_NO_LIMITS;
    fesk::InputAnswer a = fesk::ask_input(ask);
    if (a.status == RTCAN) return std::nullopt;
    if (a.status == fesk::RTNONE) return chosen;
    if (a.status == RTNORM) {
      double world[3];
      fesk::ucs_to_world(a.point, world);
      RecordId id = fesk::pick_entity(world);
      take(id == dwg::NO_RECORD ? std::vector<Member>{} : std::vector<Member>{{id, PICKED}});
    } else if (a.text == "Window" || a.text == "Crossing") {
      fesk::InputRequest corner;
      corner.prompt = "Specify first corner: ";
      corner.bits = fesk::INPUT_NO_LIMITS | fesk::INPUT_NO_NULL;
      fesk::InputAnswer first = fesk::ask_input(corner);
      if (first.status != RTNORM) return std::nullopt;
      corner.kind = fesk::InputKind::Corner;
      corner.prompt = "Specify opposite corner: ";
      corner.has_base = true;
      for (int i = 0; i < 3; ++i) corner.base[i] = first.point[i];
      fesk::InputAnswer second = fesk::ask_input(corner);
      if (second.status != RTNORM) return std::nullopt;
      double p[3], q[3];
      fesk::ucs_to_world(first.point, p);
      fesk::ucs_to_world(second.point, q);
      take(by_window(d, p, q, a.text == "Crossing"));
    } else if (a.text == "Last") {
      RecordId last = d.last_entity();
      take(last == dwg::NO_RECORD ? std::vector<Member>{} : std::vector<Member>{{last, NOT_PICKED}});
    } else if (a.text == "Previous") {
      take(live_only(d, previous));
    } else if (a.text == "ALL") {
      // Everything in model space but what lies on frozen layers.
      std::vector<Member> all;
      for (RecordId id : main_entities(d)) {
        dwg::CommonGroups common = dwg::common_groups(d, id);
        RecordId layer = d.table_entry("LAYER", common.layer);
        bool frozen = layer != dwg::NO_RECORD && (dwg::integer_group(d.record(layer), 70).value_or(0) & 1);
        if (!common.paper_space && !frozen) all.push_back({id, NOT_PICKED});
      }
      take(all);
    } else {
      removing = a.text == "Remove";
    }
  }
}

bool add_member_data(fesk::ChainBuilder& chain, const Member& m) {
  ads_name name;
  fesk::record_name(m.id, name);
  return chain.add_empty(RT_LB) && chain.add_short(RT_SHORT, m.method) && chain.add_name(RT_ENTITY, name) &&
         chain.add_short(RT_SHORT, 0) && chain.add_empty(RT_LE);
}

}  // namespace

namespace fesk {

std::size_t selection_sets_held() {
  return static_cast<std::size_t>(std::count_if(sets.begin(), sets.end(), [](const SelectionSet& s) {
    return s.number != 0 && s.serial == drawing_serial();
  }));
}

void set_previous_selection(const std::vector<dwg::RecordId>& entities) {
  drop_stale_selections();
  previous.clear();
  for (dwg::RecordId id : entities) previous.push_back({id, PICKED});
}

}  // namespace fesk

extern "C" {

// point1 is one point (three doubles) for the modes that take points, a
// chain of POINT records for "WP", "CP" and "F".
OXA_EXPORT int ads_ssget(const char* mode, const void* point1, const void* point2, const resbuf* filter, ads_name result) {
  fesk::clear_name(result);
  drop_stale_selections();
  bool asked = !mode && !point1;
  std::optional<std::vector<Member>> found =
      asked ? selection_by_user(fesk::drawing()) : candidates(mode, point1, static_cast<const double*>(point2));
  if (!found) return asked ? RTCAN : RTERROR;
  std::vector<Filter> tests;
  try {
    const resbuf* rb = filter;
    parse_filters(rb, nullptr, tests);
    const dwg::Drawing& d = fesk::drawing();
    Codes codes;
    add_tested_codes(tests, codes);
    if (!tests.empty())
      std::erase_if(*found, [&](const Member& m) { return !passes_all(d, m.id, tested_groups(d, m.id, codes), tests); });
  } catch (const FilterError&) {
    return RTERROR;
  }
  if (found->empty()) return RTERROR;
  if (!new_set(*found, result)) return RTERROR;
  previous = *found;
  return RTNORM;
}

OXA_EXPORT int ads_ssadd(const ads_name entity, const ads_name set, ads_name result) {
  fesk::clear_name(result);
  bool has_entity = entity && (entity[0] || entity[1]);
  RecordId id = has_entity ? entity_of(entity) : dwg::NO_RECORD;
  if (has_entity && id == dwg::NO_RECORD) return RTERROR;
  if (!set || (!set[0] && !set[1])) {
    std::vector<Member> members;
    if (has_entity) members.push_back({id, NOT_PICKED});
    return new_set(std::move(members), result) ? RTNORM : RTERROR;
  }
  SelectionSet* s = set_of(set);
  if (!s || !has_entity) return RTERROR;
  if (!has_member(*s, id)) s->members.push_back({id, NOT_PICKED});
  result[0] = set[0];
  result[1] = set[1];
  return RTNORM;
}

OXA_EXPORT int ads_ssdel(const ads_name entity, const ads_name set) {
  SelectionSet* s = set_of(set);
  RecordId id = entity_of(entity);
  if (!s || id == dwg::NO_RECORD) return RTERROR;
  auto at = std::find_if(s->members.begin(), s->members.end(), [&](const Member& m) { return m.id == id; });
  if (at == s->members.end()) return RTERROR;
  s->members.erase(at);
  return RTNORM;
}

OXA_EXPORT int ads_ssfree(const ads_name set) {
  SelectionSet* s = set_of(set);
  if (!s) return RTERROR;
  *s = SelectionSet{};
  return RTNORM;
}

OXA_EXPORT int ads_sslength(const ads_name set, std::int32_t* length) {
  SelectionSet* s = set_of(set);
  if (!s || !length) return RTERROR;
  *length = static_cast<std::int32_t>(s->members.size());
  return RTNORM;
}

OXA_EXPORT int ads_ssmemb(const ads_name entity, const ads_name set) {
  SelectionSet* s = set_of(set);
  RecordId id = entity_of(entity);
  return s && id != dwg::NO_RECORD && has_member(*s, id) ? RTNORM : RTERROR;
}

OXA_EXPORT int ads_ssname(const ads_name set, std::int32_t index, ads_name result) {
  fesk::clear_name(result);
  SelectionSet* s = set_of(set);
  if (!s || index < 0 || static_cast<std::size_t>(index) >= s->members.size()) return RTERROR;
  fesk::record_name(s->members[static_cast<std::size_t>(index)].id, result);
  return RTNORM;
}

// Each member as a list (METHOD ENTITY 0): 0 for a member selected without
// picking ("X", "A", "L", "P", "I", ssadd), 1 picked at a point, 2 by
// window or polygon, 3 by crossing window or polygon, 4 by fence.  Index
// -1 answers every member.
OXA_EXPORT int ads_ssnamex(resbuf** result, const ads_name set, std::int32_t index) {
  if (!result) return RTERROR;
  *result = nullptr;
  SelectionSet* s = set_of(set);
  if (!s || index < -1 || (index >= 0 && static_cast<std::size_t>(index) >= s->members.size())) return RTERROR;
  fesk::ChainBuilder chain;
  for (std::size_t i = 0; i < s->members.size(); ++i)
    if ((index < 0 || i == static_cast<std::size_t>(index)) && !add_member_data(chain, s->members[i])) return RTERROR;
  *result = chain.take();
  return RTNORM;
}

// fesk grips nothing: the gripped set is always none, the picked set a new
// set of the implied selection when there is one.
OXA_EXPORT int ads_ssgetfirst(resbuf** gripped, resbuf** picked) {
  if (!gripped || !picked) return RTERROR;
  *gripped = *picked = nullptr;
  drop_stale_selections();
  std::vector<Member> members = live_only(fesk::drawing(), implied);
  if (members.empty()) return RTNORM;
  ads_name name;
  if (!new_set(members, name)) return RTERROR;
  resbuf* rb = ads_newrb(RT_SELSET);
  if (!rb) {
    ads_ssfree(name);
    return RTERROR;
  }
  rb->value.name[0] = name[0];
  rb->value.name[1] = name[1];
  *picked = rb;
  return RTNORM;
}

// The implied selection becomes the members of the picked set, or of the
// gripped one without it; with neither it is cleared.
OXA_EXPORT int ads_sssetfirst(const ads_name gripped, const ads_name picked) {
  drop_stale_selections();
  auto given = [](const ads_name n) { return n && (n[0] || n[1]); };
  const std::int32_t* chosen = given(picked) ? picked : given(gripped) ? gripped : nullptr;
  if (!chosen) {
    implied.clear();
    return RTNORM;
  }
  SelectionSet* s = set_of(chosen);
  if (!s) return RTERROR;
  implied = s->members;
  for (Member& m : implied) m.method = NOT_PICKED;
  return RTNORM;
}

}  // extern "C"
