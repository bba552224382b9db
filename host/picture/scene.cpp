#include "host/picture/scene.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "host/picture/curves.h"
#include "host/picture/text.h"

namespace picture {
namespace {

using dwg::Drawing;
using dwg::EntityType;
using dwg::Record;
using dwg::RecordId;

constexpr double DEGREE = M_PI / 180;
// MTEXT's distance between baselines, in text heights, at spacing factor 1.
constexpr double MTEXT_LINE_SPACING = 5.0 / 3;

// A layer as the picture needs it.
struct LayerLook {
  bool frozen = false;
  bool off = false;
  Rgb colour = FOREGROUND;
};

// Where an entity stands: the transform into world coordinates of the
// space that holds it, what BYBLOCK means there, the layer that stands for
// layer "0" (an insert's, inside its block), and the blocks being drawn,
// so that a block inserting itself stops there.
struct Place {
  Transform to_world;
  Rgb byblock = FOREGROUND;
  std::string layer0 = "0";
  std::vector<std::string> blocks;
};

Rgb index_or_foreground(int index) {
  if (index == 7) return FOREGROUND;
  return index_colour(index).value_or(FOREGROUND);
}

Point point_or(const Record& r, int code, Point dflt = {}) { return dwg::point_group(r, code).value_or(dflt); }
double real_or(const Record& r, int code, double dflt) { return dwg::real_group(r, code).value_or(dflt); }
std::int64_t integer_or(const Record& r, int code, std::int64_t dflt) {
  return dwg::integer_group(r, code).value_or(dflt);
}

Transform object_system_of(const Record& r) { return object_system(point_or(r, 210, {0, 0, 1})); }

// The reals of a code in order, up to the extended data.
std::vector<double> reals_of(const Record& r, int code) {
  std::vector<double> out;
  for (const dwg::Group& g : dwg::groups_of(r.tags, 1)) {
    if (g.code >= 1000) break;
    if (g.code == code)
      if (auto* v = std::get_if<double>(&g.value)) out.push_back(*v);
  }
  return out;
}

class Builder {
 public:
  explicit Builder(const Drawing& d) : d_(d) {}

  Scene build() {
    Place top;
    for (RecordId id = d_.first_entity(); id != dwg::NO_RECORD; id = d_.next_entity(id))
      if (is_main(id) && in_model_space(id)) entity(id, top);
    return std::move(scene_);
  }

 private:
  // VERTEX, ATTRIB and SEQEND are drawn with the entity they follow.
  bool is_main(RecordId id) const {
    EntityType t = dwg::entity_type(d_.record(id).type());
    return t != EntityType::Vertex && t != EntityType::SeqEnd && t != EntityType::Attrib;
  }

  bool in_model_space(RecordId id) const {
    const Record& r = d_.record(id);
    if (integer_or(r, 67, 0) == 1) return false;
    RecordId owner = d_.by_handle(d_.owner(id));
    if (owner == dwg::NO_RECORD || d_.record(owner).type() != "BLOCK_RECORD") return true;
    return dwg::upper(dwg::text_group(d_.record(owner), 2).value_or("")).rfind("*PAPER_SPACE", 0) != 0;
  }

  const LayerLook& layer(const std::string& name) {
    std::string key = dwg::upper(name);
    auto it = layers_.find(key);
    if (it != layers_.end()) return it->second;
    LayerLook look;
    RecordId entry = d_.table_entry("LAYER", name);
    if (entry != dwg::NO_RECORD) {
      const Record& r = d_.record(entry);
      int colour = static_cast<int>(integer_or(r, 62, 7));
      look.off = colour < 0;
      look.frozen = integer_or(r, 70, 0) & 1;
      if (auto tc = dwg::integer_group(r, 420)) look.colour = true_colour(*tc);
      else look.colour = index_or_foreground(std::abs(colour));
    }
    return layers_.emplace(key, look).first->second;
  }

  // The layer an entity is drawn on: its own, or for layer "0" inside a
  // block the insert's.
  std::string layer_name(const Record& r, const Place& at) const {
    std::string name = dwg::text_group(r, 8).value_or("0");
    return name == "0" ? at.layer0 : name;
  }

  Rgb colour(const Record& r, const Place& at, const LayerLook& look) const {
    if (auto tc = dwg::integer_group(r, 420)) return true_colour(*tc);
    int index = static_cast<int>(integer_or(r, 62, 256));
    if (index == 0) return at.byblock;
    if (index < 1 || index > 255) return look.colour;
    return index_or_foreground(index);
  }

  bool full() {
    if (points_ > POINT_BUDGET) scene_.truncated = true;
    return scene_.truncated;
  }

