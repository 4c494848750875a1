// The piano roll's clipboard kind "piano": an array of {"deltaTick",
// "length", "note", "pitch"} objects, one per copied note. Any local program
// can write the clipboard, so a paste checks every entry before it emits
// anything.

#include "pianoroll/pianorollcanvas.h"

#include "edit/clipboard.h"
#include "shell/calllog.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/score.h"

#include <QMessageBox>

#include <algorithm>
#include <climits>
#include <optional>

using tavlo::Json;

namespace {

// One entry that has passed the checks of parsePayload. note stays as constructed when the entry
// carries no record or a null one; the edit code then starts from the default note.
struct PastedNote {
    long long deltaTick = 0;
    int pitch = 0;
    int length = 1;
    Json note;
};

// Tells an absent member from a present one without throwing. The pointer leads into record and is
// valid only while record lives unchanged.
const Json* memberOf(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// The note record of an entry with its private members dropped; throws when
// the reader refuses it.
Json checkedNote(const Json& note)
{
    Json clean = Json::object();
    // Names with a leading underscore are private markers, such as the "_pianoRollPlacement" that
    // the edit code sets on its working notes, so they must not arrive from outside. An empty name
    // is kept.
    for (auto it = note.begin(); it != note.end(); ++it) {
        const std::string key(it.key().str());
        if (key.empty() || key[0] != '_')
            clean[key] = it.value();
    }
    // The reader takes whole measures, so the note is wrapped in a default beat, voice and
    // measure. The typed result is thrown away; what counts is whether the reader throws.
    const Json& defaults = tavlo::gp::parsedModelDefaults();
    Json beat = defaults.at("Beat");
    beat["start"] = 960;
    beat["notes"] = Json::array({clean});
    Json measure = defaults.at("Measure");
    measure["headerIndex"] = 0;
    Json voice = measure.at("voices").at(0);
    voice["beats"] = Json::array({beat});
    measure["voices"] = Json::array({voice});
    const Json headers = Json::array({defaults.at("MeasureHeader")});
    (void)tavlo::Reader::measure(measure, headers, 16, 1);
    return clean;
}

// All or nothing: one bad entry refuses the whole payload. An empty array is refused too, so a
// returned vector holds at least one note.
std::optional<std::vector<PastedNote>> parsePayload(const Json& payload)
{
    if (!payload.is_array() || payload.empty())
        return std::nullopt;
    std::vector<PastedNote> out;
    try {
        for (const Json& entry : payload) {
            if (!entry.is_object())
                return std::nullopt;
            const Json* delta = memberOf(entry, "deltaTick");
            const Json* pitch = memberOf(entry, "pitch");
            const Json* length = memberOf(entry, "length");
            if (!delta || !pitch || !length || !delta->is_number_integer() || !pitch->is_number_integer()
                || !length->is_number_integer())
                return std::nullopt;
            PastedNote n;
            // Read as 64 bits and range-checked before narrowing: a pitch of 4294967356 cast to
            // int first would typically turn into 60 and pass.
            const std::int64_t d = delta->get<std::int64_t>();
            const std::int64_t p = pitch->get<std::int64_t>();
            const std::int64_t l = length->get<std::int64_t>();
            if (d < 0 || d > INT_MAX || p < 0 || p > 127 || l < 1 || l > INT_MAX)
                return std::nullopt;
            n.deltaTick = d;
            n.pitch = int(p);
            n.length = int(l);
            const Json* note = memberOf(entry, "note");
            if (note && !note->is_null()) {
                if (!note->is_object())
                    return std::nullopt;
                n.note = checkedNote(*note);
            }
            out.push_back(std::move(n));
        }
    } catch (const std::exception&) {
        // A refusal by the reader ends like a malformed entry.
        return std::nullopt;
    }
    return out;
}

}  // namespace

// Stores the start of each note relative to the earliest one, so that a paste can begin at another
// tick: notes at 1920 and 2400 get deltaTick 0 and 480.
bool PianoRollCanvas::copySelection()
{
    // The command routing tests read the call log.
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::copySelection"));
    const QList<const PianoRollNote*> chosen = selectedNotes();
    if (chosen.isEmpty() || !score)
        return false;
    long long minTick = LLONG_MAX;
    for (const PianoRollNote* n : chosen)
        minTick = std::min<long long>(minTick, n->tick);
    Json payload = Json::array();
    try {
        // The records come from the JSON document rather than the typed notes, which hold fewer
        // members. An index the document lacks throws, and the copy fails before the clipboard is
        // touched.
        const Json& measures = score->document.at("song").at("tracks").at(size_t(track)).at("measures");
        for (const PianoRollNote* n : chosen) {
            const Json& record = measures.at(size_t(n->bar))
                                     .at("voices")
                                     .at(size_t(voice))
                                     .at("beats")
                                     .at(size_t(n->beat))
                                     .at("notes")
                                     .at(size_t(n->note));
            // The pitch keeps the canvas's pitchOffset; pasteNotes subtracts the offset in force
            // when it runs.
            payload.push_back(Json{{"deltaTick", (long long)n->tick - minTick},
                                   {"pitch", n->pitch},
                                   {"length", n->length},
                                   {"note", record}});
        }
    } catch (const std::exception&) {
        return false;
    }
    const bool copied = tavlo::copyToClipboard("piano", payload, this);
    if (copied && notesCopied)
        notesCopied();
    return copied;
}

// Emits the entries as one list, and nothing at all when a single note would leave the time line.
void PianoRollCanvas::pasteNotes()
{
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::pasteNotes"));
    const tavlo::ClipboardContent& content = tavlo::clipboardContent();
    if (content.kind != QLatin1String("piano"))
        return;
    const std::optional<std::vector<PastedNote>> entries = parsePayload(content.payload);
    const tavlo::Track* t = editedTrack();
    if (!entries || !t || cursorTick < 0 || t->bars.empty())
        return;
    QList<PianoRollEdit> edits;
    for (const PastedNote& entry : *entries) {
        // Added in 64 bits, because cursor and delta may each be close to the int limit.
        const long long tick = (long long)cursorTick + entry.deltaTick;
        // Edit ticks are ints, so the end must stay below 2^31: a note at 2147483000 may be 647
        // ticks long, but not 648.
        if (tick < t->bars.front().start || tick + entry.length >= 2147483648LL) {
            QMessageBox::warning(this, QStringLiteral("Paste"),
                                 QStringLiteral("These notes extend beyond the supported score timeline."));
            return;
        }
        PianoRollEdit edit;
        edit.kind = 0;
        edit.track = track;
        edit.voice = voice;
        edit.bar = edit.targetBar = lastBarAtOrBefore(tick);
        edit.beat = -1;
        edit.note = -1;
        // With a pitchOffset of 12, pitch 60 becomes the written pitch 48. The result may leave 0
        // to 127; the edit functions check that.
        edit.pitch = edit.targetPitch = entry.pitch - pitchOffset;
        edit.tick = edit.targetTick = int(tick);
        edit.defaultLength = defaultLength;
        edit.length = entry.length;
        edit.noteRecord = entry.note;
        edits.push_back(std::move(edit));
    }
    emitEdits(edits);
}
