/*
 * Turns the parsed track documents of one song into a score document. It fixes the bar count,
 * refuses oversized songs, builds the bar headers from whichever track supplies them, and then
 * builds each track bar by bar, voice by voice and beat by beat. Objects start as copies of the
 * model's defaults, so what the source leaves out keeps its default value. Velocity and the last
 * fret of each string pass from bar to bar through the track state, so bars must be converted in
 * order. Tempo changes go in last, onto the finished beats of the first track, before the timeline
 * is rebuilt.
 */
#include "browser/tabnotation.h"

#include "edit/template.h"
#include "model/access.h"
#include "model/defaults.h"
#include "model/budget.h"
#include "model/score.h"
#include "shell/patches.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tavlo {

// A missing member, or one of another kind, gives a shared empty array, so callers can loop
// without a check. Otherwise the reference points into `object`, which must outlive it.
const Json& arrayField(const Json& object, const char* key)
{
    static const Json empty = Json::array();
    if (!object.is_object())
        return empty;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

}  // namespace tavlo

namespace tavlo::songsterr {

namespace {

constexpr int maxBars = 10000;
constexpr int maxMelodicTracks = 60;
// At 3840 ticks to the whole note a quarter has 960.
constexpr int ticksPerWholeNote = 3840;

// Returns a reference to the shared defaults; callers copy it into a Json of their own before
// changing it. An unknown type name throws through at().
const Json& defaults(const char* type)
{
    return gp::parsedModelDefaults().at(type);
}

const Json* objectMember(const Json& object, const char* key)
{
    const Json* m = memberOr(object, key);
    return m && m->is_object() ? m : nullptr;
}

// Only a JSON true counts; the number 1 and the string "true" are false.
bool flag(const Json& object, const char* key)
{
    const Json* m = memberOr(object, key);
    return m && m->is_boolean() && m->get<bool>();
}

QString text(const Json& object, const char* key)
{
    return stringField(object, key, QString());
}

// An exact 64-bit integer: floats do not count, nor unsigned values above
// the signed range.
bool exactInteger(const Json& value, std::int64_t& out)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    return false;
}

// [n, d] of two exact integers.
bool integerPair(const Json& value, std::int64_t& first, std::int64_t& second)
{
    // When the second element is no exact integer the result is false, yet `first` has already
    // been written.
    return value.is_array() && value.size() == 2 && exactInteger(value[0], first) && exactInteger(value[1], second);
}

// Raises the type error that the library's own value() gives for something that is not an object.
[[noreturn]] void notAnObject(const Json& value)
{
    throw Json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
}

// A time-signature element: a number read as an integer (floats truncated,
// clamped to int), any other kind the library's number error.
int signatureElement(const Json& value)
{
    if (!value.is_number())
        throw Json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                       &value);
    // numberAsInt reads members of an object, so the bare element is wrapped in one to get the
    // same truncation and clamping.
    Json holder = Json::object();
    holder["v"] = value;
    return numberAsInt(holder, "v", 0);
}

// Half away from zero, then held to lo..hi (NaN gives lo).
int roundedWithin(double x, int lo, int hi)
{
    const double r = std::round(x);
    // The test is written as a negation because each comparison with NaN is false; this way NaN
    // takes the lower bound and never reaches the cast.
    if (!(r >= lo))
        return lo;
    if (r > hi)
        return hi;
    return static_cast<int>(r);
}

bool allowedValue(std::int64_t v)
{
    return v == 1 || v == 2 || v == 4 || v == 8 || v == 16 || v == 32 || v == 64;
}

constexpr int noteValues[] = {1, 2, 4, 8, 16, 32, 64};
constexpr int tuplets[] = {1, 3, 5, 6, 7, 9, 10, 11, 12, 13};

bool allowedTuplet(int t)
{
    return std::find(std::begin(tuplets), std::end(tuplets), t) != std::end(tuplets);
}

// How many plain notes the tuplet replaces: 3 take the time of 2, 5 to 7 that of 4, 9 to 13 that
// of 8. A triplet eighth is therefore 1/8 * 2/3 = 1/12. Other counts, 1 among them, give 1.
int tupletTimes(int enters)
{
    if (enters == 3)
        return 2;
    if (enters >= 5 && enters <= 7)
        return 4;
    if (enters >= 9 && enters <= 13)
        return 8;
    return 1;
}

struct Candidate {
    rational length;
    int value;
    bool dotted;
    int enters;
};

// The 140 writable lengths in the order of preference: no tuplet before a
// tuplet, no dot before a dot, longer values first.
const std::vector<Candidate>& candidates()
{
    static const std::vector<Candidate> table = [] {
        std::vector<Candidate> out;
        // Several entries share a length and the search takes the first, so this nesting decides
        // the spelling. 1/16 is a plain sixteenth and also a dotted sixteenth triplet, 1/16 * 3/2
        // * 2/3; the plain one is found. Likewise 3 is found before 6 and 12, which have the same
        // ratio.
        for (int t : tuplets)
            for (int dots = 0; dots <= 1; ++dots)
                for (int v : noteValues)
                    out.push_back({durationFraction(v, dots, t, tupletTimes(t)), v, dots == 1, t});
        return out;
    }();
    return table;
}

int dynamicVelocity(const QString& name)
{
    static const std::pair<const char*, int> table[] = {{"ppp", 15}, {"pp", 31}, {"p", 47},  {"mp", 63},
                                                        {"mf", 79},  {"f", 95},  {"ff", 111}, {"fff", 127}};
    for (const auto& [text, velocity] : table)
        if (name == QLatin1String(text))
            return velocity;
    // An unknown or empty name gives -1, which callers take as "keep the velocity in force".
    return -1;
}

Json enumValue(const char* type, int value)
{
    Json e = Json::object();
    e["$enum"] = type;
    e["value"] = value;
    return e;
}

