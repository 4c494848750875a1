#pragma once

#include <QString>
#include <QToolBar>

// A toolbar that holds one instrument pane (keyboard, fretboard or drum
// machine). The panes themselves are not part of this build: the toolbar
// is empty.
class InstrumentToolbar : public QToolBar {
    Q_OBJECT

public:
    InstrumentToolbar(const QString& objectName, const QString& title, QWidget* parent = nullptr);
};
