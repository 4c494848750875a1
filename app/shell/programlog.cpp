/*
 * Keeps a bounded list of log lines in memory and copies new lines to a file that is opened late.
 * write formats a line, then under one mutex appends it to the list, opens the file on the first
 * call made once a QCoreApplication exists, and writes the line there. Lines from before that
 * moment stay in the list and are not added to the file afterwards. recentLines copies the list
 * under the same mutex.
 */
#include "shell/programlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <deque>
#include <mutex>

namespace tavlo::programlog {

namespace {

struct Log {
    std::mutex mutex;  // guards everything below
    std::deque<QString> lines;
    QFile file;
    // Set before the open is attempted, so a file that cannot be opened costs one attempt per run,
    // not one per line.
    bool fileTried = false;
};

Log& log()
{
    static Log instance;
    return instance;
}

const char* levelName(Level level)
{
    switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    }
    return "info";
}

}  // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/tavloguitar.log");
}

void write(Level level, const QString& source, const QString& text)
{
    try {
        const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ')
                             + QLatin1String(levelName(level)) + QLatin1Char(' ') + source + QStringLiteral(": ")
                             + text.trimmed();
        Log& l = log();
        const std::lock_guard<std::mutex> lock(l.mutex);
        l.lines.push_back(line);
        while (l.lines.size() > static_cast<std::size_t>(keptLines))
            l.lines.pop_front();
        // The data folder is named after the application: without its object
        // (a library's own use, a test) the lines stay in memory.
        if (!l.fileTried && QCoreApplication::instance()) {
            l.fileTried = true;
            const QString path = filePath();
            QDir().mkpath(QFileInfo(path).absolutePath());
            l.file.setFileName(path);
            if (!l.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
                l.file.setFileName(QString());
        }
        if (l.file.isOpen()) {
            l.file.write(line.toUtf8() + '\n');
            // Flushed after each line, so the file is up to date even if the program ends
            // abruptly.
            l.file.flush();
        }
    } catch (...) {
        // The log must never take the program down.
    }
}

QStringList recentLines()
{
    Log& l = log();
    const std::lock_guard<std::mutex> lock(l.mutex);
    return QStringList(l.lines.begin(), l.lines.end());
}

}  // namespace tavlo::programlog
