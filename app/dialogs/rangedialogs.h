#pragma once

// Dialogs that choose a bar range and a few options for a command their
// opener carries out: the loop of looped playback, the bars of a copy, cut,
// paste or clear, and the bars of the automatic finger positioning. Bar
// numbers shown are 1-based; the first bar is never after the last.

#include "model/json.h"

#include <QDialog>
#include <QString>

class QRadioButton;
class QSpinBox;

namespace tavlo::dialogs {

// Range kinds as the opener remembers them.
enum LoopRangeKind { LoopWholeSong = 0, LoopBarRange = 1, LoopSelection = 2 };

class LoopOptions : public QDialog {
public:
    // firstBar and lastBar are 0-based, negative for none (the cursor bar is taken).
    LoopOptions(const Json& song, int cursorBar, QWidget* parent, bool speedTrainer, int startPercent,
                int finalPercent, int stepPercent, int rangeKind, int firstBar, int lastBar, bool hasSelection);

    QSpinBox* startTempo = nullptr;   // "StartTempoPercent"
    QSpinBox* endTempo = nullptr;     // "EndTempoPercent"
    QSpinBox* tempoStep = nullptr;    // "TempoStepPercent"
    QSpinBox* firstBar = nullptr;     // "LoopFirstBar"
    QSpinBox* lastBar = nullptr;      // "LoopLastBar"
    QRadioButton* simpleLoop = nullptr;
    QRadioButton* speedTrainer = nullptr;
    QRadioButton* wholeSong = nullptr;
    QRadioButton* barRange = nullptr;
    QRadioButton* selection = nullptr;
};

class ClipboardRange : public QDialog {
public:
    // `action` is "Copy", "Cut", "Paste" or "Clear Bars"; `bar` is 0-based;
    // `canApply` matters only for "Paste" (a copied bar range is held).
    ClipboardRange(const Json& song, int track, int bar, const QString& action, bool canApply, QWidget* parent);

    // "LastBar" - 1, or "FirstBar" - 1 for a paste.
    int lastBarIndex() const;
    // "Paste %1 bar%2 (%3)?" in the dialog's "PasteConfirmation" label, when it has one.
    static void updatePasteConfirmation(QDialog* dialog, int barCount, bool allTracks);

    QSpinBox* firstBar = nullptr;     // "FirstBar"
    QSpinBox* lastBar = nullptr;      // "LastBar"
    QSpinBox* pasteCount = nullptr;   // "PasteCount", 1..2147483647
    QRadioButton* allTracks = nullptr;
    QRadioButton* currentTrackOnly = nullptr;
    QRadioButton* pasteAtSelection = nullptr;
    QRadioButton* pasteBeforeSelection = nullptr;
    QRadioButton* pasteAtEnd = nullptr;
    int track = 0;
    QString action;
};

}  // namespace tavlo::dialogs
