/*
 * Shifts the notes of a chosen range by semitones and finds them new places on the strings.
 * accept() runs compute(), which moves notes in a copy of the song, has each touched track
 * refretted against its original, and stores the outcome in resultSong only when every track
 * succeeded. If notes do not fit, the user picks a tolerant second pass or returns to the open
 * dialog. done() saves the controls however the dialog ends.
 */
#include "dialogs/transposedialog.h"

#include "dialogs/builders.h"
#include "model/retune.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace tavlo::dialogs {

namespace {

const ScopeTexts transposeScope{"Transpose", QStringLiteral("Apply to"), QStringLiteral("Transpose all tracks"),
                                QStringLiteral("Transpose"), false, 0};

int barCount(const Json& song)
{
    const auto it = song.find("measureHeaders");
    return it != song.end() && it->is_array() ? static_cast<int>(it->size()) : 0;
}

bool isPercussion(const Json& track)
{
    const auto it = track.find("isPercussionTrack");
    return it != track.end() && it->is_boolean() && it->get<bool>();
}

// "type" may be an object with a "value" or a bare number; without either the note counts as type
// 1.
int typeOf(const Json& note)
{
    const auto it = note.find("type");
    if (it == note.end())
        return 1;
    if (it->is_object())
        return it->value("value", 1);
    return it->is_number() ? it->get<int>() : 1;
}

// Adds n without any range check, so a value of 2 moved by -5 becomes -3 for now; the refretting
// in compute() must then find a playable place. Type 3 notes stay untouched.
void moveNote(Json& note, int n)
{
    if (typeOf(note) == 3)
        return;
    note["value"] = note.at("value").get<int>() + n;
    const auto effect = note.find("effect");
    if (effect == note.end() || !effect->is_object())
        return;
    // Grace and trill frets move along to keep their distance from the note: value 5 with trill
    // fret 7, moved by -2, becomes 3 and 5. Those marked dead stay.
    for (const char* name : {"grace", "trill"}) {
        const auto e = effect->find(name);
        if (e == effect->end() || !e->is_object())
            continue;
        const auto dead = e->find("isDead");
        if (dead != e->end() && dead->is_boolean() && dead->get<bool>())
            continue;
        (*e)["fret"] = e->value("fret", 0) + n;
    }
}

}  // namespace

