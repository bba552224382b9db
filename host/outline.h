// Entities seen from above, for the selections by polygon and by fence:
// an entity's outline in plan as segments and arcs, and whether it lies
// inside a polygon or meets a path.  Lines, circles, arcs and polylines
// (their bulges as arcs) give their own geometry; any other entity the
// rectangle of its extents.  Heights (z) play no part.
#pragma once
#include <vector>

#include "host/dwg/drawing.h"

namespace fesk {

struct PlanPoint {
  double x = 0, y = 0;
};

// A segment from a to b, or an arc about centre from angle start (radians)
// turning counter-clockwise by sweep (2 pi for a circle).
struct OutlinePiece {
  bool is_arc = false;
  PlanPoint a, b;
  PlanPoint centre;
  double radius = 0, start = 0, sweep = 0;
};

// The outline of an entity; empty for one that has none (no geometry and
// no extents).
std::vector<OutlinePiece> outline(const dwg::Drawing& d, dwg::RecordId id);

// Whether the outline meets the path (its segments; closed: the last point
// back to the first too), touching included.
bool outline_meets_path(const std::vector<OutlinePiece>& outline, const std::vector<PlanPoint>& path, bool closed);

// Whether the point lies inside the polygon (its edges closed back to the
// first point), by the even-odd rule.
bool inside_polygon(PlanPoint p, const std::vector<PlanPoint>& polygon);

// Whether the whole outline lies inside the polygon, none of it on an edge.
bool outline_inside_polygon(const std::vector<OutlinePiece>& outline, const std::vector<PlanPoint>& polygon);

}  // namespace fesk
