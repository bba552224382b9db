#include "host/picture/curves.h"

#include <algorithm>
#include <cmath>

namespace picture {
namespace {

// Segments per full turn of an arc or ellipse, and per knot span or fit
// point interval of a spline.
constexpr int TURN_SEGMENTS = 256;
constexpr int SPAN_SEGMENTS = 24;

double sweep(double start, double end) {
  double s = std::fmod(end - start, 2 * M_PI);
  // Angles so far apart that their difference overflows: a full turn.
  if (!std::isfinite(s)) return 2 * M_PI;
  if (s <= 0) s += 2 * M_PI;
  return s;
}

int segments_for(double angle) {
  return std::max(2, static_cast<int>(std::ceil(std::fabs(angle) / (2 * M_PI) * TURN_SEGMENTS)));
}

}  // namespace

std::vector<Point> arc_points(const Point& centre, double radius, double start, double end) {
  return ellipse_points(centre, {radius, 0, 0}, {0, radius, 0}, start, end);
}

std::vector<Point> ellipse_points(const Point& centre, const Point& major, const Point& minor, double start,
                                  double end) {
  double angle = sweep(start, end);
  // Within a turn, so that adding to a vast start angle still moves it.
  start = std::fmod(start, 2 * M_PI);
  int n = segments_for(angle);
  std::vector<Point> out;
  out.reserve(n + 1);
  for (int k = 0; k <= n; ++k) {
    double t = start + angle * k / n;
    out.push_back(centre + std::cos(t) * major + std::sin(t) * minor);
  }
  return out;
}

namespace {

// The segment from a to b with a bulge, a itself left out.
void add_bulge(std::vector<Point>& out, const Point& a, const Point& b, double bulge) {
  Point chord = b - a;
  double c = std::hypot(chord.x, chord.y);
  if (bulge == 0 || c == 0) {
    out.push_back(b);
    return;
  }
  // The centre lies off the chord's midpoint, to its left for a positive
  // bulge under a half turn, by half the chord over the tangent of half
  // the included angle.
  double angle = 4 * std::atan(bulge);
  double offset = c / 2 * (1 - bulge * bulge) / (2 * bulge);
  Point left{-chord.y / c, chord.x / c, 0};
  Point centre = 0.5 * (a + b) + offset * left;
  double start = std::atan2(a.y - centre.y, a.x - centre.x);
  double radius = std::hypot(a.x - centre.x, a.y - centre.y);
  int n = segments_for(angle);
  for (int k = 1; k < n; ++k) {
    double t = start + angle * k / n;
    out.push_back({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t), a.z + (b.z - a.z) * k / n});
  }
  out.push_back(b);
}

}  // namespace

std::vector<Point> bulged_points(const std::vector<Point>& vertices, const std::vector<double>& bulges, bool closed) {
  std::vector<Point> out;
  if (vertices.empty()) return out;
  out.push_back(vertices[0]);
  auto bulge = [&](std::size_t i) { return i < bulges.size() ? bulges[i] : 0.0; };
  for (std::size_t i = 1; i < vertices.size(); ++i) add_bulge(out, vertices[i - 1], vertices[i], bulge(i - 1));
  if (closed && vertices.size() > 1) add_bulge(out, vertices.back(), vertices[0], bulge(vertices.size() - 1));
  return out;
}

namespace {

std::vector<double> clamped_uniform_knots(std::size_t count, int degree) {
  std::vector<double> knots;
  std::size_t inner = count - static_cast<std::size_t>(degree);  // spans
  for (int i = 0; i < degree; ++i) knots.push_back(0);
  for (std::size_t i = 0; i <= inner; ++i) knots.push_back(static_cast<double>(i));
  for (int i = 0; i < degree; ++i) knots.push_back(static_cast<double>(inner));
  return knots;
}

bool knots_fit(const std::vector<double>& knots, std::size_t count, int degree) {
  if (knots.size() != count + static_cast<std::size_t>(degree) + 1) return false;
  for (std::size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i] >= knots[i - 1])) return false;
  return knots[static_cast<std::size_t>(degree)] < knots[count];
}

