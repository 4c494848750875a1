#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavlo::scales {

// One scale of the library.
struct Scale {
    QString name;
    QString group;               // after regrouping; empty before every group header
    std::vector<int> semitones;  // offsets 0..11 above the root, in file order; never empty
};

// Parses the bytes of a scale file (decoded as Latin-1).
std::vector<Scale> parse(const QByteArray& bytes);

// The compiled-in copy of the shipped "Scales.dat".
QByteArray builtinText();

// Reads the scale file at `path`, or the built-in text when it is missing,
// unreadable or empty.
std::vector<Scale> loadFile(const QString& path);

// Reads "Scales.dat" from the assets folder, or the built-in text when there
// is no application object or the file is missing, unreadable or empty.
std::vector<Scale> load();

// The library, loaded once per process; dialogs name scales by their index here.
const std::vector<Scale>& library();

// The groups the scale dialogs list, in the order they show them.
const QStringList& groupOrder();

// The semitone lists of the library, in library order.
const std::vector<std::vector<int>>& intervals();

}  // namespace tavlo::scales
