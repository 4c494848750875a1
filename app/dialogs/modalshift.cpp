// Modal shift: degrees of the current scale mapped onto the target scale.

#include "dialogs/modalshift.h"

#include "dialogs/builders.h"
#include "model/retune.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "theory/notes.h"
#include "dialogs/scaledetection.h"
#include "theory/scales.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace tavlo::dialogs {

namespace {

const ScopeTexts modalScope{"ModalShift", QStringLiteral("Apply to"), QStringLiteral("Apply to all tracks"),
                            QStringLiteral("ModalShift"), false, 0};

int intOf(const Json& record, const char* key, int fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number())
        return fallback;
    return it->is_number_float() ? int(it->get<double>()) : it->get<int>();
}

// Only a real JSON true counts; the number 1 or the text "true" gives false.
bool flag(const Json& record, const char* key)
{
    if (!record.is_object())
        return false;
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// The type may be a record with a "value" member or a bare number; a missing or other form reads
// as 0.
int typeOf(const Json& note)
{
    const auto it = note.find("type");
    if (it == note.end())
        return 0;
    return it->is_object() ? intOf(*it, "value", 0) : it->is_number() ? it->get<int>() : 0;
}

int scaleIndexOf(const QToolButton* button)
{
    return button ? button->property("ScaleIndex").toInt() : 0;
}

// Returned by reference, so the empty list for a bad index must be static. With no degrees, no
// note counts as matching and none is shifted.
const std::vector<int>& degreesOf(int index)
{
    static const std::vector<int> none;
    const auto& library = scales::library();
    return index >= 0 && std::size_t(index) < library.size() ? library[std::size_t(index)].semitones : none;
}

// Looked up by name so that it does not depend on the library's order; without such an entry the
// first scale is used.
int naturalMinor()
{
    const auto& library = scales::library();
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String("Natural Minor"))
            return int(i);
    return 0;
}

// The button's property is where the chosen scale is kept; scaleIndexOf() reads it back. Setting
// it emits nothing that recounts the notes, so callers refresh the matching label themselves.
void showScale(QToolButton* button, int index)
{
    const auto& library = scales::library();
    button->setProperty("ScaleIndex", index);
    button->setText(index >= 0 && std::size_t(index) < library.size() ? library[std::size_t(index)].name : QString());
}

// Open pitch plus capo of each string (string 5 of a five-string banjo
// counts the capo only above fret 5).
std::vector<int> bases(const Json& track)
{
    std::vector<int> out;
    const auto strings = track.find("strings");
    if (strings == track.end() || !strings->is_array())
        return out;
    const int offset = intOf(track, "offset", 0);
    const bool banjo = flag(track, "isBanjoTrack") && strings->size() == 5;
    for (std::size_t s = 0; s < strings->size(); ++s) {
        // With the capo at 7, the banjo's fifth string gets 7 - 5 = 2 and the others 7; with it at
        // 3, the fifth string gets 0. A negative offset counts as 0.
        const int capo = banjo && s == 4 ? std::max(offset, 5) - 5 : std::max(offset, 0);
        out.push_back(intOf((*strings)[s], "value", 0) + capo);
    }
    return out;
}

// Re-fretting needs every note of a track on one of its strings; a note off
// them (a damaged file) refuses the shift with this text.
void requireNotesOnStrings(const Json& track)
{
    const auto strings = track.find("strings");
    const auto measures = track.find("measures");
    if (strings == track.end() || !strings->is_array() || measures == track.end() || !measures->is_array())
        return;
    const int count = int(strings->size());
    for (const Json& measure : *measures)
        for (const Json& voice : measure.value("voices", Json::array()))
            for (const Json& beat : voice.value("beats", Json::array()))
                for (const Json& note : beat.value("notes", Json::array())) {
                    // Strings are numbered from 1, so a note with no string number reads as 0 and
                    // is refused too.
                    const int string = intOf(note, "string", 0);
                    if (string < 1 || string > count)
                        throw std::runtime_error("A note lies on a string this track does not have.");
                }
}

}  // namespace

