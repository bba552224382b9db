#include "host/dwg/entities.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace dwg {

namespace {

struct TypeInfo {
  const char* name;
  EntityType type;
  std::vector<int> required;  // defining groups the host insists on
};

const std::vector<TypeInfo>& understood_types() {
  static const std::vector<TypeInfo> types = {
      {"LINE", EntityType::Line, {10, 11}},
      {"POINT", EntityType::Point, {10}},
      {"CIRCLE", EntityType::Circle, {10, 40}},
      {"ARC", EntityType::Arc, {10, 40, 50, 51}},
      {"ELLIPSE", EntityType::Ellipse, {10, 11, 40}},
      {"TEXT", EntityType::Text, {10, 40, 1}},
      {"MTEXT", EntityType::MText, {10, 1}},
      {"LWPOLYLINE", EntityType::LwPolyline, {10}},
      {"POLYLINE", EntityType::Polyline, {}},
      {"VERTEX", EntityType::Vertex, {10}},
      {"SEQEND", EntityType::SeqEnd, {}},
      {"INSERT", EntityType::Insert, {2, 10}},
      {"ATTRIB", EntityType::Attrib, {10, 40, 1, 2}},
      {"ATTDEF", EntityType::AttDef, {10, 40, 1, 2, 3}},
      {"SOLID", EntityType::Solid, {10, 11, 12}},
      {"3DFACE", EntityType::Face3d, {10, 11, 12}},
      {"SPLINE", EntityType::Spline, {71}},
  };
  return types;
}

const TypeInfo* type_info(std::string_view type) {
  for (const TypeInfo& t : understood_types())
    if (type == t.name) return &t;
  return nullptr;
}

}  // namespace

EntityType entity_type(std::string_view type) {
  const TypeInfo* t = type_info(type);
  return t ? t->type : EntityType::Other;
}

std::optional<std::string> text_group(const Record& r, int code) {
  std::size_t i = find_group(r.tags, code);
  if (i == r.tags.size()) return std::nullopt;
  return r.tags[i].value;
}

std::optional<double> real_group(const Record& r, int code) {
  std::size_t i = find_group(r.tags, code);
  if (i == r.tags.size()) return std::nullopt;
  return parse_real(r.tags[i].value);
}

std::optional<std::int64_t> integer_group(const Record& r, int code) {
  std::size_t i = find_group(r.tags, code);
  if (i == r.tags.size()) return std::nullopt;
  return parse_integer(r.tags[i].value);
}

namespace {

Point point_at(const Tags& tags, std::size_t i) {
  Point p{parse_real(tags[i].value).value_or(0), 0, 0};
  int code = tags[i].code;
  if (i + 1 < tags.size() && tags[i + 1].code == code + 10) {
    p.y = parse_real(tags[i + 1].value).value_or(0);
    if (i + 2 < tags.size() && tags[i + 2].code == code + 20) p.z = parse_real(tags[i + 2].value).value_or(0);
  }
  return p;
}

}  // namespace

std::optional<Point> point_group(const Record& r, int code) {
  std::size_t i = find_group(r.tags, code);
  if (i == r.tags.size()) return std::nullopt;
  return point_at(r.tags, i);
}

std::vector<Point> point_groups(const Record& r, int code) {
  std::vector<Point> out;
  std::size_t end = xdata_start(r.tags);
  for (std::size_t i = 1; i < end; ++i)
    if (r.tags[i].code == code) out.push_back(point_at(r.tags, i));
  return out;
}

CommonGroups common_groups(const Drawing& d, RecordId id) {
  const Record& r = d.record(id);
  CommonGroups c;
  c.type = r.type();
  c.handle = r.handle;
  c.owner = d.owner(id);
  if (auto v = text_group(r, 8)) c.layer = *v;
  if (auto v = text_group(r, 6)) c.linetype = *v;
  if (auto v = integer_group(r, 62)) c.color = static_cast<int>(*v);
  if (auto v = integer_group(r, 67)) c.paper_space = *v == 1;
  if (auto v = real_group(r, 39)) c.thickness = *v;
  if (auto v = point_group(r, 210)) c.extrusion = *v;
  return c;
}

