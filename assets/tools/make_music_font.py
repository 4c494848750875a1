#!/usr/bin/env python3
"""Build the Tavlo Music font (Tavlo.ttf) from LilyPond's Emmentaler and DejaVu Sans.

Usage: make_music_font.py --emmentaler emmentaler-20.otf --dejavu DejaVuSans.ttf --output Tavlo.ttf

Every music symbol the score view paints is one character of this font. The
outlines come from Emmentaler (by glyph name) and, for tablature digits and
letters, from DejaVu Sans; a few figures (tremolo bars, the wave segment,
string rings, triplet-feel figures) are composed here. Only python3-fonttools
is needed; the same inputs always give the same bytes.

Sizes: the program draws each character at a fixed em size (in layout units,
96 per inch). An Emmentaler glyph whose role size is E is scaled so that its
staff space (0.25 em in Emmentaler) becomes the 1.55 mm staff space of the
score (5.858267784118652 units) when drawn at E.
"""

import argparse
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

UPM = 2048
STAFF_SPACE = 5.858267784118652
EMMENTALER_STAFF_SPACE = 0.25  # in em

# Role sizes (em sizes in layout units).
HEAD = 30.236221313476563
ACCIDENTAL = 24.56692886352539
FLAG = 24.56692886352539
REST = 27.21259880065918
CLEF = 24.377952575683594
TIME_DIGIT = 23.622047424316406
FRET = 11.149606704711914
ACCENT = 40.0
PICK = 40.0
TREMOLO = 32.0
WAVE = 24.0
TRILL = 24.0
ARROW = 24.0
TAB_CLEF_EM_HEIGHT = 2.6
FEEL = 24.0
TEMPO_NOTE = 15.118110656738281
STRING_SIGN = 45.35433006286621
OTTAVA = 24.0
WAH = 16.0

COPYRIGHT = (
    "Music symbols: Copyright (c) 1996-2017 The LilyPond authors (lilypond.org). "
    "Digits and letters: Copyright (c) 2003 by Bitstream, Inc. "
    "All Rights Reserved. Bitstream Vera is a trademark of Bitstream, Inc. "
    "DejaVu changes are in public domain."
)
LICENSE = (
    "This Font Software is licensed under the SIL Open Font License, Version 1.1. "
    "The DejaVu Sans outlines are also covered by the Bitstream Vera license. "
    "See Tavlo-LICENSE.txt."
)
LICENSE_URL = "https://openfontlicense.org"


def units(size):
    """Font units per layout unit for a glyph drawn at em size `size`."""
    return UPM / size


def staff_scale(size):
    """Font units per Emmentaler unit under the staff rule at role size `size`."""
    emm_upm = 1000.0
    return (STAFF_SPACE / size) / EMMENTALER_STAFF_SPACE * UPM / emm_upm


class Glyph:
    """One output glyph: a recording of contours in TrueType orientation."""

    def __init__(self):
        self.rec = RecordingPen()
        self.advance = None

    def bounds(self):
        bp = BoundsPen(None)
        self.rec.replay(bp)
        return bp.bounds

    def add(self, other):
        self.rec.value.extend(other.rec.value)

    def transformed(self, a, b, c, d, e, f):
        g = Glyph()
        self.rec.replay(TransformPen(g.rec, (a, b, c, d, e, f)))
        g.advance = self.advance
        return g

    def translated(self, dx, dy):
        return self.transformed(1, 0, 0, 1, dx, dy)


class Sources:
    def __init__(self, emmentaler_path, dejavu_path):
        self.emm = TTFont(emmentaler_path, lazy=False)
        self.emm_glyphs = self.emm.getGlyphSet()
        self.dv = TTFont(dejavu_path, lazy=False)
        self.dv_glyphs = self.dv.getGlyphSet()
        self.dv_cmap = self.dv.getBestCmap()
        if self.dv["head"].unitsPerEm != UPM:
            raise SystemExit("DejaVu Sans is expected with 2048 units per em")

    def emmentaler(self, name, scale):
        """An Emmentaler glyph scaled by `scale`, its curves turned quadratic later."""
        if name not in self.emm_glyphs:
            raise SystemExit(f"Emmentaler has no glyph '{name}'")
        g = Glyph()
        # CFF outlines run counter-clockwise; TrueType wants them clockwise.
        self.emm_glyphs[name].draw(ReverseContourPen(TransformPen(g.rec, (scale, 0, 0, scale, 0, 0))))
        g.advance = self.emm_glyphs[name].width * scale
        return g

    def emm_staff(self, name, size):
        return self.emmentaler(name, staff_scale(size))

    def dejavu(self, char, scale=1.0):
        name = self.dv_cmap.get(ord(char))
        if name is None:
            raise SystemExit(f"DejaVu Sans has no character '{char}'")
        g = Glyph()
        self.dv_glyphs[name].draw(TransformPen(g.rec, (scale, 0, 0, scale, 0, 0)))
        g.advance = self.dv_glyphs[name].width * scale
        return g


