// Picking entities at a point: the distance from the point to each
// candidate's geometry, in the world XY plane, through block references.
#include "host/picks.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/document.h"
#include "host/dwg/entities.h"
#include "host/geometry.h"
#include "host/sysvars.h"

namespace fesk {
namespace {

using dwg::Point;
using dwg::RecordId;

constexpr int ARC_STEPS = 720;     // segments of a whole circle measured
constexpr int MAX_NESTING = 16;    // block references inside references

struct Matrix {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  Matrix operator*(const Matrix& o) const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        r.m[i][j] = 0;
        for (int k = 0; k < 4; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
      }
    return r;
  }
  Point apply(const Point& p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
  }
};

// The object coordinate system of an extrusion direction, as the matrix
// from it into the world (the world itself for a zero extrusion).
Matrix ocs_matrix(const Point& extrusion) {
  Frame f = ocs_frame(extrusion).value_or(Frame{});
  Matrix r;
  const Point axes[3] = {f.x, f.y, f.z};
  for (int j = 0; j < 3; ++j) {
    r.m[0][j] = axes[j].x;
    r.m[1][j] = axes[j].y;
    r.m[2][j] = axes[j].z;
  }
  return r;
}

Matrix translation(const Point& p) {
  Matrix r;
  r.m[0][3] = p.x;
  r.m[1][3] = p.y;
  r.m[2][3] = p.z;
  return r;
}

// A block reference's block coordinates into its container's.
Matrix insert_matrix(const dwg::Drawing& d, RecordId id, const dwg::Geometry& g) {
  const dwg::Record& r = d.record(id);
  RecordId block = d.block(g.name);
  Point base = block == dwg::NO_RECORD ? Point{} : dwg::point_group(d.record(block), 10).value_or(Point{});
  Point at = g.points.empty() ? Point{} : g.points[0];
  double a = g.rotation * M_PI / 180, c = std::cos(a), s = std::sin(a);
  Matrix rs;
  rs.m[0][0] = c * g.scale.x;
  rs.m[0][1] = -s * g.scale.y;
  rs.m[1][0] = s * g.scale.x;
  rs.m[1][1] = c * g.scale.y;
  rs.m[2][2] = g.scale.z;
  Point extrusion = dwg::point_group(r, 210).value_or(Point{0, 0, 1});
  return ocs_matrix(extrusion) * translation(at) * rs * translation({-base.x, -base.y, -base.z});
}

// The least distance from the pick point to what is measured, in the
// world XY plane.
struct Reach {
  double px, py;
  double best = std::numeric_limits<double>::infinity();

  void point(const Point& p) { best = std::min(best, std::hypot(p.x - px, p.y - py)); }
  void segment(const Point& a, const Point& b) {
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 == 0 ? 0 : std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0);
    best = std::min(best, std::hypot(a.x + t * dx - px, a.y + t * dy - py));
  }
  void path(const std::vector<Point>& ps, bool closed) {
    if (ps.size() == 1) point(ps[0]);
    for (std::size_t i = 0; i + 1 < ps.size(); ++i) segment(ps[i], ps[i + 1]);
    if (closed && ps.size() > 2) segment(ps.back(), ps.front());
  }
  // A filled outline: inside it the distance is 0.
  void area(const std::vector<Point>& ps) {
    path(ps, true);
    bool in = false;
    for (std::size_t i = 0, j = ps.size() - 1; i < ps.size(); j = i++)
      if ((ps[i].y > py) != (ps[j].y > py) &&
          px < (ps[j].x - ps[i].x) * (py - ps[i].y) / (ps[j].y - ps[i].y) + ps[i].x)
        in = !in;
    if (in) best = 0;
  }
};

std::vector<Point> mapped(const Matrix& m, const std::vector<Point>& ps) {
  std::vector<Point> out;
  for (const Point& p : ps) out.push_back(m.apply(p));
  return out;
}

// The points of an arc from start to end (radians, counterclockwise).
std::vector<Point> arc_points(const Point& c, double r, double start, double end) {
  while (end <= start) end += 2 * M_PI;
  int steps = std::max(2, static_cast<int>(std::ceil((end - start) / (2 * M_PI) * ARC_STEPS)));
  std::vector<Point> out;
  for (int i = 0; i <= steps; ++i) {
    double a = start + (end - start) * i / steps;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a), c.z});
  }
  return out;
}