std::optional<Geometry> geometry(const Drawing& d, RecordId id) {
  const Record& r = d.record(id);
  EntityType type = entity_type(r.type());
  if (type == EntityType::Other) return std::nullopt;
  Geometry g;
  auto real = [&](int code, double dflt) { return real_group(r, code).value_or(dflt); };
  auto add = [&](int code) {
    if (auto p = point_group(r, code)) g.points.push_back(*p);
  };
  switch (type) {
    case EntityType::Line: add(10); add(11); break;
    case EntityType::Point: case EntityType::Vertex: add(10); break;
    case EntityType::Circle: add(10); g.radius = real(40, 0); break;
    case EntityType::Arc:
      add(10); g.radius = real(40, 0); g.start_angle = real(50, 0); g.end_angle = real(51, 0);
      break;
    case EntityType::Ellipse:
      add(10); g.major_axis = point_group(r, 11).value_or(Point{}); g.ratio = real(40, 1);
      g.start_angle = real(41, 0); g.end_angle = real(42, 2 * M_PI);
      break;
    case EntityType::Text: case EntityType::Attrib: case EntityType::AttDef: case EntityType::MText:
      add(10); g.text = text_group(r, 1).value_or(""); g.height = real(40, 0); g.rotation = real(50, 0);
      if (type == EntityType::Attrib || type == EntityType::AttDef) g.name = text_group(r, 2).value_or("");
      break;
    case EntityType::LwPolyline: {
      // Each 10 group, with the 42 group after it (outside extended data).
      const double elevation = real(38, 0);
      const std::vector<Group> groups = groups_of(Tags(r.tags.begin(), r.tags.begin() + static_cast<std::ptrdiff_t>(xdata_start(r.tags))));
      for (const Group& v : groups) {
        if (const auto* p = std::get_if<Point>(&v.value); p && v.code == 10) {
          g.points.push_back({p->x, p->y, elevation});
          g.bulges.push_back(0);
        } else if (const auto* b = std::get_if<double>(&v.value); b && v.code == 42 && !g.bulges.empty()) {
          g.bulges.back() = *b;
        }
      }
      g.closed = integer_group(r, 70).value_or(0) & 1;
      break;
    }
    case EntityType::Polyline:
      for (RecordId f : d.followers(id))
        if (d.record(f).type() == "VERTEX")
          if (auto p = point_group(d.record(f), 10)) {
            g.points.push_back(*p);
            g.bulges.push_back(real_group(d.record(f), 42).value_or(0));
          }
      g.closed = integer_group(r, 70).value_or(0) & 1;
      break;
    case EntityType::Insert:
      add(10); g.name = text_group(r, 2).value_or("");
      g.scale = {real(41, 1), real(42, 1), real(43, 1)}; g.rotation = real(50, 0);
      break;
    case EntityType::Solid: case EntityType::Face3d: add(10); add(11); add(12); add(13); break;
    case EntityType::Spline: {
      g.points = point_groups(r, 10);
      std::vector<Point> fit = point_groups(r, 11);
      g.points.insert(g.points.end(), fit.begin(), fit.end());
      g.closed = integer_group(r, 70).value_or(0) & 1;
      break;
    }
    default: break;
  }
  return g;
}

namespace {

// The extents of each block met while one entity's extents are found, in
// the block's own coordinates: a block inserted many times (or nested many
// levels deep) is measured once, and one that inserts itself counts as
// empty inside itself.
struct BlockBoxes {
  std::unordered_map<std::string, std::optional<Box>> done;
  std::unordered_set<std::string> measuring;
};

void grow(std::optional<Box>& box, const Point& p) {
  if (!box) {
    box = Box{p, p};
    return;
  }
  box->min = {std::min(box->min.x, p.x), std::min(box->min.y, p.y), std::min(box->min.z, p.z)};
  box->max = {std::max(box->max.x, p.x), std::max(box->max.y, p.y), std::max(box->max.z, p.z)};
}

std::optional<Box> extents_at(const Drawing& d, RecordId id, BlockBoxes& blocks);

void grow_text(std::optional<Box>& box, const Geometry& g) {
  if (g.points.empty()) return;
  Point base = g.points[0];
  double w = 0.6 * g.height * static_cast<double>(g.text.size());
  double a = g.rotation * M_PI / 180;
  double c = std::cos(a), s = std::sin(a);
  for (auto [dx, dy] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, g.height}, {w, g.height}})
    grow(box, {base.x + dx * c - dy * s, base.y + dx * s + dy * c, base.z});
}