def signed_area(points):
    area = 0.0
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[(i + 1) % len(points)]
        area += x0 * y1 - x1 * y0
    return area / 2.0


def polygon(points, hole=False):
    """A closed polygon; outer contours clockwise (TrueType), holes counter-clockwise."""
    pts = list(points)
    clockwise = signed_area(pts) < 0
    if clockwise == hole:
        pts.reverse()
    g = Glyph()
    g.rec.moveTo(pts[0])
    for p in pts[1:]:
        g.rec.lineTo(p)
    g.rec.closePath()
    return g


def circle(cx, cy, r, hole=False, segments=48):
    pts = [(cx + r * math.cos(2 * math.pi * i / segments), cy + r * math.sin(2 * math.pi * i / segments))
           for i in range(segments)]
    return polygon(pts, hole)


def rect(x0, y0, x1, y1):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def fit_height(glyph, height):
    """Scale a glyph uniformly so that its bounds are `height` font units tall."""
    b = glyph.bounds()
    s = height / (b[3] - b[1])
    return glyph.transformed(s, 0, 0, s, 0, 0)


def with_advance(glyph, left_at_zero=False):
    b = glyph.bounds()
    if left_at_zero:
        glyph = glyph.translated(-b[0], 0)
        b = glyph.bounds()
    glyph.advance = max(b[2], 0) if glyph.advance is None or left_at_zero else glyph.advance
    return glyph


def centre_on_origin(glyph):
    b = glyph.bounds()
    return glyph.translated(-(b[0] + b[2]) / 2, -(b[1] + b[3]) / 2)


# ---------------------------------------------------------------------------
# Composed figures


def wave_segment(src):
    """One period of the trill wave with copies joining at 0.9 x its width.

    The band between the upper and lower edge of Emmentaler's repeating trill
    element is sampled over one period; the glyph spans 10/9 of a period, so a
    copy drawn 0.9 x its width further lies exactly on the overlap.
    """
    name = "scripts.trill_element"
    period_emm = src.emm_glyphs[name].width
    flat = RecordingPen()
    src.emm_glyphs[name].draw(flat)
    edges = flatten(flat.value)
    scale = staff_scale(WAVE)
    # Period in font units, a multiple of 9 so that the width (10/9) stays whole.
    period = 9 * round(period_emm * scale / 9)
    width = period * 10 // 9
    samples = 72
    step_emm = period_emm / samples

    def band(xe):
        # Union of the element's copies at this x, in Emmentaler units.
        lows, highs = [], []
        for k in (-2, -1, 0, 1, 2):
            ys = crossings(edges, xe - k * period_emm)
            if len(ys) >= 2:
                lows.append(min(ys))
                highs.append(max(ys))
        return min(lows), max(highs)

    upper, lower = [], []
    n = int(math.ceil(samples * 10 / 9))
    for i in range(n + 1):
        xe = min(i * step_emm, period_emm * 10 / 9)
        lo, hi = band(xe + 0.5)
        upper.append((xe, hi))
        lower.append((xe, lo))
    # The last sample is cut at the glyph's width on the straight line between
    # neighbours, so the overlapping copy sees the very same edge.
    cut = period_emm * 10 / 9
    def cut_edge(edge):
        (xa, ya), (xb, yb) = edge[-2], edge[-1]
        if xb > cut:
            f = (cut - xa) / (xb - xa)
            edge[-1] = (cut, ya + f * (yb - ya))
        return edge
    upper = cut_edge(upper)
    lower = cut_edge(lower)
    pts_emm = upper + list(reversed(lower))
    sx = width / cut
    mid_emm = (max(y for _, y in upper) + min(y for _, y in lower)) / 2
    pts = [(x * sx, (y - mid_emm) * scale) for x, y in pts_emm]
    g = polygon(pts)
    g.advance = width
    return g