// Fills in the table and its wah entry only where they are null, so a tempo, wah or instrument
// already set on the same beat survives.
void ensureMixTable(Json& beat)
{
    Json& mix = beat["effect"]["mixTableChange"];
    if (mix.is_null())
        mix = defaults("MixTableChange");
    if (mix["wah"].is_null())
        mix["wah"] = defaults("WahEffect");
}

// ---- notes and beats -------------------------------------------------------

void orderAndTie(Json& beat, TrackState& state, int voice)
{
    Json::array_t& notes = beat["notes"].get_ref<Json::array_t&>();
    // The stable sort keeps notes on one string in source order, so the erase below leaves the
    // first of them for each string.
    std::stable_sort(notes.begin(), notes.end(), [](const Json& a, const Json& b) {
        return a["string"].get<int>() < b["string"].get<int>();
    });
    notes.erase(std::unique(notes.begin(), notes.end(),
                            [](const Json& a, const Json& b) { return a["string"] == b["string"]; }),
                notes.end());
    for (Json& note : notes) {
        const int string = note["string"].get<int>();
        int& last = state.lastFret[voice][string];
        // Type 2 is the tie set by convertNote. A tied note takes the fret last played on its
        // string in this voice: after fret 7 on string 2, a tie on string 2 becomes fret 7. Other
        // notes record their fret. The state lasts over bar lines, so this must run once per beat,
        // in playing order.
        if (note["type"]["value"].get<int>() == 2)
            note["value"] = last;
        else
            last = note["value"].get<int>();
    }
}

void beatEffects(Json& beat, const Json& src)
{
    Json& effect = beat["effect"];
    if (const Json* t = objectMember(src, "text"))
        beat["text"] = gp5SafeText(text(*t, "text"), 255);
    effect["vibrato"] = flag(src, "vibrato") || flag(src, "wideVibrato");
    effect["fadeIn"] = flag(src, "fadeIn");
    const QString pick = text(src, "pickStroke");
    if (pick == QLatin1String("up"))
        effect["pickStroke"]["value"] = 1;
    else if (pick == QLatin1String("down"))
        effect["pickStroke"]["value"] = 2;
    // One slap effect fits a beat; tapping wins over slapping, and slapping over popping.
    if (flag(src, "tapping"))
        effect["slapEffect"]["value"] = 1;
    else if (flag(src, "slapping"))
        effect["slapEffect"]["value"] = 2;
    else if (flag(src, "popping"))
        effect["slapEffect"]["value"] = 3;
    if (const Json* chord = objectMember(src, "chord")) {
        const QString name = text(*chord, "text");
        const Json& current = beat["text"];
        // A chord name goes into the beat's text only if the text is missing or empty, so this has
        // to follow the reading of "text".
        const bool hasText = current.is_string() && !current.get_ref<const std::string&>().empty();
        if (!name.isEmpty() && !hasText)
            beat["text"] = gp5SafeText(name, 255);
    }
    // A bar without points comes back as null and leaves no tremolo bar on the beat.
    if (const Json* bar = objectMember(src, "tremoloBar"))
        effect["tremoloBar"] = convertBend(*bar);
    const QString wah = text(src, "wahwah");
    if (wah == QLatin1String("open") || wah == QLatin1String("closed")) {
        Json& mix = effect["mixTableChange"];
        if (mix.is_null())
            mix = defaults("MixTableChange");
        Json w = defaults("WahEffect");
        w["value"] = wah == QLatin1String("open") ? 100 : 0;
        w["display"] = true;
        mix["wah"] = std::move(w);
    }
    // A missing bpm reads as 0, which applyTempo ignores. The wah set above is kept, because
    // applyTempo adds to an existing table.
    if (const Json* tempo = objectMember(src, "tempo"))
        applyTempo(beat, numberAsInt(*tempo, "bpm", 0), true);

    // Read with a default from the beat itself: a beat of another kind is
    // the library's type error.
    if (!src.is_object())
        notAnObject(src);
    // The brush stroke is preferred to the arpeggio when the beat has both.
    const Json* stroke = memberOr(src, "brushStroke");
    if (!stroke)
        stroke = memberOr(src, "arpeggio");
    if (stroke && stroke->is_object()) {
        QString dir = text(*stroke, "direction");
        // The flags override the direction text, and the down flags are tested last, so they win
        // over the up flags. With no direction at all the stroke goes down, value 1.
        if (flag(src, "upStroke") || flag(src, "upArpeggio"))
            dir = QStringLiteral("up");
        if (flag(src, "downStroke") || flag(src, "downArpeggio"))
            dir = QStringLiteral("down");
        effect["stroke"]["direction"]["value"] = dir == QLatin1String("up") ? 2 : 1;
        effect["stroke"]["value"] = 4;
    }
}

