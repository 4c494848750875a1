/*
 * Pins down how the document accessors read loosely typed JSON: which kinds of value count as
 * numbers or strings, when a fallback is returned, and when an exception is thrown. Field readers
 * are fed wrong kinds, huge numbers and odd keys, and durationTicks is checked for its arithmetic,
 * its clamping and its errors. Record lookups are run in their const, mutable, pointer and
 * reference forms on the same document, so that they can be compared by address. Failed lookups
 * must also leave the document unchanged.
 */
#include "model/access.h"
#include "model/defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

using tavlo::Json;

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Starts from the default record, so a test that later erases or replaces one member knows the
// others are valid. The numbers are stored as given, including those out of range.
Json duration(int value, bool dotted = false, int enters = 1, int times = 1)
{
    Json d = tavlo::gp::defaultObject("Duration");
    d["value"] = value;
    d["isDotted"] = dotted;
    d["tuplet"]["enters"] = enters;
    d["tuplet"]["times"] = times;
    return d;
}

} // namespace

TEST(DocumentAccessors, NumbersByKindWithFallback)
{
    struct Case {
        const char* member; // JSON text of the member "v"; nullptr: no such member
        int asInt;          // intField(.., "v", -7)
        int asNumber;       // numberAsInt(.., "v", -7)
    };
    // No input equals -7, so that result always means the fallback. intField accepts only
    // integers, so even 2.0 is refused, while numberAsInt also takes floats and cuts them toward
    // zero: -2.9 becomes -2. Booleans and numeric text count as numbers for neither. The value
    // 4294967300 is 2^32 + 4, so a plain cast to 32 bits would give 4 instead of the maximum.
    const Case cases[] = {
        {"2", 2, 2},
        {"-3", -3, -3},
        {"2.0", -7, 2},
        {"2.9", -7, 2},
        {"-2.9", -7, -2},
        {"true", -7, -7},
        {"false", -7, -7},
        {"\"5\"", -7, -7},
        {"null", -7, -7},
        {"[1]", -7, -7},
        {"{\"value\":1}", -7, -7},
        {nullptr, -7, -7},
        // Beyond int: clamped, never wrapped.
        {"4294967300", kMax, kMax},
        {"18446744073709551615", kMax, kMax},
        {"-9223372036854775808", kMin, kMin},
        {"1e300", -7, kMax},
        {"-1e300", -7, kMin},
        {"2147483647.9", -7, kMax},
        {"-2147483648.9", -7, kMin},
    };
    for (const auto& c : cases) {
        // Parsing real JSON text lets the parser choose between signed, unsigned and float
        // storage, so the cases cover all three.
        const Json object = c.member ? Json::parse(std::string("{\"v\":") + c.member + "}") : Json::object();
        SCOPED_TRACE(c.member ? c.member : "(missing)");
        EXPECT_EQ(tavlo::intField(object, "v", -7), c.asInt);
        EXPECT_EQ(tavlo::numberAsInt(object, "v", -7), c.asNumber);
    }

    // JSON text has no way to write NaN, so it is assigned directly. It has no nearest int to
    // clamp to, hence the fallback.
    Json nan = Json::object();
    nan["v"] = std::nan("");
    EXPECT_EQ(tavlo::numberAsInt(nan, "v", -7), -7);
}

TEST(DocumentAccessors, NonObjectsAndOddKeysGiveTheFallback)
{
    const Json object = Json::parse(R"({"v":1,"title":"x","":4,"V":9})");
    // The array holds an object with a matching member, which shows that the readers do not search
    // inside a list.
    for (const Json& notObject : {Json(), Json(3), Json("v"), Json::parse("[{\"v\":1}]"), Json(true)}) {
        EXPECT_EQ(tavlo::intField(notObject, "v", 11), 11) << notObject.dump();
        EXPECT_EQ(tavlo::numberAsInt(notObject, "v", 11), 11) << notObject.dump();
        EXPECT_EQ(tavlo::stringField(notObject, "v", "fb"), "fb") << notObject.dump();
    }
    // A null key is treated like a missing member and must not be read as text.
    EXPECT_EQ(tavlo::intField(object, nullptr, 11), 11);
    EXPECT_EQ(tavlo::stringField(object, nullptr, "fb"), "fb");
    // Exact byte comparison: no case folding, empty key allowed.
    EXPECT_EQ(tavlo::intField(object, "V", 11), 9);
    // The empty key is a real member with the value 4. Below, the trailing blank in "v " is not
    // trimmed, so that key finds nothing.
    EXPECT_EQ(tavlo::intField(object, "", 11), 4);
    EXPECT_EQ(tavlo::intField(object, "v ", 11), 11);
}

