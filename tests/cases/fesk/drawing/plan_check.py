"""Checks with ezdxf (Debian's python3-ezdxf) the drawings that the
drawing cases saved: ezdxf's auditor finds no error, and the entities
made, changed and erased are there as the cases left them.

Usage: plan_check.py CASE SAVED.dxf   (CASE: make or change)"""
import math
import sys

import ezdxf


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def expect(what, got, want):
    if got != want:
        fail(f"{what}: {got!r}, not {want!r}")


def load(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    if auditor.has_errors:
        fail(f"{path}: the auditor finds errors: {[e.message for e in auditor.errors]}")
    return doc


def types(msp):
    return [e.dxftype() for e in msp]


def check_make(doc):
    msp = doc.modelspace()
    expect("model space", types(msp),
           ["LINE", "LINE", "CIRCLE", "ARC", "TEXT", "LWPOLYLINE", "POLYLINE", "INSERT",
            "LINE", "CIRCLE", "TEXT", "LWPOLYLINE", "POINT", "POLYLINE", "INSERT"])
    line, circle, text, lw, point, pline, insert = list(msp)[8:]
    expect("line layer", line.dxf.layer, "FENCE")
    expect("line end", tuple(line.dxf.end), (3.0, 4.0, 5.0))
    expect("layer FENCE", doc.layers.has_entry("FENCE"), True)
    expect("circle", (circle.dxf.layer, circle.dxf.color, tuple(circle.dxf.center), circle.dxf.radius),
           ("DOORS", 2, (60.0, 5.0, 0.0), 1.5))
    expect("text", (text.dxf.text, text.dxf.height, text.dxf.rotation), ("Room 2", 0.5, math.degrees(0.5)))  # the list gave radians
    expect("lwpolyline", ([tuple(p) for p in lw.get_points("xy")], lw.closed),
           ([(70.0, 0.0), (74.0, 0.0), (74.0, 3.0), (70.0, 3.0)], True))
    expect("point", tuple(point.dxf.location), (80.0, 0.0, 0.0))
    expect("polyline", [tuple(v.dxf.location)[:2] for v in pline.vertices], [(90.0, 0.0), (92.0, 0.0)])
    expect("polyline closed", pline.is_closed, True)
    expect("insert", (insert.dxf.name, tuple(insert.dxf.insert)), ("MARK", (95.0, 5.0, 0.0)))
    expect("attribute", [(a.dxf.tag, a.dxf.text) for a in insert.attribs], [("NUMBER", "A7")])
    mark = doc.blocks.get("MARK")
    expect("block MARK", [e.dxftype() for e in mark], ["CIRCLE", "ATTDEF"])
    expect("block HALF", [e.dxftype() for e in doc.blocks.get("HALF")], ["POINT"])
    ice = doc.layers.get("ICE")
    expect("layer ICE", (ice.dxf.color, ice.is_frozen()), (4, True))
    expect("application MADEAPP", doc.appids.has_entry("MADEAPP"), True)
    handles = [e.dxf.handle for e in doc.entitydb.values()]
    expect("handles used twice", len(handles), len(set(handles)))


def check_change(doc):
    msp = doc.modelspace()
    expect("model space", types(msp), ["LINE", "LINE", "CIRCLE", "TEXT", "LWPOLYLINE", "INSERT"])
    wall, _, circle, text, lw, insert = msp
    expect("wall layer", wall.dxf.layer, "OUTSIDE")
    expect("wall data", wall.get_xdata("FESKAPP"), [(1000, "inner")])
    expect("wall data of LATERAPP", wall.get_xdata("LATERAPP"), [(1002, "{"), (1070, 7), (1002, "}")])
    expect("circle", (circle.dxf.layer, circle.dxf.color, tuple(circle.dxf.center), circle.dxf.radius),
           ("WALLS", 4, (5.0, 6.0, 0.0), 2.5))
    expect("circle data", circle.has_xdata("LATERAPP"), False)
    expect("application LATERAPP", doc.appids.has_entry("LATERAPP"), True)
    expect("text", text.dxf.text, "Room 1")
    expect("lwpolyline", (len(lw), [tuple(p) for p in lw.get_points("xyb")], lw.closed),
           (4, [(0.0, 0.0, 1.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0)], False))
    expect("attribute", [a.dxf.text for a in insert.attribs], ["D2"])


if __name__ == "__main__":
    case, path = sys.argv[1], sys.argv[2]
    {"make": check_make, "change": check_change}[case](load(path))
