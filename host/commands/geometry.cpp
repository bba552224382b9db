// Plane geometry for the commands.
#include "host/commands/geometry.h"

#include <cmath>

namespace fesk::cmd {
namespace {

using dwg::EntityType;
using dwg::Group;
using dwg::Point;

bool is_text_like(EntityType t) {
  return t == EntityType::Text || t == EntityType::Attrib || t == EntityType::AttDef || t == EntityType::MText;
}

// A rotation group (degrees) carried through the map; text stays readable
// when mirrored, turned half round rather than written backwards.
double rotated_degrees(double deg, const Affine& m, bool text) {
  double r = m.angle(radians(deg));
  if (text && m.mirrors() && std::cos(r) < -1e-9) r += M_PI;
  return degrees(normal_angle(r));
}

void carry_real(Group& g, EntityType t, const Affine& m) {
  double* r = std::get_if<double>(&g.value);
  if (!r) return;
  double s = m.scale();
  bool polyline = t == EntityType::LwPolyline || t == EntityType::Polyline || t == EntityType::Vertex;
  switch (g.code) {
    case 38: *r = *r * m.zscale + m.dz; break;
    case 40:
      if (t == EntityType::Circle || t == EntityType::Arc || is_text_like(t) || polyline) *r *= s;
      break;
    case 41:
      if (t == EntityType::Insert || polyline) *r *= s;
      break;
    case 42:
      if (t == EntityType::Insert) *r *= m.mirrors() ? -s : s;
      else if (polyline && m.mirrors()) *r = -*r;  // a bulge turns the other way
      break;
    case 43:
      if (t == EntityType::Insert || t == EntityType::LwPolyline) *r *= s;
      break;
    case 50:
      if (t == EntityType::Insert || is_text_like(t)) *r = rotated_degrees(*r, m, is_text_like(t));
      break;
    default: break;
  }
}

// An arc's angles carried through: a mirror swaps its ends.
void carry_arc_angles(Groups& out, const Affine& m) {
  Group* start = nullptr;
  Group* end = nullptr;
  for (Group& g : out) {
    if (g.code == 50) start = &g;
    if (g.code == 51) end = &g;
  }
  if (!start || !end) return;
  double s = std::get<double>(start->value), e = std::get<double>(end->value);
  double s2 = degrees(normal_angle(m.angle(radians(s)))), e2 = degrees(normal_angle(m.angle(radians(e))));
  if (m.mirrors()) std::swap(s2, e2);
  start->value = s2;
  end->value = e2;
}

void carry_ellipse_parameters(Groups& out, const Affine& m) {
  if (!m.mirrors()) return;
  Group* start = nullptr;
  Group* end = nullptr;
  for (Group& g : out) {
    if (g.code == 41) start = &g;
    if (g.code == 42) end = &g;
  }
  if (!start || !end) return;
  double s = std::get<double>(start->value), e = std::get<double>(end->value);
  start->value = normal_angle(-e);
  end->value = normal_angle(-s);
}

}  // namespace

double distance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y, b.z - a.z); }
double direction(const Point& a, const Point& b) { return normal_angle(std::atan2(b.y - a.y, b.x - a.x)); }
Point polar(const Point& from, double angle, double dist) {
  return {from.x + dist * std::cos(angle), from.y + dist * std::sin(angle), from.z};
}
double degrees(double r) { return r * 180 / M_PI; }
double radians(double d) { return d * M_PI / 180; }
double normal_angle(double r) {
  r = std::fmod(r, 2 * M_PI);
  if (r < 0) r += 2 * M_PI;
  if (r >= 2 * M_PI - 1e-12) r = 0;
  return r;
}

Point Affine::point(const Point& p) const { return {a * p.x + b * p.y + e, c * p.x + d * p.y + f, p.z * zscale + dz}; }
Point Affine::vector(const Point& v) const { return {a * v.x + b * v.y, c * v.x + d * v.y, v.z * zscale}; }
double Affine::scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
double Affine::angle(double r) const {
  Point v = vector({std::cos(r), std::sin(r), 0});
  return std::atan2(v.y, v.x);
}