// The source writes grace notes as beats of their own, the score as an effect of a main note. Each
// grace note therefore goes to the note on the same string of the following beat; one whose string
// has no note there is dropped.
void attachGraceNotes(Json& beat, const std::vector<const Json*>& graces, bool percussion)
{
    if (percussion)
        return;
    Json& notes = beat["notes"];
    std::vector<std::int64_t> graced;
    for (const Json* g : graces) {
        for (const Json& n : arrayField(*g, "notes")) {
            if (n.is_object() && flag(n, "rest"))
                continue;
            // Source strings count from 0 and converted ones from 1. A grace note without a string
            // number keeps the target 0, which matches no converted note.
            std::int64_t target = 0;
            if (const Json* s = memberOr(n, "string"); s && s->is_number())
                target = std::int64_t(numberAsInt(n, "string", 0)) + 1;
            // The first grace note on a string is kept; later ones for that string are passed
            // over.
            if (std::find(graced.begin(), graced.end(), target) != graced.end())
                continue;
            Json* main = nullptr;
            for (Json& note : notes)
                if (note["string"].get<std::int64_t>() == target) {
                    main = &note;
                    break;
                }
            if (!main)
                continue;
            graced.push_back(target);
            Json grace = defaults("GraceEffect");
            const Json* fret = memberOr(n, "fret");
            grace["fret"] = fret && fret->is_number() ? std::clamp(numberAsInt(n, "fret", 0), 0, 99) : 0;
            const Json* type = memberOr(*g, "type");
            // The duration is 64 for a source type above 63, and 32 for a shorter number or a
            // missing type.
            grace["duration"] = type && type->is_number() && type->get<double>() > 63 ? 64 : 32;
            grace["isDead"] = flag(n, "dead");
            const Json* kind = memberOr(*g, "graceNote");
            grace["isOnBeat"] = kind && kind->is_string() && kind->get_ref<const std::string&>() == "onBeat";
            // The grace note sounds as loud as its main note, so the main note's velocity must
            // already be final.
            grace["velocity"] = (*main)["velocity"];
            int transition = 0;
            if (flag(n, "hp"))
                transition = 3;
            else if (!text(n, "slide").isEmpty())
                transition = 1;
            else if (memberOr(n, "bend"))
                transition = 2;
            grace["transition"]["value"] = transition;
            (*main)["effect"]["grace"] = std::move(grace);
        }
    }
}

void convertVoice(const Json& voice, int k, Json& beats, TrackState& state, bool percussion, int stringCount)
{
    // Grace beats wait here for the next ordinary beat. The list belongs to one voice of one bar
    // and holds pointers into `voice`, which must stay unchanged meanwhile.
    std::vector<const Json*> pendingGraces;
    for (const Json& src : arrayField(voice, "beats")) {
        if (flag(src, "graceNote") || !text(src, "graceNote").isEmpty()) {
            pendingGraces.push_back(&src);
            continue;
        }
        Json beat = defaults("Beat");
        beat["duration"] = convertDuration(src);

        // A dynamic mark holds for the later beats of this voice, also in later bars, until
        // another one replaces it.
        if (const int v = dynamicVelocity(text(src, "velocity")); v >= 0)
            state.velocity[k] = v;

        Json& notes = beat["notes"];
        int index = 0;
        for (const Json& note : arrayField(src, "notes")) {
            if (note.is_object() && flag(note, "rest"))
                continue;
            // The index advances for each note that is no rest, even if convertNote rejects it;
            // percussion notes take their string number from it.
            Json converted = convertNote(note, src, percussion, index++, stringCount, state.velocity[k]);
            if (!converted.is_null())
                notes.push_back(std::move(converted));
        }
        // The order matters: ties are resolved and duplicate strings removed first, then the
        // status is read from the notes that are left, 2 for a rest and 1 for a played beat, and
        // grace notes are attached to those same notes.
        orderAndTie(beat, state, k);
        beat["status"]["value"] = notes.empty() ? 2 : 1;
        beatEffects(beat, src);
        attachGraceNotes(beat, pendingGraces, percussion);
        pendingGraces.clear();
        beats.push_back(std::move(beat));
    }
}

// ---- song, tracks and bars -------------------------------------------------

struct Signature {
    int numerator = 4;
    int denominator = 4;
};

bool validSignature(const Signature& s)
{
    const int d = s.denominator;
    return s.numerator >= 1 && s.numerator <= 64 &&
           (d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32);
}

const QStringList& generalMidiNames()
{
    static const QStringList names = generalMidiPatchNames();
    return names;
}

QString trackName(const Json& t)
{
    QString name = text(t, "name").trimmed();
    if (name.isEmpty())
        name = text(t, "instrument").trimmed();
    // Without a name or an instrument text the name comes from the program number. An id of 200,
    // for instance, gives "Program 201"; the sum is done in 64 bits so that the largest int does
    // not overflow.
    if (name.isEmpty()) {
        const int id = numberAsInt(t, "instrumentId", 24);
        const QStringList& names = generalMidiNames();
        if (id == 1024)
            name = QStringLiteral("Drums");
        else if (id >= 0 && id < names.size() && !names[id].isEmpty())
            name = names[id];
        else
            name = QStringLiteral("Program %1").arg(std::int64_t(id) + 1);
    }
    return name;
}

// The start of every beat of a converted voice, in whole notes.
std::vector<rational> beatStarts(const Json& beats)
{
    static const Json none;
    std::vector<rational> starts;
    starts.reserve(beats.size());
    rational start;
    for (const Json& beat : beats) {
        starts.push_back(start);
        const Json* d = memberOr(beat, "duration");
        const Json& duration = d ? *d : none;
        const Json* tuplet = memberOr(duration, "tuplet");
        // Value and enters are raised to at least 1, as durationFraction requires. A quarter, an
        // eighth and another eighth start at 0, 1/4 and 3/8.
        start = start + durationFraction(std::max(numberAsInt(duration, "value", 4), 1),
                                         flag(duration, "isDotted") ? 1 : 0,
                                         std::max(numberAsInt(tuplet ? *tuplet : none, "enters", 1), 1),
                                         numberAsInt(tuplet ? *tuplet : none, "times", 1));
    }
    return starts;
}

// The first beat starting at or after the position, else the last one.
Json* beatAt(Json& beats, const std::vector<rational>& starts, const rational& position)
{
    // The binary search needs ascending starts, which beatStarts yields for converted beats, and
    // `beats` must not be empty. With starts 0, 1/4 and 1/2, position 3/8 finds the third beat,
    // and 3/4 falls back to the last one.
    const auto it = std::lower_bound(starts.begin(), starts.end(), position);
    return &beats[it == starts.end() ? beats.size() - 1 : std::size_t(it - starts.begin())];
}