void grow_arc(std::optional<Box>& box, const Geometry& g) {
  Point c = g.points.at(0);
  double start = std::fmod(g.start_angle, 360.0), end = std::fmod(g.end_angle, 360.0);
  if (start < 0) start += 360;
  if (end <= start) end += 360;
  auto at = [&](double deg) {
    double a = deg * M_PI / 180;
    grow(box, {c.x + g.radius * std::cos(a), c.y + g.radius * std::sin(a), c.z});
  };
  at(start);
  at(end);
  for (double q = 0; q < 720; q += 90)
    if (q > start && q < end) at(q);
}

std::optional<Box> block_box(const Drawing& d, const std::string& name, BlockBoxes& blocks) {
  std::string key = upper(name);
  if (auto it = blocks.done.find(key); it != blocks.done.end()) return it->second;
  if (!blocks.measuring.insert(key).second) return std::nullopt;
  std::optional<Box> box;
  for (RecordId e : d.block_entities(name))
    if (auto b = extents_at(d, e, blocks)) {
      grow(box, b->min);
      grow(box, b->max);
    }
  blocks.measuring.erase(key);
  blocks.done.emplace(key, box);
  return box;
}

void grow_insert(std::optional<Box>& box, const Drawing& d, RecordId id, const Geometry& g, BlockBoxes& blocks) {
  if (g.points.empty()) return;
  if (std::optional<Box> inner = block_box(d, g.name, blocks)) {
    RecordId blk = d.block(g.name);
    Point base = blk == NO_RECORD ? Point{} : point_group(d.record(blk), 10).value_or(Point{});
    double a = g.rotation * M_PI / 180, c = std::cos(a), s = std::sin(a);
    for (int k = 0; k < 8; ++k) {
      Point p{(k & 1 ? inner->max.x : inner->min.x) - base.x, (k & 2 ? inner->max.y : inner->min.y) - base.y,
              (k & 4 ? inner->max.z : inner->min.z) - base.z};
      p = {p.x * g.scale.x, p.y * g.scale.y, p.z * g.scale.z};
      grow(box, {g.points[0].x + p.x * c - p.y * s, g.points[0].y + p.x * s + p.y * c, g.points[0].z + p.z});
    }
  }
  for (RecordId f : d.followers(id))
    if (auto b = extents_at(d, f, blocks)) {
      grow(box, b->min);
      grow(box, b->max);
    }
}

std::optional<Box> extents_at(const Drawing& d, RecordId id, BlockBoxes& blocks) {
  std::optional<Geometry> g = geometry(d, id);
  if (!g) return std::nullopt;
  std::optional<Box> box;
  switch (entity_type(d.record(id).type())) {
    case EntityType::Circle:
      if (g->points.empty()) break;
      grow(box, {g->points[0].x - g->radius, g->points[0].y - g->radius, g->points[0].z});
      grow(box, {g->points[0].x + g->radius, g->points[0].y + g->radius, g->points[0].z});
      break;
    case EntityType::Arc:
      if (!g->points.empty()) grow_arc(box, *g);
      break;
    case EntityType::Ellipse: {
      if (g->points.empty()) break;
      Point m = g->major_axis, n{-m.y * g->ratio, m.x * g->ratio, 0};
      double ex = std::hypot(m.x, n.x), ey = std::hypot(m.y, n.y);
      grow(box, {g->points[0].x - ex, g->points[0].y - ey, g->points[0].z});
      grow(box, {g->points[0].x + ex, g->points[0].y + ey, g->points[0].z});
      break;
    }
    case EntityType::Text: case EntityType::Attrib: case EntityType::AttDef:
      grow_text(box, *g);
      break;
    case EntityType::Insert:
      grow_insert(box, d, id, *g, blocks);
      break;
    default:
      for (const Point& p : g->points) grow(box, p);
      break;
  }
  return box;
}

}  // namespace

