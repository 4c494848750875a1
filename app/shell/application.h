#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavlo {

// Name, display name "Tavlo Guitar", version and the Fusion style.
void applyApplicationIdentity();

// "Tavlo Guitar 1.5.12": the program as files it writes name their maker
// (a PDF's Creator).
QString programNameAndVersion();

}  // namespace tavlo

// The program's application object. File-open events queue their paths
// until the open-file handler exists; after that they go straight to it.
// A std::exception that escapes an event handler ends the event loop with
// exit code 1 and its text is kept for the start-up error report.
class TavloApplication : public QApplication {
    Q_OBJECT

public:
    TavloApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The score to open at start-up: `positional` when given, else the last
    // queued file-open path. The queue is emptied either way.
    QString takeStartupScore(const QString& positional);

    std::function<void(QString)> openFileHandler;
    QStringList pendingFiles;
    // Text of the first exception that escaped an event handler; empty when none did.
    QString escapedError;

protected:
    bool event(QEvent* event) override;
};
