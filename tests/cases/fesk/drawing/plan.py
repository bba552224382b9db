"""The drawing the drawing cases work on, written by ezdxf (Debian's
python3-ezdxf): a plan on three layers with lines, a circle, an arc, a
text, a light-weight and a 2D polyline, a block with an attribute and an
insert of it, extended data of a registered application and a dictionary
of the named-object dictionary holding a record.

Usage: plan.py OUT.dxf"""
import sys

import ezdxf


def plan(path):
    doc = ezdxf.new("R2000")
    doc.appids.new("FESKAPP")
    doc.layers.new("WALLS", dxfattribs={"color": 1})
    doc.layers.new("DOORS", dxfattribs={"color": 3})
    doc.layers.new("NOTES", dxfattribs={"color": 5})
    door = doc.blocks.new("DOOR", base_point=(0, 0, 0))
    door.add_line((0, 0), (1, 0))
    door.add_attdef("TAG", (0, 0.5), dxfattribs={"height": 0.25})
    msp = doc.modelspace()
    wall = msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "WALLS"})
    wall.set_xdata("FESKAPP", [(1000, "outer"), (1070, 1)])
    msp.add_line((10, 0), (10, 8), dxfattribs={"layer": "WALLS"})
    msp.add_circle((5, 4), 1, dxfattribs={"layer": "DOORS"})
    msp.add_arc((20, 0), 2, 0, 90, dxfattribs={"layer": "DOORS"})
    msp.add_text("Room 1", dxfattribs={"height": 0.5, "insert": (2, 2), "layer": "NOTES"})
    msp.add_lwpolyline([(30, 0), (34, 0), (34, 3)], dxfattribs={"layer": "WALLS", "closed": True})
    msp.add_polyline2d([(40, 0), (42, 0), (42, 2)])
    ins = msp.add_blockref("DOOR", (50, 0), dxfattribs={"layer": "DOORS"})
    ins.add_attrib("TAG", "D1", (50, 0.5), dxfattribs={"height": 0.25})
    notes = doc.rootdict.add_new_dict("FESK_NOTES")
    notes.add_xrecord("FIRST").reset([(1, "first note"), (70, 1)])
    doc.saveas(path)


if __name__ == "__main__":
    plan(sys.argv[1])
