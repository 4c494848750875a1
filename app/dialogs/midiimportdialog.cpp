/*
 * Lets the user choose how the tracks of a parsed MIDI file become score tracks, and turns the
 * choice into a score. The constructor lays out the window, and rows are built in slices, each
 * with a track record from the template and its own controls. Once the last row exists, refresh
 * runs on changes: it judges rows by their stored fit results and hands the rest to checkRows,
 * whose background batch stores its results and calls refresh again. The Import button is enabled
 * when the ticked rows fit and their channels don't clash. Accepting then builds the score from
 * the rows and the placements the checks found.
 */
#include "dialogs/midiimportdialog.h"

#include "dialogs/miditask.h"
#include "dialogs/trackdialogs.h"
#include "score/tuninglibrary.h"
#include "edit/editing.h"
#include "model/reader.h"
#include "shell/settings.h"
#include "theory/notes.h"
#include "score/tunings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

namespace tavlo::dialogs {

namespace {

// The octave box's text for zero. Validating, parsing and formatting all compare with this one
// string, so they must keep sharing it.
const QString same = QStringLiteral("Same");

// The order here is the order of the header labels and of the widths array in the constructor.
// ColumnCount must stay last, because it sizes both the table and that array.
enum Column { ImportColumn, NameColumn, SourceColumn, TuningColumn, OctaveColumn, PortColumn, Channel1Column,
              Channel2Column, InstrumentColumn, NotesColumn, RangeColumn, FitColumn, ColumnCount };

// Falls back when the record is not an object, the key is missing or the value is not stored as an
// integer, so 3.0 also gives the fallback.
int intOf(const Json& record, const char* key, int fallback)
{
    if (record.is_object())
        if (const auto it = record.find(key); it != record.end() && it->is_number_integer())
            return it->get<int>();
    return fallback;
}

// Only a JSON boolean counts: a missing key, a non-object record or a number such as 1 gives
// false.
bool boolOf(const Json& record, const char* key)
{
    if (record.is_object())
        if (const auto it = record.find(key); it != record.end() && it->is_boolean())
            return it->get<bool>();
    return false;
}

// Returns the values of the first preset with this name, or an empty vector when there is none,
// which buildRows answers with a built-in tuning. A matching preset without "values" throws.
std::vector<int> presetValues(const Json& presets, const char* name)
{
    for (const Json& preset : presets)
        if (preset.value("name", std::string()) == name)
            return preset.at("values").get<std::vector<int>>();
    return {};
}

QPixmap fitDot(const QColor& fill)
{
    QPixmap dot(16, 16);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(fill.darker(150));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return dot;
}

}  // namespace

// Accepts "Same" in any letter case and treats its beginnings, such as "sa", as unfinished, since
// otherwise the word could not be typed letter by letter. Other text, empty text included, goes to
// the number check of the base class.
QValidator::State MidiImportOctaveSpin::validate(QString& input, int& pos) const
{
    const QString text = input.trimmed();
    if (text.compare(same, Qt::CaseInsensitive) == 0)
        return QValidator::Acceptable;
    if (!text.isEmpty() && same.startsWith(text, Qt::CaseInsensitive))
        return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}

// Reverses textFromValue: "Same" gives 0 and "+2" gives 2. Text that is no number also gives 0,
// and numbers are held to -6 to 6, the range buildRows sets on the box.
int MidiImportOctaveSpin::valueFromText(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(same, Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    return ok ? std::clamp(value, -6, 6) : 0;
}

// Shows 0 as "Same" and puts a plus before upward shifts, so 2 reads "+2" and -1 reads "-1".
QString MidiImportOctaveSpin::textFromValue(int value) const
{
    if (value == 0)
        return same;
    return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

// Takes over the parsed file and keeps it as shared const data, so that background jobs can hold
// it too. An empty settings path means the default settings file. The first slice of rows is built
// here; refresh does nothing until importButton is set and the last row is built.
MidiImport::MidiImport(midiImport::File&& parsed, Json&& templateRecord, std::array<QStringList, 4>&& names,
                       QString&& settings, QWidget* parent)
    : QDialog(parent),
      file(std::make_shared<const midiImport::File>(std::move(parsed))),
      templateDocument(std::move(templateRecord)),
      settingsPath(settings.isEmpty() ? settingsFilePath() : std::move(settings)),
      programNames(std::move(names)),
      presets(tunings::presets())
{
    setObjectName(QStringLiteral("MidiImportDialog"));
    setWindowTitle(QStringLiteral("Import MIDI"));
    resize(1390, 580);
    auto* layout = new QVBoxLayout(this);

    // 2. The track table.
    table = new QTableWidget(int(file->tracks.size()), ColumnCount, this);
    table->setObjectName(QStringLiteral("MidiImportTracks"));
    table->setHorizontalHeaderLabels({QStringLiteral("Import"), QStringLiteral("MIDI Track"),
                                      QStringLiteral("Source Ch"), QStringLiteral("Tuning"), QStringLiteral("Octave"),
                                      QStringLiteral("Port"), QStringLiteral("Ch1"), QStringLiteral("Ch2"),
                                      QStringLiteral("Instrument"), QStringLiteral("Notes"), QStringLiteral("Range"),
                                      QStringLiteral("OK?")});
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(29);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Pixel widths, one per Column value in the same order.
    const int widths[ColumnCount] = {50, 170, 68, 215, 68, 68, 68, 68, 230, 60, 92, 50};
    for (int c = 0; c < ColumnCount; ++c)
        table->setColumnWidth(c, widths[c]);
    layout->addWidget(table, 1);

    // Sized once for all tracks, before any row is filled. References and indexes into rows
    // therefore stay valid while later slices are built, and rowsBuilt tells which entries have
    // their widgets.
    rows.resize(file->tracks.size());
    buildRows(rowsPerSlice);

    // 6. The grids.
    auto* grids = new QHBoxLayout;
    const auto gridCombo = [this](const char* objectName) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(objectName));
        for (const midiImport::ImportGrid& grid : midiImport::importGrids)
            combo->addItem(QLatin1String(grid.label), grid.ticks);
        // Both grids start at 240 ticks. The index is set before the connection is made, so this
        // first choice doesn't call refresh.
        combo->setCurrentIndex(combo->findData(240));
        connect(combo, &QComboBox::currentIndexChanged, this, &MidiImport::refresh);
        return combo;
    };
    grids->addWidget(new QLabel(QStringLiteral("Note position quantize"), this));
    positionGrid = gridCombo("ImportPositionQuantize");
    grids->addWidget(positionGrid);
    grids->addSpacing(18);
    grids->addWidget(new QLabel(QStringLiteral("Note length quantize"), this));
    lengthGrid = gridCombo("ImportLengthQuantize");
    grids->addWidget(lengthGrid);
    grids->addStretch(1);
    layout->addLayout(grids);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("MidiImportStatus"));
    status->setWordWrap(true);
    // Messages can contain track names from the MIDI file, and plain text keeps markup in a name
    // from being interpreted.
    status->setTextFormat(Qt::PlainText);
    status->hide();
    layout->addWidget(status);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("MidiImportButton"));
    ok->setText(QStringLiteral("Import"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &MidiImport::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MidiImport::reject);
    layout->addWidget(buttons);
    importButton = ok;

    if (rowsBuilt < int(rows.size())) {
        // A long table is built a slice at a time, between events, so that
        // the window answers while it fills; refresh waits for the last row.
        status->setText(QStringLiteral("Reading tracks\u2026"));
        status->show();
        importButton->setEnabled(false);
        QTimer::singleShot(0, this, &MidiImport::buildMoreRows);
        return;
    }
    rowsComplete();
}