// beatAtPosition over the measures of one converted track, each measure's
// beat starts summed once however many events fall in it.
class BeatFinder {
public:
    // Keeps a reference, so the measures must outlive the finder and not be resized. Events may
    // change the effects of the beats found, but a change of durations would make the stored
    // starts wrong.
    explicit BeatFinder(Json& measures) : measures_(measures), starts_(measures.size()) {}

    Json* at(std::size_t bar, const rational& position)
    {
        // The bar index is not checked here; callers first compare it with the bar count.
        Json& beats = measures_[bar]["voices"][0]["beats"];
        if (!beats.is_array() || beats.empty())
            return nullptr;
        if (!starts_[bar])
            starts_[bar] = beatStarts(beats);
        return beatAt(beats, *starts_[bar], position);
    }

private:
    Json& measures_;
    std::vector<std::optional<std::vector<rational>>> starts_;
};

// What one bar of one track costs in memory once converted, saved and read
// back as an open score, with its filler beat, before the beats and notes
// of the source bar (measured on songs of tracks padded with empty bars).
constexpr std::uint64_t paddedBarBytes = 15000;

// Refuses a song whose converted score would pass the memory limit of an
// open score, or build more records than the bytes of its notation explain
// (when their number is known), before any of it is built: every track is
// padded to the bar count, an empty bar gets a filler beat.
void requireScoreMemory(const std::vector<Json>& tracks, int barCount, std::uint64_t sourceBytes)
{
    std::uint64_t bars = 0;
    std::uint64_t beats = 0;
    std::uint64_t notes = 0;
    for (const Json& t : tracks) {
        const Json& measures = arrayField(t, "measures");
        // Each track is charged the full bar count, however few bars it has: 100 tracks of 10000
        // bars come to 1000000 * 15000 = 15 GB before a single note.
        bars += std::uint64_t(barCount);
        for (std::size_t j = 0; j < measures.size() && j < std::size_t(barCount); ++j) {
            const Json& voices = arrayField(measures[j], "voices");
            // Two voices are counted because convertMeasure converts no more than two.
            for (std::size_t k = 0; k < 2 && k < voices.size(); ++k) {
                const Json& source = arrayField(voices[k], "beats");
                beats += source.size();
                for (const Json& beat : source)
                    notes += arrayField(beat, "notes").size();
            }
        }
        // The test runs after each track on the sums so far, so an oversized song is refused
        // without counting the rest.
        if (bars * paddedBarBytes + beats * scoreBytesPerBeat + notes * scoreBytesPerNote > scoreMemoryLimit)
            throw std::runtime_error(scoreTooLargeMessage);
        const std::uint64_t records = 2 * bars + beats + notes; // a filler beat, at most one a bar
        // A sourceBytes of 0 means that the size is unknown, and the test is left out.
        if (sourceBytes > 0 && records > scoreRecordBudget(sourceBytes))
            throw std::runtime_error("This song would build a score of at least " + std::to_string(records) +
                                     " bars, beats and notes from " + std::to_string(sourceBytes) +
                                     " bytes of notation, far more than its size explains.");
    }
}

// Builds one track with its channel, strings and bars, then puts the instrument changes on the
// finished beats. `melodic` counts the melodic tracks of the whole song and is advanced here, so
// tracks must be built in order with the same counter.
Json buildTrack(const Json& t, int k, int& melodic, int barCount)
{
    if (!t.is_object())
        notAnObject(t);
    const bool percussion = numberAsInt(t, "instrumentId", 0) == 1024;

    Json track = defaults("Track");
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;
    track["number"] = k + 1;
    track["name"] = gp5SafeText(trackName(t), 40);
    track["isPercussionTrack"] = percussion;
    track["fretCount"] = std::clamp(numberAsInt(t, "frets", 24), 1, 99);
    // The reader takes capos of 0..36 only.
    track["offset"] = std::clamp(numberAsInt(t, "capo", 0), 0, 36);

    Json& channel = track["channel"];
    channel["instrument"] = percussion ? 0 : std::clamp(numberAsInt(t, "instrumentId", 24), 0, 127);
    // Four ports of 16 channels, channel 9 of each left to percussion.
    if (percussion) {
        track["port"] = 1;
        channel["channel"] = 9;
        channel["effectChannel"] = 9;
    } else {
        if (melodic >= maxMelodicTracks)
            throw std::runtime_error(
                "This Songsterr song needs more than 60 melodic MIDI channels (four ports).");
        // 15 melodic tracks share a port, and channels from 9 up move by one to leave 9 free.
        // Track count 9 gives port 1, channel 10; count 14 gives channel 15; count 15 starts port
        // 2 at channel 16.
        int c = melodic % 15;
        if (c > 8)
            ++c;
        track["port"] = melodic / 15 + 1;
        channel["channel"] = (melodic / 15) * 16 + c;
        channel["effectChannel"] = (melodic / 15) * 16 + c;
        ++melodic;
    }
    // A volume of 0 to 1 is scaled to 127 and rounded to steps of 8: 0.5 gives 7.9375, then 8,
    // then 64. The cap at 15 makes the highest value 120.
    if (const Json* v = memberOr(t, "volume"); v && v->is_number())
        channel["volume"] = 8 * roundedWithin(v->get<double>() * 127 * 0.125, 0, 15);
    // Balance runs from -1 to 1, so the centre, 0, becomes 63.5 / 8, rounded to 8, and is stored
    // as 64.
    if (const Json* b = memberOr(t, "balance"); b && b->is_number())
        channel["balance"] = 8 * roundedWithin((b->get<double>() + 1) * 63.5 * 0.125, 0, 15);

    const Json& tuning = arrayField(t, "tuning");
    // A melodic track has as many strings as its tuning, up to 7; the "strings" number counts only
    // for percussion or without a tuning.
    int stringCount = 0;
    if (percussion)
        stringCount = std::clamp(numberAsInt(t, "strings", 6), 6, 7);
    else if (!tuning.empty())
        stringCount = static_cast<int>(std::min<std::size_t>(tuning.size(), 7));
    else
        stringCount = std::clamp(numberAsInt(t, "strings", 6), 1, 7);
    Json strings = Json::array();
    for (int s = 0; s < stringCount; ++s) {
        Json string = defaults("GuitarString");
        string["number"] = s + 1;
        std::int64_t value = 0;
        if (!percussion && std::size_t(s) < tuning.size() && tuning[s].is_number_integer()) {
            // exactInteger fails here only for an unsigned number above the signed range, which is
            // taken as the highest pitch. Elements that are no integers leave the pitch at 0.
            if (!exactInteger(tuning[s], value))
                value = 127;
            // The reader takes MIDI pitches only.
            value = std::clamp<std::int64_t>(value, 0, 127);
        }
        string["value"] = value;
        strings.push_back(std::move(string));
    }
    track["strings"] = std::move(strings);

    const Json& bars = arrayField(t, "measures");
    Json measures = Json::array();
    measures.get_ref<Json::array_t&>().reserve(std::size_t(barCount));
    // One state serves all bars of the track, so velocities and tied frets carry over from one bar
    // to the next.
    TrackState state;
    for (int j = 0; j < barCount; ++j) {
        // A track shorter than the song gets a null source for the missing bars, and
        // convertMeasure fills them.
        const Json* source = std::size_t(j) < bars.size() ? &bars[std::size_t(j)] : nullptr;
        measures.push_back(convertMeasure(source, state, percussion, stringCount));
    }
    track["measures"] = std::move(measures);

    const Json& sounds = arrayField(t, "sounds");
    static const Json noObject = Json::object();
    const Json* automations = objectMember(t, "trackAutomations");
    BeatFinder finder(track["measures"]);
    for (const Json& e : arrayField(automations ? *automations : noObject, "trackSoundAutomations")) {
        const int bar = numberAsInt(e, "measure", -1);
        const int id = numberAsInt(e, "soundId", -1);
        // "soundId" is an index into the track's sounds. Missing numbers read as -1, and events
        // outside the bars or sounds are skipped before anything is indexed.
        if (bar < 0 || id < 0 || bar >= barCount || std::size_t(id) >= sounds.size())
            continue;
        Json* beat = finder.at(std::size_t(bar), positionField(e, "position", true));
        if (!beat)
            continue;
        ensureMixTable(*beat);
        Json item = defaults("MixTableItem");
        item["value"] = std::clamp(numberAsInt(sounds[std::size_t(id)], "instrumentId", 24), 0, 127);
        (*beat)["effect"]["mixTableChange"]["instrument"] = std::move(item);
    }
    return track;
}

