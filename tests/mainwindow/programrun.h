/*
 * Gives each test a private place to run the program in and collects the outcome in one value. The
 * constructor writes the settings file, and run() then points the child's environment to the same
 * folders, so several runs of one runner see each other's settings and data.
 */
#pragma once

// Runs the program as a whole process: offscreen, with temporary
// configuration and data folders whose settings file selects no output
// device and no update check.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tavlo::test {

struct ProgramResult {
    bool finished = false;
    // Stays -1 for a run that crashed, was killed or did not start; finished tells a timeout from
    // a crash.
    int exitCode = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;
};

class ProgramRunner {
public:
    ProgramRunner()
    {
        QDir(root.path()).mkpath(QStringLiteral("config/Tavlo Guitar"));
        QDir(root.path()).mkpath(QStringLiteral("data"));
        QFile ini(root.filePath(QStringLiteral("config/Tavlo Guitar/TavloGuitar.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\n");
    }

    QString path(const QString& name) const { return root.filePath(name); }

    ProgramResult run(const QStringList& arguments, int timeoutMs = 60000,
                      const QString& program = QStringLiteral(TAVLO_TEST_PROGRAM)) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        // The temporary folder also serves as the runtime folder, so runs of different runners
        // share no files there.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root.path());
        ProgramResult result;
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        result.finished = process.waitForFinished(timeoutMs);
        result.elapsedMs = clock.elapsed();
        // A process that overran its time is killed and waited for before its output is read, so
        // the text written until then is still returned.
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // Deleted with its contents when the runner goes, so paths from path() must not be used after
    // that.
    QTemporaryDir root;
};

}  // namespace tavlo::test
