#pragma once

// Range choosers of the clipboard and bar commands: which bars to copy, cut
// or paste over, and which bars, voices and tracks a command covers.

#include "model/json.h"

#include <QDialog>
#include <QGroupBox>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace tavlo::dialogs {

// "Copy", "Cut" or "Paste" bars: the bar range, the tracks and, for a paste,
// the placement and the repeat count.
class ClipboardRange : public QDialog {
public:
    ClipboardRange(const Json& song, int track, int bar, const QString& verb, bool hasPayload, QWidget* parent);

    // 0-based last bar: the first bar for a paste, else the last bar.
    int lastBarIndex() const;
    // "Paste %1 bar%2 (%3)?" for a paste dialog.
    void updatePasteConfirmation(int count, bool allTracks);

    QString verb;
    QSpinBox* firstBar = nullptr;
    QSpinBox* lastBar = nullptr;
    QSpinBox* pasteCount = nullptr;
    QRadioButton* allTracks = nullptr;
    QRadioButton* currentTrackOnly = nullptr;
    QRadioButton* pasteAtSelection = nullptr;
    QRadioButton* pasteBeforeSelection = nullptr;
    QRadioButton* pasteAtEnd = nullptr;
    QLabel* pasteConfirmation = nullptr;
};

// "Apply to": bars, voices and tracks.
class Range : public QGroupBox {
public:
    Range(const Json& song, int track, int bar, QWidget* parent);

    QSpinBox* firstBar = nullptr;
    QSpinBox* lastBar = nullptr;
    QComboBox* voiceScope = nullptr;
    QListWidget* trackScope = nullptr;
};

// At least one track row is checked.
bool anyRowChecked(const Range& range);
// Keeps `ok` enabled exactly while a track row is checked.
void enableOkWhenAnyChecked(const Range& range, QWidget* ok);

}  // namespace tavlo::dialogs
