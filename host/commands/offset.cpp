// OFFSET: a line, circle or arc made again at a distance, on the side of
// a point, or through a point.
#include <cmath>

#include "host/commands/asks.h"
#include "host/commands/catalog.h"
#include "host/commands/context.h"
#include "host/commands/geometry.h"
#include "host/document.h"

namespace fesk::cmd {
namespace {

using dwg::Group;

void set_point(Groups& g, int code, const Point& p) {
  for (Group& x : g)
    if (x.code == code) x.value = p;
}

void set_real(Groups& g, int code, double v) {
  for (Group& x : g)
    if (x.code == code) x.value = v;
}

// The offset copy's groups; nullopt when the entity cannot be offset so
// (its kind, or a circle that would shrink to nothing).  through < 0:
// by distance on the side of side.
std::optional<Groups> offset_groups(RecordId id, double dist, const Point& side, bool through) {
  Groups g = entity_groups(id);
  dwg::EntityType t = dwg::entity_type(drawing().record(id).type());
  if (t == dwg::EntityType::Line) {
    Point a = point_of(g, 10), b = point_of(g, 11);
    double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len < 1e-12) return std::nullopt;
    double nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;
    double across = (side.x - a.x) * nx + (side.y - a.y) * ny;
    double by = through ? across : (across >= 0 ? dist : -dist);
    set_point(g, 10, {a.x + nx * by, a.y + ny * by, a.z});
    set_point(g, 11, {b.x + nx * by, b.y + ny * by, b.z});
    return g;
  }
  if (t == dwg::EntityType::Circle || t == dwg::EntityType::Arc) {
    Point c = point_of(g, 10);
    double r = real_of(g, 40, 0), from_centre = std::hypot(side.x - c.x, side.y - c.y);
    double nr = through ? from_centre : from_centre > r ? r + dist : r - dist;
    if (nr <= 1e-12) return std::nullopt;
    set_real(g, 40, nr);
    return g;
  }
  return std::nullopt;
}

}  // namespace

Task offset_command() {
  Answer d = co_await ask(positive(
      number_request(Request::Distance, "Specify offset distance or [Through] <Through>: ", {}, "Through", true)));
  bool through = d.kind != Answer::Real;
  std::vector<RecordId> made;
  for (;;) {
    Answer e = co_await ask(entity_request("Select object to offset or [Exit/Undo] <Exit>: ", "Exit Undo", true));
    if (e.kind == Answer::None || e.is("Exit")) break;
    if (e.is("Undo")) {
      if (!made.empty()) {
        erase(made.back());
        made.pop_back();
      }
      continue;
    }
    const char* question = through ? "Specify through point or [Exit/Undo] <Exit>: "
                                   : "Specify point on side to offset or [Exit/Undo] <Exit>: ";
    Answer p = co_await ask(point_request(question, "Exit Undo", true));
    if (p.kind == Answer::None || p.is("Exit")) break;
    if (p.is("Undo")) continue;
    std::optional<Groups> g = offset_groups(e.entity, d.real, p.point, through);
    if (!g) {
      say("Cannot offset that object.");
      continue;
    }
    made.push_back(make_as_given(std::move(*g)));
  }
}

}  // namespace fesk::cmd
