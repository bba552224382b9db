// The entity services over fesk's drawing: entity data as chains, making,
// changing and erasing entities, and walking the drawing.
//
// entmake builds a complex entity (a POLYLINE and its VERTEXes, an INSERT
// with ATTRIBs) and a block definition (BLOCK, its entities, ENDBLK) from
// several calls; their parts are held until the closing SEQEND or ENDBLK
// and then made together: each part is checked when it is given, a
// complex entity is made in place (its parts erased again if one is
// refused) and a block on a copy of the drawing that replaces it only when
// every part was made, so that a failing part leaves no half-made entity
// or block behind.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "host/dbchain.h"
#include "host/document.h"
#include "host/dwg/entities.h"
#include "host/wildcard.h"

namespace {

using dwg::Group;
using dwg::RecordId;
using Groups = std::vector<Group>;

constexpr std::int32_t XDATA_ROOM = 16383;

// ---- entity data ---------------------------------------------------------

// The record's extended data of the applications matching one of the
// patterns of a chain of STR records, after a -3 record.
bool add_xdata(fesk::ChainBuilder& chain, const dwg::Drawing& d, RecordId id, const resbuf* apps) {
  bool marked = false;
  for (const std::string& app : d.xdata_applications(id)) {
    bool wanted = false;
    for (const resbuf* a = apps; a && !wanted; a = a->next)
      wanted = a->type == RT_STR && a->value.string && fesk::wildcard_match(app, a->value.string);
    if (!wanted) continue;
    if (!marked && !(marked = chain.add_empty(-3))) return false;
    for (const Group& g : dwg::groups_of(d.xdata(id, app)))
      if (!chain.add_group(d, g)) return false;
  }
  return true;
}

resbuf* record_data(RecordId id, const resbuf* apps) {
  const dwg::Drawing& d = fesk::drawing();
  const dwg::Tags& tags = d.record(id).tags;
  fesk::ChainBuilder chain;
  ads_name name;
  fesk::record_name(id, name);
  if (!chain.add_name(-1, name)) return nullptr;
  dwg::Tags body(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(dwg::xdata_start(tags)));
  for (const Group& g : dwg::groups_of(body))
    if (!chain.add_group(d, g)) return nullptr;
  if (apps && !add_xdata(chain, d, id, apps)) return nullptr;
  return chain.take();
}

// ---- entmod ----------------------------------------------------------------

// The groups an entity has now, without extended data and without the
// handle, owner and reactor groups that lead it (which entmod keeps).
Groups current_body(const dwg::Record& r) {
  std::size_t from = 1;
  const dwg::Tags& t = r.tags;
  while (from < t.size() && (t[from].code == 5 || t[from].code == 102 || t[from].code == 330 || t[from].code == 360))
    ++from;
  dwg::Tags body(t.begin() + static_cast<std::ptrdiff_t>(from), t.begin() + static_cast<std::ptrdiff_t>(dwg::xdata_start(t)));
  return dwg::groups_of(body);
}

bool is_leading_code(int code) { return code == 5 || code == 102 || code == 330 || code == 360; }

bool is_lwpolyline_vertex_code(int code) {
  return code == 10 || code == 40 || code == 41 || code == 42 || code == 91;
}

// A light-weight polyline given vertices gets exactly those: its own
// vertex groups give way to the given ones (taken out of given), and its
// count (90) becomes theirs, so that the count always matches the vertices.
void replace_lwpolyline_vertices(Groups& body, Groups& given) {
  if (std::none_of(given.begin(), given.end(), [](const Group& g) { return g.code == 10; })) return;
  Groups vertices;
  std::erase_if(given, [&](const Group& g) {
    if (!is_lwpolyline_vertex_code(g.code)) return false;
    vertices.push_back(g);
    return true;
  });
  auto first = std::find_if(body.begin(), body.end(), [](const Group& g) { return is_lwpolyline_vertex_code(g.code); });
  std::size_t at = static_cast<std::size_t>(first - body.begin());
  std::erase_if(body, [](const Group& g) { return is_lwpolyline_vertex_code(g.code); });
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(std::min(at, body.size())), vertices.begin(), vertices.end());
  auto count = std::count_if(vertices.begin(), vertices.end(), [](const Group& g) { return g.code == 10; });
  std::erase_if(given, [](const Group& g) { return g.code == 90; });
  for (Group& g : body)
    if (g.code == 90) g = Group::integer(90, count);
}

