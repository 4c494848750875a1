#include "panes/instrumenttoolbar.h"

InstrumentToolbar::InstrumentToolbar(const QString& name, const QString& title, QWidget* parent)
    : QToolBar(title, parent)
{
    setObjectName(name);
}
