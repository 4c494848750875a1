#pragma once

// The MIDI import dialog: one row per source track of a read MIDI file, with
// its tuning, octave, port, channels and instrument, a background check of
// whether its notes fit the tuning, and the two quantization grids.

#include "midifile/fitcheck.h"
#include "model/score.h"

#include <QDialog>
#include <QSpinBox>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableWidget;
class QTableWidgetItem;

namespace tavlo::dialogs {

// An octave shift whose 0 reads "Same" and whose positive values read "+1".
class MidiImportOctaveSpin : public QSpinBox {
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

class MidiImport : public QDialog {
    Q_OBJECT

public:
    using FitJob = midiImport::FitJob;
    using Fit = midiImport::Fit;
    // Plays pitches: (pitches, port 1..4, 0-based channel, program, bank, twelve-string).
    using Audition = std::function<void(const std::vector<int>&, int, int, int, int, bool)>;

    MidiImport(midiImport::File&& file, Json&& templateDocument, std::array<QStringList, 4>&& programNames,
               QString&& settingsPath, QWidget* parent = nullptr);
    ~MidiImport() override;

    void accept() override;
    // Also stops a running fit check.
    void reject() override;

    std::vector<midiImport::ImportRow> collectRows() const;
    void refresh();
    void checkRows(std::vector<FitJob> jobs, int positionGrid, int lengthGrid);
    static Fit checkTrack(const FitJob& job, const midiImport::SourceTrack& track, int positionGrid, int lengthGrid)
    {
        return midiImport::checkTrack(job, track, positionGrid, lengthGrid);
    }

    void fillProgramCombo(int row, int program);
    void updateRange(int row);
    QString tuningLabel(int row) const;
    void updateTuningButton(int row);
    std::vector<int> rowTuning(int row) const;
    // The track properties dialog on the row's record; accepting replaces it.
    void editTrack(int row);

    struct Row {
        QPushButton* tuning = nullptr;
        MidiImportOctaveSpin* octave = nullptr;
        QComboBox* instrument = nullptr;
        QSpinBox* port = nullptr;
        QSpinBox* channel = nullptr;
        QSpinBox* effectChannel = nullptr;
        QLabel* fit = nullptr;
        QTableWidgetItem* range = nullptr;
        Json track;
        Fit result;
    };

    std::shared_ptr<const midiImport::File> file;
    Json templateDocument;
    QString settingsPath;
    std::array<QStringList, 4> programNames;
    QTableWidget* table = nullptr;
    QComboBox* positionGrid = nullptr;
    QComboBox* lengthGrid = nullptr;
    QLabel* status = nullptr;
    QPushButton* importButton = nullptr;
    Json presets;
    bool checking = false;
    // Set when the dialog closes: the running fit check stops.
    std::shared_ptr<std::atomic<bool>> checkCancelled = std::make_shared<std::atomic<bool>>(false);
    std::vector<Row> rows;
    bool refreshing = false;
    Audition audition;

    // Filled by accept: the built score and its document's size estimate.
    std::shared_ptr<Score> score;
    std::size_t scoreBytes = 0;

    // Rows whose widgets exist; the rest are built a slice at a time.
    int rowsBuilt = 0;

private:
    bool isDrumRow(int row) const;
    void buildRows(int count);
    void buildMoreRows();
    void rowsComplete();

    static constexpr int rowsPerSlice = 64;
    int pitchedRows = 0;  // pitched rows with notes so far, for the default channels

    // The program list of each port, shared by its pitched rows.
    std::array<QStandardItemModel*, 4> programModels{};
    // The saved tunings, read once while the labels are made.
    mutable std::optional<Json> savedTunings;
};

}  // namespace tavlo::dialogs