// The given groups laid over the entity's: the n-th given group of a code
// replaces the n-th of that code, one the entity lacks is added; extended
// data replaces that of the applications it names, others' stays.
Groups merged_groups(const dwg::Drawing& d, RecordId id, Groups given) {
  Groups body = current_body(d.record(id));
  if (dwg::entity_type(d.record(id).type()) == dwg::EntityType::LwPolyline) replace_lwpolyline_vertices(body, given);
  Groups xdata;
  std::map<int, std::size_t> seen;
  std::vector<std::string> apps_given;
  bool in_xdata = false;
  for (const Group& g : given) {
    if (g.code == 1001) in_xdata = true;
    if (in_xdata) {
      if (g.code == 1001) apps_given.push_back(dwg::upper(std::get<std::string>(g.value)));
      xdata.push_back(g);
      continue;
    }
    if (is_leading_code(g.code) || g.code == 0) continue;
    std::size_t nth = seen[g.code]++, k = 0;
    auto at = std::find_if(body.begin(), body.end(), [&](const Group& b) { return b.code == g.code && k++ == nth; });
    if (at != body.end()) *at = g;
    else body.push_back(g);
  }
  for (const std::string& app : d.xdata_applications(id)) {
    if (std::find(apps_given.begin(), apps_given.end(), dwg::upper(app)) != apps_given.end()) continue;
    Groups kept = dwg::groups_of(d.xdata(id, app));
    body.insert(body.end(), kept.begin(), kept.end());
  }
  // An application named with no data has its data removed.
  for (std::size_t i = 0; i < xdata.size(); ++i) {
    bool empty = xdata[i].code == 1001 && (i + 1 == xdata.size() || xdata[i + 1].code == 1001);
    if (!empty) body.push_back(xdata[i]);
  }
  return body;
}

RecordId chain_entity(const resbuf* data) {
  for (const resbuf* rb = data; rb; rb = rb->next)
    if (rb->type == -1) return fesk::live_record(rb->value.name);
  return dwg::NO_RECORD;
}

// ---- entmake ---------------------------------------------------------------

std::string type_of(const Groups& groups) {
  if (groups.empty() || groups[0].code != 0) return "";
  const auto* t = std::get_if<std::string>(&groups[0].value);
  return t ? dwg::upper(*t) : "";
}

std::optional<std::int64_t> integer_of(const Groups& groups, int code) {
  for (const Group& g : groups)
    if (g.code == code)
      if (const auto* i = std::get_if<std::int64_t>(&g.value)) return *i;
  return std::nullopt;
}

const std::string* text_of(const Groups& groups, int code) {
  for (const Group& g : groups)
    if (g.code == code) return std::get_if<std::string>(&g.value);
  return nullptr;
}

bool is_object_type(const std::string& type) {
  return type == "DICTIONARY" || type == "XRECORD" || type == "GROUP" || type == "DICTIONARYVAR";
}

bool is_table_entry_type(const std::string& type) {
  for (const char* t : {"LAYER", "LTYPE", "STYLE", "VIEW", "UCS", "VPORT", "DIMSTYLE", "APPID"})
    if (type == t) return true;
  return false;
}

// An entry of a symbol table made by entmake: the standard entry of its
// table with the given groups laid over it (the n-th given group of a code
// replaces the n-th).  Refused when it has no name or the name is taken.
int make_table_entry(dwg::Drawing& d, const std::string& type, const Groups& given, RecordId& made) {
  const std::string* name = text_of(given, 2);
  if (!name || name->empty()) return RTERROR;
  try {
    dwg::Tags standard = d.new_entry_tags(type, *name);
    Groups groups = dwg::groups_of(standard);
    std::map<int, std::size_t> seen;
    for (const Group& g : given) {
      if (g.code <= 0 || g.code == 100 || is_leading_code(g.code)) continue;
      std::size_t nth = seen[g.code]++, k = 0;
      auto at = std::find_if(groups.begin(), groups.end(), [&](const Group& b) { return b.code == g.code && k++ == nth; });
      if (at != groups.end()) *at = g;
      else groups.push_back(g);
    }
    made = d.add_table_entry(type, dwg::tags_of(groups, &standard, type));
    return RTNORM;
  } catch (const std::exception&) {
    return RTERROR;
  }
}

