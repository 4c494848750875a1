#pragma once

// The chord diagram dialog: a beat's chord spelled from lists, fretted from
// the voicings or by hand on the diagram, picked from the chords used in the
// track or from the personal chord library ("Chords/Library" in the settings
// file), and listened to.

#include "dialogs/effectdialog.h"
#include "model/json.h"
#include "theory/chords.h"

#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

class ChordDiagramPreview;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPoint;
class QSpinBox;
class QToolButton;

namespace tavlo::chords {

// A chord that carries only its name: blank(stringCount) with "newFormat"
// false, the name, "firstFret" 0, the spelling keys and "show" present but
// null, and empty "omissions" and "fingerings".
Json nameOnlyChord(const QString& name, int stringCount);

// The definition of a Chord record read without throwing: a member of the
// wrong type counts as its default, values are clamped to their ranges.
Definition safeDefinition(const Json& chord);

}  // namespace tavlo::chords

class ChordDiagramDialog : public EffectDialogBase {
public:
    // `chord`: a Chord record or null (a beat without a chord). A string count
    // outside 1..7 is clamped; a tuning of at least that many entries gives its
    // first ones, a shorter one is replaced by 64, 59, 55, 50, 45, 40, 35.
    // `usedChords`: the track's chords in score order; `settingsPath` empty
    // means no library; `nameShift` is added to sounding pitches before they
    // are named.
    ChordDiagramDialog(const tavlo::Json& chord, int stringCount, QWidget* parent, const std::vector<int>& tuning,
                       int capo, const tavlo::Json& usedChords, QString settingsPath, int fretCount, int nameShift);

    // Runs a pending voicing search, takes the result and saves the library.
    void accept() override;
    tavlo::Json currentEffect() const override;
    // The spelling the lists show.
    tavlo::chords::Definition definition() const;

    // Plays the given MIDI pitches as one chord; set by the opener.
    std::function<void(const std::vector<int>&)> audition;

    // The operations behind the controls, public for the opener and tests.
    void updateName(bool keepOmissions);
    void setChordName(const QString& text);
    void setSharp(bool sharp);
    void onRootChanged(int row);
    void onBassDegreeChosen(int index);
    void onNameEdited(const QString& text);
    void refreshVoicings();
    void showVoicing(int row);
    void refreshAlternativeNames();
    void applyChord(const tavlo::Json& source, bool syncNames);
    void onChordItemClicked(QListWidgetItem* item);
    void onListenClicked();
    void onUseDiagramClicked();
    void onClearClicked();
    void syncNameControls();
    void syncDiagramControls();
    void refreshLibrary();

    // The diagram editor.
    void onStringClicked(int string, int fret);
    void onStringsDragged(int fromString, int toString, int fret);
    void chooseFingering(int string, const QPoint& globalPosition);
    void setFingering(int string, int value);
    void onFingerButtonClicked(int string);
    void editBarre(int row, bool checked);

    // The library buttons.
    void addToLibrary();
    void removeFromLibrary();
    void updateLibraryEntry();
    void moveLibraryEntry(int step);

    std::vector<QSpinBox*> stringSpins;
    std::vector<QToolButton*> fingerButtons;
    std::array<QCheckBox*, 5> barreBoxes{};
    std::array<QCheckBox*, 7> degreeBoxes{};
    std::array<QLabel*, 7> degreeNotes{};
    ChordDiagramPreview* preview = nullptr;

    tavlo::Json chord;
    tavlo::Json library = tavlo::Json::array();
    // Library entries made for another string count: neither shown nor
    // edited, written back unchanged ahead of the shown ones.
    tavlo::Json otherLibraryEntries = tavlo::Json::array();
    std::vector<int> tuning;
    int capo = 0;
    int nameShift = 0;
    int fretCount = 24;
    QString settingsPath;
    bool syncing = true;
    bool cleared = false;
    std::vector<tavlo::Json> voicings;
    QTimer voicingTimer;

private:
    void buildWidgets();
    void loadLibrary();
    void saveLibrary() const;
    void markDialogEdited();
    void showDegrees(const tavlo::chords::Definition& d);
    void normaliseStrings(tavlo::Json& record) const;
    int stringCount() const { return int(stringSpins.size()); }
    int stringLimit(int string) const;

    int n = 6;
    QListWidget* rootList = nullptr;
    QListWidget* qualityList = nullptr;
    QListWidget* extensionList = nullptr;
    QListWidget* tonalityList = nullptr;
    QListWidget* fifthList = nullptr;
    QListWidget* ninthList = nullptr;
    QListWidget* eleventhList = nullptr;
    QCheckBox* addBox = nullptr;
    QButtonGroup* modeGroup = nullptr;
    QComboBox* inversionCombo = nullptr;
    QComboBox* bassCombo = nullptr;
    QLabel* voicingCounter = nullptr;
    QListWidget* alternativeList = nullptr;
    QListWidget* usedList = nullptr;
    QListWidget* libraryList = nullptr;
    QListWidget* solutionList = nullptr;
    QLabel* omissionsHint = nullptr;
    QCheckBox* useDiagramBox = nullptr;
    QCheckBox* fingeringBox = nullptr;
    QLineEdit* nameEdit = nullptr;
    QSpinBox* firstFretSpin = nullptr;
};