def flatten(value, steps=24):
    """Line segments of a recorded outline (cubic curves sampled)."""
    segs = []
    start = cur = None
    for op, args in value:
        if op == "moveTo":
            start = cur = args[0]
        elif op == "lineTo":
            segs.append((cur, args[0]))
            cur = args[0]
        elif op == "curveTo":
            p0 = cur
            p1, p2, p3 = args
            prev = p0
            for i in range(1, steps + 1):
                t = i / steps
                mt = 1 - t
                x = mt ** 3 * p0[0] + 3 * mt * mt * t * p1[0] + 3 * mt * t * t * p2[0] + t ** 3 * p3[0]
                y = mt ** 3 * p0[1] + 3 * mt * mt * t * p1[1] + 3 * mt * t * t * p2[1] + t ** 3 * p3[1]
                segs.append((prev, (x, y)))
                prev = (x, y)
            cur = p3
        elif op in ("closePath", "endPath"):
            if cur is not None and start is not None and cur != start:
                segs.append((cur, start))
            cur = start
        else:
            raise SystemExit(f"unexpected outline operation {op}")
    return segs


def crossings(segs, x):
    ys = []
    for (x0, y0), (x1, y1) in segs:
        if (x0 <= x < x1) or (x1 <= x < x0):
            ys.append(y0 + (x - x0) / (x1 - x0) * (y1 - y0))
    return ys


def tremolo_bars(count):
    u = units(TREMOLO)
    g = Glyph()
    for i in range(count):
        yc = (i - (count - 1) / 2) * 4 * u
        # 8 wide, 2 thick, rising 2 units from left to right.
        g.add(polygon([(-4 * u, yc - 2 * u), (4 * u, yc), (4 * u, yc + 2 * u), (-4 * u, yc)]))
    return g


def ring_sign(src, number):
    u = units(STRING_SIGN)
    g = Glyph()
    outer = 5.6 * u
    g.add(circle(0, 0, outer))
    g.add(circle(0, 0, outer - 0.85 * u, hole=True))
    text = str(number)
    digit_height = (5.6 if len(text) == 1 else 4.6) * u
    digits = Glyph()
    x = 0.0
    s = digit_height / 1493.0  # DejaVu Sans digit height
    for ch in text:
        d = src.dejavu(ch, s).translated(x, 0)
        digits.add(d)
        x += d.advance * 0.92
    digits = centre_on_origin(digits)
    g.add(digits)
    return g


def small_head(src, height):
    head = src.emmentaler("noteheads.s2", 1.0)
    return fit_height(head, height)


def note_figure(src, u, x, kind):
    """A small note: head with its left edge at x and bottom at 0, stem up.

    kind: 'beamed' (no flag), 'quarter' or 'eighth' (with flag). Returns the
    glyph and the stem's top-right point."""
    head = small_head(src, 3.4 * u)
    b = head.bounds()
    head = head.translated(x - b[0], -b[1])
    b = head.bounds()
    stem_w = 0.55 * u
    stem_top = 12.5 * u
    sx1 = b[2]
    sx0 = sx1 - stem_w
    g = Glyph()
    g.add(head)
    g.add(rect(sx0, (b[1] + b[3]) / 2, sx1, stem_top))
    if kind == "eighth":
        flag = src.emmentaler("flags.u3", 1.0)
        flag = fit_height(flag, 6.5 * u)
        fb = flag.bounds()
        g.add(flag.translated(sx0 - fb[0], stem_top - fb[3]))
    return g, (sx0, sx1, stem_top)


def beam(u, x0, x1, top, count=1):
    g = Glyph()
    for i in range(count):
        y1 = top - i * 2.0 * u
        g.add(rect(x0, y1 - 1.3 * u, x1, y1))
    return g


def pair_beamed(src, u, x, beams):
    """Two notes under `beams` beams; returns glyph and right edge."""
    g = Glyph()
    n1, s1 = note_figure(src, u, x, "beamed")
    n2, s2 = note_figure(src, u, x + 6.0 * u, "beamed")
    g.add(n1)
    g.add(n2)
    g.add(beam(u, s1[0], s2[1], s1[2], beams))
    return g, g.bounds()[2]


def triplet_pair(src, u, x, short_beams):
    """A long and a short note of a triplet, with a small 3 above."""
    g = Glyph()
    if short_beams == 1:
        n1, s1 = note_figure(src, u, x, "quarter")
        n2, s2 = note_figure(src, u, x + 6.0 * u, "eighth")
        g.add(n1)
        g.add(n2)
    else:
        n1, s1 = note_figure(src, u, x, "beamed")
        n2, s2 = note_figure(src, u, x + 6.0 * u, "beamed")
        g.add(n1)
        g.add(n2)
        g.add(beam(u, s1[0], s2[1], s1[2], 1))
        # The sixteenth's second beam, a stub towards the left.
        g.add(rect(s2[1] - 2.6 * u, s2[2] - 3.3 * u, s2[1], s2[2] - 2.0 * u))
    three = fit_height(src.dejavu("3"), 5.0 * u)
    tb = three.bounds()
    right = g.bounds()[2]
    cx = (x + right) / 2
    g.add(three.translated(cx - (tb[0] + tb[2]) / 2, 14.0 * u - tb[1]))
    return g, g.bounds()[2]


