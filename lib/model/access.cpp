/*
 * Walks a score document from its "song" record down to a track, bar, voice and beat, and reads
 * single members and tick lengths out of records. A walk goes down one level at a time through
 * element(), and its result is a Step holding either the record reached or the reason it stopped.
 * The throwing forms hand that Step to checked(), which turns a failure into an exception, while
 * the find forms return its record pointer, null on failure. The field readers stand apart from
 * the walk and share memberOr() with it.
 */
#include "model/access.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlo {
namespace {

constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// A null key counts as a missing member, because making a string_view from a null pointer is
// undefined.
const Json* member(const Json& object, const char* key)
{
    return key == nullptr ? nullptr : memberOr(object, key);
}

// Where a walk down the record path stopped: the record reached, or what
// was wrong at the step that failed. Texts are literals, so a failed walk
// allocates nothing until its message is asked for.
struct Step {
    // Stays null until every check of the step has passed, so callers test it to tell success from
    // failure.
    Json* record = nullptr;
    const char* what = nullptr;    // "track", "bar", "voice", "beat"; null: no song record
    const char* list = nullptr;    // the member holding the list
    std::ptrdiff_t index = 0;
    // Means something only while record is null. The default lets element() return early for a
    // missing list without setting it.
    enum { noList, outOfRange, notRecord } failure = noList;
    std::size_t count = 0;         // entries of the list (outOfRange)
    const char* kind = nullptr;    // kind of the entry found (notRecord)