// The shortened signature of a pickup bar of the given length, if one fits.
bool pickupSignature(const rational& length, Signature& s)
{
    // A length of zero, or one that fills the bar, keeps the signature; `s` is changed only when
    // the result is true.
    if (!(length > rational(0, 1)) || !(length < rational(s.numerator, s.denominator)))
        return false;
    // The bar's own denominator is tried first, so half a whole note in 4/4 becomes 2/4 and not
    // 1/2. A length of 3/8 gives no whole number for 4, 1 or 2, but 3 for 8, hence 3/8.
    for (int d : {s.denominator, 1, 2, 4, 8, 16, 32}) {
        const rational n = length * rational(d, 1);
        if (n.isInteger() && n.numerator() >= 1 && n.numerator() <= 32) {
            s = {static_cast<int>(n.numerator()), d};
            return true;
        }
    }
    return false;
}

}  // namespace

// Maps the text to characters that GP5's single-byte text can hold: typographic dashes, quotes and
// accidentals get plain forms, and what has no counterpart becomes "?". Each UTF-16 unit is mapped
// by itself, so a surrogate pair gives two question marks. The limit counts mapped characters, not
// the bytes of the returned UTF-8.
std::string gp5SafeText(const QString& source, int maxLength)
{
    QString out;
    out.reserve(std::min<qsizetype>(source.size(), std::max(maxLength, 0)));
    for (const QChar c : source) {
        if (out.size() >= maxLength)
            break;
        const char16_t u = c.unicode();
        char16_t mapped = u'?';
        if (u == 0x2013 || u == 0x2014)
            mapped = u'-';
        else if (u == 0x2018 || u == 0x2019)
            mapped = u'\'';
        else if (u == 0x201C || u == 0x201D)
            mapped = u'"';
        else if (u == 0x266D)
            mapped = u'b';
        else if (u == 0x266F)
            mapped = u'#';
        else if (u >= 0x20 && u <= 0xFF)
            mapped = u;
        else if (u == 0x20AC || u == 0x2026)
            mapped = u;  // bytes 0x80 and 0x85 of the file's character set
        // The bytes 0x80 and 0x85 themselves read back as those two signs.
        if (mapped == 0x80)
            mapped = 0x20AC;
        else if (mapped == 0x85)
            mapped = 0x2026;
        out.append(QChar(mapped));
    }
    return out.toStdString();
}

void applyTempo(Json& beat, int bpm, bool visible)
{
    // A bpm out of range leaves the beat as it was, without even an empty mix table, so callers
    // may pass 0 for a missing value.
    if (bpm < 1 || bpm > 999)
        return;
    ensureMixTable(beat);
    Json& mix = beat["effect"]["mixTableChange"];
    Json tempo = defaults("MixTableItem");
    tempo["value"] = bpm;
    tempo["allTracks"] = false;
    mix["tempo"] = std::move(tempo);
    mix["hideTempo"] = !visible;
}

