/*
 * Sets the application's identity and extends Qt's application object with error capture and
 * file-open handling. Files the system asks to open go to openFileHandler when it is set, and
 * otherwise wait in pendingFiles until takeStartupScore() collects them.
 */
#include "shell/application.h"
#include "shell/version.h"

#include <QFileOpenEvent>
#include <QStyleFactory>
#include <QUrl>

#include <exception>

namespace tavlo {

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavlo Guitar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVLO_VERSION));
    QApplication::setStyle(QStringLiteral("Fusion"));
}

QString programNameAndVersion()
{
    return QStringLiteral("Tavlo Guitar " TAVLO_VERSION);
}

}  // namespace tavlo

TavloApplication::TavloApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TavloApplication::notify(QObject* receiver, QEvent* event)
{
    // Exceptions may not travel through Qt's event dispatch: stop them here.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // The first error is kept, since later ones may only follow from it.
        if (escapedError.isEmpty())
            escapedError = QString::fromUtf8(error.what());
        if (escapedError.isEmpty())
            escapedError = QStringLiteral("Unknown error");
        // This is Qt's exit(), which asks the event loop to return 1 and does not end the process
        // on the spot.
        exit(1);
    }
    return false;
}

bool TavloApplication::event(QEvent* event)
{
    if (event->type() != QEvent::FileOpen)
        return QApplication::event(event);
    auto* open = static_cast<QFileOpenEvent*>(event);
    QString path = open->file();
    if (path.isEmpty())
        path = open->url().toLocalFile();
    if (path.isEmpty())
        return QApplication::event(event);
    if (openFileHandler)
        openFileHandler(path);
    else
        pendingFiles.append(path);
    event->accept();
    return true;
}

QString TavloApplication::takeStartupScore(const QString& positional)
{
    QString path = positional;
    // A path given by the caller wins over waiting files; among those the latest is taken, and the
    // rest are dropped either way.
    if (path.isEmpty() && !pendingFiles.isEmpty())
        path = pendingFiles.last();
    pendingFiles.clear();
    return path;
}
