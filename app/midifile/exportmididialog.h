#pragma once

// The MIDI export dialog: per-track choices (export, guitar, split, clean),
// the drum map and the options that the export command remembers.

#include "midifile/drummap.h"
#include "midifile/midiexport.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QTableWidget;

namespace tavlo {
struct Score;
struct Track;
}  // namespace tavlo

namespace tavlo::midiExport {

// The remembered choices of the dialog (group "MidiExport" of the settings file).
struct ExportOptions {
    QString drumMap; // file name of the chosen map; empty for "General MIDI"
    bool splitUnmapped = false;
    bool alwaysClean = false;
    bool alwaysShreddage = false;
    bool alwaysSplit = false;
    bool includeMarkers = true;

    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

// Missing keys take the defaults above.
ExportOptions readExportOptions(const QString& settingsFile);
// Writes all six keys.
void writeExportOptions(const QString& settingsFile, const ExportOptions& options);

// A pitched track whose instrument, or the instrument of any of its mix-table
// changes, is a guitar or bass program (24..31, 33..34). Never a percussion track.
bool isGuitarLike(const Track& track);

class ExportMidiDialog : public QDialog {
public:
    // Lists the drum maps of the assets folder "drums".
    ExportMidiDialog(const Score& score, const ExportOptions& options, QWidget* parent);
    // Lists the drum maps of `drumFolder` instead.
    ExportMidiDialog(const Score& score, const ExportOptions& options, const QString& drumFolder, QWidget* parent);
    ~ExportMidiDialog() override;

    // Read after exec() returned Accepted.
    ExportOptions options() const;
    std::vector<TrackOptions> trackOptions() const;
    std::vector<bool> exportFlags() const;
    // The loaded map whose file name is the current entry's data; none for
    // "General MIDI" or an entry that names no loaded map.
    std::optional<DrumMap> selectedDrumMap() const;

private:
    struct Row {
        QCheckBox* exportBox = nullptr;
        QCheckBox* guitar = nullptr;
        QCheckBox* split = nullptr;
        QCheckBox* clean = nullptr;
    };

    void buildTable(const Score& score, const ExportOptions& options);
    QWidget* buildDrumGroup(const Score& score, const ExportOptions& options, const QString& errors);
    void updateExportButton();

    QComboBox* drumMapCombo = nullptr;
    QCheckBox* splitUnmapped = nullptr;
    QCheckBox* alwaysClean = nullptr;
    QCheckBox* alwaysShreddage = nullptr;
    QCheckBox* alwaysSplit = nullptr;
    QCheckBox* includeMarkers = nullptr;
    std::vector<DrumMap> drumMaps;
    std::vector<Row> rows;
    std::vector<bool> guitarLike;
    QTableWidget* table = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

}  // namespace tavlo::midiExport
