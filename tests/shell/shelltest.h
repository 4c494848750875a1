#pragma once

// Small helpers of the shell and main-window tests: one offscreen
// application for the whole test program, and fixture files.

#include "shell/application.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace tavlo::test {

// The process-wide application object, made on first use with the program's
// identity (the settings folder is named after it).
inline TavloApplication& application()
{
    static TavloApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
        return new TavloApplication(argc, argv);
    }();
    return *app;
}

// The assets folder of the source tree (holds gpp/General MIDI.gpp).
inline QString sourceAssetsDir()
{
    return QStringLiteral(TAVLO_SOURCE_ASSETS_DIR);
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// 128 program names "<prefix> 1" ... "<prefix> 128", one per line.
inline QByteArray patchText(const QString& prefix, const char* lineEnd = "\n")
{
    QByteArray text;
    for (int i = 1; i <= 128; ++i)
        text += (prefix + QStringLiteral(" %1").arg(i)).toUtf8() + lineEnd;
    return text;
}

}  // namespace tavlo::test
