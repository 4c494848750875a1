// Intelligent scale detection: pitch-class weights of a range of the score,
// every library scale on every root scored against them, the best 25 shown.

#include "dialogs/scaledetection.h"

#include "theory/notes.h"
#include "theory/scales.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <exception>
#include <map>

namespace tavlo::dialogs {

namespace {

constexpr int shownResults = 25;

// The "Diatonic Modes Only" filter compares these texts with the library's scale names, so they
// have to match exactly; a mode renamed in the library would drop out of the filtered results.
const char* const diatonicModes[] = {"Ionian Mode", "Dorian Mode", "Phrygian Mode", "Lydian Mode",
                                     "Mixolydian Mode", "Aeolian Mode", "Locrian Mode"};

// A value of the wrong type is treated like a missing one, so the callers need no type checks of
// their own.
double number(const Json& record, const char* key, double fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : fallback;
}

bool flag(const Json& record, const char* key)
{
    if (!record.is_object())
        return false;
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// Returns a reference, either into the record or to one shared empty value, so lookups can be
// chained without null checks. The record has to outlive the result, so do not pass a temporary.
const Json& field(const Json& record, const char* key)
{
    static const Json none;
    if (!record.is_object())
        return none;
    const auto it = record.find(key);
    return it != record.end() ? *it : none;
}

// Accepts an enum stored either as an object with a "value" or as a bare number; anything else
// counts as 0.
int enumOf(const Json& value)
{
    return value.is_object() ? int(number(value, "value", 0)) : value.is_number() ? value.get<int>() : 0;
}

int percent(double fraction)
{
    return int(std::lround(100 * fraction));
}

}  // namespace

// Measures length in quarter notes: value 4 gives 1, an eighth 0.5, a dotted eighth 0.75. A tuplet
// of 3 in the time of 2 multiplies by 2/3, so its eighth weighs about 0.33. Both divisors are held
// at 1 or more, so a stored zero cannot divide.
double IntelligentScaleDetection::beatWeight(const Json& duration)
{
    double w = 4.0 / std::max(number(duration, "value", 4), 1.0);
    if (flag(duration, "isDotted"))
        w *= 1.5;
    const Json& tuplet = field(duration, "tuplet");
    if (tuplet.is_object())
        w *= std::max(number(tuplet, "times", 1), 1.0) / std::max(number(tuplet, "enters", 1), 1.0);
    return w;
}

// Members are initialised in the order of their declaration, so songCopy has to stay declared
// before song and scope, which both read it here.
IntelligentScaleDetection::IntelligentScaleDetection(const Json& songRecord, int track, int bar, QWidget* parent)
    : QDialog(parent)
    , songCopy(songRecord)
    , song(songCopy)
    , track(track)
    , bar(bar)
    , scope(ScopeTexts{"ScaleDetection", QStringLiteral("Analyze"), QStringLiteral("Include all tracks"), QString(),
                       true, 75},
            field(songCopy, "measureHeaders").is_array() ? int(field(songCopy, "measureHeaders").size()) : 0, bar,
            this)
{
    setObjectName(QStringLiteral("IntelligentScaleDetectionDialog"));
    setWindowTitle(QStringLiteral("Intelligent Scale Detection"));
    resize(780, 520);
    auto* layout = new QVBoxLayout(this);

    // These are the scope's own controls under shorter names, not a second set.
    barRange = scope.barRange;
    selectionOnly = scope.selection;
    wholeTrack = scope.wholeTrack;
    firstBar = scope.firstBar;
    lastBar = scope.lastBar;
    allTracks = scope.allTracks;
    // If the group has another kind of layout, the cast gives null and the step is skipped. The
    // stretch in column 4 takes the spare width, keeping the controls together on the left.
    if (auto* grid = qobject_cast<QGridLayout*>(scope.group->layout())) {
        for (int c = 0; c < 4; ++c)
            grid->setColumnStretch(c, 0);
        grid->setColumnStretch(4, 1);
    }
    layout->addWidget(scope.group);

    basicOnly = new QCheckBox(QStringLiteral("Diatonic Modes Only"), this);
    basicOnly->setObjectName(QStringLiteral("ScaleDetectionBasicOnly"));
    basicOnly->setChecked(true);
    layout->addWidget(basicOnly);

    results = new QTreeWidget(this);
    results->setObjectName(QStringLiteral("ScaleDetectionResults"));
    results->setColumnCount(4);
    results->setHeaderLabels({QStringLiteral("Scale"), QStringLiteral("Notes in scale"),
                              QStringLiteral("Root Confidence"), QStringLiteral("Notes")});
    results->headerItem()->setToolTip(
        2, QStringLiteral("Root confidence: twice the previous tonal-support percentage, capped at 100%. Based on "
                          "tonic, low-register and fifth evidence."));
    results->setRootIsDecorated(false);
    results->setAlternatingRowColors(true);
    for (int c = 0; c < 3; ++c)
        results->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    results->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    results->header()->setStretchLastSection(true);
    layout->addWidget(results);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Only this button's clicked signal is handled; the box's accepted signal stays unconnected.
    // The dialog therefore closes through applySelectedScale() and not merely because the button
    // was pressed.
    setScale = buttons->addButton(QStringLiteral("Set Scale"), QDialogButtonBox::AcceptRole);
    setScale->setEnabled(false);
    layout->addWidget(buttons);

    // With a zero interval the analysis waits until control returns to the event loop. Several
    // changes made in one go, such as one bar box moving the other, restart the timer and end in a
    // single run.
    analysisTimer.setSingleShot(true);
    analysisTimer.setInterval(0);
    connect(&analysisTimer, &QTimer::timeout, this, [this] { onAnalysisTimeout(); });
    // Switching the range toggles two buttons; reacting only to the one turned on avoids a second
    // request.
    for (QRadioButton* radio : {barRange, selectionOnly, wholeTrack})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                scheduleAnalysis();
        });
    connect(allTracks, &QCheckBox::toggled, this, [this] { scheduleAnalysis(); });
    connect(basicOnly, &QCheckBox::toggled, this, [this] { scheduleAnalysis(); });
    connect(firstBar, &QSpinBox::valueChanged, this, [this] { scheduleAnalysis(); });
    connect(lastBar, &QSpinBox::valueChanged, this, [this] { scheduleAnalysis(); });
    connect(results, &QTreeWidget::itemSelectionChanged, this, [this] { updateApplyButton(); });
    connect(results, &QTreeWidget::currentItemChanged, this, [this] { updateApplyButton(); });
    connect(results, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) { onResultDoubleClicked(item, column); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(setScale, &QPushButton::clicked, this, [this] { applySelectedScale(); });
}

// Changes made while the dialog is hidden schedule nothing, so each showing analyses afresh. A run
// still pending from before is stopped, as it would only repeat this one.
void IntelligentScaleDetection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    analysisTimer.stop();
    analyze();
}

