// The small readers and writers the effect commands share: the effect
// member of a note or beat, the percent the note duration dialog shows, and
// the undo name made from an action's text.

#include "edit/commandframe.h"

#include <gtest/gtest.h>

using tavlo::Json;

TEST(CommandFrame, EffectMemberReadsOnlyAnEffectObject)
{
    struct Case {
        const char* why;
        Json record;
        Json expected;
    };
    const Case cases[] = {
        {"a member of the effect", Json{{"effect", {{"bend", {{"points", 2}}}}}}, Json{{"points", 2}}},
        {"absent member", Json{{"effect", {{"trill", 1}}}}, Json()},
        {"no effect", Json{{"string", 1}}, Json()},
        {"an effect that is not an object", Json{{"effect", 5}}, Json()},
        {"a record that is not an object", Json::array({1, 2}), Json()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(tavlo::effectMember(&c.record, "bend"), c.expected);
    }
    EXPECT_TRUE(tavlo::effectMember(nullptr, "bend").is_null()) << "no note at the cursor";
}

TEST(CommandFrame, SetEffectMemberMakesTheEffectAnObjectAndKeepsItsOtherMembers)
{
    Json kept{{"effect", {{"vibrato", true}}}};
    tavlo::setEffectMember(kept, "bend", Json{{"points", 1}});
    EXPECT_EQ(kept.at("effect"), (Json{{"vibrato", true}, {"bend", {{"points", 1}}}}));

    // A null or damaged effect is replaced rather than written into.
    for (Json effect : {Json(), Json(3), Json::array()}) {
        SCOPED_TRACE(effect.dump());
        Json record{{"effect", effect}};
        tavlo::setEffectMember(record, "grace", Json(nullptr));
        EXPECT_EQ(record.at("effect"), (Json{{"grace", nullptr}}));
    }
}

TEST(CommandFrame, DurationPercentShownRoundsHalfAwayFromZero)
{
    struct Case {
        Json note;
        int percent;
    };
    const Case cases[] = {
        {Json{{"durationPercent", 1.0}}, 100},
        {Json{{"durationPercent", 0.125}}, 13},   // 12.5 rounds up
        {Json{{"durationPercent", 0.124}}, 12},
        {Json{{"durationPercent", 2}}, 200},      // an integer fraction
        {Json{{"durationPercent", 99.99}}, 9999},
        {Json{{"durationPercent", "50"}}, 100},   // not a number: the default
        {Json{{"string", 1}}, 100},               // missing
        {Json::array(), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.dump());
        EXPECT_EQ(tavlo::durationPercentShown(&c.note), c.percent);
    }
    EXPECT_EQ(tavlo::durationPercentShown(nullptr), 100);
}

TEST(CommandFrame, EffectStepNameDropsMnemonicsAndTheEllipsis)
{
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"&Palm Mute", "Palm Mute"},
        {"Bend...", "Bend"},
        {"Rock && &Roll", "Rock & Roll"},
        {"Grace Note ...", "Grace Note"},
        {"&...", "fallback"},  // nothing left
        {"", "fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tavlo::commands::effectStepName(QString::fromUtf8(c.text), QStringLiteral("fallback")),
                  QString::fromUtf8(c.name));
    }
}
