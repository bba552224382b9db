// Object selection inside commands.
#include "host/commands/select.h"

#include <strings.h>

#include <algorithm>

#include "host/commands/answers.h"
#include "host/commands/context.h"
#include "host/dbchain.h"
#include "host/document.h"
#include "host/dwg/entities.h"
#include "host/picks.h"
#include "host/selection.h"
#include "zizezo/ads.h"

namespace fesk::cmd::selection {
namespace {

constexpr const char* SELECTION_KEYWORDS = "Window Crossing Last Previous ALL Remove Add";

enum class Stage { Objects, FirstCorner, OppositeCorner };

struct State {
  std::vector<RecordId> picked;
  bool removing = false;
  Stage stage = Stage::Objects;
  std::string window;  // "W", "C", or "" for a window a point started
  dwg::Point corner;
};
State state;

// The members of a selection set of the drawing.
std::vector<RecordId> members(const ads_name set) {
  std::vector<RecordId> out;
  std::int32_t n = 0;
  if (ads_sslength(set, &n) != RTNORM) return out;
  for (std::int32_t i = 0; i < n; ++i) {
    ads_name e;
    if (ads_ssname(set, i, e) == RTNORM) {
      RecordId id = live_record(e);
      if (id != dwg::NO_RECORD) out.push_back(id);
    }
  }
  return out;
}

// What an ssget mode selects now (the selection sets it takes are given
// back at once).
std::vector<RecordId> selected_by(const char* mode, const double* p1 = nullptr, const double* p2 = nullptr) {
  ads_name set;
  if (ads_ssget(mode, p1, p2, nullptr, set) != RTNORM) return {};
  std::vector<RecordId> out = members(set);
  ads_ssfree(set);
  return out;
}

// ALL: everything in model space but what lies on frozen layers.
std::vector<RecordId> everything() {
  const dwg::Drawing& d = drawing();
  std::vector<RecordId> out;
  for (RecordId id : selected_by("X")) {
    dwg::CommonGroups common = dwg::common_groups(d, id);
    RecordId layer = d.table_entry("LAYER", common.layer);
    bool frozen = layer != dwg::NO_RECORD && (dwg::integer_group(d.record(layer), 70).value_or(0) & 1);
    if (!common.paper_space && !frozen) out.push_back(id);
  }
  return out;
}

void take(const std::vector<RecordId>& found, bool show) {
  std::size_t before = state.picked.size();
  for (RecordId id : found) {
    auto at = std::find(state.picked.begin(), state.picked.end(), id);
    if (state.removing && at != state.picked.end()) state.picked.erase(at);
    if (!state.removing && at == state.picked.end()) state.picked.push_back(id);
  }
  if (!show) return;
  std::string text = std::to_string(found.size()) + " found";
  std::size_t total = state.picked.size();
  if (state.removing && before != total) text += ", " + std::to_string(before - total) + " removed";
  if (total != found.size() || state.removing) text += ", " + std::to_string(total) + " total";
  say(text);
}

Answer finish() {
  Answer a;
  a.kind = Answer::Objects;
  a.objects = std::move(state.picked);
  set_previous_selection(a.objects);
  reset();
  return a;
}

void point_given(const dwg::Point& p, bool show) {
  double at[3] = {p.x, p.y, p.z};
  if (state.stage == Stage::FirstCorner) {
    state.corner = p;
    state.stage = Stage::OppositeCorner;
    return;
  }
  if (state.stage == Stage::OppositeCorner) {
    double c[3] = {state.corner.x, state.corner.y, state.corner.z};
    std::string mode = state.window.empty() ? (p.x >= state.corner.x ? "W" : "C") : state.window;
    state.stage = Stage::Objects;
    take(selected_by(mode.c_str(), c, at), show);
    return;
  }
  RecordId hit = pick_entity(at);
  std::vector<RecordId> found;
  if (hit != dwg::NO_RECORD) found.push_back(hit);
  if (found.empty()) {
    // A point on nothing is the first corner of a window.
    state.corner = p;
    state.window.clear();
    state.stage = Stage::OppositeCorner;
    return;
  }
  take(found, show);
}

}  // namespace

void reset() { state = State{}; }

std::string prompt(const Request& r) {
  switch (state.stage) {
    case Stage::FirstCorner: return "Specify first corner: ";
    case Stage::OppositeCorner: return "Specify opposite corner: ";
    case Stage::Objects: break;
  }
  if (state.removing) return "Remove objects: ";
  return r.prompt.empty() ? "Select objects: " : r.prompt;
}

std::optional<Answer> typed(const Request&, const std::string& given, bool show) {
  std::string text = given;
  std::size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
  text = b == std::string::npos ? "" : text.substr(b, e - b + 1);
  if (state.stage != Stage::Objects) {
    std::optional<dwg::Point> p = typed_point(text);
    if (!p) {
      say("Invalid point.");
      return std::nullopt;
    }
    point_given(*p, show);
    return std::nullopt;
  }
  if (text.empty()) return finish();
  std::string word = keyword_of(SELECTION_KEYWORDS, text);
  if (word == "ALL") take(everything(), show);
  else if (word == "Last") take(selected_by("L"), show);
  else if (word == "Previous") take(selected_by("P"), show);
  else if (word == "Window" || word == "Crossing") {
    state.window = word == "Window" ? "W" : "C";
    state.stage = Stage::FirstCorner;
  } else if (word == "Remove") state.removing = true;
  else if (word == "Add") state.removing = false;
  else if (std::optional<dwg::Point> p = typed_point(text)) point_given(*p, show);
  else say("*Invalid selection*");
  return std::nullopt;
}

bool item(const Request& r, const Item& it, std::optional<Answer>& done, bool show) {
  done.reset();
  switch (it.kind) {
    case Item::Text: {
      std::string t = it.text;
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string bare = !t.empty() && t[0] == '_' ? t.substr(1) : t;
      bool known = bare.empty() || !keyword_of(SELECTION_KEYWORDS, bare).empty();
      if (state.stage == Stage::Objects && !known && !typed_point(it.text)) return false;
      if (state.stage != Stage::Objects && !typed_point(it.text)) return false;
      done = typed(r, it.text, show);
      return true;
    }
    case Item::Point2:
    case Item::Point3: point_given(it.point, show); return true;
    case Item::Entity:
    case Item::EntityPoint: {
      if (state.stage != Stage::Objects) return false;
      RecordId id = live_record(it.name);
      if (id == dwg::NO_RECORD || !drawing().is_entity(id)) return false;
      take({drawing().main_entity(id)}, show);
      return true;
    }
    case Item::Selection: {
      if (state.stage != Stage::Objects) return false;
      take(members(it.name), show);
      return true;
    }
    default: return false;
  }
}

}  // namespace fesk::cmd::selection