// The parts held between calls.
struct PendingBlock {
  std::string name;
  dwg::Point base;
  std::vector<Groups> entities;
};
std::optional<PendingBlock> pending_block;
std::optional<std::vector<Groups>> pending_complex;
std::uint32_t pending_serial = 0;

// Parts held for a drawing that has since been replaced are dropped.
void drop_stale_parts() {
  if (pending_serial == fesk::drawing_serial()) return;
  pending_block.reset();
  pending_complex.reset();
  pending_serial = fesk::drawing_serial();
}

// Each part alone, as make_entity checks it; false when one is refused.
bool parts_pass(const std::vector<Groups>& parts) {
  try {
    for (const Groups& groups : parts) dwg::check_entity(fesk::drawing(), groups);
    return true;
  } catch (const dwg::EditError&) {
    return false;
  }
}

// Makes a block definition and its entities on a copy of the drawing that
// then replaces it (a block made cannot be taken back record by record);
// false when one was refused.
bool make_block(const PendingBlock& block) {
  dwg::Drawing trial = fesk::drawing();
  try {
    trial.add_block(block.name, block.base);
    for (const Groups& groups : block.entities) dwg::make_entity(trial, groups, block.name);
  } catch (const dwg::EditError&) {
    return false;
  }
  fesk::drawing() = std::move(trial);
  return true;
}

// Makes the parts of a complex entity in place; a part refused erases
// those made before it, so nothing half made stays in the drawing (each
// part passed its checks when it was given, so this is rare).  False when
// one was refused; first is the entity made.
bool make_parts(const std::vector<Groups>& parts, RecordId& first) {
  dwg::Drawing& d = fesk::drawing();
  first = dwg::NO_RECORD;
  try {
    for (const Groups& groups : parts) {
      RecordId id = dwg::make_entity(d, groups);
      if (first == dwg::NO_RECORD) first = id;
    }
  } catch (const dwg::EditError&) {
    if (first != dwg::NO_RECORD) d.set_erased(first, true);
    first = dwg::NO_RECORD;
    return false;
  }
  return true;
}

// The entities made now go into the block being defined, if any, else
// into model space.  A lone entity is made in place: making one changes
// nothing when it is refused.  RTNORM with the first entity in made
// (NO_RECORD for one held for a block).
int make_now(const std::vector<Groups>& entities, RecordId& made) {
  made = dwg::NO_RECORD;
  if (pending_block) {
    if (!parts_pass(entities)) return RTERROR;
    pending_block->entities.insert(pending_block->entities.end(), entities.begin(), entities.end());
    return RTNORM;
  }
  if (entities.size() == 1) {
    try {
      made = dwg::make_entity(fesk::drawing(), entities[0]);
      return RTNORM;
    } catch (const dwg::EditError&) {
      return RTERROR;
    }
  }
  return make_parts(entities, made) ? RTNORM : RTERROR;
}

bool starts_complex(const std::string& type, const Groups& groups) {
  return type == "POLYLINE" || (type == "INSERT" && integer_of(groups, 66).value_or(0) == 1);
}