std::vector<Point> text_box(const dwg::Geometry& g) {
  Point b = g.points[0];
  double w = 0.6 * g.height * static_cast<double>(std::max<std::size_t>(g.text.size(), 1));
  double a = g.rotation * M_PI / 180, c = std::cos(a), s = std::sin(a);
  std::vector<Point> out;
  for (auto [dx, dy] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, g.height}, {0.0, g.height}})
    out.push_back({b.x + dx * c - dy * s, b.y + dx * s + dy * c, b.z});
  return out;
}

// Measures one entity that is no block reference; to_world takes its
// container's coordinates into the world.
void measure(const dwg::Drawing& d, RecordId id, const Matrix& to_world, Reach& reach) {
  std::optional<dwg::Geometry> g = dwg::geometry(d, id);
  if (!g || (g->points.empty() && dwg::entity_type(d.record(id).type()) != dwg::EntityType::Polyline)) return;
  const dwg::Record& r = d.record(id);
  Matrix ocs = to_world * ocs_matrix(dwg::point_group(r, 210).value_or(Point{0, 0, 1}));
  switch (dwg::entity_type(r.type())) {
    case dwg::EntityType::Line:
    case dwg::EntityType::Point:
    case dwg::EntityType::Spline:
    case dwg::EntityType::Face3d:
      reach.path(mapped(to_world, g->points), g->closed || r.type() == "3DFACE");
      break;
    case dwg::EntityType::Circle:
      reach.path(mapped(ocs, arc_points(g->points[0], g->radius, 0, 2 * M_PI)), false);
      break;
    case dwg::EntityType::Arc:
      reach.path(mapped(ocs, arc_points(g->points[0], g->radius, g->start_angle * M_PI / 180, g->end_angle * M_PI / 180)),
                 false);
      break;
    case dwg::EntityType::Ellipse: {
      Point c = g->points[0], major = g->major_axis;
      Point normal = unit(dwg::point_group(r, 210).value_or(Point{0, 0, 1})).value_or(Point{0, 0, 1});
      Point minor = cross(normal, major);
      double start = g->start_angle, end = g->end_angle;
      while (end <= start) end += 2 * M_PI;
      std::vector<Point> ps;
      for (int i = 0; i <= ARC_STEPS; ++i) {
        double t = start + (end - start) * i / ARC_STEPS;
        ps.push_back({c.x + major.x * std::cos(t) + minor.x * g->ratio * std::sin(t),
                      c.y + major.y * std::cos(t) + minor.y * g->ratio * std::sin(t),
                      c.z + major.z * std::cos(t) + minor.z * g->ratio * std::sin(t)});
      }
      reach.path(mapped(to_world, ps), false);
      break;
    }
    case dwg::EntityType::Text:
    case dwg::EntityType::Attrib:
    case dwg::EntityType::AttDef:
      reach.area(mapped(ocs, text_box(*g)));
      break;
    case dwg::EntityType::MText:
      reach.area(mapped(to_world, text_box(*g)));
      break;
    case dwg::EntityType::LwPolyline: {
      double elevation = dwg::real_group(r, 38).value_or(0);
      for (Point& p : g->points) p.z = elevation;
      reach.path(mapped(ocs, g->points), g->closed);
      break;
    }
    case dwg::EntityType::Solid: {
      std::vector<Point> corners = g->points;
      if (corners.size() == 4) std::swap(corners[2], corners[3]);
      reach.area(mapped(ocs, corners));
      break;
    }
    default:
      reach.path(mapped(to_world, g->points), false);
      break;
  }
}

bool layer_shown(const dwg::Drawing& d, const std::string& layer) {
  RecordId l = d.table_entry("LAYER", layer);
  if (l == dwg::NO_RECORD) return true;
  const dwg::Record& r = d.record(l);
  return dwg::integer_group(r, 62).value_or(7) >= 0 && (dwg::integer_group(r, 70).value_or(0) & 1) == 0;
}

