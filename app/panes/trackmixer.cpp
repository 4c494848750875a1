// The track mixer rows: volume and pan strips, live controller messages while
// a slider is dragged, one undo step per finished change, and the instrument
// column that follows the mix-table program changes during playback.

#include "panes/mixerpanel.h"

#include "edit/scoredocument.h"
#include "edit/undostack.h"
#include "model/access.h"
#include "model/score.h"
#include "panes/mixerwidgets.h"
#include "playback/transport.h"
#include "shell/patches.h"
#include "shell/preferences.h"
#include "theory/notes.h"
#include "view/scorepage.h"

#include <QHBoxLayout>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

using tavlo::Json;

namespace {

// Turns slider movements into live controller messages and undoable edits of the stored volume and
// pan, and keeps the instrument column in step with playback. A drag runs from sliderMoved to
// sendControl and leaves the document alone; a release, or a step made without dragging, goes to
// setControl, which pushes a command whose body is applyEdit. Tracks on one port that share
// channels are grouped by trackChannels, and both the messages and the edits cover that group.
// refreshInstruments depends on a remembered tick window to leave early while no program change is
// due.
constexpr int instrumentRole = Qt::UserRole + 30;

const Json& member(const Json& record, const char* key)
{
    return tavlo::memberOrNullValue(record, key);
}

const Json& trackOrNull(const Json& document, int track)
{
    // Static, because the result is a reference: a missing list or a track index out of range
    // still has to yield an object that outlives the call.
    static const Json null;
    const Json& tracks = member(member(document, "song"), "tracks");
    if (!tracks.is_array() || track < 0 || size_t(track) >= tracks.size())
        return null;
    return tracks[size_t(track)];
}

int portOf(const Json& track)
{
    return tavlo::intField(track, "port", 1);
}

// A stored channel as the GP5 writer takes it: 0..63 on the track's port,
// counted as c & 15; anything else is no MIDI channel (-1).
int mixerChannel(const Json& track, const char* key)
{
    const int c = tavlo::intField(member(track, "channel"), key, -1);
    return c >= 0 && c <= 63 ? (c & 15) : -1;
}

// Slider steps 0..16 stand for document values in steps of eight. Values between steps go to the
// nearest one: 100 * 0.125 = 12.5 becomes 13, and 127 gives 15.875, so 16.
int eighths(int documentValue)
{
    return std::clamp(int(std::lround(documentValue * 0.125)), 0, 16);
}

QString sliderTip(bool pan, int value)
{
    return (pan ? QStringLiteral("Pan: %1") : QStringLiteral("Volume: %1")).arg(value);
}

// applyEdit finds the slider again by this name, so building and searching must both go through
// here.
QString sliderName(bool pan, int track)
{
    return (pan ? QStringLiteral("TrackPan_") : QStringLiteral("TrackVolume_")) + QString::number(track);
}

QString drumKitLabel(int program)
{
    switch (program) {
    case 0: return QStringLiteral("Standard Drum Kit");
    case 8: return QStringLiteral("Room Drum Kit");
    case 16: return QStringLiteral("Power Drum Kit");
    case 24: return QStringLiteral("Electronic Drum Kit");
    case 25: return QStringLiteral("TR-808 Drum Kit");
    case 32: return QStringLiteral("Jazz Drum Kit");
    case 40: return QStringLiteral("Brush Drum Kit");
    case 48: return QStringLiteral("Orchestra Drum Kit");
    case 56: return QStringLiteral("Sound Effects Kit");
    default: return QStringLiteral("Drum kit (program %1)").arg(program);
    }
}

}  // namespace

