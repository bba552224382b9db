// Entities seen from above: outlines and their tests against polygons and
// paths (see outline.h).
#include "host/outline.h"

#include <algorithm>
#include <cmath>

#include "host/dwg/entities.h"

namespace fesk {
namespace {

constexpr double TWO_PI = 2 * M_PI;
// Coordinates closer than this count as the same (drawing units).
constexpr double EPSILON = 1e-9;

PlanPoint plan(const dwg::Point& p) { return {p.x, p.y}; }

double cross(PlanPoint o, PlanPoint a, PlanPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

OutlinePiece segment(PlanPoint a, PlanPoint b) {
  OutlinePiece s;
  s.a = a;
  s.b = b;
  return s;
}

OutlinePiece arc(PlanPoint centre, double radius, double start, double sweep) {
  OutlinePiece a;
  a.is_arc = true;
  a.centre = centre;
  a.radius = radius;
  a.start = start;
  a.sweep = sweep;
  a.a = {centre.x + radius * std::cos(start), centre.y + radius * std::sin(start)};
  return a;
}

// The piece from p to q with a polyline's bulge (the tangent of a quarter
// of the included angle, negative for clockwise).
OutlinePiece bulged(PlanPoint p, PlanPoint q, double bulge) {
  double dx = q.x - p.x, dy = q.y - p.y, chord = std::hypot(dx, dy);
  if (std::fabs(bulge) < EPSILON || chord < EPSILON) return segment(p, q);
  double angle = 4 * std::atan(bulge);
  double offset = chord * (1 - bulge * bulge) / (4 * bulge);  // from the chord's middle, to its left
  PlanPoint centre{(p.x + q.x) / 2 - dy / chord * offset, (p.y + q.y) / 2 + dx / chord * offset};
  double radius = chord * (1 + bulge * bulge) / (4 * std::fabs(bulge));
  PlanPoint from = angle > 0 ? p : q;
  return arc(centre, radius, std::atan2(from.y - centre.y, from.x - centre.x), std::fabs(angle));
}

struct Vertex {
  PlanPoint at;
  double bulge = 0;
};

void add_polyline(std::vector<OutlinePiece>& out, const std::vector<Vertex>& vertices, bool closed) {
  if (vertices.size() == 1) out.push_back(segment(vertices[0].at, vertices[0].at));
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i)
    out.push_back(bulged(vertices[i].at, vertices[i + 1].at, vertices[i].bulge));
  if (closed && vertices.size() > 2) out.push_back(bulged(vertices.back().at, vertices[0].at, vertices.back().bulge));
}

// The vertices of a polyline's geometry, in plan.
std::vector<Vertex> vertices_of(const dwg::Geometry& g) {
  std::vector<Vertex> out;
  for (std::size_t i = 0; i < g.points.size(); ++i) out.push_back({plan(g.points[i]), i < g.bulges.size() ? g.bulges[i] : 0});
  return out;
}

void add_box(std::vector<OutlinePiece>& out, const dwg::Box& box) {
  PlanPoint c[4] = {{box.min.x, box.min.y}, {box.max.x, box.min.y}, {box.max.x, box.max.y}, {box.min.x, box.max.y}};
  for (int i = 0; i < 4; ++i) out.push_back(segment(c[i], c[(i + 1) % 4]));
}

bool on_segment(PlanPoint p, PlanPoint a, PlanPoint b) {
  return std::min(a.x, b.x) - EPSILON <= p.x && p.x <= std::max(a.x, b.x) + EPSILON &&
         std::min(a.y, b.y) - EPSILON <= p.y && p.y <= std::max(a.y, b.y) + EPSILON;
}

int side(double v) { return v > EPSILON ? 1 : v < -EPSILON ? -1 : 0; }

bool segments_meet(PlanPoint p, PlanPoint q, PlanPoint a, PlanPoint b) {
  int d1 = side(cross(a, b, p)), d2 = side(cross(a, b, q)), d3 = side(cross(p, q, a)), d4 = side(cross(p, q, b));
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && on_segment(p, a, b)) || (d2 == 0 && on_segment(q, a, b)) || (d3 == 0 && on_segment(a, p, q)) ||
         (d4 == 0 && on_segment(b, p, q));
}

bool angle_on_arc(double angle, const OutlinePiece& a) {
  if (a.sweep >= TWO_PI - EPSILON) return true;
  double from_start = std::fmod(angle - a.start, TWO_PI);
  if (from_start < 0) from_start += TWO_PI;
  return from_start <= a.sweep + EPSILON || from_start >= TWO_PI - EPSILON;
}

// Where the segment p-q meets the arc's circle, tested against its span.
bool segment_meets_arc(PlanPoint p, PlanPoint q, const OutlinePiece& a) {
  double dx = q.x - p.x, dy = q.y - p.y, fx = p.x - a.centre.x, fy = p.y - a.centre.y;
  double qa = dx * dx + dy * dy, qb = 2 * (fx * dx + fy * dy), qc = fx * fx + fy * fy - a.radius * a.radius;
  if (qa < EPSILON * EPSILON) return std::fabs(std::sqrt(fx * fx + fy * fy) - a.radius) < EPSILON &&
                                     angle_on_arc(std::atan2(fy, fx), a);
  double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return false;
  double root = std::sqrt(disc);
  for (double t : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)}) {
    if (t < -EPSILON || t > 1 + EPSILON) continue;
    double x = p.x + t * dx - a.centre.x, y = p.y + t * dy - a.centre.y;
    if (angle_on_arc(std::atan2(y, x), a)) return true;
  }
  return false;
}

