/*
 * Refuses scores that cannot be saved as GP5 and words each refusal with the place of the
 * offending note or beat. The pitch and structure checks walk the JSON document and throw at a
 * fault, giving callers the same place as a record through an optional problem pointer. Refusals
 * raised while bytes are coded gain their place in steps: refuseWrittenNote knows the string,
 * refuseWrittenBeat adds the rest, and encodeChecked turns the result into the final message.
 * encodeChecked also runs the structure check beside the encoder and lets its refusal win. It does
 * not run checkNotePitches, which is a separate call.
 */
#include "gp/checks.h"

#include "gp/barwriter.h"

#include "gp/stream.h"

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tavlo::gp {

namespace {

// A missing member throws as well, so the walks below can loop over the result without testing it
// first.
const Json::array_t& listAt(const Json& record, const char* name)
{
    // The library's own type error for a member that is not a list.
    return record.at(name).get_ref<const Json::array_t&>();
}

// A stored number as the library converts it (floats truncated); anything
// that is not a number is the library's type error.
std::int64_t storedInteger(const Json& v)
{
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too. The bounds lie just inside the 64-bit range, since converting a double beyond it is
        // undefined.
        if (!(d > -9.2e18 && d < 9.2e18))
            throw std::runtime_error("Score value out of bounds");
    } else if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        // Such a number would turn negative in the signed conversion below.
        throw std::runtime_error("Score value out of bounds");
    }
    return v.get<std::int64_t>();
}

// The number of a plain integer or of an enumeration object.
std::int64_t storedValue(const Json& v)
{
    return storedInteger(v.is_object() ? v.at("value"sv) : v);
}

bool storedFlag(const Json& record, const char* name)
{
    // Missing and null both count as false; a value of another type than boolean is still the
    // library's type error.
    auto it = record.find(name);
    if (it == record.end() || it->is_null())
        return false;
    return it->get<bool>();
}

// std::to_string does not take 128-bit integers, and the pitch sums in checkNotePitch are that
// wide.
std::string decimal(__int128 v)
{
    if (v == 0)
        return "0";
    const bool negative = v < 0;
    // Adding 1 before negating and again afterwards avoids overflow for the smallest value, whose
    // positive counterpart does not fit the signed type.
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    std::string digits;
    while (u != 0) {
        // Digits come out lowest first and are put in front: 128 grows as "8", "28", "128".
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + digits : digits;
}

[[noreturn]] void refuse(const NotePlace& place, Json* problem, const std::string& message)
{
    // The record has to be filled before the throw, as the caller reads it after catching the
    // exception.
    if (problem)
        *problem = problemRecord(place);
    throw std::runtime_error(message);
}

} // namespace