Affine Affine::after(const Affine& p) const {
  Affine m;
  m.a = a * p.a + b * p.c;
  m.b = a * p.b + b * p.d;
  m.c = c * p.a + d * p.c;
  m.d = c * p.b + d * p.d;
  m.e = a * p.e + b * p.f + e;
  m.f = c * p.e + d * p.f + f;
  m.zscale = zscale * p.zscale;
  m.dz = p.dz * zscale + dz;
  return m;
}

Affine Affine::translation(const Point& by) {
  Affine m;
  m.e = by.x;
  m.f = by.y;
  m.dz = by.z;
  return m;
}

Affine Affine::rotation(const Point& base, double r) {
  Affine m;
  m.a = std::cos(r);
  m.b = -std::sin(r);
  m.c = std::sin(r);
  m.d = std::cos(r);
  m.e = base.x - (m.a * base.x + m.b * base.y);
  m.f = base.y - (m.c * base.x + m.d * base.y);
  return m;
}

Affine Affine::scaling(const Point& base, double s) {
  Affine m;
  m.a = m.d = m.zscale = s;
  m.e = base.x * (1 - s);
  m.f = base.y * (1 - s);
  m.dz = base.z * (1 - s);
  return m;
}

Affine Affine::scaling(double sx, double sy, double sz) {
  Affine m;
  m.a = sx;
  m.d = sy;
  m.zscale = sz;
  return m;
}

Affine Affine::mirror(const Point& p1, const Point& p2) {
  double phi = std::atan2(p2.y - p1.y, p2.x - p1.x);
  Affine m;
  m.a = std::cos(2 * phi);
  m.b = std::sin(2 * phi);
  m.c = std::sin(2 * phi);
  m.d = -std::cos(2 * phi);
  m.e = p1.x - (m.a * p1.x + m.b * p1.y);
  m.f = p1.y - (m.c * p1.x + m.d * p1.y);
  return m;
}

Groups transformed(const Groups& in, const Affine& m) {
  Groups out = in;
  if (out.empty()) return out;
  const auto* type = std::get_if<std::string>(&out[0].value);
  EntityType t = type ? dwg::entity_type(*type) : EntityType::Other;
  for (Group& g : out) {
    if (Point* p = std::get_if<Point>(&g.value)) {
      if (g.code < 10 || g.code > 18) continue;  // the extrusion and others stay
      bool is_vector = g.code == 11 && (t == EntityType::Ellipse || t == EntityType::MText);
      *p = is_vector ? m.vector(*p) : m.point(*p);
      if (t == EntityType::LwPolyline) p->z = 0;
    } else if (g.code != 50 || t != EntityType::Arc) {
      carry_real(g, t, m);
    }
  }
  if (t == EntityType::Arc) carry_arc_angles(out, m);
  if (t == EntityType::Ellipse) carry_ellipse_parameters(out, m);
  return out;
}

std::optional<Circle> circle_through(const Point& p1, const Point& p2, const Point& p3) {
  double ax = p2.x - p1.x, ay = p2.y - p1.y, bx = p3.x - p1.x, by = p3.y - p1.y;
  double den = 2 * (ax * by - ay * bx);
  if (std::fabs(den) < 1e-12) return std::nullopt;
  double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
  double ux = (by * a2 - ay * b2) / den, uy = (ax * b2 - bx * a2) / den;
  Circle c;
  c.centre = {p1.x + ux, p1.y + uy, p1.z};
  c.radius = std::hypot(ux, uy);
  return c;
}

ArcPart arc_of_bulge(const Point& p1, const Point& p2, double bulge) {
  double dx = p2.x - p1.x, dy = p2.y - p1.y, chord = std::hypot(dx, dy);
  double h = chord / 2 * (1 - bulge * bulge) / (2 * bulge);
  Point mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, p1.z};
  ArcPart a;
  a.centre = {mid.x - dy / chord * h, mid.y + dx / chord * h, p1.z};
  a.radius = chord * (1 + bulge * bulge) / (4 * std::fabs(bulge));
  double s = direction(a.centre, p1), e = direction(a.centre, p2);
  if (bulge > 0) {
    a.start = s;
    a.end = e;
  } else {
    a.start = e;
    a.end = s;
  }
  return a;
}

}  // namespace fesk::cmd
