#pragma once

// What the benchmarks that open a main window share: one offscreen
// application per program and a settings file that keeps the window quiet
// (no audio device, no update check, no reopened file, no MIDI input).

#include "shell/application.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tavlo::bench {

// Offscreen unless the caller names a platform.
inline void useOffscreenPlatform()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Made on first use and kept to the end of the program.
inline TavloApplication& benchApplication(const char* programName)
{
    static TavloApplication* app = [programName] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static QByteArray name(programName);
        static char* argv[] = {name.data(), nullptr};
        return new TavloApplication(argc, argv);
    }();
    return *app;
}

// "TavloGuitar.ini" in `dir` with the quiet settings and `extra` after them;
// an empty string when it cannot be written.
inline QString writeBenchSettings(const QTemporaryDir& dir, const QByteArray& extra = {})
{
    const QString path = dir.filePath(QStringLiteral("TavloGuitar.ini"));
    const QByteArray text = "[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\nReopenLastFile=false\n"
                            "[MIDIInput]\nEnabled=false\n"
                            + extra;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

}  // namespace tavlo::bench
