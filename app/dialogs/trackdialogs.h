#pragma once

// The track dialogs: where a new track goes ("Add a Track"), the track's
// properties with its tuning and the tuning library ("Track Properties"),
// and its MIDI program ("Instruments"). Each edits a copy of the track
// record; the opener commits the result.

#include "model/json.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRect;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tavlo {

class TuningCapoOverlay;
class TuningStringLine;

class AddTrackDialog : public QDialog {
public:
    explicit AddTrackDialog(QWidget* parent);

    QButtonGroup* typeGroup = nullptr;      // 0 instrument, 1 drums
    QButtonGroup* positionGroup = nullptr;  // 0 first, 1 last, 2 before, 3 after
};

class AddTrackPropertiesDialog : public QDialog {
public:
    AddTrackPropertiesDialog(const Json& track, QWidget* parent, QString settingsFile, bool newTrack,
                             QStringList patchNames);

    int exec() override;
    void accept() override;
    // The edited track record; valid after an accepted run.
    const Json& result() const { return edited; }

    // The pitches of the shown strings as a JSON array, string 1 first.
    Json currentTuning() const;
    void listenTuning();
    void shiftTuning(int step);
    void updateStringRows();
    void applyStringCount();
    void refreshTuningPresets();
    void addTuningPresetItem(const Json& entry, int index);
    void syncTuningPreset();
    void applyTuningPreset(int index);
    bool saveTuningLibrary(const Json& library);
    void deleteSavedTuning();
    void editTuning();
    QCheckBox* addOption(QWidget* parent, const QString& label, const char* key, const QRect& rect, bool checked);

    std::function<void()> tuningLibraryChanged;
    std::function<void(int pitch)> listenPitch;
    std::function<void(const QList<int>& pitches)> listenPitches;

    const Json input;
    Json edited;
    QString settingsFile;
    bool newTrack = false;
    QStringList patchNames;
    Json library;
    int instrument = 30;

    QLineEdit* nameEdit = nullptr;
    QComboBox* colorCombo = nullptr;
    QComboBox* stringsCombo = nullptr;
    QComboBox* presetCombo = nullptr;
    QToolButton* addButton = nullptr;
    QToolButton* removeButton = nullptr;
    QSpinBox* capoBox = nullptr;
    QSpinBox* fretsBox = nullptr;
    QList<QSpinBox*> pitchEdits;
    QList<TuningStringLine*> stringLines;
    TuningCapoOverlay* capoOverlay = nullptr;
    std::map<std::string, QCheckBox*> options;
    bool updating = false;

    // Replaces the modal run (tests): may change `edited`, returns the result code.
    static std::function<int(AddTrackPropertiesDialog&)> execHook;
    static int execCount;

private:
    int stringCount() const;
    bool optionChecked(const char* key) const;
};

class InstrumentDialog : public QDialog {
public:
    InstrumentDialog(const Json& track, QStringList patchNames, QWidget* parent, bool generalMidi);

    int exec() override;
    void accept() override;
    const Json& result() const { return edited; }

    std::function<void(int program, int bank)> listen;

    const Json input;
    Json edited;
    QStringList patchNames;
    bool generalMidi = true;
    QTreeWidget* tree = nullptr;
    QSpinBox* bankBox = nullptr;
    QCheckBox* letRingBox = nullptr;
    QCheckBox* brushBox = nullptr;
    QPushButton* listenButton = nullptr;
    QPushButton* okButton = nullptr;

    static std::function<int(InstrumentDialog&)> execHook;
    static int execCount;

private:
    void updateEnabled();
};

}  // namespace tavlo
