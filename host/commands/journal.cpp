// The undo journal: steps of records kept before a change, in groups.
#include "host/commands/journal.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "host/document.h"
#include "host/sysvars.h"

namespace fesk::cmd::journal {
namespace {

using dwg::RecordId;

struct Saved {
  RecordId id;
  dwg::Record record;
};

struct Step {
  std::string name;
  RecordId first_new = 0;
  std::vector<Saved> saved;
  std::optional<dwg::Drawing> whole;
  std::vector<std::pair<std::string, SysvarValue>> variables;
};

struct Group {
  bool mark = false;
  RecordId first_new = 0;
  std::vector<Step> steps;
};

std::optional<Step> current;
std::optional<Group> gathering;  // the open group of a GroupScope
int scope_depth = 0;
int user_groups = 0;  // UNDO BEgin without its End yet
std::vector<Group> history;
std::uint32_t history_serial = 0;

// History kept for a drawing that has since been replaced is dropped.
void drop_stale() {
  if (history_serial == drawing_serial()) return;
  history.clear();
  gathering.reset();
  user_groups = 0;
  current.reset();
  history_serial = drawing_serial();
}

bool kept(const Step& s, RecordId id) {
  return std::any_of(s.saved.begin(), s.saved.end(), [&](const Saved& k) { return k.id == id; });
}

// Erases the live main entities of model space made from first_new on.
void erase_made_since(RecordId first_new) {
  dwg::Drawing& d = drawing();
  int entities = d.section_index("ENTITIES");
  for (RecordId id = first_new; id < d.record_count(); ++id)
    if (d.live(id) && d.is_entity(id) && d.main_entity(id) == id && d.record(id).section == entities)
      d.set_erased(id, true);
}

void take_back(Step& s) {
  dwg::Drawing& d = drawing();
  if (s.whole) {
    d = std::move(*s.whole);
  } else {
    erase_made_since(s.first_new);
    for (auto it = s.saved.rbegin(); it != s.saved.rend(); ++it) {
      // An entity erased and then saved is gone for good: it stays gone.
      if (d.record(it->id).purged) continue;
      d.set_tags(it->id, it->record.tags);
      bool main_entity = d.is_entity(it->id) && d.main_entity(it->id) == it->id;
      if (main_entity && d.record(it->id).erased != it->record.erased) d.set_erased(it->id, it->record.erased);
    }
  }
  for (auto it = s.variables.rbegin(); it != s.variables.rend(); ++it) set_sysvar(it->first, it->second, true);
}

void take_back(Group& g) {
  for (auto it = g.steps.rbegin(); it != g.steps.rend(); ++it) take_back(*it);
  if (g.first_new < drawing().record_count()) erase_made_since(g.first_new);
}

Group new_group() {
  Group g;
  g.first_new = static_cast<RecordId>(drawing().record_count());
  return g;
}

// A group is kept when it changed something.
void keep(Group g) {
  if (!g.steps.empty() || g.first_new < drawing().record_count()) history.push_back(std::move(g));
}

}  // namespace

void begin_step(const std::string& name) {
  drop_stale();
  current = Step{};
  current->name = name;
  current->first_new = static_cast<RecordId>(drawing().record_count());
}

void commit_step() {
  if (!current) return;
  Step s = std::move(*current);
  current.reset();
  bool changed = s.whole || !s.saved.empty() || !s.variables.empty() || s.first_new < drawing().record_count();
  if (!changed) return;
  if (gathering) {
    gathering->steps.push_back(std::move(s));
    return;
  }
  Group g;
  g.first_new = s.first_new;
  g.steps.push_back(std::move(s));
  keep(std::move(g));
}

void rollback_step() {
  if (!current) return;
  Step s = std::move(*current);
  current.reset();
  take_back(s);
}

void touch(RecordId id) {
  if (!current || current->whole || id >= current->first_new) return;
  dwg::Drawing& d = drawing();
  std::vector<RecordId> ids{id};
  if (d.is_entity(id)) {
    std::vector<RecordId> f = d.followers(id);
    ids.insert(ids.end(), f.begin(), f.end());
  }
  for (RecordId r : ids)
    if (!kept(*current, r)) current->saved.push_back({r, d.record(r)});
}

void keep_whole() {
  if (!current || current->whole) return;
  // The copy must be the drawing as the step found it: the records saved
  // so far are put back on it first.
  dwg::Drawing now = drawing();
  Step s = std::move(*current);
  std::vector<std::pair<std::string, SysvarValue>> variables = std::move(s.variables);
  s.variables.clear();
  take_back(s);
  current = Step{};
  current->name = s.name;
  current->first_new = s.first_new;
  current->variables = std::move(variables);
  current->whole.emplace(std::move(drawing()));
  drawing() = std::move(now);
}

void keep_variable(const std::string& name) {
  if (!current) return;
  for (const auto& v : current->variables)
    if (v.first == name) return;
  if (std::optional<SysvarValue> v = get_sysvar(name)) current->variables.push_back({name, *v});
}

GroupScope::GroupScope() {
  drop_stale();
  if (scope_depth++ == 0 && !gathering) gathering = new_group();
}

GroupScope::~GroupScope() {
  if (--scope_depth == 0) close_group();
}

void close_group() {
  drop_stale();
  if (!gathering || user_groups > 0) return;
  Group g = std::move(*gathering);
  gathering.reset();
  keep(std::move(g));
  if (scope_depth > 0) gathering = new_group();
}

std::string names_of(const Group& g) {
  std::string names;
  for (const Step& s : g.steps) names += (names.empty() ? "" : " ") + s.name;
  return names.empty() ? "GROUP" : names;
}

void begin_user_group() {
  close_group();
  ++user_groups;
  if (!gathering) gathering = new_group();
}

void end_user_group() {
  if (user_groups == 0) return;
  if (--user_groups == 0) close_group();
}

bool undo_group(std::string* names) {
  drop_stale();
  close_group();
  while (!history.empty()) {
    Group g = std::move(history.back());
    history.pop_back();
    if (g.mark) continue;
    take_back(g);
    if (names) *names = names_of(g);
    if (gathering) gathering->first_new = static_cast<RecordId>(drawing().record_count());
    return true;
  }
  return false;
}

int undo_groups(int n) {
  int done = 0;
  while (done < n && undo_group()) ++done;
  return done;
}

void mark() {
  drop_stale();
  close_group();
  Group g = new_group();
  g.mark = true;
  history.push_back(std::move(g));
}

bool back_to_mark() {
  drop_stale();
  close_group();
  while (!history.empty()) {
    Group g = std::move(history.back());
    history.pop_back();
    if (g.mark) return true;
    take_back(g);
  }
  if (gathering) gathering->first_new = static_cast<RecordId>(drawing().record_count());
  return false;
}

std::size_t groups_held() {
  drop_stale();
  return static_cast<std::size_t>(std::count_if(history.begin(), history.end(), [](const Group& g) { return !g.mark; }));
}

void clear() {
  history.clear();
  gathering.reset();
  user_groups = 0;
  if (scope_depth > 0) gathering = new_group();
}

}  // namespace fesk::cmd::journal
