#pragma once

// The program's own log: what libraries say that is of no use on the
// terminal (the synthesizer's messages about audio drivers, for example).
// Lines go to the file "tavloguitar.log" in the program's data folder
// (QStandardPaths::AppLocalDataLocation), which each run starts afresh once
// the application object exists, and the last of them are kept in memory.
// Nothing goes to stderr.

#include <QString>
#include <QStringList>

namespace tavlo::programlog {

enum class Level { Debug, Info, Warning, Error };

// Appends one line: "<time> <level> <source>: <text>". Safe from any thread;
// never throws. A file that cannot be written leaves the memory copy.
void write(Level level, const QString& source, const QString& text);

// The last lines written (at most `keptLines`), oldest first.
inline constexpr int keptLines = 200;
QStringList recentLines();

// The log file's path.
QString filePath();

}  // namespace tavlo::programlog
