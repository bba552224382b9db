// Points and affine transforms of space, and the object coordinate system
// of an extrusion direction, for carrying what entities store into world
// coordinates before the picture is drawn on the XY plane.
#pragma once
#include "host/dwg/groups.h"

namespace picture {

using dwg::Point;

Point operator+(const Point& a, const Point& b);
Point operator-(const Point& a, const Point& b);
Point operator*(double k, const Point& a);
Point cross(const Point& a, const Point& b);
double length(const Point& a);
// a scaled to length 1; a itself when it has no length.
Point unit(const Point& a);

// x' = m * (x, y, z, 1): the columns are the images of the axes and of the
// origin.
struct Transform {
  Point x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  Point origin{0, 0, 0};

  Point apply(const Point& p) const { return origin + p.x * x + p.y * y + p.z * z; }
  // The image of a direction (the origin left out).
  Point apply_vector(const Point& v) const { return v.x * x + v.y * y + v.z * z; }
  // This transform after `inner`: p -> this(inner(p)).
  Transform operator*(const Transform& inner) const;

  static Transform translation(const Point& d);
  static Transform scaling(const Point& s);
  // A rotation about the Z axis, angle in radians.
  static Transform rotation_z(double angle);
};

// The object coordinate system of an extrusion direction by the arbitrary
// axis rule: its Z axis is the direction (made unit); its X axis is
// world Y x N when N lies within 1/64 of the world Z axis, else world
// Z x N; its Y axis is N x X.  Maps object coordinates to world ones.
Transform object_system(const Point& extrusion);

}  // namespace picture
