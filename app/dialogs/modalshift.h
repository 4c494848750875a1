#pragma once

#include "model/json.h"
#include "dialogs/scopecontrols.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace tavlo::dialogs {

// Rewrites a passage from one scale into another on the same root: notes on
// a degree of the current scale move to the same degree of the target scale,
// then every track is re-fretted within its tuning.
class ModalShift : public QDialog {
    Q_OBJECT

public:
    ModalShift(const Json& song, int track, int bar, QWidget* parent, QString settingsPath,
               std::vector<int> transpositions);

    void setCurrentScale(int root, int scale);
    void updateMatchingNotes();
    void accept() override;
    void done(int r) override;

    // The song record after an accepted run.
    const Json& shifted() const { return resultSong; }
    int storedScope() const { return stored; }

    // Filled by the caller from the score view's selection.
    int selectionFirstBar = -1;
    int selectionLastBar = 0;
    int selectionVoice = 0;
    std::int64_t selectionStartTick = 0;
    std::int64_t selectionEndTick = 0;
    bool selectionWholeBars = false;

    ScopeControls scope;
    QComboBox* root = nullptr;
    QToolButton* sourceScale = nullptr;
    QToolButton* targetScale = nullptr;
    QToolButton* detect = nullptr;
    QLabel* matching = nullptr;

private:
    void openDetection();
    // Calls `visit(trackIndex, track, note)` for every note the range covers
    // on a pitched track whose string and fret are valid, dead notes aside.
    template <class Visit>
    void walk(Json& song, Visit&& visit) const;

    Json song;
    int track;
    QString settingsPath;
    std::vector<int> transpositions;
    int stored = ScopeControls::WholeTrack;
    Json resultSong;
};

// A scale chooser: a tool button with one submenu per scale group; choosing
// a scale sets the button's "ScaleIndex" and text and recounts `dialog`.
QToolButton* fillScaleMenu(QWidget* dialog, const char* objectName, int scaleIndex);

}  // namespace tavlo::dialogs