TEST(DocumentAccessors, StringsDecodeUtf8)
{
    const Json object = Json::parse(R"({"title":"Bourrée à la ♪","n":5,"e":"","t":true})");
    EXPECT_EQ(tavlo::stringField(object, "title", "fb"), QString::fromUtf8("Bourrée à la ♪"));
    // A member that is present but empty gives an empty string. The fallback is only for missing
    // members and other kinds.
    EXPECT_EQ(tavlo::stringField(object, "e", "fb"), QString());
    EXPECT_EQ(tavlo::stringField(object, "n", "fb"), "fb");
    EXPECT_EQ(tavlo::stringField(object, "t", "fb"), "fb");
    EXPECT_EQ(tavlo::stringField(object, "missing", "fb"), "fb");

    Json withZero = Json::object();
    // The explicit length keeps the zero byte and the b behind it. A size of 3 then proves that
    // decoding does not stop at the zero.
    withZero["s"] = std::string("a\0b", 3);
    EXPECT_EQ(tavlo::stringField(withZero, "s", "").size(), 3);
}

TEST(DurationTicks, NoteValuesDotsAndTuplets)
{
    struct Case {
        int value;
        bool dotted;
        int enters, times;
        int ticks, remainder;
    };
    // A whole note is 3840 ticks. The note value divides it, a dot adds half, and the tuplet
    // multiplies by times before dividing by enters. For a 16th in 7:4 that is 240 x 4 = 960, and
    // 960 / 7 gives 137 with remainder 1. A 32nd in 9:8 gives 120 x 8 = 960, so 106 with remainder
    // 6.
    const Case cases[] = {
        {1, false, 1, 1, 3840, 0}, {4, false, 1, 1, 960, 0},   {4, true, 1, 1, 1440, 0},
        {8, true, 1, 1, 720, 0},   {8, false, 3, 2, 320, 0},    {16, false, 5, 4, 192, 0},
        {16, false, 7, 4, 137, 1}, {128, true, 1, 1, 45, 0},    {64, false, 3, 2, 40, 0},
        {128, false, 7, 4, 17, 1}, {2, true, 3, 2, 1920, 0},    {32, false, 9, 8, 106, 6},
    };
    for (const auto& c : cases) {
        const auto [ticks, remainder] = tavlo::durationTicks(duration(c.value, c.dotted, c.enters, c.times));
        EXPECT_EQ(ticks, c.ticks) << c.value << (c.dotted ? "." : "") << " " << c.enters << ":" << c.times;
        EXPECT_EQ(remainder, c.remainder) << c.value << " " << c.enters << ":" << c.times;
    }
    // The default duration is a plain quarter note, 3840 / 4 = 960.
    EXPECT_EQ(tavlo::durationTicks(tavlo::gp::defaultObject("Duration")), std::make_pair(960, 0));
}

