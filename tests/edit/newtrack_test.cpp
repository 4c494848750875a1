// The record of a track "Track_Insert" adds: every bar of the score, its
// number from the place it goes, and channels no other track of its port
// uses (drums on channel 10).

#include "edit/trackinsert.h"

#include "edit_documents.h"

#include <gtest/gtest.h>

#include <set>

using tavlo::Json;
using namespace tavlo::test;
namespace editing = tavlo::editing;

// The new record is placed at index 1, between the two existing tracks, and then a drum track at
// index 0, so place, name and number can be told apart.
TEST(NewTrackRecord, InstrumentAndDrumTracksFitTheScore)
{
    const Json document = documentWith(3, 2);
    const Json& tracks = document.at("song").at("tracks");
    std::set<int> used;
    // Both channels of every track go into the set, since a new track that shares either one would
    // change the sound of the other track.
    for (const Json& track : tracks) {
        used.insert(track.at("channel").at("channel").get<int>());
        used.insert(track.at("channel").at("effectChannel").get<int>());
    }

    const Json guitar = editing::newTrackRecord(tracks, 3, 1, false, 0);
    // The number is the zero-based place plus one (1 gives 2); the name does not follow it.
    EXPECT_EQ(guitar.at("name"), "Track 3");
    EXPECT_EQ(guitar.at("number"), 2);
    ASSERT_EQ(guitar.at("measures").size(), 3u);
    for (int bar = 0; bar < 3; ++bar)
        EXPECT_EQ(guitar.at("measures").at(std::size_t(bar)).at("headerIndex"), bar);
    EXPECT_EQ(guitar.at("port"), 1);
    const int channel = guitar.at("channel").at("channel").get<int>();
    // Channels count from 0 here, so 9 is the drum channel 10.
    EXPECT_NE(channel, 9);
    EXPECT_FALSE(used.count(channel)) << "a channel of another track on port 1";
    EXPECT_EQ(guitar.at("channel").at("instrument"), 30);
    EXPECT_FALSE(guitar.value("isPercussionTrack", false));

    const Json drums = editing::newTrackRecord(tracks, 3, 0, true, 1);
    EXPECT_EQ(drums.at("name"), "Drums");
    EXPECT_EQ(drums.at("number"), 1);
    EXPECT_TRUE(drums.at("isPercussionTrack").get<bool>());
    EXPECT_EQ(drums.at("channel").at("channel"), 9);
    EXPECT_EQ(drums.at("channel").at("effectChannel"), 9);
    EXPECT_EQ(drums.at("measures").size(), 3u);
    // With every string at 0, a drum note's value alone says what sounds.
    for (const Json& string : drums.at("strings"))
        EXPECT_EQ(string.at("value"), 0);
}