namespace tavlo {

QWidget* MixerPanel::buildStrip(int track, const char* key, int value)
{
    const bool pan = std::string_view(key) == "balance";
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    if (pan)
        layout->setContentsMargins(17, 1, 9, 1);
    else
        layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* slider = new MixerSlider(container);
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setMinimumWidth(45);
    slider->setMaximumHeight(22);
    slider->setProperty("FillBothSides", pan);
    slider->setObjectName(sliderName(pan, track));
    if (pan)
        slider->setRange(-8, 8);
    else
        slider->setRange(0, 16);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    // Pan is stored around 64 but shown around 0: a stored 64 gives 8 eighths and lands on 0, a
    // stored 0 lands on -8. The value is set before the connections below, otherwise filling the
    // strip would run sliderMoved and count as an edit.
    slider->setValue(eighths(value) - (pan ? 8 : 0));
    slider->setToolTip(sliderTip(pan, slider->value()));
    layout->addWidget(slider);
    // The lambdas outlive this call and keep just the pointer, so it points to a string literal
    // instead of the caller's `key`.
    const char* storedKey = pan ? "balance" : "volume";
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [this, track, storedKey, pan, slider](int v) { sliderMoved(track, storedKey, pan, slider, v); });
    // Value changes during a drag are only sent, not stored, so the release is what turns the
    // whole drag into one edit. Adding 8 takes back the pan shift.
    QObject::connect(slider, &QSlider::sliderReleased, slider, [this, track, storedKey, pan, slider] {
        setControl(track, storedKey, slider->value() + (pan ? 8 : 0));
    });
    return container;
}

void MixerPanel::sliderMoved(int track, const char* key, bool pan, QSlider* slider, int value)
{
    slider->setToolTip(sliderTip(pan, value));
    const int u = value + (pan ? 8 : 0);
    // A change while the slider is not held down, such as an arrow key step, is followed by no
    // release and must be stored at once. The live message needs the document scale here (step 12
    // is sent as 96), while setControl does its own multiplication.
    if (slider->isSliderDown())
        sendControl(track, key, u * 8, 0);
    else
        setControl(track, key, u);
}

// Collects the channels tied to a track, directly or through other tracks on its port. With
// channels {0, 1} on this track, {1, 5} on a second and {5, 6} on a third, the result is {0, 1, 5,
// 6}. It is empty without a score or when the track has no valid channel.
std::set<int> MixerPanel::trackChannels(int track) const
{
    std::set<int> group;
    const Score* score = host_->mixerScore();
    if (!score)
        return group;
    const Json& own = trackOrNull(score->document, track);
    for (const char* key : {"channel", "effectChannel"})
        if (const int c = mixerChannel(own, key); c >= 0)
            group.insert(c);
    if (group.empty())
        return group;
    const int port = portOf(own);
    const Json& tracks = member(member(score->document, "song"), "tracks");
    if (!tracks.is_array())
        return group;
    // One pass is not enough, since a track early in the list may connect only through a channel
    // added by a later one. The loop ends after a pass that adds nothing, which must come because
    // mixerChannel yields at most 16 different channels.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Json& other : tracks) {
            if (portOf(other) != port)
                continue;
            const int a = mixerChannel(other, "channel");
            const int b = mixerChannel(other, "effectChannel");
            if ((a >= 0 && group.count(a)) || (b >= 0 && group.count(b))) {
                for (int c : {a, b})
                    if (c >= 0)
                        grew = group.insert(c).second || grew;
            }
        }
    }
    return group;
}

void MixerPanel::sendControl(int track, const char* key, int value, int tag)
{
    const Score* score = host_->mixerScore();
    if (!score || host_->mixerLocked())
        return;
    const Json& record = trackOrNull(score->document, track);
    // Ports count from 1 in the document and from 0 in the messages; the clamp keeps a stray port
    // within 0..3.
    const std::uint32_t port = std::uint32_t(std::clamp(portOf(record), 1, 4) - 1);
    const std::uint32_t controller = std::string_view(key) == "volume" ? 7 : 10;
    // A full slider gives 16 * 8 = 128, one more than a MIDI data byte can hold, so it is sent as
    // 127.
    const std::uint32_t data = std::uint32_t(std::clamp(value, 0, 127));
    std::vector<std::uint32_t> messages;
    for (int c : trackChannels(track))
        messages.push_back((0xB0u | std::uint32_t(c)) | controller << 8 | data << 16 | port << 24);
    if (messages.empty())
        return;
    transport_->playbackPlayer().sendLive(messages, tag);
    if (transport_->previewPlayer().isSounding() && host_->mixerPreviewOutput(record) >= 0) {
        // The preview player gets the same messages with the port byte cleared, so this has to
        // come after the playback player was served.
        for (std::uint32_t& m : messages)
            m &= 0x00FFFFFFu;
        transport_->previewPlayer().sendLive(messages, tag);
    }
}