  void stroke(const Place& at, const Transform& local, const std::vector<Point>& points, bool closed, bool filled,
              Rgb c) {
    if (points.empty()) return;
    Transform t = at.to_world * local;
    Stroke s{{}, closed, filled, c};
    s.points.reserve(points.size());
    for (const Point& p : points) s.points.push_back(t.apply(p));
    points_ += points.size();
    scene_.strokes.push_back(std::move(s));
  }

  void label(const Place& at, const Transform& frame, const std::string& text, double align, Rgb c) {
    if (text.empty()) return;
    points_ += 4;
    scene_.labels.push_back({at.to_world * frame, text, estimated_width(text), align, c});
  }

  void entity(RecordId id, const Place& at) {
    if (full()) return;
    const Record& r = d_.record(id);
    std::string layer_of = layer_name(r, at);
    const LayerLook& look = layer(layer_of);
    EntityType type = dwg::entity_type(r.type());
    if (look.frozen) return;
    Rgb c = colour(r, at, look);
    // An insert on a layer that is off still shows what its block has on
    // other layers.
    if (type == EntityType::Insert) return insert(id, at, layer_of, c);
    if (look.off) return;
    switch (type) {
      case EntityType::Line:
        stroke(at, {}, {point_or(r, 10), point_or(r, 11)}, false, false, c);
        break;
      case EntityType::Point:
        points_ += 1;
        scene_.dots.push_back({at.to_world.apply(point_or(r, 10)), c});
        break;
      case EntityType::Circle:
        stroke(at, object_system_of(r), arc_points(point_or(r, 10), real_or(r, 40, 0), 0, 2 * M_PI), true, false, c);
        break;
      case EntityType::Arc:
        stroke(at, object_system_of(r),
               arc_points(point_or(r, 10), real_or(r, 40, 0), real_or(r, 50, 0) * DEGREE, real_or(r, 51, 360) * DEGREE),
               false, false, c);
        break;
      case EntityType::Ellipse: ellipse(r, at, c); break;
      case EntityType::LwPolyline: lwpolyline(r, at, c); break;
      case EntityType::Polyline: polyline(id, at, c); break;
      case EntityType::Solid: solid(r, at, c); break;
      case EntityType::Face3d: face(r, at, c); break;
      case EntityType::Spline: spline(r, at, c); break;
      case EntityType::Text: case EntityType::Attrib: text(r, at, c, dwg::text_group(r, 1).value_or("")); break;
      case EntityType::AttDef:
        // Outside a block an attribute definition shows its tag; inside
        // one it is what the inserts' attributes are made from.
        if (at.blocks.empty()) text(r, at, c, dwg::text_group(r, 2).value_or(""));
        break;
      case EntityType::MText: mtext(r, at, c); break;
      default: break;
    }
  }

  void ellipse(const Record& r, const Place& at, Rgb c) {
    Point major = point_or(r, 11, {1, 0, 0});
    Point normal = unit(point_or(r, 210, {0, 0, 1}));
    Point minor = real_or(r, 40, 1) * cross(normal, major);
    double start = real_or(r, 41, 0), end = real_or(r, 42, 2 * M_PI);
    bool full = std::fabs(std::fmod(end - start, 2 * M_PI)) < 1e-12;
    stroke(at, {}, ellipse_points(point_or(r, 10), major, minor, start, end), full, false, c);
  }

  void lwpolyline(const Record& r, const Place& at, Rgb c) {
    std::vector<Point> vertices;
    std::vector<double> bulges;
    double elevation = real_or(r, 38, 0);
    for (const dwg::Group& g : dwg::groups_of(r.tags, 1)) {
      if (g.code >= 1000) break;
      if (auto* p = std::get_if<Point>(&g.value); p && g.code == 10) {
        vertices.push_back({p->x, p->y, elevation});
        bulges.push_back(0);
      } else if (auto* b = std::get_if<double>(&g.value); b && g.code == 42 && !bulges.empty()) {
        bulges.back() = *b;
      }
    }
    bool closed = integer_or(r, 70, 0) & 1;
    stroke(at, object_system_of(r), bulged_points(vertices, bulges, closed), closed, false, c);
  }

