#pragma once

// Plain-text tablature of one track, read from the song record: one line per
// string, fret numbers between dashes, bars closed by "|", an optional line
// of note values above, markers as bracketed lines and the two voices apart.

#include "model/json.h"

#include <QString>
#include <QStringList>

namespace tavlo {

// The text block of one voice while it is rendered.
struct AsciiBlock {
    QStringList strings;  // line i starts with "i|" (from 1)
    QString rhythm;       // starts with two spaces
    QString output;
};

// Appends the block (rhythm line first when `rhythm`, then the string lines
// and a blank line) to its output and resets the lines to their prefixes.
void joinAsciiLines(AsciiBlock& block, bool rhythm);

// The tablature of voice 0 or 1 of `track`. Bars never split; a bar wider
// than `columns` stands alone. Reads with throwing accessors: a missing key
// or a value of the wrong kind raises the JSON library's error.
QString renderAsciiTab(const Json& song, int track, int columns, bool rhythm, int voice);

// Title, track name, a blank line, then voice 1 (and "Voice 1"/"Voice 2"
// headings when the second voice has a non-empty beat).
QString asciiTabText(const Json& song, int track, int columns, bool rhythm);

}  // namespace tavlo