Transpose::Transpose(const Json& s, int t, int bar, QWidget* parent, QString path)
    : QDialog(parent), scope(transposeScope, barCount(s), bar, this), song(s), track(t), settingsPath(std::move(path))
{
    refret = editing::preserveTuningPitches;
    setObjectName(QStringLiteral("TransposeDialog"));
    setWindowTitle(QStringLiteral("Transpose"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scope.group);
    auto* form = new QFormLayout;
    semitones = makeSpinBox("Semitones", -48, 48, 0);
    semitones->setSuffix(QStringLiteral(" semitones"));
    form->addRow(QStringLiteral("Transpose by"), semitones);
    layout->addLayout(form);
    addButtonBox(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    stored = scope.load(settingsPath);
    if (!settingsPath.isEmpty()) {
        const QSettings settings(settingsPath, QSettings::IniFormat);
        // The file may hold any number, so a stored -60 becomes -48 and a missing entry 0.
        semitones->setValue(std::clamp(settings.value(QStringLiteral("Transpose/Semitones"), 0).toInt(), -48, 48));
    }
}

void Transpose::onFirstBarChanged(int value)
{
    // Moves the other box only when the range would invert: first 8 with last 5 makes last 8.
    // After that the opposite handler finds nothing to correct, so the two cannot chase each
    // other.
    if (scope.lastBar->value() < value)
        scope.lastBar->setValue(value);
}

void Transpose::onLastBarChanged(int value)
{
    if (scope.firstBar->value() > value)
        scope.firstBar->setValue(value);
}

bool Transpose::compute()
{
    const int n = semitones->value();
    const int bars = barCount(song);
    int first = 0;
    int last = 0;
    scope.span(selectionFirstBar, selectionLastBar, bars, first, last);
    const bool all = scope.allTracks->isChecked();
    const bool selectionOnly = scope.scope() == ScopeControls::Selection;
    // Only a partial selection in a single track is limited to one voice; with all tracks or whole
    // bars, every voice is taken.
    const bool oneVoice = selectionOnly && !all && !selectionWholeBars;

    Json work = song;
    std::vector<size_t> visited;
    Json& tracks = work.at("tracks");
    for (size_t t = 0; t < tracks.size(); ++t) {
        if (!all && static_cast<int>(t) != track)
            continue;
        Json& tr = tracks[t];
        if (isPercussion(tr))
            continue;
        // Noted even if no note in range moves, so refretAll handles each non-percussion track in
        // scope.
        visited.push_back(t);
        Json& measures = tr.at("measures");
        // Bars are indexes from 0, and the second bound covers a track with fewer measures than
        // the span asks for.
        for (int b = std::max(first, 0); b <= last && b < static_cast<int>(measures.size()); ++b) {
            Json& voices = measures[static_cast<size_t>(b)].at("voices");
            for (size_t v = 0; v < voices.size(); ++v) {
                if (oneVoice && static_cast<int>(v) != selectionVoice)
                    continue;
                for (Json& beat : voices[v].at("beats")) {
                    if (selectionOnly) {
                        const std::int64_t start = beat.at("start").get<std::int64_t>();
                        // Both ends are inclusive: a beat that starts exactly on selectionEndTick
                        // still moves.
                        if (start < selectionStartTick || start > selectionEndTick)
                            continue;
                    }
                    for (Json& note : beat.at("notes"))
                        moveNote(note, n);
                }
            }
        }
    }

    const Json& original = song.at("tracks");
    auto refretAll = [&](bool remove, bool octave, Json& out) {
        // Each pass starts from the shifted but not yet refretted notes, so a failed strict pass
        // leaves nothing behind for the tolerant one.
        out = work;
        bool ok = true;
        for (size_t t : visited)
            ok = refret(original.at(t), out.at("tracks").at(t), remove, octave) && ok;
        return ok;
    };
    Json c;
    if (refretAll(false, false, c)) {
        resultSong = std::move(c);
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Transpose"),
                    QStringLiteral("Some notes cannot be played after transposition within the tracks' tuning and "
                                   "MIDI note range (0\u2013127)."),
                    QMessageBox::NoButton, parentWidget());
    box.setObjectName(QStringLiteral("UnplayableTransposeDialog"));
    const auto buttons = addUnplayableNotesButtons(&box);
    box.exec();
    const QAbstractButton* chosen = box.clickedButton();
    // Closing the box or any other button ends here; accept() then leaves the dialog open and
    // resultSong unset by this run.
    if (chosen != buttons[0] && chosen != buttons[1])
        return false;
    // Both tolerant passes resolve every note; should one still fail, nothing is committed.
    if (!refretAll(chosen == buttons[1], chosen == buttons[0], c)) {
        QMessageBox::warning(this, QStringLiteral("Transpose"),
                             QStringLiteral("Some notes could not be placed. Nothing was changed."));
        return false;
    }
    resultSong = std::move(c);
    return true;
}

// The at() and get() calls in compute() throw on a malformed song. Catching here keeps the
// exception out of Qt's event loop, and the dialog stays open after the message.
void Transpose::accept()
{
    bool ok = false;
    try {
        ok = compute();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Transpose"), QString::fromUtf8(e.what()));
        return;
    }
    if (ok)
        QDialog::accept();
}

// QDialog ends both accept() and reject() through done(), so the scope and semitones are
// remembered after Cancel as well.
void Transpose::done(int r)
{
    scope.save(settingsPath);
    if (!settingsPath.isEmpty()) {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Transpose/Semitones"), semitones->value());
    }
    QDialog::done(r);
}

}  // namespace tavlo::dialogs