// The best candidate so far.
struct Best {
  double distance = std::numeric_limits<double>::infinity();
  RecordId main = dwg::NO_RECORD;
  NestedPick nested;
};

struct Walk {
  const dwg::Drawing& d;
  double px, py;
  Best best;
  std::vector<RecordId> chain;  // references around the entity, outermost first

  void offer(double distance, RecordId main, RecordId entity, const Matrix& m) {
    if (distance > best.distance) return;  // a tie goes to the one drawn later
    best.distance = distance;
    best.main = main;
    best.nested.entity = entity;
    best.nested.containers.assign(chain.rbegin(), chain.rend());
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) best.nested.matrix[i][j] = m.m[i][j];
  }

  // Each segment of a polyline made of vertices counts as its first vertex.
  void polyline(RecordId id, RecordId main, const Matrix& to_world) {
    const dwg::Record& r = d.record(id);
    int flags = static_cast<int>(dwg::integer_group(r, 70).value_or(0));
    bool flat = (flags & (8 | 16 | 64)) == 0;
    Matrix m = flat ? to_world * ocs_matrix(dwg::point_group(r, 210).value_or(Point{0, 0, 1})) : to_world;
    std::vector<std::pair<RecordId, Point>> vertices;
    for (RecordId f : d.followers(id))
      if (d.record(f).type() == "VERTEX")
        if (auto p = dwg::point_group(d.record(f), 10)) vertices.push_back({f, m.apply(*p)});
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      std::size_t next = i + 1 == vertices.size() ? ((flags & 1) ? 0 : i) : i + 1;
      Reach reach{px, py};
      reach.segment(vertices[i].second, vertices[next].second);
      offer(reach.best, main, vertices[i].first, Matrix{});
    }
  }

  void entity(RecordId id, RecordId main, const Matrix& to_world, int depth) {
    const dwg::Record& r = d.record(id);
    dwg::EntityType type = dwg::entity_type(r.type());
    if (type == dwg::EntityType::Insert) return reference(id, main, to_world, depth);
    if (type == dwg::EntityType::Polyline) return polyline(id, main, to_world);
    Reach reach{px, py};
    measure(d, id, to_world, reach);
    offer(reach.best, main, id, to_world);
  }

  void reference(RecordId id, RecordId main, const Matrix& to_world, int depth) {
    std::optional<dwg::Geometry> g = dwg::geometry(d, id);
    if (g && depth < MAX_NESTING) {
      Matrix inner = to_world * insert_matrix(d, id, *g);
      chain.push_back(id);
      for (RecordId e : d.block_entities(g->name))
        if (d.live(e) && shown_inside(e)) entity(e, main, inner, depth + 1);
      chain.pop_back();
    }
    // Attributes are the reference's own, in its container's coordinates.
    std::vector<RecordId> saved;
    saved.swap(chain);
    for (RecordId f : d.followers(id))
      if (d.record(f).type() == "ATTRIB" && d.live(f)) entity(f, main, to_world, depth);
    saved.swap(chain);
  }

  // An entity in a block on layer 0 takes the reference's layer, which
  // was already found shown.
  bool shown_inside(RecordId id) const {
    std::string layer = dwg::common_groups(d, id).layer;
    return layer == "0" || layer_shown(d, layer);
  }
};

Walk walk_at(const double* world) {
  const dwg::Drawing& d = drawing();
  Walk walk{d, world[0], world[1], {}, {}};
  for (RecordId id = d.first_entity(); id != dwg::NO_RECORD; id = d.next_entity(id)) {
    if (d.main_entity(id) != id) continue;
    dwg::CommonGroups common = dwg::common_groups(d, id);
    if (common.paper_space || !layer_shown(d, common.layer)) continue;
    walk.entity(id, id, Matrix{}, 0);
  }
  if (walk.best.distance > pick_aperture()) walk.best = Best{};
  return walk;
}

}  // namespace

double pick_aperture() {
  return pixels_to_units(std::max(static_cast<double>(sysvar_int("PICKBOX")), 0.0));
}

RecordId pick_entity(const double* world) { return walk_at(world).best.main; }

NestedPick pick_nested(const double* world) { return walk_at(world).best.nested; }

}  // namespace fesk