  void polyline(RecordId id, const Place& at, Rgb c) {
    const Record& r = d_.record(id);
    std::int64_t flags = integer_or(r, 70, 0);
    // Polygon and polyface meshes are not drawn.
    if (flags & (16 | 64)) return;
    bool three_d = flags & 8;
    double elevation = point_or(r, 10).z;
    std::vector<Point> vertices;
    std::vector<double> bulges;
    for (RecordId f : d_.followers(id)) {
      const Record& v = d_.record(f);
      if (!d_.live(f) || v.type() != "VERTEX") continue;
      // A spline-fit polyline's frame points are not on the curve.
      if (integer_or(v, 70, 0) & 16) continue;
      Point p = point_or(v, 10);
      if (!three_d) p.z = elevation;
      vertices.push_back(p);
      bulges.push_back(three_d ? 0 : real_or(v, 42, 0));
    }
    bool closed = flags & 1;
    stroke(at, three_d ? Transform{} : object_system_of(r), bulged_points(vertices, bulges, closed), closed, false, c);
  }

  // A SOLID's third and fourth points are swapped against drawing order.
  void solid(const Record& r, const Place& at, Rgb c) {
    Point p3 = point_or(r, 12);
    stroke(at, object_system_of(r), {point_or(r, 10), point_or(r, 11), point_or(r, 13, p3), p3}, true, true, c);
  }

  // A 3DFACE's edges, without those its flags make invisible.
  void face(const Record& r, const Place& at, Rgb c) {
    Point p3 = point_or(r, 12);
    Point corners[4] = {point_or(r, 10), point_or(r, 11), p3, point_or(r, 13, p3)};
    std::int64_t hidden = integer_or(r, 70, 0);
    if ((hidden & 15) == 0) return stroke(at, {}, {corners[0], corners[1], corners[2], corners[3]}, true, false, c);
    for (int e = 0; e < 4; ++e)
      if (!(hidden & (1 << e))) stroke(at, {}, {corners[e], corners[(e + 1) % 4]}, false, false, c);
  }

  void spline(const Record& r, const Place& at, Rgb c) {
    bool closed = integer_or(r, 70, 0) & 1;
    int degree = static_cast<int>(integer_or(r, 71, 3));
    std::vector<Point> control = dwg::point_groups(r, 10);
    std::vector<Point> fit = dwg::point_groups(r, 11);
    std::vector<Point> points;
    if (degree >= 1 && control.size() > static_cast<std::size_t>(degree))
      points = spline_points(degree, control, reals_of(r, 40), reals_of(r, 41));
    else if (fit.size() >= 2)
      points = fit_curve_points(fit, closed);
    else
      points = control;
    stroke(at, {}, points, false, false, c);
  }

  // TEXT, ATTRIB and a free ATTDEF: one line from the insertion point.
  // A text justified otherwise than left on its baseline stands at its
  // second alignment point (11); aligned and fitted text (72 = 3, 5)
  // from its first point.
  void text(const Record& r, const Place& at, Rgb c, const std::string& raw) {
    EntityType type = dwg::entity_type(r.type());
    if ((type == EntityType::Attrib || type == EntityType::AttDef) && (integer_or(r, 70, 0) & 1)) return;
    double height = real_or(r, 40, 0);
    if (height <= 0) return;
    std::string line = plain_text(raw);
    std::int64_t across = integer_or(r, 72, 0);
    std::int64_t up = integer_or(r, type == EntityType::Text ? 73 : 74, 0);
    if (across == 3 || across == 5) across = 0, up = 0;
    if (across == 4) up = 2;
    bool justified = (across != 0 || up != 0) && dwg::point_group(r, 11);
    double align = 0;
    Point shift{0, 0, 0};
    if (justified) {
      align = across == 1 || across == 4 ? 0.5 : across == 2 ? 1 : 0;
      shift.y = up == 2 ? -0.5 : up == 3 ? -1 : 0;
    }
    Transform frame = object_system_of(r) * Transform::translation(point_or(r, justified ? 11 : 10)) *
                      Transform::rotation_z(real_or(r, 50, 0) * DEGREE) *
                      Transform::scaling({height * real_or(r, 41, 1), height, 1}) * Transform::translation(shift);
    label(at, frame, line, align, c);
  }