// Builds one slice per turn of the event loop and re-arms itself until rowsBuilt reaches the row
// count. The dialog is the timer's context object, so a pending call is dropped if the dialog is
// destroyed.
void MidiImport::buildMoreRows()
{
    buildRows(rowsPerSlice);
    if (rowsBuilt < int(rows.size()))
        QTimer::singleShot(0, this, &MidiImport::buildMoreRows);
    else
        rowsComplete();
}

// Runs after the last slice, either straight from the constructor or from buildMoreRows, and makes
// the first refresh that has an effect.
void MidiImport::rowsComplete()
{
    // Connected only now because filling the table also emits itemChanged. From here on the signal
    // reports ticks, and also cell texts changed by updateRange and editTrack.
    connect(table, &QTableWidget::itemChanged, this, &MidiImport::refresh);
    refresh();
    if (importButton->isEnabled())
        importButton->setFocus(Qt::OtherFocusReason);
}

// Builds up to count further rows, starting at rowsBuilt. The numbering of pitched rows lives in a
// member, so channels continue across slices. The template must hold at least one track under
// "song", or at() throws.
void MidiImport::buildRows(int count)
{
    const Json& baseTrack = templateDocument.at("song").at("tracks").at(0);
    std::vector<int> guitar = presetValues(presets, "Guitar - Standard");
    if (guitar.empty())
        guitar = {64, 59, 55, 50, 45, 40};
    // Used for programs 32 to 39, the General MIDI basses. Other pitched tracks start with the
    // guitar tuning.
    std::vector<int> bass = presetValues(presets, "Bass - 4 strings");
    if (bass.empty())
        bass = {43, 38, 33, 28};

    const int last = std::min(int(rows.size()), rowsBuilt + count);
    for (int i = rowsBuilt; i < last; ++i) {
        const midiImport::SourceTrack& source = file->tracks[size_t(i)];
        Row& row = rows[size_t(i)];
        const bool hasNotes = !source.notes.empty();
        // Channels are zero-based in the data, so 9 is MIDI channel 10, the percussion channel.
        const bool drum = source.channel == 9;

        // 3. Default port and channel.
        int port = 1;
        int channel = 9;
        // Pitched rows get 15 channels per port, skipping 9. The tenth row (pitchedRows 9) gets
        // channel 10, and the sixteenth (15) gets port 2, channel 0. Ports stop at 4, so the
        // sixty-first repeats port 4, channel 0 and refresh reports a clash if both rows are
        // ticked. Tracks without notes use up no channel.
        if (!drum) {
            port = std::min(pitchedRows / 15 + 1, 4);
            channel = pitchedRows % 15;
            if (channel > 8)
                ++channel;
            if (hasNotes)
                ++pitchedRows;
        }

        // 4. The track record.
        const std::vector<int>& tuning = drum ? std::vector<int>(6, 0)
                                              : source.program >= 32 && source.program <= 39 ? bass : guitar;
        // Starting from a copy of the template's track keeps its values for the fields not set
        // below.
        Json track = baseTrack;
        track["name"] = source.name.toStdString();
        track["isPercussionTrack"] = drum;
        track["port"] = port;
        track["channel"]["channel"] = channel;
        track["channel"]["effectChannel"] = channel;
        track["channel"]["instrument"] = source.program;
        Json strings = Json::array();
        for (size_t k = 0; k < tuning.size(); ++k)
            strings.push_back({{"$type", "GuitarString"}, {"number", k + 1}, {"value", tuning[k]}});
        track["strings"] = std::move(strings);
        // A pitched tuning of five strings or fewer counts as low: it gets a clef transposition of
        // 12 and yellow. Other pitched tracks are red and drums magenta.
        const bool low = !drum && tuning.size() <= 5;
        track["clefTranspose"] = low ? 12 : 0;
        track["color"] = {{"$type", "Color"}, {"r", 255}, {"g", low ? 255 : 0}, {"b", drum ? 255 : 0}};
        row.track = std::move(track);

        auto* check = new QTableWidgetItem;
        // A track without notes cannot be ticked, so collectRows reports it as unselected.
        if (hasNotes) {
            check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            check->setCheckState(Qt::Checked);
        } else {
            check->setFlags(Qt::NoItemFlags);
            check->setCheckState(Qt::Unchecked);
        }
        table->setItem(i, ImportColumn, check);
        auto* name = new QTableWidgetItem(source.name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(i, NameColumn, name);
        // Shown one-based, as musicians count channels, with a dash when there are no notes to
        // take a channel from.
        auto* sourceChannel =
            new QTableWidgetItem(hasNotes ? QString::number(source.channel + 1) : QStringLiteral("\u2014"));
        sourceChannel->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(i, SourceColumn, sourceChannel);

        // The table owns the cell widgets and items once they are placed. Row keeps plain pointers
        // to them for reading and updating.
        row.tuning = new QPushButton(table);
        row.tuning->setObjectName(QStringLiteral("ImportTuning_%1").arg(i));
        table->setCellWidget(i, TuningColumn, row.tuning);
        row.octave = new MidiImportOctaveSpin(table);
        row.octave->setObjectName(QStringLiteral("ImportOctave_%1").arg(i));
        row.octave->setRange(-6, 6);
        // A part below the tuning's lowest string (a piano's left hand, a
        // bass on a guitar row) opens an octave or two up, so that it fits.
        row.octave->setValue(drum ? 0 : midiImport::fittingOctave(source, tuning));
        row.octave->setEnabled(!drum);
        table->setCellWidget(i, OctaveColumn, row.octave);
        // Sets range and value before the caller connects the box, so building a row triggers no
        // refresh.
        const auto spin = [&](int column, int min, int max, int value) {
            auto* box = new QSpinBox(table);
            box->setRange(min, max);
            box->setValue(value);
            table->setCellWidget(i, column, box);
            return box;
        };
        row.port = spin(PortColumn, 1, 4, port);
        row.channel = spin(Channel1Column, 1, 16, channel + 1);
        row.effectChannel = spin(Channel2Column, 1, 16, channel + 1);
        row.instrument = new QComboBox(table);
        row.instrument->setObjectName(QStringLiteral("ImportProgram_%1").arg(i));
        table->setCellWidget(i, InstrumentColumn, row.instrument);
        auto* notes = new QTableWidgetItem(QString::number(source.notes.size()));
        notes->setFlags(Qt::ItemIsEnabled);
        table->setItem(i, NotesColumn, notes);
        row.range = new QTableWidgetItem;
        row.range->setFlags(Qt::ItemIsEnabled);
        table->setItem(i, RangeColumn, row.range);
        row.fit = new QLabel(table);
        row.fit->setObjectName(QStringLiteral("ImportFit_%1").arg(i));
        row.fit->setAlignment(Qt::AlignCenter);
        table->setCellWidget(i, FitColumn, row.fit);
        // The row is hidden rather than left out, so that table row, entry in rows and source
        // track keep the same index.
        if (!hasNotes)
            table->setRowHidden(i, true);

        // 5.
        fillProgramCombo(i, source.program);
        updateTuningButton(i);
        updateRange(i);
        connect(row.tuning, &QPushButton::clicked, this, [this, i] { editTrack(i); });
        connect(row.octave, &QSpinBox::valueChanged, this, [this, i] {
            updateRange(i);
            refresh();
        });
        connect(row.instrument, &QComboBox::currentIndexChanged, this, &MidiImport::refresh);
        // Another port can have other instrument names, so the list is filled again while the
        // chosen program number is kept.
        connect(row.port, &QSpinBox::valueChanged, this, [this, i] {
            fillProgramCombo(i, rows[size_t(i)].instrument->currentData().toInt());
            refresh();
        });
        connect(row.channel, &QSpinBox::valueChanged, this, &MidiImport::refresh);
        connect(row.effectChannel, &QSpinBox::valueChanged, this, &MidiImport::refresh);
    }
    rowsBuilt = last;
}

MidiImport::~MidiImport()
{
    // A fit check still running has nobody to report to.
    checkCancelled->store(true);
}

// Raises the flag first, so that a running fit check can stop early and checkRows starts no new
// one.
void MidiImport::reject()
{
    checkCancelled->store(true);
    QDialog::reject();
}

// Decided by the source channel, not by the channel boxes, so a row stays a drum row or a pitched
// row for the life of the dialog.
bool MidiImport::isDrumRow(int row) const
{
    return file->tracks.at(size_t(row)).channel == 9;
}

// Gives one entry per row at the same index, which accept relies on when it pairs entries with
// placements. Channels go from the one-based boxes back to zero-based numbers. Rows not yet built
// keep default values, since their widget pointers cannot be used.
std::vector<midiImport::ImportRow> MidiImport::collectRows() const
{
    std::vector<midiImport::ImportRow> out;
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& row = rows[size_t(i)];
        midiImport::ImportRow r;
        if (i >= rowsBuilt) {  // not built yet: not selected
            out.push_back(std::move(r));
            continue;
        }
        const QTableWidgetItem* check = table->item(i, ImportColumn);
        r.selected = check && check->checkState() == Qt::Checked;
        r.tuning = rowTuning(i);
        r.channel = row.channel->value() - 1;
        r.effectChannel = row.effectChannel->value() - 1;
        r.port = row.port->value();
        r.program = row.instrument->currentData().toInt();
        r.octave = row.octave->value();
        r.track = row.track;
        out.push_back(std::move(r));
    }
    return out;
}