bool piece_meets_segment(const OutlinePiece& piece, PlanPoint p, PlanPoint q) {
  return piece.is_arc ? segment_meets_arc(p, q, piece) : segments_meet(p, q, piece.a, piece.b);
}

}  // namespace

std::vector<OutlinePiece> outline(const dwg::Drawing& d, dwg::RecordId id) {
  std::vector<OutlinePiece> out;
  const dwg::Record& r = d.record(id);
  std::optional<dwg::Geometry> g = dwg::geometry(d, id);
  switch (dwg::entity_type(r.type())) {
    case dwg::EntityType::Line:
      if (g && g->points.size() == 2) out.push_back(segment(plan(g->points[0]), plan(g->points[1])));
      break;
    case dwg::EntityType::Circle:
      if (g && !g->points.empty()) out.push_back(arc(plan(g->points[0]), g->radius, 0, TWO_PI));
      break;
    case dwg::EntityType::Arc:
      if (g && !g->points.empty()) {
        double sweep = std::fmod(g->end_angle - g->start_angle, 360.0);
        if (sweep <= 0) sweep += 360;
        out.push_back(arc(plan(g->points[0]), g->radius, g->start_angle * M_PI / 180, sweep * M_PI / 180));
      }
      break;
    case dwg::EntityType::LwPolyline:
      if (g) add_polyline(out, vertices_of(*g), g->closed);
      break;
    case dwg::EntityType::Polyline:
      if (g) add_polyline(out, vertices_of(*g), g->closed);
      break;
    default:
      if (std::optional<dwg::Box> box = dwg::extents(d, id)) add_box(out, *box);
      break;
  }
  return out;
}

bool outline_meets_path(const std::vector<OutlinePiece>& outline, const std::vector<PlanPoint>& path, bool closed) {
  std::size_t edges = closed && path.size() > 2 ? path.size() : path.size() - std::min<std::size_t>(path.size(), 1);
  for (std::size_t i = 0; i < edges; ++i) {
    PlanPoint p = path[i], q = path[(i + 1) % path.size()];
    for (const OutlinePiece& piece : outline)
      if (piece_meets_segment(piece, p, q)) return true;
  }
  return false;
}

bool inside_polygon(PlanPoint p, const std::vector<PlanPoint>& polygon) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    PlanPoint a = polygon[i], b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// An outline that meets no edge lies wholly on one side of the boundary:
// where its first point lies.
bool outline_inside_polygon(const std::vector<OutlinePiece>& outline, const std::vector<PlanPoint>& polygon) {
  if (outline.empty() || polygon.size() < 3 || outline_meets_path(outline, polygon, true)) return false;
  return inside_polygon(outline[0].a, polygon);
}

}  // namespace fesk
