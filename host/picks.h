// Picking entities at a point, as a script gives a pick: the entity whose
// geometry passes nearest the point, within the pick box.
//
// fesk has no screen: it picks as if in a plan view of the world XY plane
// on a screen whose height shows VIEWSIZE drawing units (host/geometry.h,
// pixels_to_units).  The pick box reaches PICKBOX pixels from the point
// each way: its half side in drawing units is pixels_to_units(PICKBOX).  Candidates are the entities of model space
// that are not erased and lie on a layer that is on and thawed; of those
// that pass within the box the nearest wins, the one drawn last on a tie.
#pragma once
#include <vector>

#include "host/dwg/drawing.h"

namespace fesk {

// The half side of the pick box, in drawing units.
double pick_aperture();

// The main entity picked at a world point; NO_RECORD when none is there.
dwg::RecordId pick_entity(const double* world);

// A pick into block references: the innermost entity, the references it
// lies in (innermost first) and the transformation of its block
// coordinates into the world (row-major, a point is multiplied on the
// right).  Picking an attribute or a vertex answers it without references.
struct NestedPick {
  dwg::RecordId entity = dwg::NO_RECORD;
  std::vector<dwg::RecordId> containers;
  double matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
NestedPick pick_nested(const double* world);

}  // namespace fesk