// de Boor's algorithm in homogeneous coordinates at parameter t of the
// span [knots[span], knots[span + 1]).
Point de_boor(int degree, std::size_t span, double t, const std::vector<Point>& control,
              const std::vector<double>& knots, const std::vector<double>& weights) {
  struct H { double x, y, z, w; };
  std::vector<H> d(static_cast<std::size_t>(degree) + 1);
  for (int j = 0; j <= degree; ++j) {
    std::size_t i = span - static_cast<std::size_t>(degree) + static_cast<std::size_t>(j);
    double w = weights[i];
    d[static_cast<std::size_t>(j)] = {control[i].x * w, control[i].y * w, control[i].z * w, w};
  }
  for (int r = 1; r <= degree; ++r)
    for (int j = degree; j >= r; --j) {
      std::size_t i = span - static_cast<std::size_t>(degree) + static_cast<std::size_t>(j);
      double den = knots[i + static_cast<std::size_t>(degree - r) + 1] - knots[i];
      double a = den == 0 ? 0 : (t - knots[i]) / den;
      H& p = d[static_cast<std::size_t>(j)];
      const H& q = d[static_cast<std::size_t>(j - 1)];
      p = {(1 - a) * q.x + a * p.x, (1 - a) * q.y + a * p.y, (1 - a) * q.z + a * p.z, (1 - a) * q.w + a * p.w};
    }
  const H& h = d[static_cast<std::size_t>(degree)];
  if (h.w == 0) return {h.x, h.y, h.z};
  return {h.x / h.w, h.y / h.w, h.z / h.w};
}

}  // namespace

std::vector<Point> spline_points(int degree, const std::vector<Point>& control, std::vector<double> knots,
                                 std::vector<double> weights) {
  if (degree < 1 || control.size() < static_cast<std::size_t>(degree) + 1) return control;
  std::size_t n = control.size();
  if (!knots_fit(knots, n, degree)) knots = clamped_uniform_knots(n, degree);
  if (weights.size() != n) weights.assign(n, 1.0);
  std::vector<Point> out;
  for (std::size_t span = static_cast<std::size_t>(degree); span < n; ++span) {
    double a = knots[span], b = knots[span + 1];
    if (b <= a) continue;
    for (int k = out.empty() ? 0 : 1; k <= SPAN_SEGMENTS; ++k) {
      double t = a + (b - a) * k / SPAN_SEGMENTS;
      // The end of the last span is reached from inside it.
      out.push_back(de_boor(degree, span, std::min(t, b), control, knots, weights));
    }
  }
  return out;
}

std::vector<Point> fit_curve_points(const std::vector<Point>& fit, bool closed) {
  std::size_t n = fit.size();
  if (n < 3) {
    std::vector<Point> out = fit;
    if (closed && n == 2) out.push_back(fit[0]);
    return out;
  }
  auto at = [&](std::ptrdiff_t i) -> const Point& {
    std::ptrdiff_t m = static_cast<std::ptrdiff_t>(n);
    if (closed) return fit[static_cast<std::size_t>(((i % m) + m) % m)];
    return fit[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, m - 1))];
  };
  std::vector<Point> out{fit[0]};
  std::ptrdiff_t intervals = static_cast<std::ptrdiff_t>(closed ? n : n - 1);
  for (std::ptrdiff_t i = 0; i < intervals; ++i) {
    const Point &p0 = at(i - 1), &p1 = at(i), &p2 = at(i + 1), &p3 = at(i + 2);
    for (int k = 1; k <= SPAN_SEGMENTS; ++k) {
      double t = static_cast<double>(k) / SPAN_SEGMENTS, t2 = t * t, t3 = t2 * t;
      out.push_back(0.5 * ((2 * p1) + t * (p2 - p0) + t2 * (2 * p0 - 5 * p1 + 4 * p2 - p3) +
                           t3 * (3 * p1 - p0 - 3 * p2 + p3)));
    }
  }
  return out;
}

}  // namespace picture