Json convertDuration(const Json& b)
{
    Json duration = defaults("Duration");
    const int type = numberAsInt(b, "type", 4);
    const int dots = numberAsInt(b, "dots", flag(b, "dotted") ? 1 : 0);
    const int tuplet = numberAsInt(b, "tuplet", 1);

    int value = 0;
    bool dotted = false;
    int enters = 1;
    // Type, dots and tuplet that a score can write directly are taken as they are; the search
    // below is for the rest.
    if (allowedValue(type) && dots <= 1 && allowedTuplet(tuplet)) {
        value = type;
        dotted = dots > 0;
        enters = tuplet;
    } else {
        std::int64_t n = 0;
        std::int64_t d = 0;
        const Json* exact = memberOr(b, "duration");
        // The exact "duration" pair is preferred if its denominator is not 0; otherwise the length
        // is computed, with type, dots and tuplet held to their lower limits.
        const rational target = exact && integerPair(*exact, n, d) && d != 0
                                    ? rational(n, d)
                                    : durationFraction(std::max(type, 1), std::max(dots, 0), std::max(tuplet, 1),
                                                       tupletTimes(tuplet));
        const auto& table = candidates();
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Candidate& c) { return c.length == target; });
        // A quarter with tuplet 2 lasts 1/4 * 1/2 = 1/8 and is written as a plain eighth; an exact
        // pair [1, 12] becomes a triplet eighth.
        if (found != table.end()) {
            value = found->value;
            dotted = found->dotted;
            enters = found->enters;
        } else {
            // With no entry of that length each part is kept if it is allowed by itself: a
            // double-dotted quarter, 7/16, is written as a dotted quarter, so the length changes.
            value = allowedValue(type) ? type : 4;
            dotted = dots > 0;
            enters = allowedTuplet(tuplet) ? tuplet : 1;
        }
    }
    duration["value"] = value;
    duration["isDotted"] = dotted;
    duration["tuplet"]["enters"] = enters;
    // The second number is derived from the first, so the pair always agrees with the lengths in
    // the candidate table.
    duration["tuplet"]["times"] = tupletTimes(enters);
    return duration;
}

// Adds up the beats of each voice from the source and returns the longest sum; convert uses it to
// size a pickup bar. Three eighths give 3/8, and a bar without beats gives 0.
rational measureLength(const Json& bar)
{
    rational longest;
    for (const Json& voice : arrayField(bar, "voices")) {
        rational sum;
        for (const Json& beat : arrayField(voice, "beats")) {
            const Json* grace = memberOr(beat, "graceNote");
            // Grace beats take no time of their own. Any "graceNote" member other than false marks
            // one.
            if (grace && !(grace->is_boolean() && !grace->get<bool>()))
                continue;
            const Json* typeMember = memberOr(beat, "type");
            const int type = typeMember && typeMember->is_number() ? numberAsInt(beat, "type", 4) : 4;
            int dots = flag(beat, "dotted") ? 1 : 0;
            if (const Json* d = memberOr(beat, "dots"); d && d->is_number())
                dots = numberAsInt(beat, "dots", 0);
            const Json* tupletMember = memberOr(beat, "tuplet");
            const int tuplet = tupletMember && tupletMember->is_number() ? numberAsInt(beat, "tuplet", 1) : 1;
            sum = sum + durationFraction(std::max(type, 1), dots, std::max(tuplet, 1), tupletTimes(tuplet));
        }
        longest = std::max(longest, sum);
    }
    return longest;
}

// Reads a position inside a bar as a fraction of a whole note. An integer counts ticks or whole
// notes, as `ticks` says, and a pair is an exact fraction. A missing member, another kind or a
// zero denominator means the start of the bar.
rational positionField(const Json& object, const char* key, bool ticks)
{
    const Json* value = memberOr(object, key);
    if (!value)
        return {};
    std::int64_t n = 0;
    std::int64_t d = 0;
    if (exactInteger(*value, n))
        return rational(n, ticks ? ticksPerWholeNote : 1);
    if (value->is_number_float()) {
        // A float is rounded to the nearest tick: 0.25 becomes 960/3840, that is 1/4. The bound
        // keeps the rounded value within 64 bits.
        const double scaled = value->get<double>() * ticksPerWholeNote;
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p62)
            throw std::runtime_error("Invalid Songsterr note length.");
        return rational(std::llround(scaled), ticksPerWholeNote);
    }
    if (integerPair(*value, n, d))
        return d != 0 ? rational(n, d) : rational();
    return {};
}

Json* beatAtPosition(Json& measure, rational position)
{
    Json& beats = measure["voices"][0]["beats"];
    if (!beats.is_array() || beats.empty())
        return nullptr;
    // The starts are summed anew on each call; for many events on one track BeatFinder keeps them.
    return beatAt(beats, beatStarts(beats), position);
}

Json convertMeasure(const Json* sourceBar, TrackState& state, bool percussion, int stringCount)
{
    Json measure = defaults("Measure");
    Json& voices = measure["voices"];
    if (sourceBar) {
        const Json& source = arrayField(*sourceBar, "voices");
        for (std::size_t k = 0; k < 2 && k < source.size(); ++k)
            convertVoice(source[k], static_cast<int>(k), voices[k]["beats"], state, percussion, stringCount);
    }
    // After this step the first voice has at least one beat, which the search for a beat at a
    // position relies on. The filler is a whole note with status 0, neither the 1 of a played beat
    // nor the 2 of a rest.
    if (voices[0]["beats"].empty()) {
        Json filler = defaults("Beat");
        filler["duration"]["value"] = 1;
        filler["status"]["value"] = 0;
        voices[0]["beats"].push_back(std::move(filler));
    }
    return measure;
}

