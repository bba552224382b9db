// Plane geometry for the commands: distances and directions, the affine
// maps of MOVE, ROTATE, SCALE and MIRROR (and of a block's insertion), and
// entities' groups carried through such a map.
#pragma once
#include <optional>
#include <string_view>

#include "host/commands/context.h"

namespace fesk::cmd {

double distance(const dwg::Point& a, const dwg::Point& b);
// The direction from a to b in the XY plane, radians.
double direction(const dwg::Point& a, const dwg::Point& b);
dwg::Point polar(const dwg::Point& from, double angle, double dist);

// x' = a x + b y + e, y' = c x + d y + f; z' = z * zscale + dz.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  double zscale = 1, dz = 0;

  dwg::Point point(const dwg::Point& p) const;
  dwg::Point vector(const dwg::Point& v) const;
  // The map's length factor (uniform maps): the root of its determinant.
  double scale() const;
  bool mirrors() const { return a * d - b * c < 0; }
  // An angle (radians) carried through the map.
  double angle(double radians) const;
  // This map after first.
  Affine after(const Affine& first) const;

  static Affine translation(const dwg::Point& by);
  static Affine rotation(const dwg::Point& base, double radians);
  static Affine scaling(const dwg::Point& base, double factor);
  static Affine scaling(double sx, double sy, double sz);
  static Affine mirror(const dwg::Point& p1, const dwg::Point& p2);
};

// An entity's groups (as entity_groups gives them) carried through the
// map.
Groups transformed(const Groups& groups, const Affine& map);

// The circle through three points; nullopt when they are in a line.
struct Circle {
  dwg::Point centre;
  double radius = 0;
};
std::optional<Circle> circle_through(const dwg::Point& p1, const dwg::Point& p2, const dwg::Point& p3);

// The arc of a polyline segment from p1 to p2 with a bulge (the tangent
// of a quarter of its included angle, positive counter-clockwise): its
// centre, radius and angles (radians, counter-clockwise from start).
struct ArcPart {
  dwg::Point centre;
  double radius = 0, start = 0, end = 0;
};
ArcPart arc_of_bulge(const dwg::Point& p1, const dwg::Point& p2, double bulge);

double degrees(double radians);
double radians(double degrees);
// An angle brought into [0, 2 pi).
double normal_angle(double radians);

}  // namespace fesk::cmd
