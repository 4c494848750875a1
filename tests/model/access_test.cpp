#include "model/access.h"
#include "model/defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using tavlo::Json;

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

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
        const Json object = c.member ? Json::parse(std::string("{\"v\":") + c.member + "}") : Json::object();
        SCOPED_TRACE(c.member ? c.member : "(missing)");
        EXPECT_EQ(tavlo::intField(object, "v", -7), c.asInt);
        EXPECT_EQ(tavlo::numberAsInt(object, "v", -7), c.asNumber);
    }

    Json nan = Json::object();
    nan["v"] = std::nan("");
    EXPECT_EQ(tavlo::numberAsInt(nan, "v", -7), -7);
}

TEST(DocumentAccessors, NonObjectsAndOddKeysGiveTheFallback)
{
    const Json object = Json::parse(R"({"v":1,"title":"x","":4,"V":9})");
    for (const Json& notObject : {Json(), Json(3), Json("v"), Json::parse("[{\"v\":1}]"), Json(true)}) {
        EXPECT_EQ(tavlo::intField(notObject, "v", 11), 11) << notObject.dump();
        EXPECT_EQ(tavlo::numberAsInt(notObject, "v", 11), 11) << notObject.dump();
        EXPECT_EQ(tavlo::stringField(notObject, "v", "fb"), "fb") << notObject.dump();
    }
    EXPECT_EQ(tavlo::intField(object, nullptr, 11), 11);
    EXPECT_EQ(tavlo::stringField(object, nullptr, "fb"), "fb");
    // Exact byte comparison: no case folding, empty key allowed.
    EXPECT_EQ(tavlo::intField(object, "V", 11), 9);
    EXPECT_EQ(tavlo::intField(object, "", 11), 4);
    EXPECT_EQ(tavlo::intField(object, "v ", 11), 11);
}

TEST(DocumentAccessors, StringsDecodeUtf8)
{
    const Json object = Json::parse(R"({"title":"Bourrée à la ♪","n":5,"e":"","t":true})");
    EXPECT_EQ(tavlo::stringField(object, "title", "fb"), QString::fromUtf8("Bourrée à la ♪"));
    EXPECT_EQ(tavlo::stringField(object, "e", "fb"), QString());
    EXPECT_EQ(tavlo::stringField(object, "n", "fb"), "fb");
    EXPECT_EQ(tavlo::stringField(object, "t", "fb"), "fb");
    EXPECT_EQ(tavlo::stringField(object, "missing", "fb"), "fb");

    Json withZero = Json::object();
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
    EXPECT_EQ(tavlo::durationTicks(tavlo::gp::defaultObject("Duration")), std::make_pair(960, 0));
}

TEST(DurationTicks, OutOfRangeMembersGiveSaneTicks)
{
    struct Case {
        int value, enters, times;
        int ticks;
    };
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
        EXPECT_GE(remainder, 0);
    }
    // Floats are truncated like the other number readers; huge ones clamp.
    Json d = duration(8);
    d["value"] = 4.7;
    d["tuplet"]["times"] = 1e300;
    EXPECT_EQ(tavlo::durationTicks(d).first, kMax);
}

TEST(DurationTicks, MissingOrWrongMembersThrowTheLibraryErrors)
{
    Json noValue = duration(4);
    noValue.erase("value");
    Json noTuplet = duration(4);
    noTuplet.erase("tuplet");
    Json noEnters = duration(4);
    noEnters["tuplet"].erase("enters");
    EXPECT_THROW(tavlo::durationTicks(noValue), Json::out_of_range);
    EXPECT_THROW(tavlo::durationTicks(noTuplet), Json::out_of_range);
    EXPECT_THROW(tavlo::durationTicks(noEnters), Json::out_of_range);

    Json textValue = duration(4);
    textValue["value"] = "4";
    Json boolValue = duration(4);
    boolValue["value"] = true;
    Json numberDot = duration(4);
    numberDot["isDotted"] = 1;
    Json tupletArray = duration(4);
    tupletArray["tuplet"] = Json::array({1, 1});
    for (const Json& bad : {textValue, boolValue, numberDot, tupletArray, Json(4), Json()})
        EXPECT_THROW(tavlo::durationTicks(bad), Json::type_error) << bad.dump();
}