Json convertNote(const Json& note, const Json& beat, bool percussion, int index, int stringCount, int velocity)
{
    // Source strings count from 0, so string 0 becomes 1. A missing string reads as -1, becomes 0
    // and is rejected below. Percussion ignores the source string and numbers the notes of the
    // beat from 1.
    const std::int64_t string =
        percussion ? std::int64_t(index) + 1 : std::int64_t(numberAsInt(note, "string", -1)) + 1;
    if (string < 1 || string > stringCount)
        return nullptr;

    Json out = defaults("Note");
    out["string"] = string;
    out["value"] = std::clamp(numberAsInt(note, "fret", 0), 0, 99);
    // A tie wins over a dead note; orderAndTie later looks for the value 2 and replaces the fret.
    out["type"]["value"] = flag(note, "tie") ? 2 : flag(note, "dead") ? 3 : 1;
    const int own = dynamicVelocity(text(note, "velocity"));
    // The note's own dynamic counts for this note alone, unlike the velocity of the beat, which
    // convertVoice carries on.
    out["velocity"] = own >= 0 ? own : velocity;

    Json& effect = out["effect"];
    effect["palmMute"] = flag(beat, "palmMute");
    effect["letRing"] = flag(beat, "letRing");
    effect["hammer"] = flag(note, "hp");
    effect["staccato"] = flag(note, "staccato");
    effect["ghostNote"] = flag(note, "ghost");
    effect["vibrato"] = flag(note, "leftHandVibrato") || flag(note, "vibrato") || flag(note, "wideVibrato");
    const int accent = numberAsInt(note, "accentuated", 0);
    if (accent == 1)
        effect["accentuatedNote"] = true;
    else if (accent == 2)
        effect["heavyAccentuatedNote"] = true;

    if (const Json* bend = objectMember(note, "bend"))
        effect["bend"] = convertBend(*bend);

    // The harmonic of the note is preferred to that of the beat; the fret of a tapped one is
    // looked up in the same order, with 12 as the last resort.
    const QString kind = stringField(note, "harmonic", text(beat, "harmonic"));
    if (kind == QLatin1String("natural")) {
        effect["harmonic"] = defaults("NaturalHarmonic");
    } else if (kind == QLatin1String("pinch")) {
        effect["harmonic"] = defaults("PinchHarmonic");
    } else if (kind == QLatin1String("semi")) {
        effect["harmonic"] = defaults("SemiHarmonic");
    } else if (kind == QLatin1String("tapped")) {
        Json harmonic = defaults("TappedHarmonic");
        harmonic["fret"] = std::clamp(numberAsInt(note, "harmonicFret", numberAsInt(beat, "harmonicFret", 12)), 0, 99);
        effect["harmonic"] = std::move(harmonic);
    }

    if (const Json* trill = objectMember(note, "trill")) {
        Json t = defaults("TrillEffect");
        // GP5 keeps the trill fret in a signed byte.
        t["fret"] = std::clamp(numberAsInt(*trill, "auxiliaryFret", 0), 0, 99);
        t["duration"]["value"] = 16;
        effect["trill"] = std::move(t);
    }

    const Json* tremolo = memberOr(note, "tremolo");
    // A tremolo on the beat applies to each of its notes that has none of its own.
    if (!tremolo)
        tremolo = memberOr(beat, "tremolo");
    if (tremolo && tremolo->is_array() && tremolo->size() == 2) {
        const Json& first = (*tremolo)[0];
        std::int64_t one = 0;
        std::int64_t n = 0;
        // The first element may be the integer 1 or the float 1.0; any other first element leaves
        // the note without tremolo picking.
        const bool isOne = exactInteger(first, one) ? one == 1 : first.is_number_float() && first.get<double>() == 1.0;
        if (isOne && exactInteger((*tremolo)[1], n)) {
            // The reader takes eighths, sixteenths and thirty-seconds only.
            Json t = defaults("TremoloPickingEffect");
            // The speed is rounded down to one of the three, with eighths as the lowest: 20 gives
            // 16, and 4 gives 8.
            t["duration"]["value"] = n >= 32 ? 32 : n >= 16 ? 16 : 8;
            effect["tremoloPicking"] = std::move(t);
        }
    }

    static const std::pair<std::string_view, int> slideWords[] = {
        {"upwards", -1}, {"downwards", -2}, {"legato", 2}, {"shift", 1}, {"below", 3}, {"above", 4}};
    const std::string slide = text(note, "slide").toStdString();
    // The slide is a run of words without separators, taken off the front one by one:
    // "legatodownwards" gives 2 and -2. The first unknown word ends the reading, and the words
    // found before it are kept.
    std::string_view rest = slide;
    // Values run from -2 to 4, so they need seven slots, and repeated words fall into the same
    // one.
    bool found[5 + 2] = {};  // index value + 2
    while (!rest.empty()) {
        const auto word = std::find_if(std::begin(slideWords), std::end(slideWords),
                                       [&](const auto& w) { return rest.substr(0, w.first.size()) == w.first; });
        if (word == std::end(slideWords))
            break;
        found[word->second + 2] = true;
        rest.remove_prefix(word->first.size());
    }
    Json slides = Json::array();
    // The list is written in this fixed order, whatever the order of the words.
    for (int v : {1, 2, 3, 4, -1, -2})
        if (found[v + 2])
            slides.push_back(enumValue("SlideType", v));
    effect["slides"] = std::move(slides);

    const QString finger = text(note, "rightFingering").toUpper();
    if (!finger.isEmpty()) {
        const qsizetype at = QStringLiteral("PIMAC").indexOf(finger);
        if (at >= 0)
            effect["rightHandFinger"]["value"] = static_cast<int>(at);
    }
    return out;
}

Json convertBend(const Json& curve)
{
    const Json& points = arrayField(curve, "points");
    // Null stands for "no bend", so the effect it is assigned to is left unset.
    if (points.empty())
        return nullptr;
    // The most points a GP5 file holds for one curve.
    if (points.size() > 4096)
        throw std::runtime_error("Invalid Songsterr bend.");
    Json bend = defaults("BendEffect");
    Json& out = bend["points"];
    int largest = std::numeric_limits<int>::min();
    for (const Json& p : points) {
        Json point = defaults("BendPoint");
        // Source positions are divided by 5 and tones by 25, truncating: position 60 with tone 100
        // becomes position 12 with value 4, and tone 30 becomes 1.
        point["position"] = numberAsInt(p, "position", 0) / 5;
        const int value = numberAsInt(p, "tone", 0) / 25;
        point["value"] = value;
        largest = std::max(largest, value);
        out.push_back(std::move(point));
    }
    // Points are in quarter tones, the bend's amount in hundredths of a tone
    // step (100 = one whole tone).
    bend["value"] = std::max(0, largest) * 25;
    return bend;
}

