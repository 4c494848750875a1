#pragma once

#include "model/json.h"
#include "dialogs/scopecontrols.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavlo::dialogs {

// Ranks every (root, scale) pair of the scale library by how well it
// explains the pitched notes of a part of the score and hands the applied
// pair to `onApply`. Reads its own copy of the song, never the document.
class IntelligentScaleDetection : public QDialog {
    Q_OBJECT

public:
    struct Candidate {
        double score;
        double coverage;
        double confidence;
        QString label;
        QString notes;
        int root;
        int scale;
    };

    IntelligentScaleDetection(const Json& song, int track, int bar, QWidget* parent);

    // Fills the results from the current range and options.
    void analyze();

private:
    // The song as the dialog was opened with: a modal loop may replace the
    // document the opener passed.
    const Json songCopy;

public:
    const Json& song;
    std::vector<int> transpositions;
    int track;
    int bar;
    int selectionFirstBar = -1;
    int selectionLastBar = 0;
    int selectionVoice = 0;
    std::int64_t selectionStartTick = 0;
    std::int64_t selectionEndTick = 0;
    bool selectionWholeBars = false;

    ScopeControls scope;
    QRadioButton* barRange = nullptr;
    QRadioButton* selectionOnly = nullptr;
    QRadioButton* wholeTrack = nullptr;
    QSpinBox* firstBar = nullptr;
    QSpinBox* lastBar = nullptr;
    QCheckBox* allTracks = nullptr;
    QCheckBox* basicOnly = nullptr;
    QTreeWidget* results = nullptr;
    QPushButton* setScale = nullptr;
    QTimer analysisTimer;
    std::function<void(int root, int scale)> onApply;

    // Counts the analyses (tests).
    int analysisCount = 0;

    // The weight of a beat: its length in quarter notes.
    static double beatWeight(const Json& duration);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleAnalysis();
    void onAnalysisTimeout();
    void updateApplyButton();
    void applySelectedScale();
    void onResultDoubleClicked(QTreeWidgetItem* item, int column);
    void runAnalysis();
};

}  // namespace tavlo::dialogs