// Brings dots, tooltips, enabled states, message and Import button in line with the current
// settings. A row is judged at once if its stored result has the key of these settings; otherwise
// it is queued for checkRows, which leads back here. When several problems exist, the last one
// found is shown.
void MidiImport::refresh()
{
    // The constructor may not have set the button yet, widget changes made below may call back in,
    // and unbuilt rows have no widgets to read.
    if (!importButton || refreshing || rowsBuilt < int(rows.size()))
        return;
    refreshing = true;
    const std::vector<midiImport::ImportRow> collected = collectRows();
    const int position = positionGrid->currentData().toInt();
    const int length = lengthGrid->currentData().toInt();
    if (collected.empty()) {
        importButton->setEnabled(false);
        status->setText(QStringLiteral("No tracks selected."));
        status->show();
        refreshing = false;
        return;
    }

    bool allOk = true;
    int selectedCount = 0;
    QString message;
    std::vector<FitJob> jobs;
    std::set<std::pair<int, int>> usedChannels;
    std::map<std::pair<int, int>, int> channelOwner;
    for (int i = 0; i < int(collected.size()); ++i) {
        const midiImport::ImportRow& r = collected[size_t(i)];
        Row& row = rows[size_t(i)];
        const Json strings = row.track.value("strings", Json::array());
        // The key joins the settings a fit result is valid for, so changing one of them makes the
        // result stale. With octave 1, both grids at 240, no offset, no banjo and 24 frets, it is
        // the strings' JSON followed by "/1/240/240/0/0/24".
        const QString key = QString::fromStdString(strings.dump()) + QStringLiteral("/%1/%2/%3/%4/%5/%6")
                                                                          .arg(r.octave)
                                                                          .arg(position)
                                                                          .arg(length)
                                                                          .arg(intOf(row.track, "offset", 0))
                                                                          .arg(boolOf(row.track, "isBanjoTrack") ? 1 : 0)
                                                                          .arg(intOf(row.track, "fretCount", 24));
        // An empty key marks a row that has no result yet, or whose result editTrack has cleared.
        const bool current = !row.result.key.isEmpty() && key == row.result.key;
        const bool fits = current && row.result.placement != nullptr;
        // One batch runs at a time. A row changed during a check is not queued now, but the
        // refresh at the end of that batch finds it stale and queues it.
        if (!current && r.selected && !checking)
            jobs.push_back(FitJob{i, key, r});

        // Grey means unticked or still being checked, red that no placement was found, yellow a
        // placement marked as exceeding the frets, and green a fit.
        QColor fill(145, 145, 145);
        if (current && r.selected)
            fill = !fits ? QColor(220, 45, 45) : row.result.exceedsFrets ? QColor(248, 199, 26) : QColor(30, 180, 65);
        row.fit->setPixmap(fitDot(fill));
        row.fit->setProperty("FitsTuning", fits);
        const QString tip = current ? row.result.text
                                    : r.selected ? QStringLiteral("Checking fingering\u2026")
                                                 : QStringLiteral("Track not selected");
        row.fit->setToolTip(tip);
        row.fit->setAccessibleName(tip);

        const bool drum = isDrumRow(i);
        for (QWidget* widget : std::initializer_list<QWidget*>{row.tuning, row.instrument, row.port, row.channel,
                                                               row.effectChannel})
            widget->setEnabled(r.selected);
        row.octave->setEnabled(r.selected && !drum);
        if (!r.selected)
            continue;

        // A ticked row still waiting for its check doesn't count as fitting, so Import stays
        // disabled until the result arrives.
        allOk = allOk && fits;
        if (current && !fits)
            message = QStringLiteral("Track \u201C%1\u201D cannot be imported as set: %2 Or untick the track.")
                          .arg(table->item(i, NameColumn)->text(), row.result.text);
        const bool drumChannels = r.channel == 9 && r.effectChannel == 9;
        // A drum row needs channel 10 for both of its channels, and a pitched row may use it for
        // neither.
        if (drum ? !drumChannels : (r.channel == 9 || r.effectChannel == 9)) {
            message = QStringLiteral("Channel 10 is reserved for percussion.");
            allOk = false;
        }
        // A set, so that a row with the same number in both channel boxes doesn't clash with
        // itself.
        std::set<int> channels{r.channel, r.effectChannel};
        for (int c : channels) {
            const auto owner = channelOwner.find({r.port, c});
            if (owner != channelOwner.end()) {
                const int other = owner->second;
                // Drum rows may share port and channel if they use the same kit, since one channel
                // plays one program at a time. Different kits, or two pitched rows, clash.
                const bool sharedKit = drum && isDrumRow(other) && collected[size_t(other)].program == r.program;
                if (!sharedKit) {
                    message = QStringLiteral("Selected tracks share an output channel. Choose separate channels or "
                                             "ports.");
                    allOk = false;
                }
            }
            channelOwner[{r.port, c}] = i;
        }
        ++selectedCount;
    }
    importButton->setEnabled(allOk && selectedCount > 0);
    status->setText(selectedCount == 0 ? QStringLiteral("No tracks selected.") : message);
    status->setVisible(!status->text().isEmpty());
    refreshing = false;
    if (!jobs.empty())
        checkRows(std::move(jobs), position, length);
}

