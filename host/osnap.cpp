// Object snaps over the current drawing: the points of its entities a
// snap mode names (end points, midpoints, centres, quadrants,
// intersections, perpendicular and tangent feet, nearest points, insertion
// points and nodes), the nearest to the picked point within the aperture.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/dwg/entities.h"
#include "host/geometry.h"
#include "host/sysvars.h"
#include "zizezo/ads.h"

namespace fesk {
namespace {

constexpr double PI = std::numbers::pi;
constexpr double TWO_PI = 2 * PI;
constexpr double PLANE_TOLERANCE = 1e-9;

enum Mode : unsigned {
  END = 1, MID = 2, CEN = 4, NOD = 8, QUA = 16, INT = 32, INS = 64, PER = 128, TAN = 256, NEA = 512,
  NONE = 1u << 30,  // no snap: the point itself
};

// The modes a comma-separated list names, each by its first three letters
// at least ("end", "endp", "_mid", "midpoint"); nullopt for a name of no mode.
std::optional<unsigned> parse_modes(const char* text) {
  static const std::pair<const char*, unsigned> NAMES[] = {
      {"end", END}, {"mid", MID}, {"cen", CEN}, {"nod", NOD}, {"qua", QUA}, {"int", INT}, {"app", INT},
      {"ins", INS}, {"per", PER}, {"tan", TAN}, {"nea", NEA}, {"non", NONE}, {"off", NONE}, {"qui", 0},
  };
  unsigned modes = 0;
  bool any = false;
  std::string s(text);
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    std::string word;
    for (char c : s.substr(start, comma - start))
      if (c != ' ') word += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    start = comma + 1;
    if (!word.empty() && word[0] == '_') word.erase(0, 1);  // the language-neutral form
    if (word.empty()) continue;
    bool known = false;
    for (const auto& [name, bit] : NAMES)
      if (word.size() >= 3 && word.compare(0, 3, name) == 0) modes |= bit, known = true;
    if (!known) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return modes;
}

// A circle or an arc (angles in its own system, counter-clockwise).
struct Arc {
  Frame plane;  // its object coordinate system, origin at the centre
  double radius;
  double start = 0, end = TWO_PI;
  bool full = true;

  Vec3 at(double angle) const { return plane.to_world({radius * std::cos(angle), radius * std::sin(angle), 0}); }
  bool spans(double angle) const {
    if (full) return true;
    double a = std::fmod(angle - start + 2 * TWO_PI, TWO_PI), span = std::fmod(end - start + 2 * TWO_PI, TWO_PI);
    return a <= span + 1e-12;
  }
  // The angle of a world point seen from the centre in the arc's plane.
  double angle_of(const Vec3& p) const {
    Vec3 q = plane.from_world(p);
    double a = std::atan2(q.y, q.x);
    return a < 0 ? a + TWO_PI : a;
  }
};

struct Segment {
  Vec3 a, b;
};

// What an entity offers the snaps, in world coordinates.
struct Pieces {
  std::vector<Segment> segments;
  std::vector<Arc> arcs;
  std::vector<Vec3> centres;  // of ellipses: circles' and arcs' come from the arcs
  std::vector<Vec3> inserts, nodes;
};

Vec3 in_world(const std::optional<Frame>& ocs, const Vec3& p) { return ocs ? ocs->to_world(p) : p; }

void add_path(Pieces& out, const std::vector<Vec3>& points, bool closed) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) out.segments.push_back({points[i], points[i + 1]});
  if (closed && points.size() > 2) out.segments.push_back({points.back(), points.front()});
}

// A polyline's vertex: its point in its object coordinate system and the
// bulge of the segment that starts there (the tangent of a quarter of the
// included angle, positive counter-clockwise; 0 straight).
struct Vertex {
  Vec3 point;
  double bulge = 0;
};

std::vector<Vertex> lwpolyline_vertices(const dwg::Record& r, double elevation) {
  std::vector<Vertex> out;
  for (const dwg::Group& g : dwg::groups_of(r.tags)) {
    if (auto* p = std::get_if<dwg::Point>(&g.value); p && g.code == 10) out.push_back({{p->x, p->y, elevation}});
    else if (auto* b = std::get_if<double>(&g.value); b && g.code == 42 && !out.empty()) out.back().bulge = *b;
  }
  return out;
}

std::vector<Vertex> polyline_vertices(const dwg::Drawing& d, dwg::RecordId id) {
  std::vector<Vertex> out;
  for (dwg::RecordId f : d.followers(id)) {
    const dwg::Record& v = d.record(f);
    if (v.type() != "VERTEX") continue;
    if (auto p = dwg::point_group(v, 10)) out.push_back({*p, dwg::real_group(v, 42).value_or(0)});
  }
  return out;
}