def triplet_feel(src, which):
    u = units(FEEL)
    g = Glyph()
    beams = 1 if which in (0, 2) else 2
    gap = 2.0 * u
    if which < 2:
        left, right_edge = pair_beamed(src, u, 0, beams)
    else:
        left, right_edge = triplet_pair(src, u, 0, beams)
    g.add(left)
    eq = src.dejavu("=")
    eq = eq.transformed(0.55, 0, 0, 0.55, 0, 0)
    eb = eq.bounds()
    eq = eq.translated(right_edge + gap - eb[0], 5.0 * u - (eb[1] + eb[3]) / 2)
    g.add(eq)
    x = eq.bounds()[2] + gap
    if which < 2:
        right, _ = triplet_pair(src, u, x, beams)
    else:
        right, _ = pair_beamed(src, u, x, beams)
    g.add(right)
    return g


def tempo_note(src):
    u = units(TEMPO_NOTE)
    total = 0.8 * UPM
    head = small_head(src, 0.29 * UPM)
    b = head.bounds()
    head = head.translated(-b[0], -b[1])
    b = head.bounds()
    stem_w = 0.9 * u
    g = Glyph()
    g.add(head)
    g.add(rect(b[2] - stem_w, (b[1] + b[3]) / 2, b[2], total))
    return g


def ottava(src, digits, letters):
    u = units(OTTAVA)
    g = Glyph()
    x = 0.0
    digit_scale = 10.5 * u / 500.0  # Emmentaler digits are 500 units tall
    for d in digits:
        name = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"][int(d)]
        glyph = src.emmentaler(name, digit_scale)
        glyph = glyph.translated(x, 0)
        g.add(glyph)
        x += glyph.advance
    x += 0.3 * u
    letter_scale = 5.2 * u / 1120.0  # DejaVu x-height
    for ch in letters:
        glyph = src.dejavu(ch, letter_scale).translated(x, 0)
        g.add(glyph)
        x += glyph.advance
    return g


def wah_slash():
    u = units(WAH)
    return polygon([(0, 0), (1.7 * u, 0), (5.7 * u, 8.6 * u), (4.0 * u, 8.6 * u)])


def notdef():
    g = Glyph()
    g.add(rect(100, 0, 900, 1400))
    g.add(polygon([(200, 100), (800, 100), (800, 1300), (200, 1300)], hole=True))
    g.advance = 1000
    return g


# ---------------------------------------------------------------------------


def string_sign_code(string):
    """Character of the sign of string 1..16 (see tavlo::stringNumberGlyph)."""
    return 110 + string - 1 if string <= 7 else 0xE100 + string


