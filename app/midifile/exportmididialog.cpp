/*
 * Builds the MIDI export dialog from a score and the remembered options, and hands the user's
 * choices back as plain values. Widgets hold the state: the table has one row of check boxes per
 * score track, and the "Always" boxes beside it overwrite a whole column when toggled. Rows,
 * guitar flags and the returned vectors share the score's track order, so an index means the same
 * track in each of them. Settings are read and written by separate functions, and the dialog
 * itself stores nothing.
 */
#include "midifile/exportmididialog.h"

#include "model/score.h"
#include "playback/render.h"
#include "shell/assets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo::midiExport {

namespace {

// Reading and writing share these names, so changing one drops the user's stored choice. Some
// differ from the field they fill: StripCCAndProgramChanges holds alwaysClean.
const char* const keyDrumMap = "MidiExport/DrumMap";
const char* const keySplitUnmapped = "MidiExport/SplitUnmapped";
const char* const keyClean = "MidiExport/StripCCAndProgramChanges";
const char* const keyShreddage = "MidiExport/AlwaysShreddage";
const char* const keySplit = "MidiExport/AlwaysSplitProgramChanges";
const char* const keyMarkers = "MidiExport/IncludeMarkers";

constexpr int dialogWidth = 800;
constexpr int dialogHeight = 420;
constexpr int drumGroupWidth = 272;
constexpr int tableMinimumWidth = 455;
constexpr int rowHeight = 27;

// The values index `columns` and are the table's column numbers, so the order here and in that
// array must match.
enum Column { ExportColumn, TrackColumn, GuitarColumn, SplitColumn, CleanColumn, ColumnCount };

struct ColumnInfo {
    const char* label;
    const char* toolTip;
    int width; // 0: stretches
};

// The labels also become part of the check boxes' object names, and the option boxes beside the
// table reuse three of the tool tips.
const ColumnInfo columns[ColumnCount] = {
    {"Export", "Include this track. Defaults to the current solo/mute status.", 55},
    {"Track", "Track name.", 0},
    {"Guitar",
     "Transpose notes +12; normal velocity 110, palm mute 40, pinch harmonic 127 at the written pitch.", 57},
    {"Split", "Create separate MIDI tracks when the instrument program changes.", 46},
    {"Clean", "Strip CC (Control Change) and Program Change messages after splitting. Keep pitch bends.", 49},
};

const char* const generalMidi = "General MIDI";

// Takes a double because mix-table values are read from JSON as such. Both ranges include their
// ends; 32 lies between them and does not count.
bool isGuitarProgram(double program)
{
    return (program >= 24 && program <= 31) || (program >= 33 && program <= 34);
}

// A null record, a missing key and a value that isn't a boolean all read as false, so callers can
// pass a lookup result on unchecked.
bool boolField(const Json* record, const char* key)
{
    if (!record)
        return false;
    const auto it = record->find(key);
    return it != record->end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The fallbacks repeat the defaults of ExportOptions and must change with them; includeMarkers is
// the one that starts as true.
ExportOptions readExportOptions(const QString& settingsFile)
{
    const QSettings s(settingsFile, QSettings::IniFormat);
    ExportOptions o;
    o.drumMap = s.value(QLatin1String(keyDrumMap), QString()).toString();
    o.splitUnmapped = s.value(QLatin1String(keySplitUnmapped), false).toBool();
    o.alwaysClean = s.value(QLatin1String(keyClean), false).toBool();
    o.alwaysShreddage = s.value(QLatin1String(keyShreddage), false).toBool();
    o.alwaysSplit = s.value(QLatin1String(keySplit), false).toBool();
    o.includeMarkers = s.value(QLatin1String(keyMarkers), true).toBool();
    return o;
}

void writeExportOptions(const QString& settingsFile, const ExportOptions& o)
{
    QSettings s(settingsFile, QSettings::IniFormat);
    s.setValue(QLatin1String(keyDrumMap), o.drumMap);
    s.setValue(QLatin1String(keySplitUnmapped), o.splitUnmapped);
    s.setValue(QLatin1String(keyClean), o.alwaysClean);
    s.setValue(QLatin1String(keyShreddage), o.alwaysShreddage);
    s.setValue(QLatin1String(keySplit), o.alwaysSplit);
    s.setValue(QLatin1String(keyMarkers), o.includeMarkers);
}

// Percussion is ruled out before the program is looked at. Otherwise the track's own program
// decides first, and the beats are searched until one matches: a track on program 0 with a change
// {"instrument": {"value": 27}} counts as guitar-like. Entries of another JSON type are passed
// over.
bool isGuitarLike(const Track& track)
{
    if (track.isPercussion)
        return false;
    if (isGuitarProgram(track.instrument))
        return true;
    for (const Bar& bar : track.bars)
        for (const Beat& beat : bar.beats) {
            if (!beat.mixTableChange.is_object())
                continue;
            const auto instrument = beat.mixTableChange.find("instrument");
            if (instrument == beat.mixTableChange.end() || !instrument->is_object())
                continue;
            const auto value = instrument->find("value");
            if (value != instrument->end() && value->is_number() && isGuitarProgram(value->get<double>()))
                return true;
        }
    return false;
}

ExportMidiDialog::ExportMidiDialog(const Score& score, const ExportOptions& options, QWidget* parent)
    : ExportMidiDialog(score, options, QDir(assetsDirectory()).filePath(QStringLiteral("drums")), parent)
{
}

// The order of the steps matters. The maps must be loaded before the drum group lists them, and
// the button box must exist before updateExportButton uses it. The last call is needed because the
// rows connect their signals after their initial state is set, so nothing has updated the Export
// button yet.
ExportMidiDialog::ExportMidiDialog(const Score& score, const ExportOptions& options, const QString& drumFolder,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportMidiDialog"));
    setWindowTitle(tr("Export MIDI"));
    resize(dialogWidth, dialogHeight);

    QString errors;
    drumMaps = loadDrumMaps(drumFolder, &errors);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Export"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    buildTable(score, options);
    QWidget* drumGroup = buildDrumGroup(score, options, errors);

    auto* top = new QHBoxLayout;
    top->addWidget(table, 1);
    top->addWidget(drumGroup);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);

    updateExportButton();
}

ExportMidiDialog::~ExportMidiDialog() = default;

void ExportMidiDialog::buildTable(const Score& score, const ExportOptions& options)
{
    const int count = int(score.tracks.size());
    table = new QTableWidget(count, ColumnCount, this);
    table->setObjectName(QStringLiteral("MidiExportTracks"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setMinimumSectionSize(rowHeight);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setMinimumWidth(tableMinimumWidth);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QTableWidgetItem(tr(columns[c].label));
        item->setToolTip(tr(columns[c].toolTip));
        table->setHorizontalHeaderItem(c, item);
        if (columns[c].width > 0) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            header->resizeSection(c, columns[c].width);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }

    // A solo on any track changes the default of the others, so all records are read once before
    // the first row is built.
    bool anySolo = false;
    for (int t = 0; t < count; ++t)
        anySolo = anySolo || boolField(midi::songTrackRecord(score, std::size_t(t)), "isSolo");

    rows.resize(std::size_t(count));
    guitarLike.resize(std::size_t(count));
    for (int t = 0; t < count; ++t) {
        const Track& track = score.tracks[std::size_t(t)];
        const Json* record = midi::songTrackRecord(score, std::size_t(t));
        guitarLike[std::size_t(t)] = isGuitarLike(track);

        auto* name = new QTableWidgetItem(
            QStringLiteral("%1. %2").arg(t + 1).arg(QString::fromStdString(track.name)));
        name->setFlags(Qt::ItemIsEnabled);
        table->setItem(t, TrackColumn, name);

        // The check box sits in a container whose layout centres it, since a cell widget fills its
        // cell. The table takes ownership of the container. Object names use the index from 0,
        // while the visible track name counts from 1.
        auto box = [&](int column, bool checked, bool enabled) {
            auto* container = new QWidget;
            auto* boxLayout = new QHBoxLayout(container);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            auto* check = new QCheckBox(container);
            check->setObjectName(QStringLiteral("MidiExport_%1_%2").arg(t).arg(QLatin1String(columns[column].label)));
            check->setToolTip(tr(columns[column].toolTip));
            check->setChecked(checked);
            check->setEnabled(enabled);
            boxLayout->addWidget(check, 0, Qt::AlignCenter);
            table->setCellWidget(t, column, container);
            return check;
        };
        Row& row = rows[std::size_t(t)];
        // Mute wins over solo. With track 2 soloed, tracks 1 and 3 start unticked; if track 2 is
        // also muted, no row starts ticked and Export is disabled.
        const bool exported = !boolField(record, "isMute") && (!anySolo || boolField(record, "isSolo"));
        row.exportBox = box(ExportColumn, exported, true);
        // Percussion rows can't be ticked here. A pitched track that isn't guitar-like starts
        // unticked, but the user may still tick it.
        row.guitar = box(GuitarColumn, options.alwaysShreddage && guitarLike[std::size_t(t)], !track.isPercussion);
        row.split = box(SplitColumn, options.alwaysSplit, true);
        row.clean = box(CleanColumn, options.alwaysClean, true);
        connect(row.exportBox, &QCheckBox::toggled, this, &ExportMidiDialog::updateExportButton);
    }
}

// Returns the group for the caller to place. The combo shows names without the extension but
// carries the full file name as data, which is what the options store.
QWidget* ExportMidiDialog::buildDrumGroup(const Score& score, const ExportOptions& options, const QString& errors)
{
    auto* group = new QGroupBox(tr("Drum Mapping"), this);
    group->setFixedWidth(drumGroupWidth);
    auto* layout = new QVBoxLayout(group);

    drumMapCombo = new QComboBox(group);
    drumMapCombo->setObjectName(QStringLiteral("MidiExportDrumMap"));
    // This entry must stay first with empty data: selectedDrumMap treats index 0 as no map, and
    // the selection below falls back to it.
    drumMapCombo->addItem(QLatin1String(generalMidi), QString());
    for (const DrumMap& map : drumMaps) {
        const QString base = QFileInfo(map.name).completeBaseName();
        // A file "General MIDI.txt" would look the same as the built-in entry, so it is left out.
        // From there on, combo positions no longer match positions in drumMaps.
        if (base == QLatin1String(generalMidi))
            continue;
        drumMapCombo->addItem(base, map.name);
    }
    // findData gives -1 when the remembered file is gone, and max turns that into 0, the General
    // MIDI entry.
    drumMapCombo->setCurrentIndex(std::max(0, drumMapCombo->findData(options.drumMap, Qt::UserRole,
                                                                      Qt::MatchExactly | Qt::MatchCaseSensitive)));
    const bool anyPercussion =
        std::any_of(score.tracks.begin(), score.tracks.end(), [](const Track& t) { return t.isPercussion; });
    // A disabled combo keeps its selection, so exporting a score without percussion doesn't lose
    // the remembered map.
    drumMapCombo->setEnabled(anyPercussion);
    layout->addWidget(drumMapCombo);

    auto check = [&](const QString& text, const char* name, const QString& toolTip, bool checked) {
        auto* box = new QCheckBox(text, group);
        box->setObjectName(QLatin1String(name));
        if (!toolTip.isEmpty())
            box->setToolTip(toolTip);
        box->setChecked(checked);
        layout->addWidget(box);
        return box;
    };
    splitUnmapped = check(tr("Split Unmapped Drums"), "MidiExportSplitUnmapped", QString(), options.splitUnmapped);
    alwaysShreddage = check(tr("Always Export Guitars for Shreddage"), "MidiExportAlwaysShreddage",
                            tr(columns[GuitarColumn].toolTip), options.alwaysShreddage);
    alwaysSplit = check(tr("Always Split Program Changes"), "MidiExportAlwaysSplit", tr(columns[SplitColumn].toolTip),
                        options.alwaysSplit);
    alwaysClean = check(tr("Always Clean CC"), "MidiExportAlwaysClean", tr(columns[CleanColumn].toolTip),
                        options.alwaysClean);
    includeMarkers = check(tr("Include Markers"), "MidiExportMarkers", tr("Include section markers as MIDI markers."),
                           options.includeMarkers);

    // Connected after the initial setChecked, so building the dialog doesn't trigger it. Switching
    // on ticks the guitar-like rows and unticks the rest, and switching off clears all of them, so
    // choices made by hand in the column are lost either way.
    connect(alwaysShreddage, &QCheckBox::toggled, this, [this](bool on) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].guitar->setChecked(on && guitarLike[i]);
    });
    connect(alwaysSplit, &QCheckBox::toggled, this, [this](bool on) {
        for (Row& row : rows)
            row.split->setChecked(on);
    });
    connect(alwaysClean, &QCheckBox::toggled, this, [this](bool on) {
        for (Row& row : rows)
            row.clean->setChecked(on);
    });

