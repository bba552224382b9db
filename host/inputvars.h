// What the user-input parser reads of the drawing's settings besides the
// system variables (host/sysvars.h): the last point, the units of
// distances and angles typed, and the user coordinate system.
#pragma once
#include <string>

namespace fesk {

// LASTPOINT (UCS), which relative points start from.
void last_point(double* point);
void set_last_point(const double* point);

// A distance or an angle (radians) typed, in the drawing's units.
bool text_distance(const std::string& text, double& value);
bool text_angle(const std::string& text, double& value);

// Between the user coordinate system and the world's.
void ucs_to_world(const double* point, double* result);
void world_to_ucs(const double* point, double* result);

}  // namespace fesk
