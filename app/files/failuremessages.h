#pragma once

// The words of the boxes that tell why a score did not open or save: the
// file (and for a save its folder) named, what is wrong said in words, and
// the reader's or writer's own detail below.

#include <QString>

namespace tavlo::files {

// For a score at `path` that could not be read: "Could not open "name".",
// what is wrong (a damaged or foreign file, one that cannot be read, one too
// large, a format version not supported), then `detail` after a blank line.
// With `fromReader` false the detail is the program's own sentence (a score
// that cannot serve where it is) and follows the first line directly.
QString openFailureMessage(const QString& path, const QString& detail, bool fromReader = true);

// For a save to `target` that failed with `detail`: the file and its folder
// named and the cause in words, then `detail` after a blank line. Details that
// are already whole sentences about the score (a note to correct, a file
// changed on disk) come back unchanged; an empty target leaves `detail` as is.
QString saveFailureMessage(const QString& target, const QString& detail);

}  // namespace tavlo::files