    if (!errors.isEmpty()) {
        auto* label = new QLabel(group);
        label->setObjectName(QStringLiteral("MidiExportDrumMapErrors"));
        // Plain text keeps Qt from reading markup into file paths that appear in the messages.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setText(errors);
        layout->addWidget(label);
    }
    layout->addStretch();
    return group;
}

// Export needs at least one ticked row. A score without tracks has none, so the button stays
// disabled.
void ExportMidiDialog::updateExportButton()
{
    const bool any = std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.exportBox->isChecked(); });
    buttons->button(QDialogButtonBox::Ok)->setEnabled(any);
}

// The "Always" values come from the option boxes, not from the rows, so changing a single track
// doesn't alter what is remembered.
ExportOptions ExportMidiDialog::options() const
{
    ExportOptions o;
    o.drumMap = drumMapCombo->currentData().toString();
    o.splitUnmapped = splitUnmapped->isChecked();
    o.alwaysClean = alwaysClean->isChecked();
    o.alwaysShreddage = alwaysShreddage->isChecked();
    o.alwaysSplit = alwaysSplit->isChecked();
    o.includeMarkers = includeMarkers->isChecked();
    return o;
}

// Tracks that won't be exported get an entry too, which keeps the indexes in step with
// exportFlags. The three values are given by position: guitar, split, clean.
std::vector<TrackOptions> ExportMidiDialog::trackOptions() const
{
    std::vector<TrackOptions> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.push_back({row.guitar->isChecked(), row.split->isChecked(), row.clean->isChecked()});
    return out;
}

std::vector<bool> ExportMidiDialog::exportFlags() const
{
    std::vector<bool> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.push_back(row.exportBox->isChecked());
    return out;
}

// Returns a copy, so the result stays valid after the dialog is destroyed.
std::optional<DrumMap> ExportMidiDialog::selectedDrumMap() const
{
    // By file name, not by position: the combo leaves maps out.
    const QString name = drumMapCombo->currentData().toString();
    if (drumMapCombo->currentIndex() < 1 || name.isEmpty())
        return std::nullopt;
    for (const DrumMap& map : drumMaps)
        if (map.name == name)
            return map;
    return std::nullopt;
}

}  // namespace tavlo::midiExport