// The rows now belong to the old settings, so list and button are locked until runAnalysis() has
// replaced them; otherwise an outdated scale could be applied.
void IntelligentScaleDetection::scheduleAnalysis()
{
    if (!isVisible())
        return;
    results->setEnabled(false);
    setScale->setEnabled(false);
    analysisTimer.start();
}

// The dialog may have been closed between starting the timer and its timeout.
void IntelligentScaleDetection::onAnalysisTimeout()
{
    if (isVisible())
        analyze();
}

void IntelligentScaleDetection::updateApplyButton()
{
    setScale->setEnabled(results->currentItem() != nullptr);
}

// The row carries the root and the library index as item data. Without a current row or a callback
// nothing happens and the dialog stays open; otherwise the callback runs before the dialog closes.
void IntelligentScaleDetection::applySelectedScale()
{
    QTreeWidgetItem* item = results->currentItem();
    if (!item || !onApply)
        return;
    onApply(item->data(0, Qt::UserRole).toInt(), item->data(0, Qt::UserRole + 1).toInt());
    accept();
}

// The arguments are not needed, because the double click has already made its row the current one.
void IntelligentScaleDetection::onResultDoubleClicked(QTreeWidgetItem*, int)
{
    applySelectedScale();
}

// Exceptions are stopped here because they must not pass through Qt's event handling. The list is
// cleared so that no partial result can be applied.
void IntelligentScaleDetection::analyze()
{
    try {
        runAnalysis();
    } catch (const std::exception& e) {
        results->clear();
        setScale->setEnabled(false);
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

// Adds up note weights per pitch class, then rates each scale of the library on all twelve roots
// against these sums.
void IntelligentScaleDetection::runAnalysis()
{
    ++analysisCount;
    results->setEnabled(true);
    // All three are indexed by pitch class 0 to 11: P holds the total weight, E the weight of
    // closing beats, and L the weight in the low register, with LT as the sum of L.
    std::array<double, 12> P{};
    std::array<double, 12> E{};
    std::array<double, 12> L{};
    double LT = 0;

    // 3. The range.
    const Json& headers = field(song, "measureHeaders");
    const int barCount = headers.is_array() ? int(headers.size()) : 0;
    const bool selectionMode = selectionOnly->isChecked();
    // Starts as the whole track. Without headers last is -1 and the bar loop does not run. The
    // spin boxes are 1-based and lose one, while the selection's bars are used as they are.
    int first = 0;
    int last = barCount - 1;
    if (!wholeTrack->isChecked()) {
        first = selectionMode ? selectionFirstBar : firstBar->value() - 1;
        last = selectionMode ? selectionLastBar : lastBar->value() - 1;
    }
    const bool everyTrack = allTracks->isChecked();

    // 4. Weights of the counted notes.
    const Json& tracks = field(song, "tracks");
    for (std::size_t t = 0; tracks.is_array() && t < tracks.size(); ++t) {
        const Json& record = tracks[t];
        // A percussion track is skipped even when it is the chosen one.
        if ((!everyTrack && int(t) != track) || flag(record, "isPercussionTrack"))
            continue;
        const Json& strings = field(record, "strings");
        std::vector<int> open;
        for (std::size_t s = 0; strings.is_array() && s < strings.size(); ++s)
            open.push_back(int(number(strings[s], "value", 0)));
        const int stringCount = int(open.size());
        const bool banjo = flag(record, "isBanjoTrack") && stringCount == 5;
        const int offset = int(number(record, "offset", 0));
        // Tracks past the end of the transposition list are not shifted.
        const int shift = t < transpositions.size() ? transpositions[t] : 0;
        // Kept per track, so the low register is measured from each track's own lowest note, not
        // from that of the deepest instrument.
        std::map<int, double> weights;
        int lowest = INT_MAX;

        const Json& measures = field(record, "measures");
        const int measureCount = measures.is_array() ? int(measures.size()) : 0;
        // A track may hold fewer measures than the song has headers, so both ends are limited
        // here.
        for (int i = std::max(first, 0); i <= last && i < measureCount; ++i) {
            const Json& voices = field(measures[std::size_t(i)], "voices");
            for (int v = 0; v < 2 && voices.is_array() && v < int(voices.size()); ++v) {
                // The voice matters only for a partial selection on a single track; with whole
                // bars or all tracks, both voices count.
                if (selectionMode && !everyTrack && !selectionWholeBars && v != selectionVoice)
                    continue;
                const Json& beats = field(voices[std::size_t(v)], "beats");
                if (!beats.is_array() || beats.empty())
                    continue;
                const int beatCount = int(beats.size());
                for (int j = 0; j < beatCount; ++j) {
                    const Json& beat = beats[std::size_t(j)];
                    // Only the start of a beat is tested, with both limits included. A beat that
                    // begins before the selection and sounds into it is left out.
                    if (selectionMode && !selectionWholeBars) {
                        const double start = number(beat, "start", 0);
                        if (start < double(selectionStartTick) || start > double(selectionEndTick))
                            continue;
                    }
                    // Each note of a chord gets the full weight of its beat, so chords count for
                    // more than single notes.
                    const double w = beatWeight(field(beat, "duration"));
                    const Json& notes = field(beat, "notes");
                    for (std::size_t n = 0; notes.is_array() && n < notes.size(); ++n) {
                        const Json& note = notes[n];
                        const int type = enumOf(field(note, "type"));
                        if (type != 1 && type != 2)
                            continue;
                        const int s = int(number(note, "string", 0));
                        const int fret = int(number(note, "value", 0));
                        // Strings are numbered from 1; this check has to come before the lookup in
                        // the open strings below.
                        if (s < 1 || s > stringCount || fret < 0)
                            continue;
                        // On a five-string banjo the fifth string is raised only by the part of
                        // the offset above 5: offset 7 adds 2 there and 7 on the others, offset 3
                        // adds 0 and 3. A negative offset counts as 0.
                        const int capo = banjo && s == 5 ? std::max(offset, 5) - 5 : std::max(offset, 0);
                        const int pitch = open[std::size_t(s - 1)] + capo + fret + shift;
                        // The second modulo keeps negative pitches in range: -1 becomes 11.
                        const int pc = ((pitch % 12) + 12) % 12;
                        P[std::size_t(pc)] += w;
                        weights[pitch] += w;
                        lowest = std::min(lowest, pitch);
                        // Counts the last two beats of a voice in the range's last bar, for
                        // example indexes 6 and 7 of eight. The position is taken in the whole
                        // voice, not in the selected part.
                        if (i == last && j + 2 >= beatCount)
                            E[std::size_t(pc)] += w;
                    }
                }
            }
        }
        // The share fades evenly with the distance from the lowest note: full weight at 0
        // semitones, half at 9, none from 18 upwards.
        for (const auto& [pitch, W] : weights) {
            const double f = std::min(1.0, std::max(0.0, 1.0 - (pitch - lowest) / 18.0)) * W;
            LT += f;
            L[std::size_t(((pitch % 12) + 12) % 12)] += f;
        }
    }

    // 5. Scoring.
    results->clear();
    double T = 0;
    for (double p : P)
        T += p;
    // Leaves before the divisions by T and D below, which would otherwise divide by zero.
    if (T <= 0) {
        results->setToolTip(QStringLiteral("No pitched notes in this range."));
        setScale->setEnabled(false);
        return;
    }
    // Scales the confidence. If one single pitch was played and is the root, P and L at the root
    // and LT all equal T, so the ratio is 1.7 / 2.4, about 0.71; doubled and capped, it shows
    // 100%.
    const double D = 1.7 * T + 0.7 * LT;
    const QStringList names = tavlo::notes::sharpNames();
    const std::vector<tavlo::scales::Scale>& library = tavlo::scales::library();
    std::vector<Candidate> candidates;
    for (std::size_t index = 0; index < library.size(); ++index) {
        const tavlo::scales::Scale& scale = library[index];
        if (basicOnly->isChecked()
            && std::none_of(std::begin(diatonicModes), std::end(diatonicModes),
                            [&](const char* mode) { return scale.name == QLatin1String(mode); }))
            continue;
        // Besides leaving out very small and very large scales, this keeps the division by n below
        // valid.
        const int n = int(scale.semitones.size());
        if (n < 5 || n > 9)
            continue;
        for (int r = 0; r < 12; ++r) {
            std::array<bool, 12> member{};
            for (int s : scale.semitones)
                member[std::size_t(((r + s) % 12 + 12) % 12)] = true;
            double in = 0;
            double out = 0;
            int hits = 0;
            for (std::size_t pc = 0; pc < 12; ++pc) {
                if (member[pc]) {
                    in += P[pc];
                    if (P[pc] > 0)
                        ++hits;
                } else {
                    out += P[pc];
                }
            }
            const std::size_t root = std::size_t(r);
            const std::size_t fifth = std::size_t((r + 7) % 12);
            // The weaker of root and fifth decides, so a strong fifth without its root adds
            // nothing, nor does a fifth outside the scale.
            const double F = member[fifth] ? std::min(P[fifth], P[root]) : 0.0;
            const double low = LT > 0 ? 12 * L[root] / LT : 0.0;
            // Ranks candidates and is not a percentage. With T = 10, all notes inside a seven-note
            // scale, five of its notes played, root weight 4, fifth 2 and no closing or low share:
            // 100 + 3.6 + 2.4 + 5.7 - 1.6 = 110.1. Modes made of the same notes differ only in the
            // root, closing, low and fifth terms.
            const double score = 100 * in / T - 45 * out / T + 9 * P[root] / T + 5 * E[root] / T + low
                                 + 12 * F / T + 8.0 * hits / n - 0.8 * (n - 5);
            const double confidence = std::min(1.0, 2 * (P[root] + 0.7 * L[root] + 0.7 * F) / D);
            QStringList members;
            // Lists the notes upwards from the root rather than from C, with sharp names only.
            for (int k = 0; k < 12; ++k)
                if (member[std::size_t((r + k) % 12)])
                    members << names.value((r + k) % 12);
            candidates.push_back({score, in / T, confidence, names.value(r) + QLatin1Char(' ') + scale.name,
                                  members.join(QStringLiteral(", ")), r, int(index)});
        }
    }

    // 6. The best 25, highest first; ties keep library order, then root order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    for (std::size_t k = 0; k < candidates.size() && k < std::size_t(shownResults); ++k) {
        const Candidate& c = candidates[k];
        auto* item = new QTreeWidgetItem(results);
        item->setText(0, c.label);
        item->setText(1, QString::number(percent(c.coverage)) + QLatin1Char('%'));
        item->setText(2, QString::number(percent(c.confidence)) + QLatin1Char('%'));
        item->setText(3, c.notes);
        // applySelectedScale() reads these two roles, so the row's position in the list does not
        // matter.
        item->setData(0, Qt::UserRole, c.root);
        item->setData(0, Qt::UserRole + 1, c.scale);
    }
    results->setToolTip(QString());
    if (results->topLevelItemCount() > 0)
        results->setCurrentItem(results->topLevelItem(0));
    // Set directly because no row becomes current when no scale passed the filters, and the button
    // must then be off.
    setScale->setEnabled(results->currentItem() != nullptr);
}

}  // namespace tavlo::dialogs