// The segments and arcs between the vertices (and back to the first when
// closed); an arc segment's centre lies square to its chord at
// chord * (1 - bulge^2) / (4 bulge) from the chord's middle.
void add_bulged_path(Pieces& out, const Frame& ocs, const std::vector<Vertex>& v, bool closed) {
  std::size_t n = v.size();
  for (std::size_t i = 0; i + 1 < n + (closed && n > 2 ? 1 : 0); ++i) {
    const Vertex& a = v[i];
    const Vec3& b = v[(i + 1) % n].point;
    double chord = std::hypot(b.x - a.point.x, b.y - a.point.y);
    if (std::fabs(a.bulge) < 1e-12 || chord == 0) {
      out.segments.push_back({ocs.to_world(a.point), ocs.to_world(b)});
      continue;
    }
    double k = chord * (1 - a.bulge * a.bulge) / (4 * a.bulge);
    Vec3 centre{(a.point.x + b.x) / 2 - k * (b.y - a.point.y) / chord, (a.point.y + b.y) / 2 + k * (b.x - a.point.x) / chord,
                a.point.z};
    double from = std::atan2(a.point.y - centre.y, a.point.x - centre.x), to = std::atan2(b.y - centre.y, b.x - centre.x);
    Frame plane = ocs;
    plane.origin = ocs.to_world(centre);
    double radius = std::fabs(chord * (1 + a.bulge * a.bulge) / (4 * a.bulge));
    // Clockwise segments are the counter-clockwise arcs from their end.
    if (a.bulge < 0) std::swap(from, to);
    out.arcs.push_back(Arc{plane, radius, std::fmod(from + TWO_PI, TWO_PI), std::fmod(to + TWO_PI, TWO_PI), false});
  }
}

Pieces pieces_of(const dwg::Drawing& d, dwg::RecordId id) {
  Pieces out;
  std::optional<dwg::Geometry> g = dwg::geometry(d, id);
  if (!g) return out;
  const dwg::Record& r = d.record(id);
  std::optional<Frame> ocs = entity_frame(id);
  auto world_points = [&](bool in_ocs, double elevation) {
    std::vector<Vec3> pts;
    for (Vec3 p : g->points) {
      if (in_ocs && elevation != 0) p.z = elevation;
      pts.push_back(in_ocs ? in_world(ocs, p) : p);
    }
    return pts;
  };
  switch (dwg::entity_type(r.type())) {
    case dwg::EntityType::Line:
      if (g->points.size() == 2) out.segments.push_back({g->points[0], g->points[1]});
      break;
    case dwg::EntityType::Point:
      if (!g->points.empty()) out.nodes.push_back(g->points[0]);
      break;
    case dwg::EntityType::Circle:
    case dwg::EntityType::Arc: {
      if (g->points.empty() || !ocs) break;
      Arc a{*ocs, g->radius};
      a.plane.origin = ocs->to_world(g->points[0]);
      if (r.type() == "ARC") a = Arc{a.plane, g->radius, g->start_angle * PI / 180, g->end_angle * PI / 180, false};
      out.arcs.push_back(a);
      break;
    }
    case dwg::EntityType::Ellipse:
      if (!g->points.empty()) out.centres.push_back(g->points[0]);
      break;
    case dwg::EntityType::LwPolyline:
      if (ocs) add_bulged_path(out, *ocs, lwpolyline_vertices(r, dwg::real_group(r, 38).value_or(0)), g->closed);
      break;
    case dwg::EntityType::Polyline: {
      bool three_d = dwg::integer_group(r, 70).value_or(0) & (8 | 16 | 64);
      if (three_d) add_path(out, world_points(false, 0), g->closed);
      else if (ocs) add_bulged_path(out, *ocs, polyline_vertices(d, id), g->closed);
      break;
    }
    case dwg::EntityType::Solid:
    case dwg::EntityType::Face3d: {
      std::vector<Vec3> corners = world_points(r.type() == "SOLID", 0);
      if (r.type() == "SOLID" && corners.size() == 4) std::swap(corners[2], corners[3]);  // drawn 1 2 4 3
      add_path(out, corners, true);
      break;
    }
    case dwg::EntityType::Text:
    case dwg::EntityType::Attrib:
    case dwg::EntityType::AttDef:
    case dwg::EntityType::Insert:
      if (!g->points.empty()) out.inserts.push_back(in_world(ocs, g->points[0]));
      break;
    case dwg::EntityType::MText:
      if (!g->points.empty()) out.inserts.push_back(g->points[0]);
      break;
    default: break;
  }
  return out;
}