// Checks the queued rows on a pool thread and stores the results on the dialog's thread. Refresh
// calls it only when no batch is running.
void MidiImport::checkRows(std::vector<FitJob> jobs, int position, int length)
{
    using Results = std::vector<std::pair<int, Fit>>;
    if (checkCancelled->load())
        return;
    checking = true;
    auto* watcher = new QFutureWatcher<Results>(this);
    // Connected before setFuture, so that a check which ends quickly is still reported. The
    // checking flag is cleared before refresh, or rows that went stale meanwhile would not be
    // queued.
    connect(watcher, &QFutureWatcher<Results>::finished, this, [this, watcher] {
        watcher->deleteLater();
        checking = false;
        // A result is stored even if the settings have changed since. Its key then no longer
        // matches, and refresh queues the row again.
        for (const auto& [index, fit] : watcher->result())
            if (index >= 0 && index < int(rows.size()))
                rows[size_t(index)].result = fit;
        refresh();
    });
    // One search budget for the whole batch, so that many hard rows cannot
    // keep the check busy for minutes.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [shared = file, jobs = std::move(jobs), position, length,
                                          cancelled = checkCancelled] {
                                             // The job holds its own shared pointers to the file
                                             // and the cancel flag and its own copy of the jobs,
                                             // so it can finish after the dialog is gone.
                                             return midiImport::checkTracks(jobs, *shared, position, length,
                                                                            cancelled.get());
                                         }));
}

