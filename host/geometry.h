// Geometry for the host's services and commands: vector arithmetic on
// points, the coordinate systems (world, the current UCS, the display's,
// an entity's object coordinate system) and intersections.
#pragma once
#include <optional>

#include "host/dwg/drawing.h"

namespace fesk {

using Vec3 = dwg::Point;

// ---- vectors ----------------------------------------------------------------------

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(const Vec3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Vec3& a);
double distance(const Vec3& a, const Vec3& b);
// The vector scaled to length 1; nullopt for the zero vector.
std::optional<Vec3> unit(const Vec3& a);

// The angle of the line from `from` to `to` in the XY plane, from the X
// axis counter-clockwise, 0 <= angle < 2 pi (0 for coincident points).
double angle_xy(const Vec3& from, const Vec3& to);
// The point at the distance and angle (in the XY plane) from p; Z is kept.
Vec3 polar(const Vec3& p, double angle, double dist);

// ---- coordinate systems -----------------------------------------------------------

// A right-handed system of unit axes in world coordinates.
struct Frame {
  Vec3 origin{0, 0, 0};
  Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};

  // A point (or, with displacement, a vector, which ignores the origin)
  // from this system into the world and back.
  Vec3 to_world(const Vec3& p, bool displacement = false) const;
  Vec3 from_world(const Vec3& p, bool displacement = false) const;
};

// The object coordinate system of an extrusion direction by the arbitrary
// axis rule: its X axis is world Y x N when N is within 1/64 of the world
// Z axis in X and Y, else world Z x N.  nullopt for the zero vector.
std::optional<Frame> ocs_frame(const Vec3& normal);
// The current UCS from UCSORG, UCSXDIR and UCSYDIR (the world when they
// are degenerate).
Frame ucs_frame();
// The display's system: the plan view of the current UCS along VIEWDIR
// (given in the UCS), with its origin at TARGET and turned by VIEWTWIST.
Frame display_frame();
// The object coordinate system of an entity, from its extrusion (group
// 210, world Z when absent).
std::optional<Frame> entity_frame(dwg::RecordId id);

// ---- intersections and distances ---------------------------------------------------

// Where the line through a1 and a2 meets the line through b1 and b2, in
// three dimensions; nullopt for parallel or skew lines, or when
// on_segments asks the point to lie on both segments and it does not.
std::optional<Vec3> line_intersection(const Vec3& a1, const Vec3& a2, const Vec3& b1, const Vec3& b2, bool on_segments);
// The point of the segment from a to b nearest to p.
Vec3 nearest_on_segment(const Vec3& p, const Vec3& a, const Vec3& b);

// A distance on the screen in pixels (PICKBOX, APERTURE) as a distance in
// the drawing: the view shows VIEWSIZE drawing units over a screen of
// SCREEN_HEIGHT_PIXELS.
constexpr double SCREEN_HEIGHT_PIXELS = 600.0;
double pixels_to_units(double pixels);

}  // namespace fesk
