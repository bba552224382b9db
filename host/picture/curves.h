// Curves as the polylines that draw them: arcs, polyline bulges, ellipses
// and splines, sampled finely enough for a picture of a few thousand
// pixels.  Points are in the curve's own coordinates.
#pragma once
#include <vector>

#include "host/picture/transform.h"

namespace picture {

// The arc about centre from start to end (radians, counter-clockwise; an
// end at or before the start goes on through a full turn), at height z.
std::vector<Point> arc_points(const Point& centre, double radius, double start, double end);

// The vertices of a polyline with the bulge of each segment (the tangent
// of a quarter of the segment's included angle; positive counter-clockwise,
// 0 straight; bulges[i] belongs to the segment from vertex i): the points
// that draw it, the closing segment too when closed.
std::vector<Point> bulged_points(const std::vector<Point>& vertices, const std::vector<double>& bulges, bool closed);

// The ellipse about centre with the major axis vector and the minor axis
// vector given, from parameter start to end (radians; an end at or before
// the start goes on through a full turn).
std::vector<Point> ellipse_points(const Point& centre, const Point& major, const Point& minor, double start, double end);

// A B-spline of a degree from its control points, knots and weights
// (empty weights, or a wrong number of them: all 1).  Knots that do not
// fit the control points and degree are replaced by a clamped uniform
// vector.  Fewer control points than degree + 1 draw as the control
// polygon.
std::vector<Point> spline_points(int degree, const std::vector<Point>& control, std::vector<double> knots,
                                 std::vector<double> weights);

// A smooth curve through every fit point (a Catmull-Rom curve), closed
// back to the first when asked.
std::vector<Point> fit_curve_points(const std::vector<Point>& fit, bool closed);

}  // namespace picture