TEST(DurationTicks, OutOfRangeMembersGiveSaneTicks)
{
    struct Case {
        int value, enters, times;
        int ticks;
    };
    // Each member is raised to at least 1 on its own, so 4 with -3:2 becomes 960 x 2 / 1 = 1920.
    // In the last row 960 x (2^31 - 1) goes beyond int before the division brings it back to 960.
    // Clamping must therefore wait for the final result, since clamping the product first would
    // give 1.
    const Case cases[] = {
        {0, 1, 1, 3840},         // value below 1 counts as 1
        {-4, 1, 1, 3840},        //
        {kMin, 1, 1, 3840},      //
        {4, 0, 1, 960},          // enters below 1 counts as 1
        {4, -3, 2, 1920},        //
        {4, 1, 0, 960},          // times below 1 counts as 1
        {4, 1, kMin, 960},       //
        {4096, 1, 1, 0},         // shorter than a tick
        {kMax, 1, 1, 0},         //
        {1, 1, kMax, kMax},      // 3840 x (2^31 - 1) is clamped, not wrapped
        {4, kMax, kMax, 960},    //
    };
    for (const auto& c : cases) {
        const auto [ticks, remainder] = tavlo::durationTicks(duration(c.value, false, c.enters, c.times));
        EXPECT_EQ(ticks, c.ticks) << c.value << " " << c.enters << ":" << c.times;
        EXPECT_GE(ticks, 0);
        // Negative input must not leak into the remainder either.
        EXPECT_GE(remainder, 0);
    }
    // Floats are truncated like the other number readers; huge ones clamp.
    Json d = duration(8);
    // 4.7 is cut to 4, a quarter of 960 ticks. Multiplied by a times member that is itself clamped
    // to the int maximum, the result clamps again.
    d["value"] = 4.7;
    d["tuplet"]["times"] = 1e300;
    EXPECT_EQ(tavlo::durationTicks(d).first, kMax);
}

TEST(DurationTicks, MissingOrWrongMembersThrowTheLibraryErrors)
{
    // A missing member and a member of the wrong kind raise different library exceptions, so
    // callers can tell them apart. These three have a member removed, at the top level or inside
    // the tuplet.
    Json noValue = duration(4);
    noValue.erase("value");
    Json noTuplet = duration(4);
    noTuplet.erase("tuplet");
    Json noEnters = duration(4);
    noEnters["tuplet"].erase("enters");
    EXPECT_THROW(tavlo::durationTicks(noValue), Json::out_of_range);
    EXPECT_THROW(tavlo::durationTicks(noTuplet), Json::out_of_range);
    EXPECT_THROW(tavlo::durationTicks(noEnters), Json::out_of_range);

    // Here the members exist with the wrong kind. A value of true must not pass as 1, nor a dot of
    // 1 as true. A tuplet array fails because its members are looked up by name.
    Json textValue = duration(4);
    textValue["value"] = "4";
    Json boolValue = duration(4);
    boolValue["value"] = true;
    Json numberDot = duration(4);
    numberDot["isDotted"] = 1;
    Json tupletArray = duration(4);
    tupletArray["tuplet"] = Json::array({1, 1});
    // A bare number and a null stand for a duration that is no object at all. Looking up a member
    // by name in them is a type error, not a missing member.
    for (const Json& bad : {textValue, boolValue, numberDot, tupletArray, Json(4), Json()})
        EXPECT_THROW(tavlo::durationTicks(bad), Json::type_error) << bad.dump();
}

namespace {

// A document of two tracks: track 0 has bar 0 with voice 0 of two beats and
// an empty voice 1, and bar 1 held as null; track 1 has no bars.
Json pathDocument()
{
    return Json::parse(R"({"song": {"tracks": [
        {"name": "t0", "measures": [
            {"voices": [{"beats": [{"start": 0}, {"start": 960}]}, {"beats": []}]},
            null]},
        {"name": "t1", "measures": []}]}})");
}

} // namespace

