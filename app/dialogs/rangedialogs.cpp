/*
 * Builds two dialogs that only collect input: the song is read for its number of bars, and the
 * choices stay in public widgets for the opener to read. Bars arrive 0-based and are shown
 * 1-based, so the constructors add one on the way in, and lastBarIndex() takes it off again. Both
 * dialogs link their first and last bar through keepRangeOrdered and end in the same OK and Cancel
 * row. The small helpers at the top serve both constructors.
 */
#include "dialogs/rangedialogs.h"

#include "dialogs/builders.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo::dialogs {

namespace {

// Gives 0 when the song is no object or its headers are missing or no array. Both constructors
// raise that to 1, so the bar boxes still get a valid range of 1 to 1.
int headerCount(const Json& song)
{
    if (!song.is_object())
        return 0;
    const auto headers = song.find("measureHeaders");
    return headers != song.end() && headers->is_array() ? int(headers->size()) : 0;
}

// The line is created without a parent and gets one when it is added to a layout, so each call has
// to be followed by addWidget.
QFrame* separator()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Qt makes radio buttons with the same parent exclusive, so the parent passed here decides which
// buttons switch each other off.
QRadioButton* radio(QWidget* parent, const char* text, const char* name)
{
    auto* button = new QRadioButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Returns the box so that the caller can name it or reach its OK button, as the clipboard dialog
// does to disable it.
QDialogButtonBox* okCancel(QDialog* dialog, QVBoxLayout* layout)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->accept(); });
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, [dialog] { dialog->reject(); });
    layout->addWidget(box);
    return box;
}

}  // namespace