// Fills the instrument list for the row's kind and port, then selects the given program, or the
// first entry if it is not listed.
void MidiImport::fillProgramCombo(int index, int program)
{
    Row& row = rows.at(size_t(index));
    // Refilling changes the current index, which would otherwise call refresh with the list half
    // filled.
    const QSignalBlocker blocker(row.instrument);
    if (isDrumRow(index)) {
        // Clearing empties the combo's model, so it must stay confined to drum rows, which never
        // use the model shared by pitched rows.
        row.instrument->clear();
        for (const notes::DrumKit& kit : notes::drumKits())
            row.instrument->addItem(QStringLiteral("%1 - %2 Drum Kit").arg(kit.program).arg(kit.name), kit.program);
        // A program without a known kit gets its own entry, so the number from the file is kept
        // instead of turning into the first kit.
        if (row.instrument->findData(program) < 0)
            row.instrument->addItem(QStringLiteral("Program %1 (unknown drum kit)").arg(program), program);
    } else {
        // The 128 programs of a port are one list that every pitched row on
        // that port shows, built once: a table of many rows opens quickly.
        const size_t port = size_t(std::clamp(row.port->value(), 1, 4) - 1);
        if (!programModels[port]) {
            const QStringList& names = programNames[port];
            auto* model = new QStandardItemModel(128, 1, this);
            for (int p = 0; p < 128; ++p) {
                // A names list shorter than 128 is fine: with 40 names, program 40 appears as
                // "Program 40".
                auto* item = new QStandardItem(p < names.size() ? QStringLiteral("%1 - %2").arg(p).arg(names[p])
                                                                : QStringLiteral("Program %1").arg(p));
                item->setData(p, Qt::UserRole);
                model->setItem(p, item);
            }
            programModels[port] = model;
        }
        row.instrument->setModel(programModels[port]);
    }
    row.instrument->setCurrentIndex(std::max(0, row.instrument->findData(program)));
}