// ---- the snap points of one mode --------------------------------------------------

// Intersections of a segment with a circle in the circle's plane.
void segment_arc_points(const Segment& s, const Arc& c, std::vector<Vec3>& out) {
  Vec3 a = c.plane.from_world(s.a), b = c.plane.from_world(s.b);
  if (std::fabs(a.z) > PLANE_TOLERANCE * std::max(1.0, c.radius) || std::fabs(b.z) > PLANE_TOLERANCE * std::max(1.0, c.radius))
    return;
  double dx = b.x - a.x, dy = b.y - a.y;
  double qa = dx * dx + dy * dy, qb = 2 * (a.x * dx + a.y * dy), qc = a.x * a.x + a.y * a.y - c.radius * c.radius;
  double disc = qb * qb - 4 * qa * qc;
  if (qa == 0 || disc < 0) return;
  for (double sign : {-1.0, 1.0}) {
    double t = (-qb + sign * std::sqrt(disc)) / (2 * qa);
    if (t < -1e-12 || t > 1 + 1e-12) continue;
    Vec3 p = c.plane.to_world({a.x + t * dx, a.y + t * dy, 0});
    if (c.spans(c.angle_of(p))) out.push_back(p);
  }
}

// Intersections of two circles in one plane.
void arc_arc_points(const Arc& c1, const Arc& c2, std::vector<Vec3>& out) {
  Vec3 o = c1.plane.from_world(c2.plane.origin);
  if (length(cross(c1.plane.z, c2.plane.z)) > PLANE_TOLERANCE || std::fabs(o.z) > PLANE_TOLERANCE) return;
  double d = std::hypot(o.x, o.y);
  if (d == 0 || d > c1.radius + c2.radius || d < std::fabs(c1.radius - c2.radius)) return;
  double along = (c1.radius * c1.radius - c2.radius * c2.radius + d * d) / (2 * d);
  double h = std::sqrt(std::max(0.0, c1.radius * c1.radius - along * along));
  double ux = o.x / d, uy = o.y / d;
  for (double sign : {-1.0, 1.0}) {
    Vec3 p = c1.plane.to_world({along * ux - sign * h * uy, along * uy + sign * h * ux, 0});
    if (c1.spans(c1.angle_of(p)) && c2.spans(c2.angle_of(p))) out.push_back(p);
  }
}

// The point of the arc nearest to p: towards p from the centre, or the
// nearer end when that lies outside the arc.
Vec3 nearest_on_arc(const Arc& c, const Vec3& p) {
  double angle = c.angle_of(p);
  if (c.spans(angle)) return c.at(angle);
  Vec3 s = c.at(c.start), e = c.at(c.end);
  return distance(p, s) <= distance(p, e) ? s : e;
}

void tangent_points(const Arc& c, const Vec3& from, std::vector<Vec3>& out) {
  Vec3 q = c.plane.from_world(from);
  double d = std::hypot(q.x, q.y);
  if (d <= c.radius) return;
  double base = std::atan2(q.y, q.x), offset = std::acos(c.radius / d);
  for (double a : {base - offset, base + offset})
    if (c.spans(std::fmod(a + 2 * TWO_PI, TWO_PI))) out.push_back(c.at(a));
}