LoopOptions::LoopOptions(const Json& song, int cursorBar, QWidget* parent, bool speedTrainerOn, int startPercent,
                         int finalPercent, int stepPercent, int rangeKind, int first, int last, bool hasSelection)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PlayLoopedDialog"));
    setWindowTitle(QStringLiteral("Play Looped"));
    auto* layout = new QVBoxLayout(this);

    auto* rangeBox = new QGroupBox(QStringLiteral("Loop Range"));
    auto* rangeColumn = new QVBoxLayout(rangeBox);
    wholeSong = radio(rangeBox, "Whole song", "LoopWholeSong");
    barRange = radio(rangeBox, "Bar range", "LoopBarRange");
    rangeColumn->addWidget(wholeSong);
    rangeColumn->addWidget(barRange);
    const int bars = std::max(1, headerCount(song));
    // A negative first takes the cursor bar: first -1 with cursorBar 4 opens at 5, or at 3 in a
    // song of three bars. A negative last repeats "from", while last 7 gives 8.
    const int from = std::clamp((first >= 0 ? first : cursorBar) + 1, 1, bars);
    const int to = std::clamp(last >= 0 ? last + 1 : from, 1, bars);
    firstBar = makeSpinBox("LoopFirstBar", 1, bars, from);
    lastBar = makeSpinBox("LoopLastBar", 1, bars, to);
    firstBar->setFixedWidth(66);
    lastBar->setFixedWidth(66);
    // Inputs out of order open as a one-bar range at "from".
    if (lastBar->value() < firstBar->value())
        lastBar->setValue(firstBar->value());
    keepRangeOrdered(firstBar, lastBar);
    auto* barRow = new QHBoxLayout;
    barRow->addSpacing(24);
    barRow->addWidget(firstBar);
    barRow->addWidget(new QLabel(QStringLiteral("to")));
    barRow->addWidget(lastBar);
    barRow->addStretch();
    rangeColumn->addLayout(barRow);
    selection = radio(rangeBox, "Current selection", "LoopSelection");
    selection->setEnabled(hasSelection);
    rangeColumn->addWidget(selection);
    layout->addWidget(rangeBox);

    // A remembered selection range without a current selection falls through to the whole song, so
    // the disabled button is not the checked one.
    if (rangeKind == LoopSelection && hasSelection)
        selection->setChecked(true);
    else if (rangeKind == LoopBarRange)
        barRange->setChecked(true);
    else
        wholeSong->setChecked(true);
    // The bar boxes can be edited only while "Bar range" is chosen; disabling them keeps their
    // numbers for a switch back.
    auto syncBars = [this] {
        firstBar->setEnabled(barRange->isChecked());
        lastBar->setEnabled(barRange->isChecked());
    };
    for (QRadioButton* button : {wholeSong, barRange, selection})
        connect(button, &QRadioButton::toggled, this, syncBars);
    // The first choice was made before the signals were connected, so the boxes need this one
    // direct call to match it.
    syncBars();

    // The mode buttons have their own group box as parent, which keeps their choice independent of
    // the range buttons above.
    auto* modeBox = new QGroupBox(QStringLiteral("Playback Mode"));
    auto* modeColumn = new QVBoxLayout(modeBox);
    simpleLoop = radio(modeBox, "Simple Loop", "SimpleLoop");
    speedTrainer = radio(modeBox, "Speed Trainer", "SpeedTrainer");
    (speedTrainerOn ? speedTrainer : simpleLoop)->setChecked(true);
    modeColumn->addWidget(simpleLoop);
    modeColumn->addWidget(speedTrainer);
    auto* parameters = new QWidget;
    parameters->setObjectName(QStringLiteral("SpeedTrainerParameters"));
    auto* grid = new QGridLayout(parameters);
    grid->setContentsMargins(16, 4, 0, 4);
    // Start and final tempo begin at 1, so neither can be zero percent; the step may be 0. Nothing
    // orders the two tempos, so the final one may lie below the start.
    startTempo = makeSpinBox("StartTempoPercent", 1, 999, startPercent);
    endTempo = makeSpinBox("EndTempoPercent", 1, 999, finalPercent);
    tempoStep = makeSpinBox("TempoStepPercent", 0, 999, stepPercent);
    const std::pair<const char*, QSpinBox*> rows[] = {
        {"Start Tempo:", startTempo}, {"Final Tempo:", endTempo}, {"Tempo Change per Loop:", tempoStep}};
    for (int r = 0; r < 3; ++r) {
        rows[r].second->setFixedWidth(60);
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r].first)), r, 0);
        grid->addWidget(rows[r].second, r, 1);
        grid->addWidget(new QLabel(QStringLiteral("%")), r, 2);
    }
    modeColumn->addWidget(parameters);
    // Disabling the container disables the three boxes in it. The state is set once by hand
    // because the button was checked before the connection below exists.
    parameters->setEnabled(speedTrainer->isChecked());
    connect(speedTrainer, &QRadioButton::toggled, parameters, &QWidget::setEnabled);
    layout->addWidget(modeBox);

    okCancel(this, layout)->setObjectName(QStringLiteral("LoopButtons"));
    // Ties the window to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Creates the controls of all actions and hides those the current one does not use, so the
