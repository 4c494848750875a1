#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Checks the maker's server for a newer version. This build makes no network
// request: each check is only recorded (when, manual or automatic, and for
// which parent window).
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    struct Check {
        bool manual = false;
        QPointer<QWidget> parent;
        qint64 elapsedMs = 0;  // since the checker was made
    };

    UpdateChecker(QObject* parent, QString settingsFile);

    void check(bool manual, QWidget* parent);

    QString settingsFile;
    // Closes the application when the user follows the download link.
    std::function<void()> closeApplication;
    QList<Check> checks;

private:
    QElapsedTimer clock;
};