// One entmake call.  RTNORM with the new entity's record in made (or
// NO_RECORD when the call only held a part), RTREJ for a part out of
// place, RTERROR for a refused entity.
int entmake(const resbuf* data, RecordId& made) {
  drop_stale_parts();
  made = dwg::NO_RECORD;
  dwg::Drawing& d = fesk::drawing();
  Groups groups;
  std::string why;
  if (!fesk::groups_of_chain(d, data, groups, why)) return RTERROR;
  std::string type = type_of(groups);
  if (type.empty()) return RTERROR;
  if (type == "BLOCK") {
    const std::string* name = text_of(groups, 2);
    if (!name || name->empty() || d.block(*name) != dwg::NO_RECORD) return RTERROR;
    dwg::Point base;
    for (const Group& g : groups)
      if (g.code == 10)
        if (const auto* p = std::get_if<dwg::Point>(&g.value)) base = *p;
    pending_block = PendingBlock{*name, base, {}};
    pending_complex.reset();
    return RTNORM;
  }
  if (type == "ENDBLK") {
    if (!pending_block || pending_complex) return RTREJ;
    PendingBlock block = std::move(*pending_block);
    pending_block.reset();
    return make_block(block) ? RTNORM : RTERROR;
  }
  if (type == "VERTEX" || type == "ATTRIB" || type == "SEQEND") {
    if (!pending_complex) return RTREJ;
    pending_complex->push_back(std::move(groups));
    if (type != "SEQEND") {
      // Checked when given; a refused part gives the whole entity up.
      if (parts_pass({pending_complex->back()})) return RTNORM;
      pending_complex.reset();
      return RTERROR;
    }
    std::vector<Groups> parts = std::move(*pending_complex);
    pending_complex.reset();
    return make_now(parts, made);
  }
  if (starts_complex(type, groups)) {
    // Checked alone first, so that a bad head is refused at once.
    if (!parts_pass({groups})) return RTERROR;
    pending_complex = std::vector<Groups>{std::move(groups)};
    return RTNORM;
  }
  pending_complex.reset();  // a complex entity left open is given up
  if (is_table_entry_type(type)) {
    if (pending_block) return RTREJ;
    return make_table_entry(d, type, groups, made);
  }
  if (is_object_type(type)) {
    if (pending_block) return RTREJ;
    try {
      dwg::Tags tags = dwg::tags_of(groups, nullptr, type);
      tags[0].value = type;
      made = d.add_object(std::move(tags), 0);
      return RTNORM;
    } catch (const std::exception&) {
      return RTERROR;
    }
  }
  return make_now({groups}, made);
}

// ---- extended data size ----------------------------------------------------

// The bytes a group takes in an entity's extended data: its code, then
// the value (text and binary chunks with a length byte).
std::int32_t xdata_group_size(const resbuf* rb) {
  switch (fesk::value_hold(rb->type)) {
    case fesk::ValueHold::Text: return 2 + 1 + static_cast<std::int32_t>(rb->value.string ? std::strlen(rb->value.string) : 0);
    case fesk::ValueHold::Binary: return 2 + 1 + std::max<std::int32_t>(0, rb->value.binary.length);
    case fesk::ValueHold::Real: return 2 + 8;
    case fesk::ValueHold::Point: return 2 + 24;
    case fesk::ValueHold::Short: return 2 + 2;
    case fesk::ValueHold::Long: return 2 + 4;
    default: return -1;
  }
}

std::int32_t xdata_size(const resbuf* chain) {
  std::int32_t size = 0;
  for (const resbuf* rb = chain; rb; rb = rb->next) {
    if (rb->type == -3) continue;
    if (rb->type < 1000 || rb->type >= RT_FIRST_RESULT_TYPE) return -1;
    std::int32_t n = xdata_group_size(rb);
    if (n < 0) return -1;
    size += n;
  }
  return size;
}

}  // namespace

