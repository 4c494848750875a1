#pragma once

#include "shell/textstyles.h"

#include <QColor>
#include <QString>

#include <array>

// The user's score-font choices, one per text role in role order. Kept as the
// first part of the preferences record.
struct ScoreFontPreferences {
    tavlo::ScoreTextStyles scoreFonts = tavlo::defaultScoreTextStyles();

    bool operator==(const ScoreFontPreferences& other) const;
};

// Every setting the preferences dialog edits, with its default. Each field
// is named after its settings key (given beside it); the clamps and repairs
// applied when reading are those of loadPreferences.
struct Preferences : ScoreFontPreferences {
    int playheadThickness = 1;                   // View/PlayheadThickness 1..5
    bool reopenLastFile = false;                 // Startup/ReopenLastFile
    bool checkUpdates = true;                    // Startup/CheckUpdates
    bool followPlayback = true;                  // Playback/Follow
    bool screenScroll = true;                    // Playback/ScreenScroll
    bool previewNotes = true;                    // Playback/Preview
    bool warnMissingOutput = true;               // Playback/WarnMissingOutput (the box at start)
    QString appearance = QStringLiteral("System");  // View/Appearance: Light, Dark, System
    QString layout = QStringLiteral("Page");     // View/Layout: Page, Parchment, Vertical, Horizontal, PianoRoll
    QString playbackDevice;                      // Playback/Device ("" default, "@none" no output)
    QString lastFile;                            // Startup/LastFile
    QString midiInputDevice;                     // MIDIInput/Device
    QColor paperColor{255, 255, 255};            // View/PaperColor
    QColor textColor{0, 0, 0};                   // View/TextColor
    QColor staffColor{128, 128, 128};            // View/StaffColor
    QColor playheadColor{0, 180, 0};             // View/PlayheadColor
    bool midiInputEnabled = false;               // MIDIInput/Enabled
    int midiInputSensitivity = 50;               // MIDIInput/Sensitivity 0..300 ms
    int midiInputChannels = 2;                   // MIDIInput/Channels 0..2
    std::array<QString, 4> playbackPatches{      // Playback/Patch1..4
        QStringLiteral("General MIDI"), QStringLiteral("General MIDI"),
        QStringLiteral("General MIDI"), QStringLiteral("General MIDI")};
    std::array<QString, 3> playbackDevices;      // Playback/Device2..4
    std::array<int, 4> playbackDelays{};         // Playback/Delay1..4 -500..500 ms
    bool automaticBackup = false;                // Files/AutomaticBackup
    bool autoMultitrack = false;                 // View/AutoMultitrack
    bool showHorizontalSidebar = true;           // View/ShowHorizontalSidebar
    bool showDynamics = false;                   // View/ShowDynamics
    bool fixedTransposition = false;             // View/ScoreTranspositionMode ("Fixed"/"Automatic")
    bool hideStandardNotation = false;           // View/HideStandardNotation
    bool hideTab = false;                        // View/HideTab
    bool capoRelativeNotation = false;           // View/CapoRelativeNotation
    int transpositionSemitones = 0;              // View/ScoreTranspositionSemitones -6..6
    int metronomePort = 1;                       // Metronome/Port 1..4
    std::array<int, 2> metronomeNotes{37, 37};   // Metronome/Note0, Note1 0..127
    std::array<int, 2> metronomeVelocities{127, 90};  // Metronome/Velocity0, Velocity1 1..127
    int zoom = 100;                              // View/Zoom, multiple of 10, 50..300
    int noteSpacing = 100;                       // View/NoteSpacing 50..200
    int progressiveScaling = 100;                // View/ProgressiveScaling 0..300
    int iconSize = 20;                           // View/IconSize 16, 20 or 25
    int timelineSize = 1;                        // View/TimelineSize 0..2
    int undoCacheMiB = 256;                      // Editor/UndoCacheMiB 1..2048
    bool showPasteWarnings = true;               // Editor/ShowPasteWarnings
    int recentMenuSize = 10;                     // Files/RecentMenuSize 1..10
    int digitTimeoutMs = 900;                    // Editor/DigitTimeoutMs 0..2000
    int chordDelayMs = 250;                      // Editor/ChordDelayMs 0..1000
    bool pitchHints = true;                      // PianoRoll/PitchHints
    int backupVersions = 1;                      // Files/BackupVersions 1..10
    int undoStepLimit = 0;                       // Editor/UndoStepLimit 0..10000 (0: none)
    bool backupSubfolder = false;                // Files/BackupSubfolder
    bool showUndoMemory = false;                 // Editor/ShowUndoMemory
    QColor selectionColor{130, 200, 255};        // View/SelectionColor
    QColor activeCursorColor{255, 235, 0};       // View/ActiveCursorColor
    QColor secondaryCursorColor{105, 105, 105};  // View/SecondaryCursorColor
    int pianoRollHorizontalZoom = 100;           // PianoRoll/HorizontalZoom 25..400
    int pianoRollVerticalZoom = 100;             // PianoRoll/VerticalZoom 50..250
    int alternateTrackOpacity = 15;              // PianoRoll/AlternateTrackOpacity 0..100
    int keyStripeOpacity = 15;                   // PianoRoll/KeyStripeOpacity 0..100
    int scaleStripeOpacity = 25;                 // PianoRoll/ScaleStripeOpacity 0..100
    QColor keyStripeColor{0, 0, 0};              // PianoRoll/KeyStripeColor
    QColor scaleStripeColor{0, 85, 255};         // PianoRoll/ScaleStripeColor
    // Wheel gestures: 0 plain, 1 Ctrl, 2 Shift, 3 Ctrl + Shift; all different.
    int horizontalZoomWheel = 1;                 // PianoRoll/HorizontalWheel
    int verticalZoomWheel = 3;                   // PianoRoll/VerticalWheel
    int horizontalScrollWheel = 2;               // PianoRoll/HorizontalScroll
    int verticalScrollWheel = 0;                 // PianoRoll/VerticalScroll
    bool invertHorizontalScroll = false;         // PianoRoll/InvertHorizontalScroll
    bool invertVerticalScroll = false;           // PianoRoll/InvertVerticalScroll
    bool invertHorizontalZoom = false;           // PianoRoll/InvertHorizontalZoom
    bool invertVerticalZoom = false;             // PianoRoll/InvertVerticalZoom

    bool operator==(const Preferences& other) const = default;
};

// Reads the record from a settings file, repairing every value that is out
// of range or malformed; a missing or unreadable file gives the defaults.
// The port patches are checked against the patch catalogue of `assetsDir`
// (the program's assets folder when empty). Never throws.
Preferences loadPreferences(const QString& settingsFile, const QString& assetsDir = QString());

// Writes every key of the record, removes the obsolete keys and flushes the
// file; false when the file could not be written.
bool savePreferences(const Preferences& preferences, const QString& settingsFile);
