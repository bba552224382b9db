// Geometry services: distances, angles, intersections and coordinate
// systems, and the host functions over them.
#include "host/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/dbchain.h"
#include "host/document.h"
#include "host/dwg/entities.h"
#include "host/sysvars.h"
#include "zizezo/ads.h"

namespace fesk {

namespace {

constexpr double ARBITRARY_AXIS_LIMIT = 1.0 / 64.0;
// Relative tolerance of the intersection tests.
constexpr double TOLERANCE = 1e-10;

const Frame WORLD{};

// A frame from an origin and two directions: X along x, Y the part of y
// square to it; nullopt when they are zero or parallel.
std::optional<Frame> frame_of(const Vec3& origin, const Vec3& x, const Vec3& y) {
  std::optional<Vec3> ux = unit(x);
  if (!ux) return std::nullopt;
  std::optional<Vec3> uz = unit(cross(*ux, y));
  if (!uz) return std::nullopt;
  return Frame{origin, *ux, cross(*uz, *ux), *uz};
}

}  // namespace

double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
double distance(const Vec3& a, const Vec3& b) { return length(sub(a, b)); }

std::optional<Vec3> unit(const Vec3& a) {
  double n = length(a);
  if (n == 0.0 || !std::isfinite(n)) return std::nullopt;
  return scale(a, 1.0 / n);
}

double angle_xy(const Vec3& from, const Vec3& to) {
  double dx = to.x - from.x, dy = to.y - from.y;
  if (dx == 0.0 && dy == 0.0) return 0.0;
  double a = std::atan2(dy, dx);
  return a < 0.0 ? a + 2.0 * std::numbers::pi : a;
}

Vec3 polar(const Vec3& p, double angle, double dist) {
  return {p.x + dist * std::cos(angle), p.y + dist * std::sin(angle), p.z};
}

Vec3 Frame::to_world(const Vec3& p, bool displacement) const {
  Vec3 v = add(add(scale(x, p.x), scale(y, p.y)), scale(z, p.z));
  return displacement ? v : add(origin, v);
}

Vec3 Frame::from_world(const Vec3& p, bool displacement) const {
  Vec3 v = displacement ? p : sub(p, origin);
  return {dot(v, x), dot(v, y), dot(v, z)};
}

std::optional<Frame> ocs_frame(const Vec3& normal) {
  std::optional<Vec3> n = unit(normal);
  if (!n) return std::nullopt;
  Vec3 seed = std::fabs(n->x) < ARBITRARY_AXIS_LIMIT && std::fabs(n->y) < ARBITRARY_AXIS_LIMIT ? Vec3{0, 1, 0}
                                                                                                : Vec3{0, 0, 1};
  Vec3 ax = *unit(cross(seed, *n));
  Vec3 ay = *unit(cross(*n, ax));
  return Frame{{0, 0, 0}, ax, ay, *n};
}

Frame ucs_frame() {
  return frame_of(sysvar_point("UCSORG"), sysvar_point("UCSXDIR"), sysvar_point("UCSYDIR")).value_or(WORLD);
}

Frame display_frame() {
  Frame ucs = ucs_frame();
  Vec3 target = ucs.to_world(sysvar_point("TARGET"));
  std::optional<Vec3> view = unit(ucs.to_world(sysvar_point("VIEWDIR"), true));
  Frame view_frame = ucs;
  if (view && length(cross(*view, ucs.z)) > TOLERANCE) view_frame = ocs_frame(*view).value_or(ucs);
  view_frame.origin = target;
  double twist = sysvar_real("VIEWTWIST");
  if (twist != 0.0) {
    // The view turned by the twist about its Z axis: its X axis points
    // at the twist angle in the untwisted view.
    Vec3 x = add(scale(view_frame.x, std::cos(twist)), scale(view_frame.y, -std::sin(twist)));
    Vec3 y = cross(view_frame.z, x);
    view_frame.x = x;
    view_frame.y = y;
  }
  return view_frame;
}

std::optional<Frame> entity_frame(dwg::RecordId id) {
  const dwg::Drawing& d = drawing();
  if (id >= d.record_count()) return std::nullopt;
  return ocs_frame(dwg::point_group(d.record(id), 210).value_or(Vec3{0, 0, 1}));
}

std::optional<Vec3> line_intersection(const Vec3& a1, const Vec3& a2, const Vec3& b1, const Vec3& b2,
                                      bool on_segments) {
  Vec3 d1 = sub(a2, a1), d2 = sub(b2, b1), r = sub(a1, b1);
  double a = dot(d1, d1), b = dot(d1, d2), c = dot(d2, d2), d = dot(d1, r), e = dot(d2, r);
  double denominator = a * c - b * b;
  if (a == 0.0 || c == 0.0 || denominator <= TOLERANCE * a * c) return std::nullopt;  // parallel
  double s = (b * e - c * d) / denominator;
  double t = (a * e - b * d) / denominator;
  Vec3 p = add(a1, scale(d1, s)), q = add(b1, scale(d2, t));
  double size = std::max({1.0, length(a1), length(a2), length(b1), length(b2)});
  if (distance(p, q) > 1e-9 * size) return std::nullopt;  // skew lines
  if (on_segments && (s < -TOLERANCE || s > 1 + TOLERANCE || t < -TOLERANCE || t > 1 + TOLERANCE))
    return std::nullopt;
  return p;
}

Vec3 nearest_on_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  Vec3 d = sub(b, a);
  double n = dot(d, d);
  if (n == 0.0) return a;
  double t = std::clamp(dot(sub(p, a), d) / n, 0.0, 1.0);
  return add(a, scale(d, t));
}