std::optional<Box> extents(const Drawing& d, RecordId id) {
  BlockBoxes blocks;
  return extents_at(d, id, blocks);
}

namespace {

// The subclass markers of a new entity in an R2000 or later drawing, and
// which groups stand under each: the last subclass takes the groups that
// no earlier one names.
struct Subclass {
  const char* marker;
  std::vector<int> codes;  // empty: every group not placed before
};

std::vector<Subclass> subclasses(std::string_view type, const std::vector<Group>& groups) {
  auto flag = [&](int code) -> std::int64_t {
    for (const Group& g : groups)
      if (g.code == code)
        if (auto* i = std::get_if<std::int64_t>(&g.value)) return *i;
    return 0;
  };
  const std::vector<int> text_codes{39, 10, 40, 1, 50, 41, 51, 7, 71, 72, 11, 210};
  if (type == "LINE") return {{"AcDbLine", {}}};
  if (type == "POINT") return {{"AcDbPoint", {}}};
  if (type == "CIRCLE") return {{"AcDbCircle", {}}};
  if (type == "ARC") return {{"AcDbCircle", {39, 10, 40, 210}}, {"AcDbArc", {}}};
  if (type == "ELLIPSE") return {{"AcDbEllipse", {}}};
  if (type == "TEXT") return {{"AcDbText", text_codes}, {"AcDbText", {}}};
  if (type == "MTEXT") return {{"AcDbMText", {}}};
  if (type == "LWPOLYLINE") return {{"AcDbPolyline", {}}};
  if (type == "POLYLINE") return {{flag(70) & 8 ? "AcDb3dPolyline" : "AcDb2dPolyline", {}}};
  if (type == "VERTEX") return {{"AcDbVertex", {-1}}, {flag(70) & 32 ? "AcDb3dPolylineVertex" : "AcDb2dVertex", {}}};
  if (type == "INSERT") return {{"AcDbBlockReference", {}}};
  if (type == "ATTRIB") return {{"AcDbText", text_codes}, {"AcDbAttribute", {}}};
  if (type == "ATTDEF") return {{"AcDbText", text_codes}, {"AcDbAttributeDefinition", {}}};
  if (type == "SOLID") return {{"AcDbTrace", {}}};
  if (type == "3DFACE") return {{"AcDbFace", {}}};
  if (type == "SPLINE") return {{"AcDbSpline", {}}};
  return {};
}

bool is_entity_code(int code) {
  static const int codes[] = {67, 410, 8, 6, 347, 62, 370, 48, 60, 420, 430, 440, 390, 284};
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

[[noreturn]] void refuse(const std::string& why) { throw EditError(why); }

const std::string* text_value(const std::vector<Group>& groups, int code) {
  for (const Group& g : groups)
    if (g.code == code) return std::get_if<std::string>(&g.value);
  return nullptr;
}

bool has(const std::vector<Group>& groups, int code) {
  return std::any_of(groups.begin(), groups.end(), [&](const Group& g) { return g.code == code; });
}

// The checks entmake and entmod make; a layer that is missing is made
// (the only change made before the entity itself), after every check.
void check_groups(const Drawing& d, std::string_view type, const std::vector<Group>& groups) {
  if (const TypeInfo* info = type_info(type))
    for (int code : info->required)
      if (!has(groups, code)) refuse(std::string(type) + " needs group " + std::to_string(code));
  for (const Group& g : groups) {
    if (is_point_code(g.code) && value_kind(g.code) == ValueKind::Real && !std::holds_alternative<Point>(g.value))
      refuse("group " + std::to_string(g.code) + " is a point");
    if (!is_point_code(g.code) && std::holds_alternative<Point>(g.value))
      refuse("group " + std::to_string(g.code) + " is no point");
    if (g.code == 0 || g.code == 5 || g.code == 105) refuse("group " + std::to_string(g.code) + " cannot be set");
  }
  if (const std::string* lt = text_value(groups, 6)) {
    std::string u = upper(*lt);
    if (u != "BYLAYER" && u != "BYBLOCK" && d.table_entry("LTYPE", *lt) == NO_RECORD) refuse("no linetype " + *lt);
  }
  if (const std::string* st = text_value(groups, 7))
    if (entity_type(type) != EntityType::Other && d.table_entry("STYLE", *st) == NO_RECORD) refuse("no text style " + *st);
  if (type == "INSERT") {
    const std::string* b = text_value(groups, 2);
    if (!b || d.block(*b) == NO_RECORD) refuse("no block " + (b ? *b : std::string()));
  }
  bool in_xdata = false;
  for (const Group& g : groups) {
    if (g.code == 1001) {
      in_xdata = true;
      const std::string* app = std::get_if<std::string>(&g.value);
      if (!app || d.table_entry("APPID", *app) == NO_RECORD) refuse("application " + (app ? *app : "") + " is not registered");
    } else if (g.code >= 1000 && !in_xdata) {
      refuse("group " + std::to_string(g.code) + " outside extended data");
    } else if (g.code < 1000 && in_xdata) {
      refuse("group " + std::to_string(g.code) + " after extended data");
    }
  }
  // Every value must suit its code: formatting them checks that.
  try {
    (void)tags_of(groups, nullptr, type);
  } catch (const std::invalid_argument& e) {
    refuse(e.what());
  }
}

// (A drawing without a LAYER table, as a bare R12 file may be, gets none.)
void make_layer_if_missing(Drawing& d, const std::vector<Group>& groups) {
  const std::string* layer = text_value(groups, 8);
  if (layer && d.table("LAYER") != NO_RECORD && d.table_entry("LAYER", *layer) == NO_RECORD) {
    if (layer->empty()) refuse("an empty layer name");
    d.add_table_entry("LAYER", d.new_entry_tags("LAYER", *layer));
  }
}

// The entity's tags in subclass order for a new entity of a modern drawing.
Tags arranged_tags(std::string_view type, const std::vector<Group>& groups) {
  std::vector<Group> body, xdata, common;
  for (const Group& g : groups) (g.code >= 1000 ? xdata : is_entity_code(g.code) ? common : body).push_back(g);
  if (!has(common, 8)) common.insert(common.begin(), Group::text(8, "0"));
  Tags tags{{0, std::string(type)}, {100, "AcDbEntity"}};
  Tags part = tags_of(common, nullptr, type);
  tags.insert(tags.end(), part.begin(), part.end());
  std::vector<Subclass> subs = subclasses(type, groups);
  std::vector<bool> placed(body.size(), false);
  for (std::size_t s = 0; s < subs.size(); ++s) {
    tags.push_back({100, subs[s].marker});
    bool last = s + 1 == subs.size();
    std::vector<Group> mine;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (placed[i]) continue;
      const auto& codes = subs[s].codes;
      if (last || std::find(codes.begin(), codes.end(), body[i].code) != codes.end()) {
        mine.push_back(body[i]);
        placed[i] = true;
      }
    }
    part = tags_of(mine, nullptr, type);
    tags.insert(tags.end(), part.begin(), part.end());
  }
  if (subs.empty()) {
    part = tags_of(body, nullptr, type);
    tags.insert(tags.end(), part.begin(), part.end());
  }
  part = tags_of(xdata, nullptr, type);
  tags.insert(tags.end(), part.begin(), part.end());
  return tags;
}

// Groups the file form needs that entmake may leave out.
std::vector<Group> completed(std::string_view type, std::vector<Group> groups) {
  if (type == "LWPOLYLINE") {
    std::int64_t n = std::count_if(groups.begin(), groups.end(), [](const Group& g) { return g.code == 10; });
    std::erase_if(groups, [](const Group& g) { return g.code == 90; });
    auto first = std::find_if(groups.begin(), groups.end(), [](const Group& g) { return g.code == 10; });
    groups.insert(first, Group::integer(90, n));
  } else if (type == "POLYLINE") {
    if (!has(groups, 66)) groups.insert(groups.begin(), Group::integer(66, 1));
    if (!has(groups, 10)) groups.insert(groups.begin() + 1, Group::point(10, {}));
  } else if ((type == "SOLID" || type == "3DFACE") && !has(groups, 13)) {
    for (const Group& g : groups)
      if (g.code == 12) {
        groups.push_back(Group::point(13, std::get<Point>(g.value)));
        break;
      }
  }
  return groups;
}

}  // namespace