def build_glyphs(src):
    glyphs = {}  # code -> Glyph

    def emm(code, name, size, left_at_zero=False, centre=False):
        g = src.emm_staff(name, size)
        if centre:
            g = centre_on_origin(g)
            g.advance = None
        glyphs[code] = with_advance(g, left_at_zero)

    for code, name in ((61, "noteheads.s0"), (65, "noteheads.s1"), (66, "noteheads.s2"),
                       (67, "noteheads.s2cross"), (94, "noteheads.s2cross"), (97, "noteheads.s2xcircle"),
                       (85, "noteheads.s2diamond"), (86, "noteheads.s2harmonic"),
                       (96, "noteheads.s2triangle")):
        emm(code, name, HEAD)
    for code, name in ((68, "accidentals.sharp"), (69, "accidentals.flat"), (70, "accidentals.natural")):
        emm(code, name, ACCIDENTAL, left_at_zero=True)
    for i in range(4):
        emm(72 + i, f"flags.u{3 + i}", FLAG)
        emm(76 + i, f"flags.d{3 + i}", FLAG)
    for i in range(5):
        emm(80 + i, f"rests.{2 + i}", REST)
    emm(58, "clefs.G", CLEF)
    emm(59, "clefs.F", CLEF)
    for i, name in enumerate(["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]):
        g = src.emm_staff(name, TIME_DIGIT)
        glyphs[48 + i] = g
    for i in range(10):
        glyphs[33 + i] = src.dejavu(str(i))
    glyphs[43] = src.dejavu("x")
    glyphs[44] = src.dejavu("(")
    glyphs[45] = src.dejavu(")")
    emm(62, "scripts.sforzato", ACCENT, centre=True)
    emm(127, "scripts.umarcato", ACCENT, centre=True)
    pick_max = 9.8 * units(PICK)
    for code, name in ((60, "scripts.upbow"), (124, "scripts.downbow")):
        g = src.emm_staff(name, PICK)
        b = g.bounds()
        if b[3] - b[1] > pick_max:
            g = fit_height(g, pick_max)
        g.advance = None
        glyphs[code] = with_advance(g)
    for code, count in ((87, 3), (88, 2), (89, 1)):
        glyphs[code] = with_advance(tremolo_bars(count))
    glyphs[90] = wave_segment(src)
    emm(92, "scripts.trill", TRILL)
    emm(63, "arrowheads.close.11", ARROW)
    emm(64, "arrowheads.close.1M1", ARROW)
    tab = src.emmentaler("clefs.tab", 1.0)
    tab = fit_height(tab, TAB_CLEF_EM_HEIGHT * UPM)
    tab.advance = None
    glyphs[99] = with_advance(tab)
    for i in range(4):
        glyphs[100 + i] = with_advance(triplet_feel(src, i))
    glyphs[104] = with_advance(tempo_note(src))
    for s in range(1, 17):
        glyphs[string_sign_code(s)] = with_advance(ring_sign(src, s))
    glyphs[117] = with_advance(ottava(src, "8", "va"))
    glyphs[118] = with_advance(ottava(src, "8", "vb"))
    glyphs[119] = with_advance(ottava(src, "15", "ma"))
    glyphs[120] = with_advance(ottava(src, "15", "mb"))
    glyphs[47] = with_advance(wah_slash())
    for g in glyphs.values():
        if g.advance is None:
            g.advance = max(g.bounds()[2], 0)
    return glyphs


def to_truetype(glyph):
    pen = TTGlyphPen(None)
    glyph.rec.replay(Cu2QuPen(pen, max_err=0.5, reverse_direction=False))
    return pen.glyph()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--emmentaler", required=True)
    parser.add_argument("--dejavu", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args(argv)

    src = Sources(args.emmentaler, args.dejavu)
    glyphs = build_glyphs(src)

    order = [".notdef"]
    cmap = {}
    tt = {".notdef": to_truetype(notdef())}
    metrics = {".notdef": (1000, 100)}
    for code in sorted(glyphs):
        name = f"uni{code:04X}"
        order.append(name)
        cmap[code] = name
        g = glyphs[code]
        tt[name] = to_truetype(g)
        b = g.bounds()
        metrics[name] = (max(int(round(g.advance)), 0), int(round(b[0])) if b else 0)

    fb = FontBuilder(UPM, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(tt)
    # Left side bearings follow the rounded outlines.
    glyf = fb.font["glyf"]
    hmtx = {}
    y_max, y_min = 0, 0
    for name in order:
        g = glyf[name]
        g.recalcBounds(glyf)
        lsb = g.xMin if g.numberOfContours else 0
        hmtx[name] = (metrics[name][0], lsb)
        if g.numberOfContours:
            y_max = max(y_max, g.yMax)
            y_min = min(y_min, g.yMin)
    fb.setupHorizontalMetrics(hmtx)
    fb.setupHorizontalHeader(ascent=y_max, descent=y_min, lineGap=0)
    fb.setupNameTable({
        "copyright": COPYRIGHT,
        "familyName": "Tavlo Music",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Tavlo Music Regular 1.000",
        "fullName": "Tavlo Music",
        "version": "Version 1.000",
        "psName": "TavloMusic-Regular",
        "licenseDescription": LICENSE,
        "licenseInfoURL": LICENSE_URL,
    })
    fb.setupOS2(sTypoAscender=y_max, sTypoDescender=y_min, sTypoLineGap=0,
                usWinAscent=y_max, usWinDescent=-y_min, fsType=0,
                achVendID="TAVL", version=4, fsSelection=0x40 | 0x80)
    fb.setupPost(keepGlyphNames=True)
    fixed_time = 3786912000  # 2024-01-01 in seconds since 1904
    fb.font["head"].fontRevision = 1.0
    fb.font["head"].created = fixed_time
    fb.font["head"].modified = fixed_time
    fb.save(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