// Shows the lowest and highest pitch after the octave shift: keys 40 to 64 with octave 1 become 52
// to 76. A range leaving 0 to 127 reads "N/A". This is display only; refresh decides whether the
// row can be imported.
void MidiImport::updateRange(int index)
{
    const midiImport::SourceTrack& source = file->tracks.at(size_t(index));
    QTableWidgetItem* cell = rows.at(size_t(index)).range;
    // Must come before the search below, which would give end iterators for an empty list.
    if (source.notes.empty()) {
        cell->setText(QStringLiteral("\u2014"));
        return;
    }
    const auto [low, high] = std::minmax_element(source.notes.begin(), source.notes.end(),
                                                 [](const auto& a, const auto& b) { return a.key < b.key; });
    const int octave = rows[size_t(index)].octave->value();
    const int lo = low->key + 12 * octave;
    const int hi = high->key + 12 * octave;
    if (lo >= 0 && hi <= 127) {
        cell->setText(notes::pitchName(lo) + QStringLiteral(" \u2013 ") + notes::pitchName(hi));
        cell->setToolTip(QStringLiteral("MIDI pitches %1\u2013%2 (octave shift %3)").arg(lo).arg(hi).arg(octave));
    } else {
        cell->setText(QStringLiteral("N/A"));
        cell->setToolTip(QStringLiteral("The selected octave places notes outside the MIDI pitch range (0\u2013127)."));
    }
}