void MixerPanel::setControl(int track, const char* key, int value)
{
    const Score* score = host_->mixerScore();
    if (!score || host_->mixerLocked())
        return;
    const Json& tracks = member(member(score->document, "song"), "tracks");
    if (!tracks.is_array() || track < 0 || size_t(track) >= tracks.size())
        return;
    const int newValue = std::clamp(value, 0, 16) * 8;
    const std::set<int> group = trackChannels(track);
    const int port = portOf(tracks[size_t(track)]);
    // Maps each track that will really change to its old value, which is all that undo needs. If
    // tracks 0 and 2 share a channel at 96 and 104 and the slider goes to 13, the new value is 104
    // and only track 0 is entered.
    std::map<int, int> previous;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Json& other = tracks[i];
        if (portOf(other) != port)
            continue;
        const int c = mixerChannel(other, "channel");
        // The moved track is taken even without a valid channel; others join by their main channel
        // only, because the value is stored in their main channel record.
        if (int(i) != track && (c < 0 || !group.count(c)))
            continue;
        const int old = tavlo::intField(member(other, "channel"), key, 0);
        if (old != newValue)
            previous[int(i)] = old;
    }
    // Nothing would change, so no empty undo step is pushed, for instance when a slider is
    // released where it started on a stored multiple of eight.
    if (previous.empty())
        return;
    const std::string storedKey(key);
    const bool volume = storedKey == "volume";
    // The command captures copies of the key and the map, since `key` and the locals here are gone
    // by the time of a later undo.
    undoStack_->push(tavlo::editing::mixerValueCommand(
        volume, [this, storedKey, previous, newValue](bool redo) { applyEdit(storedKey, previous, newValue, redo); }));
}

void MixerPanel::applyEdit(const std::string& key, const std::map<int, int>& previous, int newValue, bool redo)
{
    const bool pan = key != "volume";
    QTableWidget* table = host_->mixerTable();
    ScorePage* page = host_->mixerPage();
    Json& tracks = tavlo::trackList(host_->mixerScore()->document);
    for (const auto& [i, old] : previous) {
        const int v = redo ? newValue : old;
        Json& record = tracks.at(size_t(i));
        Json& channel = record["channel"];
        if (!channel.is_object())
            channel = Json::object();
        channel[key] = v;
        // The row's own cell first: a search of the whole window per track
        // would cost a walk over every widget.
        QWidget* cell = table ? table->cellWidget(i, pan ? 9 : 8) : nullptr;
        auto* slider = cell ? cell->findChild<QSlider*>(sliderName(pan, i)) : nullptr;
        if (!slider)
            slider = host_->findMixerSlider(sliderName(pan, i));
        if (slider) {
            // Without the blocker, setValue would emit valueChanged, and sliderMoved would answer
            // this undo or redo with a new edit.
            const QSignalBlocker blocker(slider);
            slider->setValue(int(std::lround(v * 0.125)) - (pan ? 8 : 0));
            slider->setToolTip(sliderTip(pan, slider->value()));
        }
        // Curve 1 is volume and 2 is pan; index 0 holds the program that refreshInstruments reads.
        if (page)
            page->setMixCurveStart(i, pan ? 2 : 1, v);
    }
    // The map has at least one entry, because setControl returns before pushing an empty one. One
    // call for the first track is enough to reach its linked channels, as sendControl expands them
    // itself.
    const auto& [first, old] = *previous.begin();
    sendControl(first, pan ? "balance" : "volume", redo ? newValue : old, 1);
    markMixerOnlyChange();
    host_->mixerEdited();
}

