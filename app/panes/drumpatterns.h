#pragma once

#include "model/json.h"

#include <QString>
#include <QStringList>

namespace tavlo {

// The drum patterns of a library file: one name per bar of its drum track
// and that track's "measures" array.
struct DrumPatternList {
    QStringList names;
    Json measures = Json::array();
};

// The measures of the single drum track of a drum-pattern document. Throws
// std::runtime_error "Drum Patterns.gp5 must contain exactly one drum track
// with at least one bar. Keep other tracks in a separate score." otherwise.
const Json& drumPatternMeasures(const Json& document);

// Reads a library file (Guitar Pro codec limits), applies the rule above and
// names each bar by its trimmed marker title, or "Pattern <n>". Every failure
// is a thrown exception.
DrumPatternList listDrumPatterns(const QString& path);

// The pattern names of a library document's bars (the rule already held).
QStringList drumPatternNames(const Json& document);

// Copies assetsDir/"drum-patterns.dat" to `target` when `force` is set or
// `target` is missing. The bytes must decode and pass the rule before
// anything is written (through QSaveFile). Throws "Cannot open the factory
// drum patterns.", "Cannot read the factory drum patterns.", the codec's or
// the rule's error, or the save file's error text.
void installFactoryDrumPatterns(const QString& assetsDir, const QString& target, bool force);

// Starts `program` detached with `arguments` (no shell, empty working
// directory); false when it cannot start. The default pattern-editor launcher.
bool startDetachedProgram(const QString& program, const QStringList& arguments);

}  // namespace tavlo
