#pragma once

#include <QString>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace tavlo::dialogs {

// What differs between the dialogs that share the bar-range scope controls.
struct ScopeTexts {
    const char* prefix;        // object names: <prefix>BarRange, <prefix>Selection, ...
    QString title;             // "Apply to"
    QString allTracksText;     // "Transpose all tracks"
    QString settingsGroup;     // "Transpose"; empty: nothing remembered
    bool allTracksInitially = false;
    int spinWidth = 0;         // 0: default width
};

// "Bar range" with first and last bar, "Selection only", "Whole track" and
// the all-tracks box, in a group box.
class ScopeControls {
public:
    ScopeControls(const ScopeTexts& texts, int bars, int cursorBar, QWidget* parent);

    // Scope codes stored in settings.
    enum Scope { BarRange = 0, Selection = 1, WholeTrack = 2 };

    // Reads the remembered choices; returns the stored scope (default 2).
    int load(const QString& settingsPath);
    void save(const QString& settingsPath) const;
    int scope() const;

    // The bars covered (0-based, inclusive) for the selection's bars.
    void span(int selectionFirst, int selectionLast, int bars, int& first, int& last) const;

    QGroupBox* group = nullptr;
    QRadioButton* barRange = nullptr;
    QRadioButton* selection = nullptr;
    QRadioButton* wholeTrack = nullptr;
    QSpinBox* firstBar = nullptr;
    QSpinBox* lastBar = nullptr;
    QCheckBox* allTracks = nullptr;

private:
    ScopeTexts texts;
    int cursorBar;
};

}  // namespace tavlo::dialogs