// pointers are valid whichever action was given. The action text is also the window title and the
// start of the object name: "Copy" gives "CopyBarsDialog".
ClipboardRange::ClipboardRange(const Json& song, int trackIndex, int bar, const QString& actionText, bool canApply,
                               QWidget* parent)
    : QDialog(parent), track(trackIndex), action(actionText)
{
    setObjectName(action + QStringLiteral("BarsDialog"));
    setWindowTitle(action);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    // Both ends start on the given bar: bar 6 opens as 7 to 7.
    const int bars = std::max(1, headerCount(song));
    firstBar = makeSpinBox("FirstBar", 1, bars, bar + 1);
    lastBar = makeSpinBox("LastBar", 1, bars, bar + 1);
    pasteCount = makeSpinBox("PasteCount", 1, 2147483647, 1);
    for (QSpinBox* box : {firstBar, lastBar, pasteCount})
        box->setFixedWidth(65);
    keepRangeOrdered(firstBar, lastBar);

    // All five buttons have the dialog as parent and so form one exclusive group. Checking a paste
    // position leaves both track buttons unchecked, so these two carry an answer only for the
    // other actions.
    allTracks = radio(this, "All tracks", "AllTracks");
    currentTrackOnly = radio(this, "Current track only", "CurrentTrackOnly");
    pasteAtSelection = radio(this, "Place the clipboard at the selection", "PasteAtSelection");
    pasteBeforeSelection = radio(this, "Insert the clipboard before the selection", "PasteBeforeSelection");
    pasteAtEnd = radio(this, "Add the clipboard at the end of the score", "PasteAtEnd");

    const bool paste = action == QLatin1String("Paste");
    if (paste) {
        // The object name matters: updatePasteConfirmation() finds the label by it to replace this
        // first text.
        auto* confirmation = new QLabel(QStringLiteral("Paste at bar ") + QString::number(bar + 1) + QLatin1Char('?'));
        confirmation->setObjectName(QStringLiteral("PasteConfirmation"));
        layout->addWidget(confirmation);
        layout->addWidget(separator());
        for (QRadioButton* button : {pasteAtSelection, pasteBeforeSelection, pasteAtEnd})
            layout->addWidget(button);
        pasteAtSelection->setChecked(true);
        layout->addWidget(separator());
        auto* countRow = new QHBoxLayout;
        countRow->addWidget(new QLabel(QStringLiteral("Number of pasting")));
        countRow->addWidget(pasteCount);
        countRow->addStretch();
        layout->addLayout(countRow);
        // The two bar boxes enter no layout here, and a layout is what would give them a parent.
        // setParent lets the dialog own them, and hide keeps them from showing up in its corner.
        for (QWidget* hidden : std::initializer_list<QWidget*>{firstBar, lastBar, allTracks, currentTrackOnly}) {
            hidden->setParent(this);
            hidden->hide();
        }
    } else {
        auto* barRow = new QHBoxLayout;
        barRow->addWidget(new QLabel(QStringLiteral("Bars")));
        barRow->addStretch();
        barRow->addWidget(firstBar);
        barRow->addWidget(new QLabel(QStringLiteral("to")));
        barRow->addWidget(lastBar);
        layout->addLayout(barRow);
        if (action == QLatin1String("Cut")) {
            // The button is checked although hidden, so code reading allTracks gets the right
            // answer for a cut too.
            allTracks->setChecked(true);
            allTracks->hide();
            currentTrackOnly->hide();
            layout->addWidget(new QLabel(QStringLiteral("Cuts bars on all tracks.")));
        } else {
            auto* grid = new QGridLayout;
            grid->addWidget(new QLabel(QStringLiteral("Apply to")), 0, 0);
            grid->addWidget(currentTrackOnly, 0, 1);
            grid->addWidget(allTracks, 1, 1);
            currentTrackOnly->setChecked(true);
            layout->addLayout(grid);
        }
        // As with the bar boxes of a paste, the unused count box needs the dialog as owner because
        // no layout takes it.
        pasteCount->setParent(this);
        pasteCount->hide();
        for (QRadioButton* button : {pasteAtSelection, pasteBeforeSelection, pasteAtEnd})
            button->hide();
    }

    layout->addWidget(separator());
    QDialogButtonBox* box = okCancel(this, layout);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("ApplyClipboard"));
    // Only a paste can be blocked: with canApply false, OK is disabled for "Paste" and stays
    // enabled for the other actions.
    ok->setEnabled(canApply || !paste);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Boxes showing 3 to 8 give 7. A paste has one target bar, held in the hidden first box.
int ClipboardRange::lastBarIndex() const
{
    return (action == QLatin1String("Paste") ? firstBar : lastBar)->value() - 1;
}

// Works on a plain QDialog pointer through the label's name. A null dialog, or one opened for
// another action, has no such label and is left alone.
void ClipboardRange::updatePasteConfirmation(QDialog* dialog, int barCount, bool allTracks)
{
    auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("PasteConfirmation")) : nullptr;
    if (!label)
        return;
    // One bar with allTracks false reads "Paste 1 bar (current track)?", three bars with it true
    // "Paste 3 bars (all tracks)?".
    label->setText(QStringLiteral("Paste %1 bar%2 (%3)?")
                       .arg(barCount)
                       .arg(barCount == 1 ? QString() : QStringLiteral("s"))
                       .arg(allTracks ? QStringLiteral("all tracks") : QStringLiteral("current track")));
}

}  // namespace tavlo::dialogs