void mode_points(unsigned mode, const std::vector<Pieces>& near, const Vec3& pick, const Vec3& last,
                 std::vector<Vec3>& out) {
  for (const Pieces& e : near) {
    for (const Segment& s : e.segments) {
      if (mode == END) out.insert(out.end(), {s.a, s.b});
      if (mode == MID) out.push_back(scale(add(s.a, s.b), 0.5));
      if (mode == NEA) out.push_back(nearest_on_segment(pick, s.a, s.b));
      if (mode == PER) {
        Vec3 d = sub(s.b, s.a);
        double n = dot(d, d);
        double t = n == 0 ? -1 : dot(sub(last, s.a), d) / n;
        if (t >= 0 && t <= 1) out.push_back(add(s.a, scale(d, t)));
      }
    }
    for (const Arc& c : e.arcs) {
      if (mode == CEN) out.push_back(c.plane.origin);
      if (mode == END && !c.full) out.insert(out.end(), {c.at(c.start), c.at(c.end)});
      if (mode == MID && !c.full) {
        double span = std::fmod(c.end - c.start + 2 * TWO_PI, TWO_PI);
        out.push_back(c.at(c.start + span / 2));
      }
      if (mode == QUA)
        for (int k = 0; k < 4; ++k)
          if (c.spans(k * PI / 2)) out.push_back(c.at(k * PI / 2));
      if (mode == NEA) out.push_back(nearest_on_arc(c, pick));
      if (mode == PER) {
        double angle = c.angle_of(last);
        for (double a : {angle, angle + PI})
          if (c.spans(std::fmod(a, TWO_PI))) out.push_back(c.at(a));
      }
      if (mode == TAN) tangent_points(c, last, out);
    }
    if (mode == CEN) out.insert(out.end(), e.centres.begin(), e.centres.end());
    if (mode == INS) out.insert(out.end(), e.inserts.begin(), e.inserts.end());
    if (mode == NOD) out.insert(out.end(), e.nodes.begin(), e.nodes.end());
    if (mode == NEA) out.insert(out.end(), e.nodes.begin(), e.nodes.end());
  }
  if (mode != INT) return;
  std::vector<Segment> segments;
  std::vector<Arc> arcs;
  for (const Pieces& e : near) {
    segments.insert(segments.end(), e.segments.begin(), e.segments.end());
    arcs.insert(arcs.end(), e.arcs.begin(), e.arcs.end());
  }
  for (std::size_t i = 0; i < segments.size(); ++i)
    for (std::size_t j = i + 1; j < segments.size(); ++j)
      if (auto p = line_intersection(segments[i].a, segments[i].b, segments[j].a, segments[j].b, true)) out.push_back(*p);
  for (const Segment& s : segments)
    for (const Arc& c : arcs) segment_arc_points(s, c, out);
  for (std::size_t i = 0; i < arcs.size(); ++i)
    for (std::size_t j = i + 1; j < arcs.size(); ++j) arc_arc_points(arcs[i], arcs[j], out);
}

// ---- the search -------------------------------------------------------------------

// Distances on the screen: in the display's XY plane.
struct Screen {
  Frame view = display_frame();
  double between(const Vec3& a, const Vec3& b) const {
    Vec3 d = view.from_world(sub(a, b), true);
    return std::hypot(d.x, d.y);
  }
};

// Whether any piece of the entity passes within reach of the pick.
bool within_reach(const Pieces& e, const Vec3& pick, double reach, const Screen& screen) {
  for (const Segment& s : e.segments) {
    Vec3 a = screen.view.from_world(s.a), b = screen.view.from_world(s.b), p = screen.view.from_world(pick);
    a.z = b.z = p.z = 0;
    if (distance(p, nearest_on_segment(p, a, b)) <= reach) return true;
  }
  for (const Arc& c : e.arcs)
    if (std::fabs(screen.between(pick, c.plane.origin) - c.radius) <= reach ||
        screen.between(pick, c.plane.origin) <= reach)
      return true;
  for (const auto* list : {&e.centres, &e.inserts, &e.nodes})
    for (const Vec3& p : *list)
      if (screen.between(pick, p) <= reach) return true;
  return false;
}

}  // namespace
}  // namespace fesk

extern "C" {

// point and the answer are in the current UCS.
OXA_EXPORT int ads_osnap(const double* point, const char* modes, double* result) {
  using namespace fesk;
  if (!point || !modes || !result) return RTERROR;
  std::optional<unsigned> wanted = parse_modes(modes);
  if (!wanted) return RTERROR;
  Frame ucs = ucs_frame();
  Vec3 pick = ucs.to_world({point[0], point[1], point[2]});
  if (*wanted & NONE || *wanted == 0) {
    for (int i = 0; i < 3; ++i) result[i] = point[i];
    return RTNORM;
  }
  Screen screen;
  double reach = pixels_to_units(static_cast<double>(sysvar_int("APERTURE")));
  Vec3 last = ucs.to_world(sysvar_point("LASTPOINT"));
  const dwg::Drawing& d = drawing();
  std::vector<Pieces> near;
  for (dwg::RecordId id = d.first_entity(); id != dwg::NO_RECORD; id = d.next_entity(id)) {
    Pieces p = pieces_of(d, id);
    if (within_reach(p, pick, reach, screen)) near.push_back(std::move(p));
  }
  std::vector<Vec3> candidates;
  for (unsigned bit = END; bit <= NEA; bit <<= 1)
    if (*wanted & bit) mode_points(bit, near, pick, last, candidates);
  // The nearest within the aperture; of equally near ones the first found.
  const Vec3* best = nullptr;
  double best_distance = reach;
  for (const Vec3& c : candidates) {
    double dist = screen.between(pick, c);
    if (dist < best_distance || (!best && dist <= reach)) best = &c, best_distance = dist;
  }
  if (!best) return RTERROR;
  Vec3 answer = ucs.from_world(*best);
  result[0] = answer.x;
  result[1] = answer.y;
  result[2] = answer.z;
  return RTNORM;
}

}  // extern "C"
