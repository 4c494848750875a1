/*
 * Builds the group box in which a dialog asks what part of the score to work on, and turns the
 * answer into bar numbers. The radio buttons hold the choice, scope reads it back, and span
 * converts it to a zero-based range with both ends included. load and save carry the choice
 * through an INI file.
 */
#include "dialogs/scopecontrols.h"

#include "dialogs/builders.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>

namespace tavlo::dialogs {

ScopeControls::ScopeControls(const ScopeTexts& t, int bars, int bar, QWidget* parent) : texts(t), cursorBar(bar)
{
    const QString prefix = QString::fromLatin1(t.prefix);
    group = new QGroupBox(t.title, parent);
    auto* grid = new QGridLayout(group);
    barRange = new QRadioButton(QStringLiteral("Bar range"), group);
    barRange->setObjectName(prefix + QStringLiteral("BarRange"));
    // A score without bars still gets a spin box range of 1 to 1. The boxes count from 1, while
    // bar counts from 0.
    const int top = std::max(bars, 1);
    firstBar = makeSpinBox("FirstBar", 1, top, bar + 1);
    lastBar = makeSpinBox("LastBar", 1, top, bar + 1);
    if (t.spinWidth > 0) {
        firstBar->setFixedWidth(t.spinWidth);
        lastBar->setFixedWidth(t.spinWidth);
    }
    grid->addWidget(barRange, 0, 0);
    grid->addWidget(firstBar, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), group), 0, 2);
    grid->addWidget(lastBar, 0, 3);
    selection = new QRadioButton(QStringLiteral("Selection only"), group);
    selection->setObjectName(prefix + QStringLiteral("Selection"));
    selection->setEnabled(false);
    grid->addWidget(selection, 1, 0, 1, 4);
    wholeTrack = new QRadioButton(QStringLiteral("Whole track"), group);
    wholeTrack->setObjectName(prefix + QStringLiteral("WholeTrack"));
    wholeTrack->setChecked(true);
    grid->addWidget(wholeTrack, 2, 0, 1, 4);
    allTracks = new QCheckBox(t.allTracksText, group);
    allTracks->setObjectName(prefix + QStringLiteral("AllTracks"));
    allTracks->setChecked(t.allTracksInitially);
    grid->addWidget(allTracks, 3, 0, 1, 4);

    // barRange starts unchecked and has emitted no toggled signal yet, so the initial state has to
    // be set by hand.
    firstBar->setEnabled(false);
    lastBar->setEnabled(false);
    QObject::connect(barRange, &QRadioButton::toggled, firstBar, &QSpinBox::setEnabled);
    QObject::connect(barRange, &QRadioButton::toggled, lastBar, &QSpinBox::setEnabled);
    keepRangeOrdered(firstBar, lastBar);
}

// Returns the stored scope but checks a button only for BarRange. A stored Selection is left to
// the caller, since that button starts disabled. Without a path or settings group the controls
// stay as built.
int ScopeControls::load(const QString& settingsPath)
{
    if (settingsPath.isEmpty() || texts.settingsGroup.isEmpty())
        return WholeTrack;
    QSettings s(settingsPath, QSettings::IniFormat);
    const QString g = texts.settingsGroup + QLatin1Char('/');
    allTracks->setChecked(s.value(g + QStringLiteral("AllTracks"), false).toBool());
    // Out of range values are pulled in, so a stored 7 reads as 2.
    const int stored = std::clamp(s.value(g + QStringLiteral("Scope"), int(WholeTrack)).toInt(), 0, 2);
    if (stored == BarRange) {
        // The spin boxes clamp values beyond the current score.
        firstBar->setValue(s.value(g + QStringLiteral("First"), cursorBar + 1).toInt());
        lastBar->setValue(s.value(g + QStringLiteral("Last"), cursorBar + 1).toInt());
        // Unchecks the whole track button, as radio buttons in one group box exclude each other,
        // and enables both spin boxes through toggled.
        barRange->setChecked(true);
    }
    return stored;
}

void ScopeControls::save(const QString& settingsPath) const
{
    if (settingsPath.isEmpty() || texts.settingsGroup.isEmpty())
        return;
    QSettings s(settingsPath, QSettings::IniFormat);
    const QString g = texts.settingsGroup + QLatin1Char('/');
    s.setValue(g + QStringLiteral("AllTracks"), allTracks->isChecked());
    s.setValue(g + QStringLiteral("Scope"), scope());
    // The bars are written for every scope, though load reads them only for BarRange.
    s.setValue(g + QStringLiteral("First"), firstBar->value());
    s.setValue(g + QStringLiteral("Last"), lastBar->value());
}

int ScopeControls::scope() const
{
    return barRange->isChecked() ? BarRange : selection->isChecked() ? Selection : WholeTrack;
}

// Boxes showing 3 and 5 give 2 and 4. A whole track of 8 bars gives 0 and 7, and one of 0 bars
// gives a last of -1, an empty range. Selection bounds pass through unchanged.
void ScopeControls::span(int selectionFirst, int selectionLast, int bars, int& first, int& last) const
{
    switch (scope()) {
    case BarRange:
        first = firstBar->value() - 1;
        last = lastBar->value() - 1;
        break;
    case Selection:
        first = selectionFirst;
        last = selectionLast;
        break;
    default:
        first = 0;
        last = bars - 1;
    }
}

}  // namespace tavlo::dialogs