TEST(DocumentAccessors, RecordPathsFindOrNameTheFailingStep)
{
    struct Case {
        const char* label;
        const char* document;  // JSON text; nullptr: pathDocument()
        int track, bar, voice, beat;  // bar -1: the track only; voice -1: the measure only
        const char* found;     // "start" or "name" of the record found; nullptr: failure
        const char* message;   // part of the std::out_of_range text
    };
    // The message names the step that failed and, for an index past the end, the length of the
    // list: track 2 of a two-track song reports "2 in tracks". An entry that exists but is null or
    // a plain value gets its own text with the kind found. The failing step is the first one along
    // the path, so a missing song is reported before any track.
    const Case cases[] = {
        {"track", nullptr, 1, -1, -1, -1, "t1", nullptr},
        {"beat", nullptr, 0, 0, 0, 1, "960", nullptr},
        {"track past the end", nullptr, 2, -1, -1, -1, nullptr, "track 2 is out of range (2 in \"tracks\")"},
        {"negative track", nullptr, -1, -1, -1, -1, nullptr, "track -1 is out of range"},
        {"bar past the end", nullptr, 1, 0, -1, -1, nullptr, "bar 0 is out of range (0 in \"measures\")"},
        {"measure held as null", nullptr, 0, 1, -1, -1, nullptr, "bar 1 is not a record (null)"},
        {"voice past the end", nullptr, 0, 0, 2, 0, nullptr, "voice 2 is out of range"},
        {"beat past the end", nullptr, 0, 0, 0, 2, nullptr, "beat 2 is out of range (2 in \"beats\")"},
        {"beat of an empty voice", nullptr, 0, 0, 1, 0, nullptr, "beat 0 is out of range (0 in \"beats\")"},
        {"no song", R"({"tracks": []})", 0, -1, -1, -1, nullptr, "no \"song\" record"},
        {"song not a record", R"({"song": [1]})", 0, -1, -1, -1, nullptr, "no \"song\" record"},
        {"tracks not a list", R"({"song": {"tracks": {"0": {}}}})", 0, -1, -1, -1, nullptr,
         "no \"tracks\" list to find track 0"},
        {"track not a record", R"({"song": {"tracks": [3]}})", 0, -1, -1, -1, nullptr,
         "track 0 is not a record (number)"},
        {"no measures", R"({"song": {"tracks": [{}]}})", 0, 0, -1, -1, nullptr, "no \"measures\" list"},
        {"voice not a record", R"({"song": {"tracks": [{"measures": [{"voices": ["v"]}]}]}})", 0, 0, 0, 0,
         nullptr, "voice 0 is not a record (string)"},
        {"beats not a list", R"({"song": {"tracks": [{"measures": [{"voices": [{"beats": null}]}]}]}})", 0, 0, 0,
         0, nullptr, "no \"beats\" list to find beat 0"},
        {"not an object at all", "[]", 0, -1, -1, -1, nullptr, "no \"song\" record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both names refer to the same object. That selects the const and the mutable overloads
        // while keeping their results comparable by address.
        Json document = c.document ? Json::parse(c.document) : pathDocument();
        const Json& constant = document;
        const Json* viaFind = nullptr;
        const Json* viaConstFind = nullptr;
        // The reference forms throw on failure, so they are only stored here and called further
        // down, inside a try block where failure is expected.
        std::function<const Json&()> viaReference;
        std::function<Json&()> viaMutable;
        // The row's -1 entries choose the depth. A negative bar means a track lookup and a
        // negative voice a measure lookup, which is why the negative track row can still be tested
        // with bar -1.
        if (c.bar < 0) {
            viaFind = tavlo::findTrackRecord(document, c.track);
            viaConstFind = tavlo::findTrackRecord(constant, c.track);
            viaReference = [&]() -> const Json& { return tavlo::trackRecord(constant, c.track); };
            viaMutable = [&]() -> Json& { return tavlo::trackRecord(document, c.track); };
        } else if (c.voice < 0) {
            viaFind = tavlo::findMeasureRecord(document, c.track, c.bar);
            viaConstFind = tavlo::findMeasureRecord(constant, c.track, c.bar);
            viaReference = [&]() -> const Json& { return tavlo::measureRecord(constant, c.track, c.bar); };
            viaMutable = [&]() -> Json& { return tavlo::measureRecord(document, c.track, c.bar); };
        } else {
            viaFind = tavlo::findBeatRecord(document, c.track, c.bar, c.voice, c.beat);
            viaConstFind = tavlo::findBeatRecord(constant, c.track, c.bar, c.voice, c.beat);
            viaReference = [&]() -> const Json& {
                return tavlo::beatRecord(constant, c.track, c.bar, c.voice, c.beat);
            };
            viaMutable = [&]() -> Json& { return tavlo::beatRecord(document, c.track, c.bar, c.voice, c.beat); };
        }
        // Holds for failures too, where both must be null.
        EXPECT_EQ(viaFind, viaConstFind);
        if (c.found) {
            ASSERT_NE(viaFind, nullptr);
            // The tracks in the table are recognised by name, while beats have no name and are
            // recognised by start.
            const Json& value = viaFind->contains("name") ? viaFind->at("name") : viaFind->at("start");
            // dump() puts quotes around strings but not around numbers, so the expected text gets
            // quotes only for a name.
            EXPECT_EQ(value.dump(), value.is_string() ? "\"" + std::string(c.found) + "\"" : std::string(c.found));
            // Equal addresses show that the reference forms return the record inside the document,
            // not a copy.
            EXPECT_EQ(&viaReference(), viaFind);
            EXPECT_EQ(&viaMutable(), viaFind);
            continue;
        }
        EXPECT_EQ(viaFind, nullptr);
        // Indexing a mutable JSON object by a missing key inserts that key. Comparing the text
        // afterwards shows that the mutable lookup does not do this.
        const std::string before = document.dump();
        for (const auto& call : {std::function<void()>([&] { viaReference(); }),
                                 std::function<void()>([&] { viaMutable(); })}) {
            try {
                call();
                // Records the failure without leaving the test, so the remaining form is still
                // tried.
                ADD_FAILURE() << "no exception";
            } catch (const std::out_of_range& e) {
                // The table lists only part of each message, so wording around that part may
                // change.
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
        // A failed lookup adds nothing to the document.
        EXPECT_EQ(document.dump(), before);
    }
}

TEST(DocumentAccessors, MutableRecordsWriteIntoTheDocument)
{
    Json document = pathDocument();
    // Each write goes through a returned reference and is read back with a fresh lookup, so a
    // reference to a copy would fail here.
    tavlo::beatRecord(document, 0, 0, 0, 1)["start"] = 1920;
    tavlo::trackRecord(document, 1)["name"] = "bass";
    // The appended track becomes index 2, and the lookup below must find it there.
    tavlo::trackList(document).push_back(Json::object({{"name", "t2"}}));
    EXPECT_EQ(tavlo::beatRecord(document, 0, 0, 0, 1)["start"], 1920);
    EXPECT_EQ(tavlo::trackRecord(document, 1).at("name"), "bass");
    EXPECT_EQ(tavlo::trackRecord(document, 2).at("name"), "t2");
    EXPECT_EQ(tavlo::trackList(std::as_const(document)).size(), 3u);
    // The song exists but has no tracks member, so the list itself is what cannot be found.
    EXPECT_THROW(tavlo::trackList(Json::parse(R"({"song": {}})")), std::out_of_range);
}

TEST(DocumentAccessors, MemberOrNull)
{
    struct Case {
        const char* object;    // JSON text
        const char* key;
        const char* present;   // the member's JSON text; nullptr: no member
        bool nullIsAbsent;
    };
    // nullIsAbsent affects only members that hold null. A member holding false stays present, so
    // the flag is no test for truth. Keys must match whole, so "a" does not find "ab", and a list,
    // null or plain string has no members.
    const Case cases[] = {
        {R"({"a": 1})", "a", "1", false},
        {R"({"a": 1})", "b", nullptr, false},
        {R"({"a": null})", "a", "null", false},
        {R"({"a": null})", "a", nullptr, true},
        {R"({"a": false})", "a", "false", true},
        {R"({"a": {"b": 2}})", "b", nullptr, false},  // not searched below the top
        {R"({"ab": 1})", "a", nullptr, false},
        {R"({"": 5})", "", "5", false},
        {"[1, 2]", "a", nullptr, false},
        {"null", "a", nullptr, false},
        {R"("a")", "a", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " / " + c.key);
        Json object = Json::parse(c.object);
        // Called once through a const view and once directly, so both overloads are covered and
        // must return the same address.
        const Json* constant = tavlo::memberOr(std::as_const(object), c.key, c.nullIsAbsent);
        Json* mutableMember = tavlo::memberOr(object, c.key, c.nullIsAbsent);
        EXPECT_EQ(constant, mutableMember);
        // The reference form takes no flag, so rows that set it are skipped. A missing member and
        // one holding null both read as null through it.
        if (!c.nullIsAbsent)  // the reference form: the member, or a null value
            EXPECT_EQ(tavlo::memberOrNullValue(object, c.key).dump(), c.present ? c.present : "null");
        if (c.present) {
            ASSERT_NE(constant, nullptr);
            EXPECT_EQ(constant->dump(), c.present);
        } else {
            EXPECT_EQ(constant, nullptr);
        }
    }
}
