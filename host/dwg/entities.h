// The entities the host understands: typed access to their common groups
// and geometry, their extents, and the making and changing of entities
// from groups with the checks the host makes.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dwg/drawing.h"

namespace dwg {

enum class EntityType {
  Line, Point, Circle, Arc, Ellipse, Text, MText, LwPolyline, Polyline, Vertex, SeqEnd,
  Insert, Attrib, AttDef, Solid, Face3d, Spline,
  Other,  // kept and written back as read
};

EntityType entity_type(std::string_view type);

// Typed reads of a record's groups (outside 102 groups and extended data).
std::optional<std::string> text_group(const Record& r, int code);
std::optional<double> real_group(const Record& r, int code);
std::optional<std::int64_t> integer_group(const Record& r, int code);
std::optional<Point> point_group(const Record& r, int code);
// Every point of a code in order (the vertices of an LWPOLYLINE, the
// control points of a SPLINE).
std::vector<Point> point_groups(const Record& r, int code);

// The groups every entity has, with the host's defaults for absent ones.
struct CommonGroups {
  std::string type;
  Handle handle = 0;
  Handle owner = 0;
  std::string layer = "0";
  std::string linetype = "BYLAYER";
  int color = 256;  // BYLAYER
  bool paper_space = false;
  double thickness = 0;
  Point extrusion{0, 0, 1};
};
CommonGroups common_groups(const Drawing& d, RecordId id);

// The geometry of the understood entities in world terms where the
// entity stores it so (the points of an entity in an object coordinate
// system are given as stored).
struct Geometry {
  std::vector<Point> points;  // start/end, centre, corners, vertices, insertion ...
  double radius = 0;          // CIRCLE, ARC
  double start_angle = 0, end_angle = 0;  // ARC (degrees), ELLIPSE (parameters)
  Point major_axis;           // ELLIPSE
  double ratio = 0;           // ELLIPSE
  std::string text;           // TEXT, MTEXT, ATTRIB, ATTDEF
  double height = 0;          // TEXT, MTEXT, ATTRIB, ATTDEF
  std::string name;           // INSERT: the block; ATTRIB, ATTDEF: the tag
  Point scale{1, 1, 1};       // INSERT
  double rotation = 0;        // INSERT, TEXT (degrees)
  bool closed = false;        // LWPOLYLINE, POLYLINE, SPLINE
  // LWPOLYLINE, POLYLINE: the bulge of the segment that starts at each
  // vertex (the tangent of a quarter of its included angle, positive
  // counter-clockwise; 0 straight), one a point; an LWPOLYLINE's points
  // have its elevation (38) as Z.
  std::vector<double> bulges;
};
std::optional<Geometry> geometry(const Drawing& d, RecordId id);

struct Box {
  Point min, max;
};
// The extents of an understood entity (an INSERT by its block's contents,
// transformed); nullopt for other entities and empty blocks.
std::optional<Box> extents(const Drawing& d, RecordId id);

// Makes an entity from groups as the host's entmake does: group 0 names
// the type, the understood types must have their defining groups of the
// right kind, a missing layer is made, a linetype, text style or block
// that is named must exist.  New entities of an R2000 or later drawing get
// their subclass markers.  Nothing is changed when it throws EditError.
RecordId make_entity(Drawing& d, const std::vector<Group>& groups, std::string_view block = {});
// The checks make_entity makes of the groups themselves (and of the
// tables they name), changing nothing: for the parts of a complex entity
// or a block that are held until the whole is made.
void check_entity(const Drawing& d, const std::vector<Group>& groups);
// Changes an entity to the groups given (its type and handle unchanged),
// keeping the text of unchanged values; the same checks.
void modify_entity(Drawing& d, RecordId id, const std::vector<Group>& groups);

}  // namespace dwg