namespace {

// The type of the entity the groups describe, and its groups without the
// type, handle and owner, checked.
std::string checked_groups(const Drawing& d, const std::vector<Group>& given, std::vector<Group>& groups) {
  if (given.empty() || given[0].code != 0 || !std::holds_alternative<std::string>(given[0].value))
    refuse("an entity starts with (0 . TYPE)");
  std::string type = std::get<std::string>(given[0].value);
  if (type.empty()) refuse("an empty entity type");
  groups.assign(given.begin() + 1, given.end());
  std::erase_if(groups, [](const Group& g) { return g.code == 5 || g.code == 330; });
  check_groups(d, type, groups);
  if (const std::string* layer = text_value(groups, 8); layer && layer->empty()) refuse("an empty layer name");
  return type;
}

}  // namespace

void check_entity(const Drawing& d, const std::vector<Group>& given) {
  std::vector<Group> groups;
  (void)checked_groups(d, given, groups);
}

RecordId make_entity(Drawing& d, const std::vector<Group>& given, std::string_view block) {
  if (!block.empty() && d.block(block) == NO_RECORD) refuse("no block named " + std::string(block));
  std::vector<Group> groups;
  std::string type = checked_groups(d, given, groups);
  groups = completed(type, std::move(groups));
  bool markers = !d.is_r12() && !has(groups, 100) && entity_type(type) != EntityType::Other;
  Tags tags;
  if (markers) {
    tags = arranged_tags(type, groups);
  } else {
    // The groups of every entity first, as writers put them.
    std::stable_partition(groups.begin(), groups.end(), [](const Group& g) { return is_entity_code(g.code); });
    tags = tags_of(groups, nullptr, type);
    tags.insert(tags.begin(), {0, type});
  }
  make_layer_if_missing(d, groups);
  RecordId id = d.add_entity(std::move(tags), block);
  // A sub-entity belongs to the entity it follows.
  RecordId main = d.main_entity(id);
  if (main != id && !d.is_r12()) {
    Tags t = d.record(id).tags;
    std::size_t own = find_group(t, 330);
    if (own != t.size()) {
      t[own].value = format_handle(d.record(main).handle);
      d.set_tags(id, std::move(t));
    }
  }
  return id;
}