// Reads the string pitches from the track record. A string without an integer value counts as 0,
// so the result keeps one entry per string.
std::vector<int> MidiImport::rowTuning(int index) const
{
    std::vector<int> out;
    const Json& track = rows.at(size_t(index)).track;
    if (track.is_object() && track.contains("strings") && track["strings"].is_array())
        for (const Json& string : track["strings"])
            out.push_back(intOf(string, "value", 0));
    return out;
}

// Names the tuning by the first match among the presets, then among the saved tunings, and
// otherwise lists its pitches. A match needs the same pitches in the same order and number.
QString MidiImport::tuningLabel(int index) const
{
    if (isDrumRow(index))
        return QStringLiteral("Drums");
    const std::vector<int> tuning = rowTuning(index);
    for (const Json& preset : presets)
        if (preset.contains("values") && preset["values"].get<std::vector<int>>() == tuning)
            return QString::fromStdString(preset.value("name", std::string()));
    // Loaded at the first tuning no preset matches, then reused for all rows until editTrack
    // resets it.
    if (!savedTunings)
        savedTunings = loadTuningLibrary(settingsPath);
    for (const Json& saved : *savedTunings) {
        std::vector<int> values;
        for (const Json& value : saved.at("values"))
            values.push_back(value.get<int>());
        if (values == tuning)
            return QString::fromStdString(saved.at("name").get<std::string>());
    }
    QStringList names;
    for (int pitch : tuning)
        names << (pitch >= 0 && pitch <= 127 ? notes::pitchName(pitch) : QStringLiteral("MIDI %1").arg(pitch));
    return names.join(QStringLiteral("  "));
}

// The button text is cut to 190 pixels to fit its 215 pixel column; the tooltip has the full
// label.
void MidiImport::updateTuningButton(int index)
{
    QPushButton* button = rows.at(size_t(index)).tuning;
    const QString label = tuningLabel(index);
    button->setText(QFontMetrics(button->font()).elidedText(label, Qt::ElideRight, 190));
    button->setToolTip(label + QStringLiteral("\nEdit track properties"));
}

