#!/usr/bin/env python3
"""Draws the program's icons in the three icon sets.

    python3 tools/wlq-icondb/draw_icons.py            # writes icons/<n>-<set>/<Name>.svg

Every icon is described once, on a 32 x 32 grid, as a list of parts that carry a role
(what colour family they belong to) instead of a colour. The three sets render the same
parts in three clearly different manners:

  0-farbig     coloured: vertical gradients, dark outlines, white marks on coloured badges
  1-office     flat office style: no gradients, light tints with a thin outline in the
               part's colour, solid badges set off by a white ring
  2-monochrom  line art in one dark grey: outlines on white, marks in the same grey

Part kinds:
  shape(tag, role, **attrs)   a filled surface (document, folder, badge)
  solid(tag, role, **attrs)   a small mark that stays filled in every set (dots, tips)
  line(d, role, width)        a stroke only (arrows, text lines, handles)
  mark(d, width)              a stroke drawn on a badge or surface (white, or grey in line art)

Drawings added by hand (three files of one name) are fine too; this script only writes the
icons it describes and leaves other files alone. Every file must stay an SVG that QtSvg
renders (no filters, masks or clip paths).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SETS = {0: "0-farbig", 1: "1-office", 2: "2-monochrom"}

# role: (gradient top, gradient bottom, outline, office flat colour)
PALETTE = {
    "blue":   ("#6cb4ff", "#1c6cd0", "#12488c", "#3a7fc8"),
    "green":  ("#7fdc70", "#2a9a36", "#1b6322", "#4c9f55"),
    "red":    ("#ff8a7a", "#cf3326", "#8a1f16", "#d0574d"),
    "yellow": ("#ffe07c", "#f2a623", "#a86d0c", "#e9b54f"),
    "orange": ("#ffbc6b", "#ec7614", "#9c4d08", "#e58a3c"),
    "grey":   ("#c3ccd6", "#6f7b89", "#434c57", "#8a95a1"),
    "dark":   ("#7c8794", "#3b4550", "#252c33", "#5a6470"),
    "paper":  ("#ffffff", "#e3eaf3", "#5b6b7c", "#ffffff"),
    "purple": ("#c6a2ff", "#7340c9", "#4a2486", "#8a68c4"),
    "teal":   ("#72e3d8", "#138f84", "#0b5c55", "#2f9e95"),
    "gold":   ("#ffe58a", "#eaa10d", "#94640a", "#dcab3a"),
    "skin":   ("#ffe1c4", "#eab18a", "#9c6a47", "#e3b690"),
}
MONO = "#373c42"
OFFICE_PAPER_EDGE = "#a3adb8"


def shape(tag, role, **attrs):
    return ("shape", tag, role, attrs)


def solid(tag, role, **attrs):
    return ("solid", tag, role, attrs)


def line(d, role, width=2.0):
    return ("line", "path", role, {"d": d, "_w": width})


def mark(d, width=2.2):
    return ("mark", "path", None, {"d": d, "_w": width})


def attrs_text(attrs):
    out = []
    for k, v in attrs.items():
        if k.startswith("_"):
            continue
        out.append('%s="%s"' % (k.replace("_", "-"), v))
    return " ".join(out)


def render(parts, style):
    defs = []
    body = []
    grads = set()
    for kind, tag, role, attrs in parts:
        a = dict(attrs)
        if kind == "shape":
            top, bottom, edge, flat = PALETTE[role]
            if style == 0:
                gid = "g_" + role
                if gid not in grads:
                    grads.add(gid)
                    defs.append('<linearGradient id="%s" x1="0" y1="0" x2="0" y2="1">'
                                '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
                                '</linearGradient>' % (gid, top, bottom))
                a.update(fill="url(#%s)" % gid, stroke=edge, stroke_width="1.2", stroke_linejoin="round")
            elif style == 1:
                if role == "paper":
                    a.update(fill=flat, stroke=OFFICE_PAPER_EDGE, stroke_width="1.2", stroke_linejoin="round")
                elif attrs.get("_badge"):
                    a.update(fill=flat, stroke="#ffffff", stroke_width="1.6")
                else:
                    a.update(fill=tint(flat, 0.72), stroke=flat, stroke_width="1.4", stroke_linejoin="round")
            else:
                a.update(fill="#ffffff", stroke=MONO, stroke_width="1.7", stroke_linejoin="round")
        elif kind == "solid":
            if attrs.get("_white"):
                # a mark on a coloured surface: white there, grey in line art
                a.update(fill=MONO if style == 2 else "#ffffff")
            else:
                top, bottom, edge, flat = PALETTE[role]
                a.update(fill=(bottom, flat, MONO)[style])
        elif kind == "line":
            top, bottom, edge, flat = PALETTE[role]
            w = attrs["_w"]
            colour = (edge if role in ("grey", "paper", "dark") else bottom, flat, MONO)[style]
            if style == 2:
                w = max(w, 1.7)
            a.update(fill="none", stroke=colour, stroke_width=fmt(w), stroke_linecap="round",
                     stroke_linejoin="round")
        elif kind == "mark":
            w = attrs["_w"]
            a.update(fill="none", stroke=("#ffffff", "#ffffff", MONO)[style], stroke_width=fmt(w),
                     stroke_linecap="round", stroke_linejoin="round")
        body.append("<%s %s/>" % (tag, attrs_text(a)))
    head = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="32" height="32">'
    return head + ("<defs>%s</defs>" % "".join(defs) if defs else "") + "".join(body) + "</svg>\n"


def tint(colour, amount):
    """colour mixed with white; amount 1 = white"""
    rgb = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join("%02x" % round(c + (255 - c) * amount) for c in rgb)


def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


# ---- building blocks (all on the 32 grid) -----------------------------------------------------

def document(x=7, y=3, w=17, h=24, fold=5, role="paper", lines=0, line_role="grey"):
    d = "M%s %sh%sl%s %sv%sH%sz" % (x, y, w - fold, fold, fold, h - fold, x)
    parts = [shape("path", role, d=d),
             line("M%s %sv%sh%s" % (x + w - fold, y, fold, fold), "paper", 1.0)]
    for i in range(lines):
        ly = y + 9 + i * 4
        if ly > y + h - 3:
            break
        lw = w - 6 if i % 3 != 2 else w - 9
        parts.append(line("M%s %sh%s" % (x + 3, ly, lw), line_role, 1.5))
    return parts


def badge(cx=23, cy=23, r=6.5, role="green"):
    return [shape("circle", role, cx=cx, cy=cy, r=r, _badge=True)]


def check_mark(cx=23, cy=23, s=1.0, width=2.2):
    return mark("M%s %sl%s %s %s %s" % (fmt(cx - 3.2 * s), fmt(cy + 0.2 * s), fmt(2.2 * s), fmt(2.2 * s),
                                         fmt(4.2 * s), fmt(-4.6 * s)), width)


def x_mark(cx=23, cy=23, s=1.0, width=2.2):
    k = 2.6 * s
    return mark("M%s %sl%s %sM%s %sl%s %s" % (fmt(cx - k), fmt(cy - k), fmt(2 * k), fmt(2 * k),
                                               fmt(cx + k), fmt(cy - k), fmt(-2 * k), fmt(2 * k)), width)


def plus_mark(cx=23, cy=23, s=1.0, width=2.2):
    k = 3.2 * s
    return mark("M%s %sh%sM%s %sv%s" % (fmt(cx - k), fmt(cy), fmt(2 * k), fmt(cx), fmt(cy - k), fmt(2 * k)), width)


def arrow_up_mark(cx=23, cy=23, width=2.2):
    return mark("M%s %sv-7M%s %sl3-3 3 3" % (fmt(cx), fmt(cy + 3.5), fmt(cx - 3), fmt(cy - 0.5)), width)


def arrow_down_mark(cx=23, cy=23, width=2.2):
    return mark("M%s %sv7M%s %sl3 3 3-3" % (fmt(cx), fmt(cy - 3.5), fmt(cx - 3), fmt(cy + 0.5)), width)


def badge_check(cx=23, cy=23, r=6.5):
    return badge(cx, cy, r, "green") + [check_mark(cx, cy, r / 6.5)]


def badge_x(cx=23, cy=23, r=6.5):
    return badge(cx, cy, r, "red") + [x_mark(cx, cy, r / 6.5 * 0.85)]


def badge_plus(cx=23, cy=23, r=6.5):
    return badge(cx, cy, r, "green") + [plus_mark(cx, cy, r / 6.5 * 0.9)]


def circle_icon(role, marks):
    return [shape("circle", role, cx=16, cy=16, r=13, _badge=True)] + marks


def folder_back(x=3, y=7, w=26, h=20):
    return shape("path", "yellow", d="M%s %sh8.5l2.5 3H%sv%sH%sz" % (x, y, x + w, h - 3, x))


def funnel(role="blue", x=0, y=0, s=1.0):
    pts = [(3, 5), (25, 5), (16.5, 15), (16.5, 24), (11.5, 27), (11.5, 15)]
    d = "M" + "L".join("%s %s" % (fmt(x + px * s), fmt(y + py * s)) for px, py in pts) + "z"
    return [shape("path", role, d=d)]


def person(cx, top, s=1.0, role="blue", head_role="skin"):
    r = 3.6 * s
    hy = top + r
    by = hy + r + 1.2 * s
    w = 6.2 * s
    h = 7.5 * s
    body = "M%s %sc0-%s %s-%s %s-%s s%s %s %s %sz" % (
        fmt(cx - w), fmt(by + h), fmt(h * 0.75), fmt(w * 0.45), fmt(h), fmt(w), fmt(h),
        fmt(w), fmt(h * 0.25), fmt(w), fmt(h))
    return [shape("path", role, d=body), shape("circle", head_role, cx=fmt(cx), cy=fmt(hy), r=fmt(r))]


def key(cx=10, cy=16, role="gold", length=19):
    # Head ring with a hole, shaft to the right with two teeth.
    sx = cx + 4.5
    ex = cx + length
    shaft = "M%s %sH%sv4h-2.5v3h-3v-3h-2v2.5h-3V%sH%s z" % (
        fmt(sx), fmt(cy - 2), fmt(ex), fmt(cy + 2), fmt(sx))
    return [shape("path", role, d=shaft), shape("circle", role, cx=cx, cy=cy, r=6.2),
            shape("circle", "paper", cx=cx - 1.6, cy=cy, r=1.9)]


def padlock(x=8, y=14, w=16, h=14, role="gold", open_=False):
    cx = x + w / 2
    if open_:
        shackle = "M%s %sv-5a5 5 0 0 1 9.8-1.5" % (fmt(cx - 5), fmt(y))
    else:
        shackle = "M%s %sv-4.5a5 5 0 0 1 10 0V%s" % (fmt(cx - 5), fmt(y), fmt(y))
    return [line(shackle, "dark", 2.8),
            shape("rect", role, x=x, y=y, width=w, height=h, rx=2),
            solid("circle", "dark", cx=fmt(cx), cy=fmt(y + h / 2 - 1), r=1.8),
            line("M%s %sv3" % (fmt(cx), fmt(y + h / 2)), "dark", 1.8)]


def cloud(role="blue", dy=0):
    d = ("M9 %sa5.2 5.2 0 0 1-.4-10.4 7.6 7.6 0 0 1 14.6-1.6 5.8 5.8 0 0 1 .8 12z" % fmt(25 + dy))
    return [shape("path", role, d=d)]


def printer(paper_lines=False):
    parts = [shape("rect", "paper", x=9, y=3, width=14, height=9),
             shape("path", "grey", d="M4 11.5h24a1.5 1.5 0 0 1 1.5 1.5v9.5H2.5V13A1.5 1.5 0 0 1 4 11.5z"),
             solid("circle", "green", cx=25.5, cy=15.5, r=1.3)]
    parts += [shape("path", "paper", d="M8.5 18.5h15v11h-15z")]
    if paper_lines:
        parts += [line("M11 22h10M11 25h10M11 28h6", "blue", 1.3)]
    return parts


def gear(cx=16, cy=16, r_out=13, r_in=9.8, teeth=8, role="grey", hole=4.2):
    pts = []
    for i in range(teeth):
        a0 = 2 * math.pi * i / teeth
        step = 2 * math.pi / teeth
        for frac, r in ((0.0, r_in), (0.12, r_out), (0.38, r_out), (0.5, r_in)):
            a = a0 + frac * step
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        a = a0 + 0.75 * step
        pts.append((cx + r_in * math.cos(a), cy + r_in * math.sin(a)))
    d = "M" + "L".join("%s %s" % (fmt(x), fmt(y)) for x, y in pts) + "z"
    return [shape("path", role, d=d), shape("circle", "paper", cx=cx, cy=cy, r=hole)]


def magnifier(cx=13, cy=13, r=8, role="blue"):
    hx = cx + r * 0.72
    hy = cy + r * 0.72
    return [line("M%s %sL%s %s" % (fmt(hx), fmt(hy), fmt(hx + 8), fmt(hy + 8)), "dark", 3.6),
            shape("circle", "paper", cx=cx, cy=cy, r=r),
            line("M%s %sa%s %s 0 0 1 %s -%s" % (fmt(cx - r * 0.55), fmt(cy), fmt(r * 0.55), fmt(r * 0.55),
                                                fmt(r * 0.55), fmt(r * 0.55)), role, 1.6)]


def server(x=7, y=3, w=18, h=26, units=3):
    parts = []
    uh = (h - (units - 1) * 1.5) / units
    for i in range(units):
        uy = y + i * (uh + 1.5)
        parts.append(shape("rect", "dark", x=x, y=fmt(uy), width=w, height=fmt(uh), rx=1.5))
        parts.append(solid("circle", "green", cx=fmt(x + 3.5), cy=fmt(uy + uh / 2), r=1.2))
        parts.append(line("M%s %sh7" % (fmt(x + 7.5), fmt(uy + uh / 2)), "paper", 1.4))
    return parts


def archive_box(role="orange"):
    return [shape("path", role, d="M5 14h22v14H5z"),
            shape("rect", role, x=3, y=9, width=26, height=5.5, rx=1),
            line("M12.5 18.5h7", "dark", 2.0)]


def calendar(x=4, y=5, w=24, h=23, role="red"):
    parts = [shape("rect", "paper", x=x, y=y, width=w, height=h, rx=2),
             shape("path", role, d="M%s %sh%sv6H%sz" % (x, y + 2 - 2, w, x)),
             line("M%s %sv5M%s %sv5" % (x + 6, y - 2, x + w - 6, y - 2), "dark", 2.2)]
    for row in range(3):
        for col in range(4):
            parts.append(solid("rect", "grey", x=fmt(x + 3 + col * 5), y=fmt(y + 9 + row * 4.2), width=3,
                               height=2.6, rx=0.5))
    return parts


def table(x=3, y=5, w=26, h=22, header_role="blue", cols=3, rows=4):
    parts = [shape("rect", "paper", x=x, y=y, width=w, height=h, rx=1.5),
             shape("path", header_role, d="M%s %sh%sv5H%sz" % (x, y, w, x))]
    ds = []
    rh = (h - 5) / rows
    for r in range(1, rows):
        ds.append("M%s %sh%s" % (fmt(x), fmt(y + 5 + r * rh), fmt(w)))
    cw = w / cols
    for c in range(1, cols):
        ds.append("M%s %sv%s" % (fmt(x + c * cw), fmt(y + 5), fmt(h - 5)))
    parts.append(line("".join(ds), "grey", 1.0))
    return parts


def pencil(x1=9, y1=25, length=20, role="orange"):
    # a pencil lying at 45 degrees, tip at (x1, y1)
    t = "rotate(-45 %s %s)" % (x1, y1)
    body = "M%s %sl4-2.5h%sv5h-%sz" % (x1, y1, length - 4, length - 4)
    return [("shape", "path", role, {"d": body, "transform": t}),
            ("solid", "path", "dark", {"d": "M%s %sl1.6-1 v2z" % (x1, y1), "transform": t}),
            ("shape", "rect", "red", {"x": x1 + length - 3.5, "y": y1 - 2.5, "width": 3.5, "height": 5,
                                       "transform": t})]


def arrow_right(x, y, length, role, width=2.6):
    return line("M%s %sh%sM%s %sl4 4-4 4" % (fmt(x), fmt(y), fmt(length), fmt(x + length - 4), fmt(y - 4)),
                role, width)


def warning_triangle(role="yellow"):
    return [shape("path", role, d="M16 3.5 29.5 27.5h-27z"),
            line("M16 12v7", "dark", 2.8), solid("circle", "dark", cx=16, cy=23.2, r=1.7)]


def question_marks():
    return [mark("M11.8 12.2a4.2 4.2 0 1 1 6 3.8c-1.3.6-1.8 1.4-1.8 2.8v.9", 3.0),
            solid("circle", None, cx=16, cy=24, r=1.9, _white=True)]


# ---- the icons -----------------------------------------------------------------------------------

ICONS = {}


def icon(name):
    def reg(fn):
        ICONS[name] = fn()
        return fn
    return reg


@icon("Oeffnen")
def _():
    return [folder_back(),
            shape("path", "yellow", d="M3 27l4.2-12H31L26.8 27z")]


@icon("DateiSchliessen")
def _():
    return document(5, 3, 17, 24, lines=4) + badge_x()


@icon("SicherungErstellen")
def _():
    return archive_box("orange") + badge(23, 8, 6.2, "green") + [arrow_down_mark(23, 8)]


@icon("SicherungEinlesen")
def _():
    return archive_box("orange") + badge(23, 8, 6.2, "blue") + [arrow_up_mark(23, 8)]


@icon("Protokoll")
def _():
    return [shape("rect", "grey", x=6, y=4, width=20, height=25, rx=2),
            shape("rect", "paper", x=8.5, y=7, width=15, height=19.5),
            shape("rect", "dark", x=11, y=2.5, width=10, height=4.5, rx=1.2),
            solid("circle", "green", cx=11.5, cy=12, r=1.2), line("M14.5 12h6.5", "grey", 1.5),
            solid("circle", "green", cx=11.5, cy=16.5, r=1.2), line("M14.5 16.5h6.5", "grey", 1.5),
            solid("circle", "red", cx=11.5, cy=21, r=1.2), line("M14.5 21h4.5", "grey", 1.5)]


@icon("Loeschen")
def _():
    return [shape("path", "grey", d="M8 9.5h16l-1.4 18.2a1.6 1.6 0 0 1-1.6 1.3H11a1.6 1.6 0 0 1-1.6-1.3z"),
            shape("rect", "red", x=5, y=6, width=22, height=3.8, rx=1),
            line("M12.5 6V3.8h7V6", "dark", 1.8),
            line("M13 13.5v11M16 13.5v11M19 13.5v11", "paper", 1.5)]


def door_with_arrow(x, leaf, arrow, arrow_role):
    """An open door (frame from x, leaf of role leaf) and an arrow going through it."""
    return [shape("path", "grey", d="M%s 3.5h13v25H%sz" % (x, x)),
            shape("path", leaf, d="M%s 3.5l8 3v25l-8-3z" % x),
            solid("circle", "dark", cx=x + 6, cy=17, r=1.1),
            line(arrow, arrow_role, 2.8)]


@icon("Beenden")
def _():
    return door_with_arrow(5, "orange", "M19 16h10M25 12l4 4-4 4", "red")


@icon("Import")
def _():
    return document(12, 3, 17, 24, lines=4) + [arrow_right(2, 18, 13, "green", 3.0)]


@icon("Export")
def _():
    return document(3, 3, 17, 24, lines=4) + [arrow_right(16, 18, 13, "blue", 3.0)]


@icon("Drucken")
def _():
    return printer(False)


@icon("Formulardruck")
def _():
    return printer(True)


@icon("SchluesselTesten")
def _():
    return key(9, 12, "gold") + badge_check(23, 23)


@icon("SchluesselErzeugen")
def _():
    return key(9, 12, "gold") + badge_plus(23, 23)


@icon("SchluesselUpload")
def _():
    return key(9, 12, "gold") + badge(23, 23, 6.5, "blue") + [arrow_up_mark(23, 23)]


@icon("Entschluesseln")
def _():
    return padlock(6, 15, 18, 14, "gold", open_=True)


@icon("Kennwort")
def _():
    parts = [shape("rect", "paper", x=2.5, y=9.5, width=27, height=13, rx=2.5)]
    for cx in (8.5, 14.5, 20.5):  # three asterisks
        parts.append(line("M%s 12.8v6.4M%s 14.4l5.6 3.2M%s 17.6l5.6-3.2" % (fmt(cx), fmt(cx - 2.8), fmt(cx - 2.8)),
                          "blue", 1.8))
    parts.append(line("M25.5 12.5v7", "dark", 1.6))
    return parts


@icon("Abschnitt")
def _():
    return calendar(4, 6, 24, 22, "red")


@icon("Server")
def _():
    return server(5, 3, 18, 26) + badge(24.5, 24.5, 5.5, "green") + [mark("M21.8 24.6l1.8 1.8 3.4-3.8", 2.0)]


@icon("Download")
def _():
    return cloud("blue", -3) + [line("M16 13v14M11 22l5 5 5-5", "green", 3.2)]


@icon("Upload")
def _():
    return cloud("blue", -3) + [line("M16 28V14M11 19l5-5 5 5", "orange", 3.2)]


@icon("UploadErgebnis")
def _():
    return cloud("blue", -5) + [shape("circle", "paper", cx=14, cy=20.5, r=6),
                                line("M18.4 24.9l5.6 5.6", "dark", 3.2),
                                line("M11 20.5l2 2 3.8-4", "green", 1.8)]


@icon("Verbindungstest")
def _():
    # a mains plug on its cable, and the tick of a working line
    return [line("M3 29c0-6 3-9 7-11", "dark", 2.2),
            line("M20 8.5h7M20 15.5h7", "dark", 2.4),
            shape("path", "grey", d="M9 5.5h8.5a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3H9z"),
            shape("rect", "grey", x=6, y=9, width=4, height=6, rx=1)] + badge_check(23, 24, 6)


@icon("Zertifikat")
def _():
    return document(3, 4, 22, 18, fold=0, lines=2) + [
        line("M20 19l-2 10 3.5-2.3 3.5 2.3-2-10", "red", 1.6),
        shape("circle", "gold", cx=22, cy=19, r=5),
        solid("circle", "orange", cx=22, cy=19, r=2)]


@icon("Filter")
def _():
    return funnel("blue", 2, 0, 1.0)


@icon("FilterLoeschen")
def _():
    return funnel("blue", 0, 0, 0.9) + badge_x(23.5, 23.5, 6.5)


@icon("FilterGruppe")
def _():
    return funnel("blue", 0, 0, 0.9) + [shape("circle", "paper", cx=23.5, cy=23.5, r=7.5, _badge=True)] + \
        person(23.5, 17, 0.75, "green")


@icon("Klassenleitung")
def _():
    return person(9, 5, 0.8, "blue") + person(23, 5, 0.8, "blue") + person(16, 9, 1.05, "green") + [
        solid("path", "gold", d="M16 22.2l1.2 2.4 2.6.4-1.9 1.8.5 2.6-2.4-1.3-2.4 1.3.5-2.6-1.9-1.8 2.6-.4z")]


@icon("Klassenuebersicht")
def _():
    return table(3, 5, 26, 22, "blue", 4, 4) + [solid("rect", "green", x=10, y=14, width=5.5, height=3.2),
                                                solid("rect", "yellow", x=16.5, y=18.5, width=5.5, height=3.2),
                                                solid("rect", "red", x=23, y=23, width=5, height=3)]


@icon("Bearbeiten")
def _():
    return table(2, 3, 22, 19, "green", 3, 3) + pencil(14, 29, 17, "orange")


@icon("Kopieren")
def _():
    return document(3, 2, 15, 20, fold=4, lines=3) + document(13, 10, 15, 20, fold=4, lines=3)


@icon("Foerdern")
def _():
    return [shape("path", "orange", d="M9 22h14l-2 7.5H11z"),
            line("M16 22V11", "green", 2.2),
            shape("path", "green", d="M16 15.5c-1-5-5.5-7-11-6.5.5 5.5 5 8 11 6.5z"),
            shape("path", "green", d="M16 12c.5-5 4.5-8.5 11-8.5 0 6-4.5 9.5-11 8.5z")]


@icon("ZentralePruefung")
def _():
    return [shape("path", "dark", d="M9 15v6.5c0 2.2 3.2 4 7 4s7-1.8 7-4V15z"),
            shape("path", "dark", d="M1.5 12.5 16 6l14.5 6.5L16 19z"),
            line("M26.5 14.3v8", "gold", 1.6),
            solid("circle", "gold", cx=26.5, cy=23.5, r=1.8)]


@icon("Sortieren")
def _():
    return [line("M4 7h14M4 13h11M4 19h8M4 25h5", "blue", 2.4),
            line("M24 5v21M19.5 21.5 24 26l4.5-4.5", "green", 2.6)]


@icon("Spalten")
def _():
    return [shape("rect", "paper", x=3, y=4, width=8, height=24, rx=1),
            shape("rect", "blue", x=12, y=4, width=8, height=24, rx=1, _badge=True),
            shape("rect", "paper", x=21, y=4, width=8, height=24, rx=1),
            line("M5 9h4M5 13h4M5 17h4M23 9h4M23 13h4M23 17h4", "grey", 1.3),
            mark("M13.6 16.2l2 2 3-3.6", 2.0)]


@icon("Einstellungen")
def _():
    return gear(16, 16, 13.5, 10, 8, "grey", 4.5)


@icon("Eingabehilfe")
def _():
    parts = [shape("rect", "grey", x=2.5, y=4, width=27, height=24, rx=2.5)]
    roles = ["green", "green", "teal", "yellow", "orange", "red"]
    for i, role in enumerate(roles):
        cx = 4.8 + (i % 3) * 8
        cy = 6.6 + (i // 3) * 11
        parts.append(shape("rect", role, x=fmt(cx), y=fmt(cy), width=6.8, height=8.8, rx=1.4, _badge=True))
    return parts


@icon("Hilfe")
def _():
    return circle_icon("blue", question_marks())


@icon("Information")
def _():
    return circle_icon("blue", [mark("M16 14v9", 3.2), solid("circle", None, cx=16, cy=9.5, r=2, _white=True)])


@icon("Update")
def _():
    return [line("M26 13a10.5 10.5 0 0 0-19-3.5M6 19a10.5 10.5 0 0 0 19 3.5", "green", 3.0),
            solid("path", "green", d="M3.5 4.5v8h8z"),
            solid("path", "green", d="M28.5 27.5v-8h-8z")]


# Report explorer and preview
@icon("Designer")
def _():
    return [shape("rect", "paper", x=3, y=3, width=20, height=26, rx=1),
            shape("rect", "blue", x=5.5, y=6, width=15, height=4, _badge=True),
            line("M6 14h13M6 17.5h9M6 21h11", "grey", 1.4),
            shape("rect", "green", x=5.5, y=24, width=15, height=2.5, _badge=True)] + pencil(17, 30, 16, "orange")


@icon("Neu")
def _():
    return document(5, 3, 17, 24, lines=4) + badge_plus()


def page_arrows(points, bar_x=None):
    """Triangles of a page navigation (blue), with a stop bar at bar_x."""
    parts = [shape("path", "blue", d="M" + "L".join("%s %s" % p for p in tri) + "z", _badge=True) for tri in points]
    if bar_x is not None:
        parts.append(shape("rect", "blue", x=bar_x, y=7, width=4, height=18, rx=1, _badge=True))
    return parts


@icon("SeiteErste")
def _():
    return page_arrows([((27, 7), (27, 25), (12, 16))], 5)


@icon("SeiteZurueck")
def _():
    return page_arrows([((24, 7), (24, 25), (8, 16))])


@icon("SeiteWeiter")
def _():
    return page_arrows([((8, 7), (8, 25), (24, 16))])


@icon("SeiteLetzte")
def _():
    return page_arrows([((5, 7), (5, 25), (20, 16))], 23)


# Log window
@icon("Aktion")
def _():
    return circle_icon("blue", [solid("path", "paper", d="M13 9.5l9 6.5-9 6.5z", _white=True)])


@icon("AktionFehler")
def _():
    return circle_icon("red", [x_mark(16, 16, 1.45, 3.2)])


@icon("ServerEmpfangen")
def _():
    return [line("M4 20v7.5h24V20", "dark", 2.6), line("M16 3v16M9.5 12.5 16 19l6.5-6.5", "green", 3.4)]


@icon("ServerGesendet")
def _():
    return [line("M4 20v7.5h24V20", "dark", 2.6), line("M16 20V4M9.5 10.5 16 4l6.5 6.5", "orange", 3.4)]


# Step dialog
@icon("SchrittLaeuft")
def _():
    return circle_icon("blue", [mark("M16 9v7.5l4.5 3", 2.8)])


@icon("SchrittOk")
def _():
    return circle_icon("green", [check_mark(16, 16, 1.7, 3.4)])


@icon("SchrittFehler")
def _():
    return circle_icon("red", [x_mark(16, 16, 1.45, 3.4)])


@icon("SchrittWarnung")
def _():
    return warning_triangle()


# Dialog buttons and messages
@icon("Uebernehmen")
def _():
    return [line("M5 17l7 7L27 8", "green", 4.2)]


@icon("Abbrechen")
def _():
    return [line("M7 7l18 18M25 7 7 25", "red", 4.2)]


@icon("Suchen")
def _():
    return magnifier(13, 13, 9, "blue")


@icon("Speichern")
def _():
    return [shape("path", "blue", d="M4 4h20l4 4v20H4z"),
            shape("rect", "paper", x=9, y=4, width=12, height=8),
            solid("rect", "dark", x=16.5, y=5.5, width=3, height=5),
            shape("rect", "paper", x=8, y=17, width=16, height=11)]


@icon("Anmelden")
def _():
    return door_with_arrow(15, "blue", "M2 16h11M9 12l4 4-4 4", "green")


@icon("MeldungInfo")
def _():
    return ICONS["Information"]


@icon("MeldungFrage")
def _():
    return circle_icon("teal", question_marks())


@icon("MeldungWarnung")
def _():
    return warning_triangle()


@icon("MeldungFehler")
def _():
    return circle_icon("red", [x_mark(16, 16, 1.45, 3.4)])


@icon("MeldungSchild")
def _():
    return [shape("path", "blue", d="M16 2.5V29.5C9.8 27 5 22 5 15V7z"),
            shape("path", "yellow", d="M16 2.5V29.5C22.2 27 27 22 27 15V7z")]


def main():
    for style, folder in SETS.items():
        path = os.path.join(HERE, "icons", folder)
        os.makedirs(path, exist_ok=True)
        for name, parts in sorted(ICONS.items()):
            with open(os.path.join(path, name + ".svg"), "w", encoding="utf-8", newline="\n") as f:
                f.write(render(parts, style))
    print("%d Icons in %d Sätzen" % (len(ICONS), len(SETS)), file=sys.stderr)


if __name__ == "__main__":
    main()