QString MixerPanel::instrumentLabel(const Track& track, int trackIndex, int program) const
{
    host_->mixerLabelMade();
    const Score* score = host_->mixerScore();
    const PatchCatalogue* patchCatalogue = host_->mixerPatches();
    const int port = score ? std::clamp(portOf(trackOrNull(score->document, trackIndex)), 1, 4) : 1;
    // The clamp of the port to 1..4 is what keeps this index within 0..3.
    const QString& patchSet = preferences_->playbackPatches[size_t(port - 1)];
    // A negative program asks for the track's own instrument.
    if (program < 0)
        program = track.instrument;
    // Drum kit names apply only under this patch set; with another one, percussion tracks take
    // their label from the catalogue like the rest.
    if (track.isPercussion && patchSet == QLatin1String("General MIDI"))
        return drumKitLabel(program);
    const QStringList* names = nullptr;
    if (patchCatalogue) {
        if (const PatchEntry* entry = patchCatalogue->find(patchSet))
            names = &entry->programNames;
        else if (!patchCatalogue->entries.isEmpty())
            names = &patchCatalogue->entries.front().programNames;
    }
    if (names && program >= 0 && program < names->size())
        return names->at(program);
    return QStringLiteral("Unassigned");
}

void MixerPanel::refreshInstruments(long tick)
{
    const Score* score = host_->mixerScore();
    const ScorePage* page = host_->mixerPage();
    if (!score || !page || !host_->mixerPatches())
        return;
    QTableWidget* table = host_->mixerTable();
    const auto& curves = page->mixChangeTimeline().tracks;
    const void* identity = curves.data();
    // The curve data's address tells one timeline from another. A true result means the rows need
    // no work for this tick.
    if (followInstruments(identity, tick))
        return;
    for (size_t i = 0; i < score->tracks.size(); ++i) {
        QTableWidgetItem* item = table ? table->item(int(i), 7) : nullptr;
        if (!item)
            continue;
        const Track& track = score->tracks[i];
        int program = track.instrument;
        if (i < curves.size()) {
            const AutomationCurve& curve = curves[i][0];
            program = int(std::lround(curve.valueAt(tick)));
            // upper_bound finds the first change strictly after `tick`, where the present program
            // may stop being valid. This runs before the check for an unchanged row below, as such
            // rows must limit the window too.
            const auto next = curve.changes.upper_bound(tick);
            if (next != curve.changes.end())
                endWindowAt(next->first);
        }
        const QVariant shown = item->data(instrumentRole);
        // The role holds the program last shown, so a row costs a label only when its number
        // changes. After a change that affects names alone, the row keeps its text until the role
        // is cleared.
        if (shown.isValid() && shown.toInt() == program)
            continue;
        QString text = instrumentLabel(track, int(i), program);
        // The star marks a program that differs from the track's own instrument at this tick.
        if (program != track.instrument)
            text += QStringLiteral(" *");
        if (item->text() != text)
            item->setText(text);
        if (item->toolTip() != text)
            item->setToolTip(text);
        item->setData(instrumentRole, program);
    }
}

QStringList MixerPanel::portPatchNames(const Json& track) const
{
    const int port = std::clamp(portOf(track), 1, 4);
    if (const PatchCatalogue* patchCatalogue = host_->mixerPatches()) {
        if (const PatchEntry* entry = patchCatalogue->find(preferences_->playbackPatches[size_t(port - 1)]))
            return entry->programNames;
        if (!patchCatalogue->entries.isEmpty())
            return patchCatalogue->entries.front().programNames;
    }
    return {};
}

}  // namespace tavlo
