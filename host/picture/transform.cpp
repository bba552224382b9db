#include "host/picture/transform.h"

#include <cmath>

namespace picture {

Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point operator*(double k, const Point& a) { return {k * a.x, k * a.y, k * a.z}; }

Point cross(const Point& a, const Point& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const Point& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

Point unit(const Point& a) {
  double n = length(a);
  return n > 0 ? (1 / n) * a : a;
}

Transform Transform::operator*(const Transform& inner) const {
  return {apply_vector(inner.x), apply_vector(inner.y), apply_vector(inner.z), apply(inner.origin)};
}

Transform Transform::translation(const Point& d) {
  Transform t;
  t.origin = d;
  return t;
}

Transform Transform::scaling(const Point& s) { return {{s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z}, {0, 0, 0}}; }

Transform Transform::rotation_z(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0}};
}

Transform object_system(const Point& extrusion) {
  Point n = unit(extrusion);
  if (length(n) == 0) return {};
  constexpr double near = 1.0 / 64;
  Point ax = std::fabs(n.x) < near && std::fabs(n.y) < near ? cross({0, 1, 0}, n) : cross({0, 0, 1}, n);
  ax = unit(ax);
  Point ay = unit(cross(n, ax));
  return {ax, ay, n, {0, 0, 0}};
}

}  // namespace picture
