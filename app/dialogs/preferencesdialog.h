#pragma once

#include "shell/patches.h"
#include "shell/preferences.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLayoutItem;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QAction;
class DefaultScoreInformationEditor;

namespace tavlo::dialogs {
class Shortcuts;
}

namespace tavlo {

// The words a widget is found by in the settings search: its object name
// split into words, tool tip, own text and the texts of its layout.
QString widgetSearchText(const QWidget* widget);
QString layoutSearchText(const QLayout* layout);
QString layoutItemSearchText(const QLayoutItem* item);
void setLayoutItemVisible(QLayoutItem* item, bool visible);
// Shows the parts of a layout whose texts (after `context`) pass `matches`
// and hides the rest; true when anything matched.
bool filterLayout(QLayout* layout, const QString& context,
                  const std::function<bool(const QString&)>& matches);
// Shows a colour on a colour button ("Default" for an invalid colour).
void setColorButton(QAbstractButton* button, const QColor& color);

}  // namespace tavlo

// The program's modal settings dialog: category pages with a search, reset
// buttons and a live preview of every change through previewCallback.
class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    // The MIDI input ports offered on "MIDI input" (none unless set).
    static inline std::function<QStringList()> midiInputPorts;
    // How "Import..." of a patch list asks for a file (an empty path when the
    // user cancels) and imports it; the file dialog and
    // tavlo::importPatchFile unless set.
    static inline std::function<QString(QWidget* parent)> choosePatchFile;
    static inline std::function<tavlo::PatchImport(tavlo::PatchCatalogue&, const QString&)> importPatch;

    PreferencesDialog(const Preferences& prefs, const QString& settingsFile,
                      const QList<QString>& outputDevices = {}, const QString& assetsDir = {},
                      QWidget* parent = nullptr);

    // Whether closing the dialog now would lose anything.
    bool isDirty() const;

    void accept() override;
    void reject() override;

    // Embeds the shortcuts editor of `actions` as the last page.
    void addShortcuts(const QHash<QString, QAction*>& actions);
    tavlo::dialogs::Shortcuts* shortcutsPage = nullptr;
    DefaultScoreInformationEditor* defaultsEditor = nullptr;

    // The search over all pages; run by the search field.
    void findSetting();

    const Preferences& initial() const { return initialPrefs; }
    const Preferences& edited() const { return editedPrefs; }

    std::function<void()> checkUpdatesCallback;
    std::function<void()> resetDrumPatternsCallback;
    std::function<void()> previewCallback;
    std::function<void()> revertCallback;
    std::function<void(QString)> auditionDeviceCallback;
    std::function<void(int, int)> auditionClickCallback;

    // A port's patch list (port 1..4) activated at `index`: runs the import
    // for the "Import..." entry, nothing for any other.
    void onPatchComboActivated(QComboBox* combo, int port, int index);
    // Patch files imported into the user folder while the dialog is open;
    // Cancel deletes them.
    const QSet<QString>& importedPatchFiles() const { return pendingPatchFiles; }

    // The tree item of "Audio Outputs", for opening the dialog on it.
    QTreeWidgetItem* audioOutputsItem = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page {
        QTreeWidgetItem* item;
        QWidget* page;
        QScrollArea* scroll;
    };
    struct FontRow {
        QComboBox* family = nullptr;
        QComboBox* style = nullptr;
        QDoubleSpinBox* size = nullptr;
        QPushButton* colorButton = nullptr;
        QColor color;
        int bold = 0;
        int italic = 0;
        bool sizeFollowsDefault = true;
    };
    struct ColorRow {
        QPushButton* button;
        QColor Preferences::*field;
    };

    std::pair<QTreeWidgetItem*, QVBoxLayout*> addCategory(const QString& title);
    QTreeWidgetItem* addPage(const QString& title, QWidget* page, bool scroll);
    QVBoxLayout* addGroup(const QString& title, QBoxLayout* pageLayout);
    QCheckBox* addCheckBox(const QString& text, const QString& name, QBoxLayout* layout);
    QFormLayout* addFormLayout(QBoxLayout* layout);
    QSpinBox* addSpinBox(QFormLayout* form, const QString& label, const QString& name, int minimum,
                         int maximum, int step, const QString& suffix);
    QButtonGroup* addRadioGroup(const QString& title, const QString& name, const QStringList& texts,
                                QBoxLayout* pageLayout);
    void addColorRow(QFormLayout* form, const QString& label, const QString& name,
                     QColor Preferences::*field);
    QComboBox* makeWheelCombo(const QString& name);
    QWidget* makeWheelRow(QComboBox* combo, const QString& invertName);

    void buildGeneral(QVBoxLayout* page);
    void buildBackups(QVBoxLayout* page);
    void buildAppearance(QVBoxLayout* page);
    void buildColors(QVBoxLayout* page);
    void buildFonts(QVBoxLayout* page);
    void buildEditing(QVBoxLayout* page);
    void buildScore(QVBoxLayout* page);
    void buildPianoRoll(QVBoxLayout* page);
    void buildScrolling(QVBoxLayout* page);
    void buildMetronome(QVBoxLayout* page);
    void buildAudioOutputs(QVBoxLayout* page, const QList<QString>& outputDevices);
    void buildMidiInput(QVBoxLayout* page);

    void showPage(QTreeWidgetItem* item);
    void updateResetButton();
    void restoreDefaults(bool all);
    void onSettingChanged();
    void loadValues(const Preferences& prefs, bool onlyShown);
    void collectValues();
    void refreshFontColorButtons(const QColor& text, const QColor& paper);
    void fillFontFamilies();
    void pickColor(const ColorRow& row, const QString& label);
    void onWheelModifierChanged(int k);
    bool shown(const QWidget* widget) const;
    bool patchImportShown() const;
    void recordImportedFile(const QString& path);

    Preferences initialPrefs;
    Preferences editedPrefs;
    QString settingsPath;
    QString assets;
    tavlo::PatchCatalogue patches;
    QString userPatchFolder;
    QSet<QString> userPatchFiles;
    QSet<QString> pendingPatchFiles;
    std::array<QString, 4> lastPatch;
    bool dirty = false;
    bool loading = false;
    bool fontFamiliesFilled = false;
    QList<Page> pages;
    QSet<QTreeWidgetItem*> matchedPages;

    QTreeWidget* tree = nullptr;
    QLineEdit* search = nullptr;
    QLabel* title = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* noMatchPage = nullptr;
    QLabel* status = nullptr;
    QPushButton* resetButton = nullptr;
    QTreeWidgetItem* fontsItem = nullptr;
    QWidget* fontsPage = nullptr;

    QList<ColorRow> colorRows;
    std::array<FontRow, tavlo::scoreTextRoleCount> fontRows;
    std::array<int, 4> wheelModifiers{};
    std::array<QComboBox*, 4> wheelCombos{};
    QButtonGroup* themeGroup = nullptr;
    QButtonGroup* iconSizeGroup = nullptr;
    QButtonGroup* timelineGroup = nullptr;
    QButtonGroup* notationGroup = nullptr;
    QButtonGroup* capoGroup = nullptr;
    QButtonGroup* transpositionGroup = nullptr;
    QButtonGroup* scrollModeGroup = nullptr;
    QComboBox* transpositionCombo = nullptr;
    QComboBox* zoomCombo = nullptr;
    QComboBox* playheadCombo = nullptr;
    QComboBox* metronomePort = nullptr;
    std::array<QComboBox*, 4> deviceCombos{};
    std::array<QComboBox*, 4> patchCombos{};
    std::array<QSpinBox*, 4> delaySpins{};
    std::array<QPushButton*, 4> listenButtons{};
    QCheckBox* midiInputEnabled = nullptr;
    QComboBox* midiInputDevice = nullptr;
    QSpinBox* midiInputSensitivity = nullptr;
    QComboBox* midiInputChannels = nullptr;
    QHash<QString, QSpinBox*> spins;
    QHash<QString, QCheckBox*> checks;
};