    std::string message() const
    {
        const std::string at = what ? std::string(what) + " " + std::to_string(index) : std::string();
        // Must come before the switch: a Step without a level has no list name either, and the
        // noList text would append a null pointer.
        if (what == nullptr)
            return "the document has no \"song\" record";
        switch (failure) {
        case noList:
            return std::string("no \"") + list + "\" list to find " + at + " in";
        // Asking for track 5 of 3 gives: track 5 is out of range (3 in "tracks").
        case outOfRange:
            return at + " is out of range (" + std::to_string(count) + " in \"" + list + "\")";
        case notRecord:
            break;
        }
        return at + " is not a record (" + kind + ")";
    }
};

// The entry `index` of the array member `list` of `record`; it must be an object.
Step element(Json& record, const char* list, const char* what, std::ptrdiff_t index) noexcept
{
    Step step;
    step.what = what;
    step.list = list;
    step.index = index;
    Json* entries = memberOr(record, list);
    // A missing list and a member of another kind end the same way, as noList.
    if (entries == nullptr || !entries->is_array())
        return step;
    step.count = entries->size();
    // Must precede the subscript: on a mutable array the JSON library's operator[] fills up with
    // nulls to reach an index past the end, so a mere lookup would change the document.
    if (index < 0 || std::size_t(index) >= step.count) {
        step.failure = Step::outOfRange;
        return step;
    }
    Json& entry = (*entries)[std::size_t(index)];
    // A bar held as null stops here and is reported as "bar 2 is not a record (null)".
    if (!entry.is_object()) {
        step.failure = Step::notRecord;
        step.kind = entry.type_name();
        return step;
    }
    step.record = &entry;
    return step;
}

Step trackStep(Json& document, std::ptrdiff_t track) noexcept
{
    Json* song = memberOr(document, "song");
    // The empty Step, with no level named, is what message() reports as a missing song.
    if (song == nullptr || !song->is_object())
        return {};
    return element(*song, "tracks", "track", track);
}

Step measureStep(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar) noexcept
{
    Step step = trackStep(document, track);
    // A failed step is passed on unchanged, so the message names the first level that went wrong,
    // not the one asked for.
    return step.record ? element(*step.record, "measures", "bar", bar) : step;
}

Step beatStep(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar, std::ptrdiff_t voice,
              std::ptrdiff_t beat) noexcept
{
    Step step = measureStep(document, track, bar);
    if (step.record)
        step = element(*step.record, "voices", "voice", voice);
    return step.record ? element(*step.record, "beats", "beat", beat) : step;
}

Json& checked(const Step& step)
{
    if (step.record == nullptr)
        throw std::out_of_range("score document: " + step.message());
    return *step.record;
}

int clampToInt(std::int64_t v)
{
    return static_cast<int>(v < kIntMin ? kIntMin : (v > kIntMax ? kIntMax : v));
}

// Integer kinds only; false for every other kind.
bool integerValue(const Json& v, int& out)
{
    // Unsigned comes first because is_number_integer() is true for unsigned values too; read as
    // signed, 2^63 or more would turn negative and clamp to the wrong end.
    if (v.is_number_unsigned()) {
        const auto u = v.get_ref<const Json::number_unsigned_t&>();
        out = u > static_cast<std::uint64_t>(kIntMax) ? static_cast<int>(kIntMax) : static_cast<int>(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = clampToInt(v.get_ref<const Json::number_integer_t&>());
        return true;
    }
    return false;
}

// Integers, and floats truncated toward zero (NaN refused).
bool numberValue(const Json& v, int& out)
{
    if (integerValue(v, out))
        return true;
    if (!v.is_number_float())
        return false;
    const double d = v.get_ref<const Json::number_float_t&>();
    if (std::isnan(d))
        return false;
    // Converting a double outside the range of int is undefined, so the limits are tested first.
    // They lie one whole step out, since 2147483647.9 still truncates to a valid int; infinities
    // are clamped here too.
    if (d >= static_cast<double>(kIntMax) + 1.0)
        out = static_cast<int>(kIntMax);
    else if (d <= static_cast<double>(kIntMin) - 1.0)
        out = static_cast<int>(kIntMin);
    else
        out = static_cast<int>(d); // in range: truncates toward zero
    return true;
}

// A required numeric member: missing members and non-numbers throw the
// JSON library's own errors.
int requiredNumber(const Json& object, const char* key)
{
    const Json& v = object.at(key);
    int out = 0;
    if (!numberValue(v, out))
        throw Json::type_error::create(302, std::string("type must be number, but is ") + v.type_name(), &v);
    return out;
}

} // namespace

const Json* memberOr(const Json& object, std::string_view key, bool nullIsAbsent) noexcept
{
    // get_ref throws on a value of another kind, which would end the program inside a noexcept
    // function.
    if (!object.is_object())
        return nullptr;
    const auto& fields = object.get_ref<const Json::object_t&>();
    // The map's comparator is transparent, so this lookup builds no key and allocates nothing.
    const auto it = fields.find(key);
    if (it == fields.end() || (nullIsAbsent && it->second.is_null()))
        return nullptr;
    return &it->second;
}

Json* memberOr(Json& object, std::string_view key, bool nullIsAbsent) noexcept
{
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting back is valid because the caller passed a mutable object.
    return const_cast<Json*>(memberOr(std::as_const(object), key, nullIsAbsent));
}

const Json& memberOrNullValue(const Json& object, std::string_view key) noexcept
{
    // One shared null that lives until the process ends, so the returned reference does not
    // dangle.
    static const Json null;
    const Json* found = memberOr(object, key);
    return found ? *found : null;
}

Json& trackList(Json& document)
{
    Json* song = memberOr(document, "song");
    // A "song" of another kind needs no test of its own: memberOr finds nothing in it, and the
    // throw below covers it.
    Json* tracks = song != nullptr ? memberOr(*song, "tracks") : nullptr;
    if (tracks == nullptr || !tracks->is_array())
        throw std::out_of_range("score document: no \"song\" \"tracks\" list");
    return *tracks;
}

const Json& trackList(const Json& document)
{
    // The cast also picks the mutable overload; passing the const reference on would recurse.
    return trackList(const_cast<Json&>(document));
}

// The const forms share the walk of the mutable ones; nothing is written.
Json& trackRecord(Json& document, std::ptrdiff_t track)
{
    return checked(trackStep(document, track));
}

const Json& trackRecord(const Json& document, std::ptrdiff_t track)
{
    return trackRecord(const_cast<Json&>(document), track);
}

Json& measureRecord(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar)
{
    return checked(measureStep(document, track, bar));
}

const Json& measureRecord(const Json& document, std::ptrdiff_t track, std::ptrdiff_t bar)
{
    return measureRecord(const_cast<Json&>(document), track, bar);
}

Json& beatRecord(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar, std::ptrdiff_t voice, std::ptrdiff_t beat)
{
    return checked(beatStep(document, track, bar, voice, beat));
}

const Json& beatRecord(const Json& document, std::ptrdiff_t track, std::ptrdiff_t bar, std::ptrdiff_t voice,
                       std::ptrdiff_t beat)
{
    return beatRecord(const_cast<Json&>(document), track, bar, voice, beat);
}

Json* findTrackRecord(Json& document, std::ptrdiff_t track) noexcept
{
    return trackStep(document, track).record;
}

const Json* findTrackRecord(const Json& document, std::ptrdiff_t track) noexcept
{
    return findTrackRecord(const_cast<Json&>(document), track);
}

Json* findMeasureRecord(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar) noexcept
{
    return measureStep(document, track, bar).record;
}

const Json* findMeasureRecord(const Json& document, std::ptrdiff_t track, std::ptrdiff_t bar) noexcept
{
    return findMeasureRecord(const_cast<Json&>(document), track, bar);
}

Json* findBeatRecord(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar, std::ptrdiff_t voice,
                     std::ptrdiff_t beat) noexcept
{
    return beatStep(document, track, bar, voice, beat).record;
}

const Json* findBeatRecord(const Json& document, std::ptrdiff_t track, std::ptrdiff_t bar, std::ptrdiff_t voice,
                           std::ptrdiff_t beat) noexcept
{
    return findBeatRecord(const_cast<Json&>(document), track, bar, voice, beat);
}

int intField(const Json& object, const char* key, int fallback)
{
    const Json* v = member(object, key);
    int out = 0;
    // out is read only after integerValue has accepted the member. A stored 3.0 gives the fallback
    // here, but 3 from numberAsInt.
    return v != nullptr && integerValue(*v, out) ? out : fallback;
}

int numberAsInt(const Json& object, const char* key, int fallback)
{
    const Json* v = member(object, key);
    int out = 0;
    return v != nullptr && numberValue(*v, out) ? out : fallback;
}

QString stringField(const Json& object, const char* key, const QString& fallback)
{
    const Json* v = member(object, key);
    if (v == nullptr || !v->is_string())
        return fallback;
    const auto& s = v->get_ref<const std::string&>();
    // The explicit size keeps text after an embedded zero byte. An empty string that is present
    // gives an empty QString, not the fallback.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::pair<int, int> durationTicks(const Json& duration)
{
    const std::int64_t value = std::max(1, requiredNumber(duration, "value"));
    const bool dotted = duration.at("isDotted").get<bool>();
    const Json& tuplet = duration.at("tuplet");
    const std::int64_t times = std::max(1, requiredNumber(tuplet, "times"));
    const std::int64_t enters = std::max(1, requiredNumber(tuplet, "enters"));

    // An eighth has base 480, dotted 720; with times 2 and enters 3 that is 1440 / 3, so {480, 0}.
    // A 64th with times 4 and enters 7 is 240 / 7, so {34, 2}. A value above 3840 gives base 0 and
    // no ticks.
    std::int64_t base = 3840 / value;
    if (dotted)
        base += base / 2;
    // At most 5760 x (2^31 - 1): no overflow in 64 bits.
    const std::int64_t scaled = times * base;
    // Only the quotient needs clamping: the remainder is below enters, which came from an int.
    return {clampToInt(scaled / enters), static_cast<int>(scaled % enters)};
}

} // namespace tavlo