  // MTEXT: its lines below one another, placed by the attachment point
  // (1 top left .. 9 bottom right), along its
  // X direction (11, in world terms) or turned by its rotation (50).
  void mtext(const Record& r, const Place& at, Rgb c) {
    double height = real_or(r, 40, 0);
    if (height <= 0) return;
    std::string raw;
    for (const dwg::Tag& t : r.tags)
      if (t.code == 3) raw += t.value;
    raw += dwg::text_group(r, 1).value_or("");
    std::vector<std::string> lines = mtext_lines(raw);
    Transform ocs = object_system_of(r);
    Point normal = ocs.z;
    double angle = real_or(r, 50, 0) * DEGREE;
    Point xdir = unit(dwg::point_group(r, 11) ? point_or(r, 11) : ocs.apply_vector({std::cos(angle), std::sin(angle), 0}));
    Point ydir = unit(cross(normal, xdir));
    Transform frame{height * xdir, height * ydir, normal, point_or(r, 10)};
    int attachment = std::clamp(static_cast<int>(integer_or(r, 71, 1)), 1, 9);
    int column = (attachment - 1) % 3, row = (attachment - 1) / 3;
    double spacing = MTEXT_LINE_SPACING * real_or(r, 44, 1);
    double block = 1 + spacing * static_cast<double>(lines.size() - 1);
    double top = row == 0 ? 0 : row == 1 ? block / 2 : block;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Point origin{0, top - 1 - spacing * static_cast<double>(i), 0};
      label(at, frame * Transform::translation(origin), lines[i], column / 2.0, c);
    }
  }

  // An insert: its block's entities through the insert's transform, once
  // for each cell of its array, then its attributes where they stand.
  void insert(RecordId id, const Place& at, const std::string& layer_of, Rgb c) {
    const Record& r = d_.record(id);
    std::string name = dwg::text_group(r, 2).value_or("");
    RecordId block = d_.block(name);
    std::string key = dwg::upper(name);
    bool open = std::find(at.blocks.begin(), at.blocks.end(), key) != at.blocks.end();
    if (block != dwg::NO_RECORD && !open) {
      Place inside{{}, c, layer_of, at.blocks};
      inside.blocks.push_back(key);
      Point base = point_or(d_.record(block), 10);
      Transform placed = at.to_world * object_system_of(r) * Transform::translation(point_or(r, 10)) *
                         Transform::rotation_z(real_or(r, 50, 0) * DEGREE);
      Transform scaled = Transform::scaling({real_or(r, 41, 1), real_or(r, 42, 1), real_or(r, 43, 1)}) *
                         Transform::translation(-1 * base);
      std::int64_t columns = std::max<std::int64_t>(1, integer_or(r, 70, 1));
      std::int64_t rows = std::max<std::int64_t>(1, integer_or(r, 71, 1));
      double dx = real_or(r, 44, 0), dy = real_or(r, 45, 0);
      std::vector<RecordId> entities = d_.block_entities(name);
      for (std::int64_t row = 0; row < rows && !full(); ++row)
        for (std::int64_t col = 0; col < columns && !full(); ++col) {
          // Each cell counts against the budget, so that a vast array of
          // an empty block ends too.
          ++points_;
          Point cell{dx * static_cast<double>(col), dy * static_cast<double>(row), 0};
          inside.to_world = placed * Transform::translation(cell) * scaled;
          for (RecordId e : entities)
            if (is_main(e)) entity(e, inside);
        }
    }
    for (RecordId f : d_.followers(id))
      if (d_.live(f) && d_.record(f).type() == "ATTRIB") entity_attribute(f, at);
  }

  void entity_attribute(RecordId id, const Place& at) {
    const Record& r = d_.record(id);
    const LayerLook& look = layer(layer_name(r, at));
    if (look.frozen || look.off) return;
    text(r, at, colour(r, at, look), dwg::text_group(r, 1).value_or(""));
  }

  const Drawing& d_;
  Scene scene_;
  std::size_t points_ = 0;
  std::unordered_map<std::string, LayerLook> layers_;
};

void grow(std::optional<dwg::Box>& box, const Point& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (!box) {
    box = dwg::Box{{p.x, p.y, 0}, {p.x, p.y, 0}};
    return;
  }
  box->min = {std::min(box->min.x, p.x), std::min(box->min.y, p.y), 0};
  box->max = {std::max(box->max.x, p.x), std::max(box->max.y, p.y), 0};
}

}  // namespace

double estimated_width(const std::string& text) {
  // Each character is about 0.6 of the height wide; UTF-8 continuation
  // bytes are no characters.
  double n = static_cast<double>(std::count_if(text.begin(), text.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
  return 0.6 * n;
}

std::optional<dwg::Box> Scene::extents() const {
  std::optional<dwg::Box> box;
  for (const Stroke& s : strokes)
    for (const Point& p : s.points) grow(box, p);
  for (const Dot& d : dots) grow(box, d.at);
  for (const Label& l : labels) {
    double left = -l.align * l.width, right = left + l.width;
    for (Point corner : {Point{left, 0, 0}, Point{right, 0, 0}, Point{left, 1, 0}, Point{right, 1, 0}})
      grow(box, l.frame.apply(corner));
  }
  return box;
}

Scene model_space_scene(const dwg::Drawing& d) { return Builder(d).build(); }

}  // namespace picture