void modify_entity(Drawing& d, RecordId id, const std::vector<Group>& given) {
  if (!d.live(id) || !d.is_entity(id)) refuse("no such entity");
  const Record& r = d.record(id);
  std::vector<Group> groups = given;
  if (!groups.empty() && groups[0].code == 0) {
    if (auto* t = std::get_if<std::string>(&groups[0].value); !t || *t != r.type()) refuse("the type of an entity cannot change");
    groups.erase(groups.begin());
  }
  std::erase_if(groups, [](const Group& g) { return g.code == 5; });
  check_groups(d, r.type(), groups);
  // The handle, reactors, extension dictionary and owner stay unless given.
  const Tags& old = r.tags;
  std::size_t keep = 1;
  bool structural_given = has(groups, 102) || has(groups, 330);
  while (keep < old.size() && (old[keep].code == 5 || (!structural_given && (old[keep].code == 102 || old[keep].code == 330 || old[keep].code == 360))))
    ++keep;
  Tags rest(old.begin() + static_cast<std::ptrdiff_t>(keep), old.end());
  Tags tags(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(keep));
  Tags body = tags_of(groups, &rest, r.type());
  tags.insert(tags.end(), body.begin(), body.end());
  make_layer_if_missing(d, groups);
  d.set_tags(id, std::move(tags));
}

}  // namespace dwg
