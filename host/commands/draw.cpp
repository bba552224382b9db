// The drawing commands: LINE, PLINE, CIRCLE, ARC and POINT.
#include <cmath>

#include "host/commands/asks.h"
#include "host/commands/catalog.h"
#include "host/commands/context.h"
#include "host/commands/geometry.h"
#include "host/commands/journal.h"
#include "host/document.h"

namespace fesk::cmd {
namespace {

using dwg::Group;

RecordId make_line(const Point& a, const Point& b) {
  return make({Group::text(0, "LINE"), Group::point(10, a), Group::point(11, b)});
}

RecordId make_arc(const Point& centre, double radius, double start, double end) {
  return make({Group::text(0, "ARC"), Group::point(10, centre), Group::real(40, radius),
               Group::real(50, degrees(normal_angle(start))), Group::real(51, degrees(normal_angle(end)))});
}

// Whether a, b, c turn counter-clockwise.
bool counter_clockwise(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0;
}

double default_radius = 1.0;

// LINE's next point, with Close once two segments are there.
Request line_request(bool can_close) {
  if (can_close) return point_request("Specify next point or [Close/Undo]: ", "Close Undo", true);
  return point_request("Specify next point or [Undo]: ", "Undo", true);
}

// PLINE's next point in line or arc mode.
Request pline_request(bool arc_mode, bool can_close) {
  if (arc_mode && can_close)
    return point_request("Specify endpoint of arc or [CLose/Halfwidth/Line/Undo/Width]: ",
                         "CLose Halfwidth Line Undo Width", true);
  if (arc_mode)
    return point_request("Specify endpoint of arc or [Halfwidth/Line/Undo/Width]: ", "Halfwidth Line Undo Width", true);
  if (can_close)
    return point_request("Specify next point or [Arc/Close/Halfwidth/Length/Undo/Width]: ",
                         "Arc Close Halfwidth Length Undo Width", true);
  return point_request("Specify next point or [Arc/Halfwidth/Length/Undo/Width]: ", "Arc Halfwidth Length Undo Width",
                       true);
}

// ---- PLINE ---------------------------------------------------------------------

struct Vertex {
  Point at;
  double bulge = 0;  // of the segment that starts here
  double start_width = 0, end_width = 0;
};

// The direction a polyline leaves its last vertex in: along its last
// segment's end tangent; east when it has none.
double end_tangent(const std::vector<Vertex>& v) {
  if (v.size() < 2) return 0;
  const Vertex& a = v[v.size() - 2];
  double chord = direction(a.at, v.back().at);
  return chord + 2 * std::atan(a.bulge);
}

// The bulge of an arc from a to b leaving a in direction tangent.
double bulge_from_tangent(const Point& a, const Point& b, double tangent) {
  double half = std::remainder(direction(a, b) - tangent, 2 * M_PI);
  return std::tan(half / 2);
}

void make_polyline(const std::vector<Vertex>& vertices, bool closed) {
  bool uniform = true;
  for (const Vertex& v : vertices)
    uniform = uniform && v.start_width == vertices[0].start_width && v.end_width == vertices[0].start_width;
  double elevation = vertices[0].at.z;
  if (drawing().is_r12()) {
    Groups head{Group::text(0, "POLYLINE"), Group::integer(66, 1), Group::point(10, {0, 0, elevation}),
                Group::integer(70, closed ? 1 : 0)};
    if (uniform && vertices[0].start_width != 0) {
      head.push_back(Group::real(40, vertices[0].start_width));
      head.push_back(Group::real(41, vertices[0].start_width));
    }
    make(head);
    for (const Vertex& v : vertices) {
      Groups g{Group::text(0, "VERTEX"), Group::point(10, v.at)};
      if (!uniform) {
        g.push_back(Group::real(40, v.start_width));
        g.push_back(Group::real(41, v.end_width));
      }
      if (v.bulge != 0) g.push_back(Group::real(42, v.bulge));
      make(g);
    }
    make({Group::text(0, "SEQEND")});
    return;
  }
  Groups g{Group::text(0, "LWPOLYLINE"), Group::integer(70, closed ? 1 : 0)};
  if (uniform && vertices[0].start_width != 0) g.push_back(Group::real(43, vertices[0].start_width));
  if (elevation != 0) g.push_back(Group::real(38, elevation));
  for (const Vertex& v : vertices) {
    g.push_back(Group::point(10, {v.at.x, v.at.y, 0}));
    if (!uniform) {
      g.push_back(Group::real(40, v.start_width));
      g.push_back(Group::real(41, v.end_width));
    }
    if (v.bulge != 0) g.push_back(Group::real(42, v.bulge));
  }
  make(g);
}

}  // namespace

Task line_command() {
  // Enter at the first point starts from the last point.
  Answer a = co_await ask(point_request("Specify first point: ", "", true));
  Point first = a.kind == Answer::Point ? a.point : last_point();
  std::vector<Point> points{first};
  std::vector<RecordId> made;
  set_last_point(first);
  for (;;) {
    bool can_close = made.size() >= 2;
    Answer n = co_await ask(line_request(can_close));
    if (n.kind == Answer::None) break;
    if (n.is("Undo")) {
      if (made.empty()) {
        say("All segments already undone.");
        continue;
      }
      erase(made.back());
      made.pop_back();
      points.pop_back();
      set_last_point(points.back());
      continue;
    }
    if (n.is("Close")) {
      made.push_back(make_line(points.back(), points.front()));
      set_last_point(points.front());
      break;
    }
    made.push_back(make_line(points.back(), n.point));
    points.push_back(n.point);
    set_last_point(n.point);
  }
}

Task pline_command() {
  Answer a = co_await ask(point_request("Specify start point: "));
  set_last_point(a.point);
  double width = real_variable("PLINEWID", 0);
  note("Current line-width is " + number_text(width));
  std::vector<Vertex> v{{a.point, 0, width, width}};
  bool arc_mode = false, closed = false;
  for (;;) {
    Answer n = co_await ask(pline_request(arc_mode, v.size() >= 2));
    if (n.kind == Answer::None) break;
    if (n.is("Arc") || n.is("Line")) {
      arc_mode = n.is("Arc");
      continue;
    }
    if (n.is("Close") || n.is("CLose")) {
      if (arc_mode) v.back().bulge = bulge_from_tangent(v.back().at, v.front().at, end_tangent(v));
      closed = true;
      break;
    }
    if (n.is("Undo")) {
      if (v.size() > 1) v.pop_back();
      v.back().bulge = 0;
      continue;
    }
    if (n.is("Width") || n.is("Halfwidth")) {
      double factor = n.is("Width") ? 1 : 0.5;
      std::string what = n.is("Width") ? "width" : "half-width";
      Answer s = co_await ask(number_request(Request::Distance, "Specify starting " + what + " <" +
                                             number_text(v.back().start_width * factor) + ">: ", v.back().at, {}, true));
      double start = s.kind == Answer::Real ? s.real / factor : v.back().start_width;
      Answer e = co_await ask(number_request(Request::Distance, "Specify ending " + what + " <" +
                                             number_text(start * factor) + ">: ", v.back().at, {}, true));
      double end = e.kind == Answer::Real ? e.real / factor : start;
      v.back().start_width = start;
      v.back().end_width = end;
      width = end;
      journal::keep_variable("PLINEWID");
      set_real_variable("PLINEWID", width);
      continue;
    }
    Point to = n.point;
    if (n.is("Length")) {
      Answer l = co_await ask(number_request(Request::Distance, "Specify length of line: ", v.back().at));
      to = polar(v.back().at, end_tangent(v), l.real);
    }
    if (arc_mode) v.back().bulge = bulge_from_tangent(v.back().at, to, end_tangent(v));
    v.push_back({to, 0, width, width});
    set_last_point(to);
  }
  if (v.size() >= 2) make_polyline(v, closed);
}

Task circle_command() {
  Answer a = co_await ask(point_request("Specify center point for circle or [3P/2P]: ", "3P 2P"));
  Point centre;
  double radius = 0;
  if (a.is("3P")) {
    Point p1 = (co_await ask(point_request("Specify first point on circle: "))).point;
    Point p2 = (co_await ask(point_request("Specify second point on circle: "))).point;
    Point p3 = (co_await ask(point_request("Specify third point on circle: "))).point;
    std::optional<Circle> c = circle_through(p1, p2, p3);
    if (!c) throw CommandFailed{"Circle does not exist: the three points are in a line."};
    centre = c->centre;
    radius = c->radius;
  } else if (a.is("2P")) {
    Point p1 = (co_await ask(point_request("Specify first end point of circle's diameter: "))).point;
    Point p2 = (co_await ask(point_request("Specify second end point of circle's diameter: "))).point;
    centre = {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, (p1.z + p2.z) / 2};
    radius = distance(p1, p2) / 2;
    if (radius <= 0) throw CommandFailed{"Circle does not exist: the two points are the same."};
  } else {
    centre = a.point;
    set_last_point(centre);
    Answer r = co_await ask(positive(number_request(Request::Distance, "Specify radius of circle or [Diameter] <" +
                                                    number_text(default_radius) + ">: ", centre, "Diameter", true)));
    if (r.is("Diameter")) {
      Answer d = co_await ask(positive(number_request(Request::Distance, "Specify diameter of circle <" +
                                                      number_text(default_radius * 2) + ">: ", centre, {}, true)));
      radius = d.kind == Answer::Real ? d.real / 2 : default_radius;
    } else {
      radius = r.kind == Answer::Real ? r.real : default_radius;
    }
  }
  make({Group::text(0, "CIRCLE"), Group::point(10, centre), Group::real(40, radius)});
  default_radius = radius;
}

Task arc_command() {
  Answer a = co_await ask(point_request("Specify start point of arc or [Center]: ", "Center"));
  Point start, centre;
  if (a.is("Center")) {
    centre = (co_await ask(point_request("Specify center point of arc: "))).point;
    start = (co_await ask(point_request("Specify start point of arc: "))).point;
  } else {
    start = a.point;
    Answer second = co_await ask(point_request("Specify second point of arc or [Center]: ", "Center"));
    if (second.is("Center")) {
      centre = (co_await ask(point_request("Specify center point of arc: "))).point;
    } else {
      Point end = (co_await ask(point_request("Specify end point of arc: "))).point;
      std::optional<Circle> c = circle_through(start, second.point, end);
      if (!c) throw CommandFailed{"Arc does not exist: the three points are in a line."};
      bool ccw = counter_clockwise(start, second.point, end);
      double s = direction(c->centre, start), e = direction(c->centre, end);
      make_arc(c->centre, c->radius, ccw ? s : e, ccw ? e : s);
      set_last_point(end);
      co_return;
    }
  }
  double radius = distance(centre, start);
  if (radius <= 0) throw CommandFailed{"Arc does not exist: its start is its center."};
  double s = direction(centre, start);
  Answer end = co_await ask(point_request("Specify end point of arc or [Angle]: ", "Angle"));
  if (end.is("Angle")) {
    Answer included = co_await ask(signed_angle_request("Specify included angle: ", centre));
    double t = included.real;
    if (std::fabs(std::remainder(t, 2 * M_PI)) < 1e-12) throw CommandFailed{"Arc does not exist: no angle."};
    make_arc(centre, radius, t > 0 ? s : s + t, t > 0 ? s + t : s);
  } else {
    make_arc(centre, radius, s, direction(centre, end.point));
    set_last_point(end.point);
  }
}

Task point_command() {
  note("Current point modes:  PDMODE=" + std::to_string(integer_variable("PDMODE", 0)) +
      "  PDSIZE=" + number_text(real_variable("PDSIZE", 0)));
  Answer a = co_await ask(point_request("Specify a point: "));
  make({Group::text(0, "POINT"), Group::point(10, a.point)});
  set_last_point(a.point);
}

}  // namespace fesk::cmd