// Builds a button whose popup menu has one submenu per scale group. The host need not be a
// ModalShift, as the callback checks the dialog's type before refreshing it.
QToolButton* fillScaleMenu(QWidget* dialog, const char* objectName, int scaleIndex)
{
    auto* button = new QToolButton(dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumWidth(210);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    const auto& library = scales::library();
    for (const QString& name : scales::groupOrder()) {
        // A single ampersand in menu text marks a shortcut letter, so it is doubled to appear
        // literally.
        QMenu* sub = menu->addMenu(dialog->style()->standardIcon(QStyle::SP_DirClosedIcon),
                                   QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        for (std::size_t i = 0; i < library.size(); ++i) {
            if (library[i].group != name)
                continue;
            QAction* action = sub->addAction(QString(library[i].name).replace(QLatin1Char('&'), QStringLiteral("&&")));
            // The position in the whole library, not in the submenu, because the scale is looked
            // up by that index later.
            action->setData(int(i));
            // The button is the context object, so the connection ends with it, and the dialog
            // pointer is not used after its child button is gone.
            QObject::connect(action, &QAction::triggered, button, [button, dialog, i] {
                showScale(button, int(i));
                if (auto* shift = qobject_cast<ModalShift*>(dialog))
                    shift->updateMatchingNotes();
            });
        }
    }
    showScale(button, scaleIndex);
    return button;
}

ModalShift::ModalShift(const Json& s, int t, int bar, QWidget* parent, QString path, std::vector<int> shifts)
    : QDialog(parent)
    , scope(modalScope, [&s] {
        // Reads the constructor's parameter rather than the `song` member, so the bar count does
        // not depend on that member being initialized first.
        const auto headers = s.find("measureHeaders");
        return headers != s.end() && headers->is_array() ? int(headers->size()) : 0;
    }(), bar, this)
    , song(s)
    , track(t)
    , settingsPath(std::move(path))
    , transpositions(std::move(shifts))
{
    setObjectName(QStringLiteral("ModalShiftDialog"));
    setWindowTitle(QStringLiteral("Modal Shift"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scope.group);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    root = new QComboBox(this);
    root->setObjectName(QStringLiteral("ModalRoot"));
    root->addItems(notes::sharpNames());
    sourceScale = fillScaleMenu(this, "ModalSourceScale", 0);
    targetScale = fillScaleMenu(this, "ModalTargetScale", naturalMinor());
    grid->addWidget(new QLabel(QStringLiteral("Root"), this), 0, 0);
    grid->addWidget(root, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current scale"), this), 1, 0);
    grid->addWidget(sourceScale, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Target scale"), this), 2, 0);
    grid->addWidget(targetScale, 2, 1);
    detect = new QToolButton(this);
    detect->setObjectName(QStringLiteral("ModalDetectScale"));
    detect->setText(QStringLiteral("Detect"));
    detect->setIcon(tavlo::theme::themedIcon(tavlo::assetsDirectory() + QStringLiteral("icons/Tools_IntelligentScaleDetection.png")));
    detect->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    detect->setIconSize(QSize(28, 28));
    detect->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    detect->setMinimumWidth(90);
    detect->setMinimumHeight(root->sizeHint().height() + sourceScale->sizeHint().height() + 6);
    grid->addWidget(detect, 0, 2, 2, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    matching = new QLabel(this);
    matching->setObjectName(QStringLiteral("ModalMatchingNotes"));
    layout->addWidget(matching);
    QLabel* hint = makeWrappedLabel(
        QStringLiteral("Notes outside the current scale, or without an equivalent target degree, stay unchanged."));
    hint->setMaximumWidth(350);
    layout->addWidget(hint);
    addButtonBox(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Saved choices are restored before the signals are connected, so they cause no recounts; the
    // call at the end of the constructor counts once for the final state.
    stored = scope.load(settingsPath);
    if (!settingsPath.isEmpty()) {
        const QSettings settings(settingsPath, QSettings::IniFormat);
        // Clamped because the file may hold any number, while the root is used as a pitch class
        // from 0 to 11.
        root->setCurrentIndex(std::clamp(settings.value(QStringLiteral("ModalShift/Root"), 0).toInt(), 0, 11));
    }
    connect(root, &QComboBox::currentIndexChanged, this, [this] { updateMatchingNotes(); });
    for (QRadioButton* radio : {scope.barRange, scope.selection, scope.wholeTrack})
        connect(radio, &QRadioButton::toggled, this, [this] { updateMatchingNotes(); });
    connect(scope.allTracks, &QCheckBox::toggled, this, [this] { updateMatchingNotes(); });
    connect(scope.firstBar, &QSpinBox::valueChanged, this, [this] { updateMatchingNotes(); });
    connect(scope.lastBar, &QSpinBox::valueChanged, this, [this] { updateMatchingNotes(); });
    connect(detect, &QToolButton::clicked, this, [this] { openDetection(); });
    updateMatchingNotes();
}

void ModalShift::setCurrentScale(int r, int scale)
{
    // Both arguments are checked before either is applied, so a bad pair changes nothing rather
    // than setting only the root.
    if (r < 0 || r >= root->count() || scale < 0 || std::size_t(scale) >= scales::library().size())
        return;
    root->setCurrentIndex(r);
    showScale(sourceScale, scale);
    // Needed even though changing the root already recounts: that count still used the old scale,
    // and no signal fires when the root stays the same.
    updateMatchingNotes();
}

// The one selection of notes for both the matching count and the shift, so the label counts the
// notes accept() will visit. `visit` receives the track index, the note, its string's base pitch,
// the track's lowest base pitch and the track's transposition.
template <class Visit>
void ModalShift::walk(Json& work, Visit&& visit) const
{
    const auto headers = work.find("measureHeaders");
    const int bars = headers != work.end() && headers->is_array() ? int(headers->size()) : 0;
    int first = 0;
    int last = 0;
    scope.span(selectionFirstBar, selectionLastBar, bars, first, last);
    const bool all = scope.allTracks->isChecked();
    const bool selectionOnly = scope.scope() == ScopeControls::Selection;
    // The selected voice limits the walk only for a partial selection on the one track. With all
    // tracks ticked or whole bars selected, every voice is taken.
    const bool oneVoice = selectionOnly && !all && !selectionWholeBars;
    Json& tracks = work.at("tracks");
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        Json& record = tracks[t];
        if ((!all && int(t) != track) || flag(record, "isPercussionTrack"))
            continue;
        const std::vector<int> base = bases(record);
        // The lowest base includes the capo and serves accept() as the floor below which a shifted
        // pitch moves up an octave.
        int lowest = 127;
        for (int b : base)
            lowest = std::min(lowest, b);
        // Tracks beyond the end of the list count as untransposed.
        const int tr = t < transpositions.size() ? transpositions[t] : 0;
        Json& measures = record.at("measures");
        // Limited by the track's own measure count as well as the scope, because a track may have
        // fewer measures than there are headers.
        for (int b = std::max(first, 0); b <= last && b < int(measures.size()); ++b) {
            Json& voices = measures[std::size_t(b)].at("voices");
            for (std::size_t v = 0; v < voices.size(); ++v) {
                if (oneVoice && int(v) != selectionVoice)
                    continue;
                for (Json& beat : voices[v].at("beats")) {
                    if (selectionOnly) {
                        const std::int64_t start = beat.at("start").get<std::int64_t>();
                        // Both ends are inclusive: a beat starting exactly on the end tick is
                        // still visited.
                        if (start < selectionStartTick || start > selectionEndTick)
                            continue;
                    }
                    for (Json& note : beat.at("notes")) {
                        // Notes of type 3 are neither counted nor shifted.
                        if (typeOf(note) == 3)
                            continue;
                        // A note off the track's strings or below fret 0 is left alone.
                        const int s = intOf(note, "string", 0);
                        const int fret = intOf(note, "value", -1);
                        // String numbers start at 1. A track without a string list has an empty
                        // `base`, so all its notes are dropped here.
                        if (s < 1 || s > int(base.size()) || fret < 0)
                            continue;
                        visit(t, note, base[std::size_t(s - 1)], lowest, tr);
                    }
                }
            }
        }
    }
}

void ModalShift::updateMatchingNotes()
{
    if (!matching)
        return;
    const std::vector<int>& degrees = degreesOf(scaleIndexOf(sourceScale));
    const int r = root->currentIndex();
    int total = 0;
    int hits = 0;
    Json& work = song;  // only read
    walk(work, [&](std::size_t, Json& note, int base, int, int tr) {
        ++total;
        // The sounding pitch relative to the root, folded into 0 to 11. The second modulo is for
        // negative differences: pitch 2 with root 9 gives -7, then 5.
        const int pc = ((intOf(note, "value", 0) + base + tr - r) % 12 + 12) % 12;
        if (std::find(degrees.begin(), degrees.end(), pc) != degrees.end())
            ++hits;
    });
    matching->setText(QStringLiteral("%1/%2 notes matching").arg(hits).arg(total));
}

// Works on a copy of the song and sets `resultSong` only once everything has succeeded. On failure
// the user gets a message and the dialog stays open for another choice.
void ModalShift::accept()
{
    try {
        Json work = song;
        const std::vector<int>& from = degreesOf(scaleIndexOf(sourceScale));
        const std::vector<int>& to = degreesOf(scaleIndexOf(targetScale));
        const int r = root->currentIndex();
        // Turns a fret into the one that gives the target pitch on the same string. The result may
        // be negative: base 64, fret 0, root 0 and degree 4 becoming 3 gives pitch 63 and fret -1.
        // Such frets are left to the preserveTuningPitches() pass below.
        auto map = [&](int fret, int base, int lowest, int tr) {
            const int p = fret + base + tr;
            const int d = ((p - r) % 12 + 12) % 12;
            const auto it = std::find(from.begin(), from.end(), d);
            const std::size_t k = std::size_t(it - from.begin());
            // Degrees are paired by position in the two lists. From seven degrees to five, the
            // sixth and seventh have no partner and keep their fret.
            if (it == from.end() || k >= to.size())
                return fret;
            int shifted = p - d + to[k];
            // Raises a pitch that fell below the lowest open string. With lowest 40 and no
            // transposition, pitch 40 moved down to 39 becomes 51, which is fret 11 on that
            // string.
            while (shifted < lowest + tr)
                shifted += 12;
            return shifted - tr - base;
        };
        std::vector<std::size_t> visited;
        walk(work, [&](std::size_t t, Json& note, int base, int lowest, int tr) {
            // The walk finishes one track before starting the next, so comparing with the last
            // entry is enough to list each track once.
            if (visited.empty() || visited.back() != t)
                visited.push_back(t);
            note["value"] = map(intOf(note, "value", 0), base, lowest, tr);
            auto effect = note.find("effect");
            if (effect == note.end() || !effect->is_object())
                return;
            // Grace and trill frets lie on the note's own string, so they use the same base and
            // must be mapped along with it.
            for (const char* key : {"grace", "trill"}) {
                auto record = effect->find(key);
                // Dead graces keep their frets; trills are always mapped.
                if (record == effect->end() || !record->is_object()
                    || (std::string_view(key) == "grace" && flag(*record, "isDead")))
                    continue;
                (*record)["fret"] = map(intOf(*record, "fret", 0), base, lowest, tr);
            }
        });
        // Tracks without a visited note still count: re-fret what the walk chose.
        Json result = std::move(work);
        // Checks the original tracks in full, including bars outside the scope, and before any
        // re-fretting starts. A failure throws and ends in the handler below.
        for (std::size_t t : visited)
            requireNotesOnStrings(song.at("tracks").at(t));
        bool ok = true;
        // The call stands before `&& ok`, so a track that failed does not stop the later ones from
        // being processed.
        for (std::size_t t : visited)
            ok = tavlo::editing::preserveTuningPitches(song.at("tracks").at(t), result.at("tracks").at(t), false,
                                                       false)
                 && ok;
        if (!ok) {
            QMessageBox::warning(this, QStringLiteral("Modal Shift"),
                                 QStringLiteral("The shifted notes cannot fit the track's strings or exceed MIDI note "
                                                "127. Choose another scale or scope."));
            return;
        }
        // If no note was visited, `ok` is still true and the result is an unchanged copy of the
        // song.
        resultSong = std::move(result);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        return;
    }
    QDialog::accept();
}

// QDialog routes both OK and Cancel through done(), so the scope and root are remembered either
// way. An accept() that stopped with a warning never gets here and saves nothing.
void ModalShift::done(int r)
{
    scope.save(settingsPath);
    if (!settingsPath.isEmpty()) {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("ModalShift/Root"), root->currentIndex());
    }
    QDialog::done(r);
}

void ModalShift::openDetection()
{
    // The spin box counts bars from 1, the detection dialog's constructor takes them from 0.
    IntelligentScaleDetection detection(song, track, scope.firstBar->value() - 1, this);
    detection.basicOnly->setChecked(true);
    detection.basicOnly->setEnabled(false);
    const auto tracks = song.find("tracks");
    const std::size_t count = tracks != song.end() && tracks->is_array() ? tracks->size() : 0;
    // Padded with 0 to one entry per track, matching how walk() treats missing transpositions.
    for (std::size_t t = 0; t < count; ++t)
        detection.transpositions.push_back(t < transpositions.size() ? transpositions[t] : 0);
    detection.allTracks->setChecked(scope.allTracks->isChecked());
    detection.firstBar->setValue(scope.firstBar->value());
    detection.lastBar->setValue(scope.lastBar->value());
    if (scope.wholeTrack->isChecked())
        detection.wholeTrack->setChecked(true);
    else
        detection.barRange->setChecked(true);
    // Applied after the bar range so that it overrides it. If no selection was handed to this
    // dialog, the first bar is negative and detection falls back to the bar range.
    if (scope.selection->isChecked() && selectionFirstBar >= 0) {
        detection.selectionFirstBar = selectionFirstBar;
        detection.selectionLastBar = selectionLastBar;
        detection.selectionVoice = selectionVoice;
        detection.selectionStartTick = selectionStartTick;
        detection.selectionEndTick = selectionEndTick;
        detection.selectionWholeBars = selectionWholeBars;
        // Enabled first, so that the checked option is also one the user can operate.
        detection.selectionOnly->setEnabled(true);
        detection.selectionOnly->setChecked(true);
    }
    // Runs while exec() below is active. The explicit recount is needed because showing a scale
    // emits no signal, and the root's signal fires only if the root changes.
    detection.onApply = [this](int r, int scale) {
        root->setCurrentIndex(r);
        showScale(sourceScale, scale);
        updateMatchingNotes();
    };
    detection.exec();
}

}  // namespace tavlo::dialogs
