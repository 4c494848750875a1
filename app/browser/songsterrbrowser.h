#pragma once

// The tab-browser dialog. This build downloads nothing: `exec` records the
// call and returns the result and path that a caller prepared.

#include <QDialog>
#include <QString>

class SongsterrBrowser : public QDialog {
    Q_OBJECT

public:
    explicit SongsterrBrowser(QWidget* parent = nullptr);

    int exec() override;

    // The written score file after an accepted run; empty otherwise.
    QString downloadedPath;

    // What the next run of any browser reports.
    static int nextResult;
    static QString nextPath;
};