extern "C" {

OXA_EXPORT resbuf* ads_entget(const ads_name entity) { return ads_entgetx(entity, nullptr); }

OXA_EXPORT resbuf* ads_entgetx(const ads_name entity, const resbuf* applications) {
  RecordId id = fesk::live_record(entity);
  return id == dwg::NO_RECORD ? nullptr : record_data(id, applications);
}

OXA_EXPORT int ads_entmod(const resbuf* data) {
  RecordId id = chain_entity(data);
  dwg::Drawing& d = fesk::drawing();
  if (id == dwg::NO_RECORD || !d.is_entity(id)) return RTERROR;
  Groups given;
  std::string why;
  if (!fesk::groups_of_chain(d, data, given, why)) return RTERROR;
  if (!given.empty() && given[0].code == 0 && type_of(given) != dwg::upper(d.record(id).type())) return RTERROR;
  try {
    dwg::modify_entity(d, id, merged_groups(d, id, given));
  } catch (const dwg::EditError&) {
    return RTERROR;
  }
  return RTNORM;
}

OXA_EXPORT int ads_entmake(const resbuf* data) {
  RecordId made;
  return entmake(data, made);
}

OXA_EXPORT int ads_entmakex(const resbuf* data, ads_name result) {
  fesk::clear_name(result);
  RecordId made;
  int status = entmake(data, made);
  if (status == RTNORM && made != dwg::NO_RECORD) fesk::record_name(made, result);
  return status;
}

// An entity erased is brought back by erasing it again, until the drawing
// is saved.
OXA_EXPORT int ads_entdel(const ads_name entity) {
  RecordId id = fesk::named_record(entity);
  dwg::Drawing& d = fesk::drawing();
  if (id == dwg::NO_RECORD || !d.is_entity(id) || d.main_entity(id) != id) return RTERROR;
  try {
    d.set_erased(id, d.live(id));
  } catch (const dwg::EditError&) {
    return RTERROR;
  }
  return RTNORM;
}

OXA_EXPORT int ads_entnext(const ads_name entity, ads_name result) {
  fesk::clear_name(result);
  const dwg::Drawing& d = fesk::drawing();
  RecordId next;
  if (!entity || (entity[0] == 0 && entity[1] == 0)) {
    next = d.first_entity();
  } else {
    RecordId id = fesk::named_record(entity);
    if (id == dwg::NO_RECORD || !d.is_entity(id)) return RTERROR;
    next = d.next_entity(id);
  }
  if (next == dwg::NO_RECORD) return RTERROR;
  fesk::record_name(next, result);
  return RTNORM;
}

OXA_EXPORT int ads_entlast(ads_name result) {
  fesk::clear_name(result);
  RecordId id = fesk::drawing().last_entity();
  if (id == dwg::NO_RECORD) return RTERROR;
  fesk::record_name(id, result);
  return RTNORM;
}

// fesk shows nothing, so there is nothing to bring up to date.
OXA_EXPORT int ads_entupd(const ads_name entity) {
  RecordId id = fesk::live_record(entity);
  return id != dwg::NO_RECORD && fesk::drawing().is_entity(id) ? RTNORM : RTERROR;
}

// An erased entity still answers to its handle, so that it can be brought
// back.
OXA_EXPORT int ads_handent(const char* handle, ads_name result) {
  fesk::clear_name(result);
  if (!handle) return RTERROR;
  std::optional<dwg::Handle> h = dwg::parse_handle(handle);
  if (!h || !*h) return RTERROR;
  const dwg::Drawing& d = fesk::drawing();
  RecordId id = d.by_handle(*h);
  if (id == dwg::NO_RECORD || d.record(id).purged) return RTERROR;
  fesk::record_name(id, result);
  return RTNORM;
}

OXA_EXPORT int ads_xdroom(const ads_name entity, std::int32_t* room) {
  RecordId id = fesk::live_record(entity);
  if (id == dwg::NO_RECORD || !room) return RTERROR;
  const dwg::Drawing& d = fesk::drawing();
  fesk::ChainBuilder chain;
  for (const std::string& app : d.xdata_applications(id))
    for (const Group& g : dwg::groups_of(d.xdata(id, app)))
      if (!chain.add_group(d, g)) return RTERROR;
  resbuf* all = chain.take();
  std::int32_t used = xdata_size(all);
  ads_relrb(all);
  if (used < 0) return RTERROR;
  *room = XDATA_ROOM - used;
  return RTNORM;
}

OXA_EXPORT int ads_xdsize(const resbuf* xdata, std::int32_t* size) {
  if (!size) return RTERROR;
  std::int32_t n = xdata_size(xdata);
  if (n < 0) return RTERROR;
  *size = n;
  return RTNORM;
}

}  // extern "C"