// Opens the properties dialog on the row's record and takes over the edited record if it is
// accepted. The row reference holds while that dialog runs its event loop, because rows is not
// resized after construction.
void MidiImport::editTrack(int index)
{
    Row& row = rows.at(size_t(index));
    // The row's boxes hold the latest port, channels and program, so they are copied into the
    // record before the dialog reads it.
    row.track["port"] = row.port->value();
    row.track["channel"]["channel"] = row.channel->value() - 1;
    row.track["channel"]["effectChannel"] = row.effectChannel->value() - 1;
    row.track["channel"]["instrument"] = row.instrument->currentData().toInt();
    const int port = std::clamp(row.port->value(), 1, 4);
    AddTrackPropertiesDialog properties(row.track, this, settingsPath, false, programNames[size_t(port - 1)]);
    // Port and channel for listening come from the row, instrument and bank from the record being
    // edited, so unsaved changes can be heard. Capturing properties by reference works because
    // exec returns before it goes out of scope.
    const auto play = [this, index, &properties](const std::vector<int>& pitches) {
        if (!audition)
            return;
        const Row& current = rows[size_t(index)];
        const Json& edited = properties.edited;
        const Json channel = edited.value("channel", Json::object());
        audition(pitches, current.port->value(), current.channel->value() - 1, channel.value("instrument", 0),
                 channel.value("bank", 0), edited.value("is12StringedGuitarTrack", false));
    };
    properties.listenPitch = [play](int pitch) { play({pitch}); };
    properties.listenPitches = [play](const QList<int>& pitches) { play({pitches.begin(), pitches.end()}); };
    // Other rows may be labelled with a saved tuning that was renamed or removed, so all built
    // rows are relabelled, even if the dialog is cancelled afterwards.
    properties.tuningLibraryChanged = [this] {
        savedTunings.reset();
        for (int i = 0; i < rowsBuilt; ++i)
            updateTuningButton(i);
    };
    if (properties.exec() != QDialog::Accepted)
        return;
    savedTunings.reset();
    row.track = properties.result();
    table->item(index, NameColumn)->setText(QString::fromStdString(row.track.value("name", std::string())));
    fillProgramCombo(index, row.track.value("channel", Json::object()).value("instrument", 0));
    updateTuningButton(index);
    // Dropping the result forces a new check of this row, even if the edit left its key unchanged.
    row.result = Fit{};
    refresh();
}

// Builds the score from the current rows and closes the dialog only on success. The button test
// also stops calls that don't come from the button while the settings can't be imported.
void MidiImport::accept()
{
    if (!importButton || !importButton->isEnabled())
        return;
    std::vector<std::shared_ptr<const std::map<int, int>>> placements;
    // One placement per row, in row order, null where none was found. The score reuses the
    // fingerings already checked.
    for (const Row& row : rows)
        placements.push_back(row.result.placement);
    std::vector<midiImport::ImportRow> collected = collectRows();
    const int position = positionGrid->currentData().toInt();
    const int length = lengthGrid->currentData().toInt();
    using Built = std::pair<std::shared_ptr<Score>, std::size_t>;
    try {
        // The job works on copies and shared data and touches no widgets. It builds the document,
        // reads it into a Score and measures its size.
        const std::optional<Built> built = runMidiTask(
            this, QStringLiteral("Building score\u2026"),
            [shared = file, collected = std::move(collected), position, length, templateCopy = templateDocument,
             placements = std::move(placements)]() -> Built {
                Json document = midiImport::buildScore(*shared, collected, position, length, templateCopy, placements);
                auto typed = std::make_shared<Score>(Reader::fromDocument(std::move(document)));
                const std::size_t size = editing::jsonByteSize(typed->document);
                return {std::move(typed), size};
            });
        // Without a result the dialog stays open with its settings unchanged.
        if (!built)
            return;
        // Both are set before the dialog closes, so that they are ready when its caller continues.
        score = built->first;
        scoreBytes = built->second;
        QDialog::accept();
    } catch (const std::exception& error) {
        // A failed build leaves the dialog open with the error shown, so the user can change the
        // settings and import again.
        status->setText(QString::fromUtf8(error.what()));
        status->show();
    }
}

}  // namespace tavlo::dialogs