std::string trackNameOf(const Json& track)
{
    // Anything but a string name yields an empty one, so that a malformed name does not replace
    // the refusal being worded with a type error.
    if (track.is_object()) {
        auto it = track.find("name");
        if (it != track.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

std::string placeText(const NotePlace& place, bool withString)
{
    // Indices are stored from zero and shown from one, so track 0, bar 4 reads "Track 1", "bar 5".
    // The string number already counts from one and is shown unchanged.
    std::string text = "Track " + std::to_string(place.track + 1) + " (" + place.trackName + "), bar " +
                       std::to_string(place.bar + 1) + ", voice " + std::to_string(place.voice + 1) + ", beat " +
                       std::to_string(place.beat + 1);
    if (withString)
        text += ", string " + std::to_string(place.string);
    return text;
}

Json problemRecord(const NotePlace& place)
{
    // Unlike the text, the record keeps the zero-based indices. A string of -1 marks a fault of
    // the beat as a whole.
    return Json{{"track", place.track},
                {"bar", place.bar},
                {"voice", place.voice},
                {"beat", place.beat},
                {"string", place.string}};
}

void checkNotePitch(std::int64_t basePitch, std::int64_t fret, bool graceFret, const NotePlace& place,
                    Json* problem)
{
    // The sum is formed in 128 bits because a document may hold any 64-bit fret, which could
    // overflow a 64-bit addition. A negative fret counts as the open string. With base 64, fret 63
    // gives 127 and passes, while fret 64 gives 128 and is refused.
    const __int128 pitch = static_cast<__int128>(basePitch) + (fret < 0 ? 0 : fret);
    if (pitch >= 0 && pitch <= 127)
        return;
    refuse(place, problem,
           placeText(place, true) + ": " + (graceFret ? "grace-note fret " : "fret ") + std::to_string(fret) +
               " produces MIDI pitch " + decimal(pitch) +
               ", outside the supported range of 0\u2013127. Correct this note before saving. The destination "
               "file was not changed.");
}

// Walks track by track, then bar, voice, beat and note, and throws at the first pitch outside the
// range.
void checkNotePitches(const Json& document, Json* problem)
{
    const auto& tracks = listAt(document.at("song"sv), "tracks");
    NotePlace place;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const Json& track = tracks[t];
        const bool percussion = storedFlag(track, "isPercussionTrack");
        const auto& strings = listAt(track, "strings");
        std::int64_t offset = 0;
        // A track without an offset counts as 0; one that is present must be a number.
        if (auto it = track.find("offset"); it != track.end())
            offset = storedInteger(*it);
        place.track = static_cast<int>(t);
        place.trackName = trackNameOf(track);
        const auto& measures = listAt(track, "measures");
        for (std::size_t m = 0; m < measures.size(); ++m) {
            place.bar = static_cast<int>(m);
            const auto& voices = listAt(measures[m], "voices");
            for (std::size_t v = 0; v < voices.size(); ++v) {
                place.voice = static_cast<int>(v);
                const auto& beats = listAt(voices[v], "beats");
                for (std::size_t k = 0; k < beats.size(); ++k) {
                    place.beat = static_cast<int>(k);
                    for (const Json& note : listAt(beats[k], "notes")) {
                        // Notes of type 0 are passed over before their string and fret are even
                        // read.
                        if (storedValue(note.at("type"sv)) == 0)
                            continue;
                        const std::int64_t s = storedInteger(note.at("string"sv));
                        // A string the track does not have gives no base pitch to check. Such a
                        // note is refused by checkGp5Structure instead.
                        if (s <= 0 || s > static_cast<std::int64_t>(strings.size()))
                            continue;
                        place.string = s;
                        // On a percussion track the fret itself is the pitch. Elsewhere a string
                        // of 64 with offset 2 and fret 5 gives 71.
                        const std::int64_t base =
                            percussion ? 0 : storedInteger(strings[static_cast<std::size_t>(s - 1)].at("value"sv)) + offset;
                        // The main fret comes before the grace note, so it is the one reported
                        // when both are out of range.
                        checkNotePitch(base, storedInteger(note.at("value"sv)), false, place, problem);
                        auto effect = note.find("effect");
                        if (effect == note.end() || !effect->is_object())
                            continue;
                        auto grace = effect->find("grace");
                        if (grace == effect->end() || grace->is_null())
                            continue;
                        // A grace note without a fret is checked as fret 0.
                        std::int64_t graceFret = 0;
                        if (auto f = grace->find("fret"); f != grace->end())
                            graceFret = storedInteger(*f);
                        checkNotePitch(base, graceFret, true, place, problem);
                    }
                }
            }
        }
    }
}

// The order of the numbered steps decides which refusal a score with several faults gets, so it is
// part of the behaviour.
void checkGp5Structure(const Json& document, Json* problem)
{
    const auto& tracks = listAt(document.at("song"sv), "tracks");

    // 1. Seven strings at most, before anything else.
    for (const Json& track : tracks) {
        if (listAt(track, "strings").size() > 7)
            throw std::runtime_error(
                "GP5 supports at most seven strings per track. This score has an extended-range track. Modify the "
                "track to use at most seven strings before saving. The existing file has not been changed.");
    }

    // 2. The offsets of mix-table events placed inside beats by an import,
    // and 3. one note per valid string in each beat. One walk: a malformed
    // offset comes before every string refusal, so the first string fault
    // waits until the walk has seen every beat.
    NotePlace place;
    std::optional<NotePlace> stringFault;
    const char* stringFaultText = nullptr;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const Json& track = tracks[t];
        const auto n = static_cast<std::int64_t>(listAt(track, "strings").size());
        place.track = static_cast<int>(t);
        const auto& measures = listAt(track, "measures");
        for (std::size_t m = 0; m < measures.size(); ++m) {
            place.bar = static_cast<int>(m);
            const auto& voices = listAt(measures[m], "voices");
            for (std::size_t v = 0; v < voices.size(); ++v) {
                place.voice = static_cast<int>(v);
                const auto& beats = listAt(voices[v], "beats");
                for (std::size_t k = 0; k < beats.size(); ++k) {
                    const Json& beat = beats[k];
                    if (auto effect = beat.find("effect"); effect != beat.end() && effect->is_object()) {
                        auto change = effect->find("mixTableChange");
                        if (change != effect->end() && change->is_object()) {
                            // A change inside its beat is written on that
                            // beat (gp5forms.h); only its offset's type is checked.
                            if (auto offset = change->find("_gpifOffset");
                                offset != change->end() && !offset->is_number() && !offset->is_boolean())
                                throw Json::type_error::create(
                                    302, std::string("type must be number, but is ") + offset->type_name(), &*offset);
                        }
                    }
                    if (stringFault)
                        continue;
                    place.beat = static_cast<int>(k);
                    // Bit s is set once string s has a note: a note on string 3 sets 8, and a
                    // second one there finds it set. The range test comes first, so the shift only
                    // sees 1 to 7.
                    unsigned used = 0;
                    for (const Json& note : listAt(beat, "notes")) {
                        const std::int64_t s = storedInteger(note.at("string"sv));
                        if (s < 1 || s > 7 || s > n)
                            stringFaultText = "invalid string ";
                        else if (used & (1u << s))
                            stringFaultText = "multiple notes on string ";
                        if (stringFaultText) {
                            place.string = s;
                            place.trackName = trackNameOf(track);
                            // A copy is kept because place goes on changing with the walk. The
                            // break leaves just this beat's notes; later beats still have their
                            // offsets checked.
                            stringFault = place;
                            break;
                        }
                        used |= 1u << s;
                    }
                }
            }
        }
    }
    if (stringFault)
        refuse(*stringFault, problem,
               placeText(*stringFault, false) + ": " + stringFaultText + std::to_string(stringFault->string) +
                   ". GP5 requires one note per valid string in each beat. The destination was not changed.");

    // 4. The score model this writer knows.
    auto schema = document.find("schema");
    auto version = document.find("schemaVersion");
    // Tested last, so a string fault is reported even for a score of an unknown model.
    if (schema == document.end() || *schema != "tavlo.score" || version == document.end() || *version != 2)
        throw std::runtime_error("Unsupported score model");
}

void refuseWrittenNote(const std::runtime_error& cause, int string)
{
    // The zeros only fill the place until refuseWrittenBeat replaces them; the string is the one
    // part that counts.
    throw Gp5WriteRefusal(cause.what(), NotePlace{0, 0, 0, 0, string, {}});
}

void refuseWrittenBeat(const std::runtime_error& cause, int track, int bar, int voice, int beat, const Json& owner)
{
    NotePlace place{track, bar, voice, beat, -1, trackNameOf(owner)};
    // A cause that already carries a string came from a note, and that string is taken over. Any
    // other cause keeps -1 and is reported against the whole beat. The cast needs the original
    // exception object, so cause must stay a reference.
    if (const auto* note = dynamic_cast<const Gp5WriteRefusal*>(&cause))
        place.string = note->place.string;
    throw Gp5WriteRefusal(cause.what(), std::move(place));
}

QByteArray encodeChecked(const Json& document, Json* problem, const std::function<bool(int, int)>* progress)
{
    // The structural checks run on a thread of their own while the bytes
    // are coded (the writer refuses what it cannot code by itself); a
    // structural refusal still comes first, as if they had run before.
    Json structureProblem = Json::object();
    std::exception_ptr structureFailure;
    // Catches everything because an exception leaving a thread's function ends the program. The
    // checker writes only to the two locals above, which are not read until it has been joined.
    const auto checkStructure = [&] {
        try {
            checkGp5Structure(document, &structureProblem);
        } catch (...) {
            structureFailure = std::current_exception();
        }
    };
    QByteArray bytes;
    std::exception_ptr encodeFailure;
    {
        // The inner scope exists for this object: its destructor joins the thread, so both
        // outcomes are settled before they are looked at.
        std::jthread checker;
        try {
            // A limit of one worker means no threads may be started, so the check then runs here,
            // before the encoding.
            if (barWorkerLimit(2) < 2)
                checkStructure();
            else
                checker = std::jthread(checkStructure);
        } catch (const std::system_error&) {
            // The thread could not be started, so the check runs on this thread instead.
            // checkStructure lets no exception out, so a structural refusal does not arrive here.
            checkStructure();
        }
        try {
            bytes = encodeDocument(document, progress);
        } catch (...) {
            // Held back rather than thrown, since a structural refusal, known only after the join,
            // has to come first.
            encodeFailure = std::current_exception();
        }
    }
    if (structureFailure) {
        // Filled only now, on the calling thread. For structural refusals without a place, such as
        // too many strings, the record is an empty object.
        if (problem)
            *problem = std::move(structureProblem);
        std::rethrow_exception(structureFailure);
    }
    try {
        if (encodeFailure)
            std::rethrow_exception(encodeFailure);
    } catch (const Gp5WriteRefusal& refusal) {
        // Only refusals with a place are reworded. Other exceptions from the encoder pass through
        // with their own type and text.
        throw std::runtime_error(locatedWriteRefusal(refusal.place, refusal.what(), problem));
    }
    return bytes;
}

std::string locatedWriteRefusal(const NotePlace& place, const char* codecMessage, Json* problem)
{
    // A negative string marks a fault of the whole beat. The text then names no string and asks to
    // correct the beat, as in "Track 1 (Bass), bar 2, voice 1, beat 3: Invalid note duration.
    // Correct this beat before saving."
    const bool note = place.string >= 0;
    if (problem)
        *problem = problemRecord(place);
    return placeText(place, note) + ": " + codecMessage + ". Correct this " + (note ? "note" : "beat") +
           " before saving. The destination file was not changed.";
}

} // namespace tavlo::gp
