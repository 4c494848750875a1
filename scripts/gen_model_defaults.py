#!/usr/bin/env python3
"""Generate lib/model/defaults_text.cpp, the built-in default record of every
record type, from the record catalogue (Markdown tables).

Run once by hand when the catalogue changes:

    scripts/gen_model_defaults.py CATALOGUE.md [lib/model/defaults_text.cpp]

The build never runs this script; the generated source is checked in.
Each catalogue section starts with a line "Record `Name`..." followed by a
table | "field" | type | default | notes |.  The text lists "$type" first,
then the fields in table order; nested records are written in full, floats
with one decimal, and there is no white space between tokens.
"""

import re
import sys

# Record types that get a member of their own, in this order.  Color only
# occurs nested.
MEMBERS = """Song Track Measure Voice Beat Note Chord PitchClass MixTableItem BendPoint
Barre GuitarString DirectionSign Point Padding RepeatGroup Clipboard LyricLine Lyrics
PageSetup RSEEqualizer RSEMasterEffect MidiChannel Tuplet Duration TimeSignature
MeasureHeader Marker TrackSettings RSEInstrument TrackRSE BeatStroke BeatEffect
BeatDisplay NaturalHarmonic ArtificialHarmonic TappedHarmonic PinchHarmonic
SemiHarmonic GraceEffect TrillEffect TremoloPickingEffect NoteEffect WahEffect
MixTableChange BendEffect""".split()

EXPECTED_LENGTH = 10494
NUMBER_WORDS = {"one": 1, "two": 2, "three": 3, "four": 4, "five": 5,
                "six": 6, "seven": 7, "eight": 8, "nine": 9, "ten": 10}


def parse_catalogue(text):
    records = {}
    current = None
    for line in text.splitlines():
        m = re.match(r"^Record `(\w+)`", line)
        if m:
            current = m.group(1)
            records[current] = []
            continue
        if current is None:
            continue
        m = re.match(r'^\| "(\w+)" \| ([^|]*) \| ([^|]*) \| ([^|]*)\|', line)
        if m:
            records[current].append(tuple(s.strip() for s in m.groups()))
        elif records[current] and not line.startswith("|"):
            current = None
    return records


def fmt_float(text):
    value = float(text)
    out = repr(value)
    if "e" in out or "." not in out:
        raise ValueError("float not writable with a decimal point: " + text)
    return out


def compact_array(text):
    items = [s.strip() for s in text.strip()[1:-1].split(",") if s.strip()]
    for item in items:
        int(item)  # only integer lists occur
    return "[" + ",".join(items) + "]"


class Writer:
    def __init__(self, records):
        self.records = records

    def record(self, name, overrides=None):
        overrides = overrides or {}
        fields = self.records[name]
        parts = ['"$type":"%s"' % name]
        known = {f[0] for f in fields}
        for key in overrides:
            if key not in known:
                raise ValueError("%s has no field %s" % (name, key))
        for field, ftype, default, notes in fields:
            if field in overrides:
                value = overrides[field]
            else:
                value = self.value(name, field, ftype, default, notes)
            parts.append('"%s":%s' % (field, value))
        return "{" + ",".join(parts) + "}"

    def value(self, owner, field, ftype, default, notes):
        where = "%s.%s" % (owner, field)
        if ftype == "null":
            if default != "null":
                raise ValueError(where)
            return "null"
        if ftype == "string":
            if not (default.startswith('"') and default.endswith('"')):
                raise ValueError(where)
            return default  # already JSON text, escapes included
        if ftype == "integer":
            return str(int(default))
        if ftype == "float":
            return fmt_float(default)
        if ftype == "boolean":
            if default not in ("true", "false"):
                raise ValueError(where)
            return default
        if ftype == "array":
            m = re.match(r"^(\d+) default `(\w+)`$", default)
            if m:
                return "[" + ",".join([self.record(m.group(2))] * int(m.group(1))) + "]"
            if default.startswith("["):
                return compact_array(default)
            raise ValueError(where)
        m = re.match(r"^enumeration `(\w+)`$", ftype)
        if m:
            if default.startswith("["):
                value = compact_array(default)
            else:
                value = str(int(default))
            return '{"$enum":"%s","value":%s}' % (m.group(1), value)
        m = re.match(r"^record `(\w+)`$", ftype)
        if m:
            sub = m.group(1)
            if default == "default":
                return self.record(sub)
            if default == "see notes":
                return self.record(sub, self.overrides_from_notes(sub, notes, where))
            # "r 255, g 0, b 0"
            pairs = re.findall(r"(\w+) (-?\d+)", default)
            if not pairs:
                raise ValueError(where)
            return self.record(sub, {k: str(int(v)) for k, v in pairs})
        raise ValueError("unknown type %r at %s" % (ftype, where))

    def overrides_from_notes(self, sub, notes, where):
        m = re.search(r"with (\w+) knobs of (\d+\.\d+)", notes)
        if m:
            count = NUMBER_WORDS[m.group(1)]
            return {"knobs": "[" + ",".join([fmt_float(m.group(2))] * count) + "]"}
        pairs = re.findall(r'"(\w+)" (-?\d+)', notes)
        if not pairs:
            raise ValueError("cannot read the notes of " + where)
        return {k: str(int(v)) for k, v in pairs}


def c_chunks(text, width=100):
    out = []
    i = 0
    while i < len(text):
        piece = text[i:i + width]
        # Never split an escape sequence of the JSON text across chunks.
        while piece.endswith("\\"):
            piece = piece[:-1]
        i += len(piece)
        out.append('    "' + piece.replace("\\", "\\\\").replace('"', '\\"') + '"')
    return "\n".join(out)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        records = parse_catalogue(f.read())
    missing = [m for m in MEMBERS + ["Color"] if m not in records]
    if missing:
        raise SystemExit("missing records: " + ", ".join(missing))
    writer = Writer(records)
    text = "{" + ",".join('"%s":%s' % (m, writer.record(m)) for m in MEMBERS) + "}"
    if len(text) != EXPECTED_LENGTH:
        raise SystemExit("generated %d characters, expected %d" % (len(text), EXPECTED_LENGTH))
    out_path = argv[2] if len(argv) > 2 else "lib/model/defaults_text.cpp"
    source = """// Generated by scripts/gen_model_defaults.py; do not edit by hand.
#include "model/defaults.h"

#define TAVLO_MODEL_DEFAULTS_TEXT \\
%s

static_assert(sizeof(TAVLO_MODEL_DEFAULTS_TEXT) == tavlo::gp::modelDefaultsSize,
              "the defaults text changed length");

namespace tavlo::gp {

const char modelDefaults[modelDefaultsSize] = TAVLO_MODEL_DEFAULTS_TEXT;

} // namespace tavlo::gp

#undef TAVLO_MODEL_DEFAULTS_TEXT
""" % " \\\n".join(c_chunks(text).split("\n"))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(source)
    print("wrote %s (%d characters)" % (out_path, len(text)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