double pixels_to_units(double pixels) { return pixels * sysvar_real("VIEWSIZE") / SCREEN_HEIGHT_PIXELS; }

}  // namespace fesk

namespace {

fesk::Vec3 vec(const double* p) { return {p[0], p[1], p[2]}; }

void put(const fesk::Vec3& v, double* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The coordinate system a record names: 0 world, 1 the UCS, 2 the display
// and 3 the paper-space display (both the plan view here), an entity's
// object coordinate system, or that of an extrusion direction.
std::optional<fesk::Frame> frame_of_record(const resbuf* rb) {
  if (!rb) return std::nullopt;
  switch (rb->type) {
    case RT_SHORT:
      switch (rb->value.short_int) {
        case 0: return fesk::Frame{};
        case 1: return fesk::ucs_frame();
        case 2:
        case 3: return fesk::display_frame();
        default: return std::nullopt;
      }
    case RT_ENTITY: {
      dwg::RecordId id = fesk::named_record(rb->value.name);
      if (id == dwg::NO_RECORD) return std::nullopt;
      return fesk::entity_frame(id);
    }
    case RT_3DPOINT:
    case RT_POINT: return fesk::ocs_frame({rb->value.point[0], rb->value.point[1], rb->type == RT_3DPOINT ? rb->value.point[2] : 0.0});
    default: return std::nullopt;
  }
}

}  // namespace

extern "C" {

OXA_EXPORT double ads_distance(const double* from, const double* to) { return fesk::distance(vec(from), vec(to)); }

OXA_EXPORT double ads_angle(const double* from, const double* to) { return fesk::angle_xy(vec(from), vec(to)); }

OXA_EXPORT void ads_polar(const double* point, double angle, double distance, double* result) {
  put(fesk::polar(vec(point), angle, distance), result);
}

OXA_EXPORT int ads_inters(const double* from1, const double* to1, const double* from2, const double* to2,
                          int on_segments, double* result) {
  std::optional<fesk::Vec3> p = fesk::line_intersection(vec(from1), vec(to1), vec(from2), vec(to2), on_segments != 0);
  if (!p) return RTERROR;
  put(*p, result);
  return RTNORM;
}

OXA_EXPORT int ads_trans(const double* point, const resbuf* from, const resbuf* to, int displacement,
                         double* result) {
  std::optional<fesk::Frame> a = frame_of_record(from), b = frame_of_record(to);
  if (!point || !result || !a || !b) return RTERROR;
  bool d = displacement != 0;
  put(b->from_world(a->to_world(vec(point), d), d), result);
  return RTNORM;
}

}  // extern "C"