Json convert(const Json& meta, const std::vector<Json>& tracks, std::uint64_t sourceBytes)
{
    if (tracks.empty())
        throw std::runtime_error("This song has no downloadable notation.");

    Json result = editing::newScoreDocument();
    Json& song = result["song"];
    song["title"] = gp5SafeText(text(meta, "title"), 255);
    song["artist"] = gp5SafeText(text(meta, "artist"), 255);
    song["tab"] = "";
    song["notice"] = Json::array();
    song["tracks"] = Json::array();
    song["measureHeaders"] = Json::array();

    // The longest track sets the bar count, and buildTrack pads the shorter ones to it.
    std::size_t bars = 0;
    for (const Json& t : tracks)
        bars = std::max(bars, arrayField(t, "measures").size());
    if (bars < 1 || bars > std::size_t(maxBars))
        throw std::runtime_error("Invalid Songsterr measure count.");
    const int barCount = static_cast<int>(bars);
    // This must come before anything is built per bar or track, since its purpose is to refuse the
    // song while it is still cheap.
    requireScoreMemory(tracks, barCount, sourceBytes);

    Json& headers = song["measureHeaders"];
    Signature inForce;
    for (int i = 0; i < barCount; ++i) {
        // The first track with a two-element signature for this bar decides it. Without one, the
        // signature of the bar before stays in force, starting from 4/4.
        for (const Json& t : tracks) {
            const Json& measures = arrayField(t, "measures");
            if (std::size_t(i) >= measures.size())
                continue;
            const Json* signature = memberOr(measures[std::size_t(i)], "signature");
            if (signature && signature->is_array() && signature->size() == 2) {
                inForce = {signatureElement((*signature)[0]), signatureElement((*signature)[1])};
                break;
            }
        }
        // A copy, so that shortening a pickup bar does not change the signature that the next bar
        // inherits.
        Signature own = inForce;
        if (i == 0) {
            // One track marked as a pickup is enough, and the length is that of the longest first
            // bar among all tracks.
            const bool pickup = std::any_of(tracks.begin(), tracks.end(),
                                            [](const Json& t) { return flag(t, "anacrusis"); });
            rational length;
            for (const Json& t : tracks) {
                const Json& measures = arrayField(t, "measures");
                if (!measures.empty())
                    length = std::max(length, measureLength(measures[0]));
            }
            if (pickup)
                pickupSignature(length, own);
        }
        if (!validSignature(own))
            throw std::runtime_error("Invalid time signature.");

        Json header = defaults("MeasureHeader");
        header["timeSignature"]["numerator"] = own.numerator;
        header["timeSignature"]["denominator"]["value"] = own.denominator;
        // The first track with a marker that is not blank supplies it. A marker is either a string
        // or an object with a "text" member.
        for (const Json& t : tracks) {
            const Json& measures = arrayField(t, "measures");
            if (std::size_t(i) >= measures.size() || !measures[std::size_t(i)].is_object())
                continue;
            const Json* marker = memberOr(measures[std::size_t(i)], "marker");
            if (!marker)
                continue;
            const QString title = (marker->is_string() ? text(measures[std::size_t(i)], "marker")
                                                       : text(*marker, "text"))
                                      .trimmed();
            if (title.isEmpty())
                continue;
            Json m = defaults("Marker");
            m["title"] = gp5SafeText(title, 255);
            header["marker"] = std::move(m);
            break;
        }
        headers.push_back(std::move(header));
    }

    static const Json noObject = Json::object();
    // Tempo events are read from the first track only. The first event sets the tempo of the song,
    // and the later ones are placed on beats below.
    const Json* automations = objectMember(tracks.front(), "automations");
    const Json& tempo = arrayField(automations ? *automations : noObject, "tempo");
    if (!tempo.empty()) {
        // The reader takes 1..1000; applyTempo's range keeps the default otherwise.
        const int bpm = numberAsInt(tempo[0], "bpm", 120);
        if (bpm >= 1 && bpm <= 999)
            song["tempo"] = bpm;
    }

    Json& outTracks = song["tracks"];
    // Shared by all buildTrack calls, because the melodic channels are handed out across the whole
    // song.
    int melodic = 0;
    for (std::size_t k = 0; k < tracks.size(); ++k)
        outTracks.push_back(buildTrack(tracks[k], static_cast<int>(k), melodic, barCount));

    if (!outTracks.empty()) {
        // The tracks must be finished by now, since the finder searches converted beats. A change
        // goes to the beat at or after its position on the first track, or to the last beat of the
        // bar if none follows.
        BeatFinder finder(outTracks[0]["measures"]);
        for (std::size_t i = 1; i < tempo.size(); ++i) {
            const Json& e = tempo[i];
            const int bar = numberAsInt(e, "measure", -1);
            if (bar < 0 || bar >= barCount)
                continue;
            // Here an integer position counts whole notes, whereas for the instrument changes in
            // buildTrack it counts ticks.
            Json* beat = finder.at(std::size_t(bar), positionField(e, "position", false));
            if (beat)
                applyTempo(*beat, numberAsInt(e, "bpm", 120), flag(e, "visible"));
        }
    }

    // This runs last, when the headers, beats and tempo changes are all in place.
    editing::rebuildTimeline(result);
    return result;
}

}  // namespace tavlo::songsterr
