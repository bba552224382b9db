// EXPLODE: polylines into their lines and arcs, block insertions into
// their block's entities carried to where the insertion puts them.
#include <cmath>

#include "host/commands/asks.h"
#include "host/commands/catalog.h"
#include "host/commands/context.h"
#include "host/commands/geometry.h"
#include "host/document.h"

namespace fesk::cmd {
namespace {

using dwg::EntityType;
using dwg::Group;

struct PolylineVertex {
  Point at;
  double bulge = 0;
};

// The groups every piece keeps of the entity it came from.
Groups properties_of(const Groups& g) {
  Groups out;
  for (const Group& x : g)
    if (x.code == 8 || x.code == 6 || x.code == 62 || x.code == 39 || x.code == 370) out.push_back(x);
  return out;
}

std::vector<PolylineVertex> lwpolyline_vertices(const Groups& g) {
  std::vector<PolylineVertex> v;
  double z = real_of(g, 38, 0);
  for (const Group& x : g) {
    if (x.code == 10) {
      Point p = std::get<Point>(x.value);
      v.push_back({{p.x, p.y, z}, 0});
    } else if (x.code == 42 && !v.empty()) {
      v.back().bulge = std::get<double>(x.value);
    }
  }
  return v;
}

std::vector<PolylineVertex> polyline_vertices(RecordId id) {
  std::vector<PolylineVertex> v;
  for (RecordId f : drawing().followers(id)) {
    if (drawing().record(f).type() != "VERTEX") continue;
    Groups g = entity_groups(f);
    v.push_back({point_of(g, 10), real_of(g, 42, 0)});
  }
  return v;
}

void make_pieces(const std::vector<PolylineVertex>& v, bool closed, const Groups& props) {
  std::size_t n = v.size();
  std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments && n >= 2; ++i) {
    const PolylineVertex& a = v[i];
    const Point& b = v[(i + 1) % n].at;
    Groups g;
    if (std::fabs(a.bulge) < 1e-12) {
      g = {Group::text(0, "LINE"), Group::point(10, a.at), Group::point(11, b)};
    } else {
      ArcPart arc = arc_of_bulge(a.at, b, a.bulge);
      g = {Group::text(0, "ARC"), Group::point(10, arc.centre), Group::real(40, arc.radius),
           Group::real(50, degrees(arc.start)), Group::real(51, degrees(arc.end))};
    }
    g.insert(g.begin() + 1, props.begin(), props.end());
    make_as_given(std::move(g));
  }
}

// Where an insertion puts its block's entities.
Affine insertion_map(const Groups& insert, const Point& base) {
  double xs = real_of(insert, 41, 1), ys = real_of(insert, 42, 1), zs = real_of(insert, 43, 1);
  return Affine::translation(point_of(insert, 10))
      .after(Affine::rotation({}, radians(real_of(insert, 50, 0))))
      .after(Affine::scaling(xs, ys, zs))
      .after(Affine::translation({-base.x, -base.y, -base.z}));
}

void explode_insert(const Groups& insert) {
  dwg::Drawing& d = drawing();
  const Group* name = find(insert, 2);
  std::string block = std::get<std::string>(name->value);
  RecordId head = d.block(block);
  Affine map = insertion_map(insert, point_of(entity_groups(head), 10));
  for (RecordId e : d.block_entities(block)) {
    if (!d.live(e)) continue;
    make_as_given(transformed(entity_groups(e), map));
  }
}

// Explodes one entity; false for one that cannot be.
bool explode(RecordId id) {
  Groups g = entity_groups(id);
  switch (dwg::entity_type(drawing().record(id).type())) {
    case EntityType::LwPolyline:
      make_pieces(lwpolyline_vertices(g), (static_cast<long>(real_of(g, 70, 0)) & 1) != 0, properties_of(g));
      break;
    case EntityType::Polyline:
      if (static_cast<long>(real_of(g, 70, 0)) & (8 | 16 | 64)) return false;  // 3D polylines and meshes
      make_pieces(polyline_vertices(id), (static_cast<long>(real_of(g, 70, 0)) & 1) != 0, properties_of(g));
      break;
    case EntityType::Insert: explode_insert(g); break;
    default: return false;
  }
  erase(id);
  return true;
}

}  // namespace

Task explode_command() {
  Answer s = co_await ask(objects_request());
  std::size_t refused = 0;
  for (RecordId id : s.objects)
    if (!explode(id)) ++refused;
  if (refused == 1) say("1 object could not be exploded.");
  else if (refused > 1) say(std::to_string(refused) + " objects could not be exploded.");
}

}  // namespace fesk::cmd
