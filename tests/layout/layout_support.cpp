/*
 * Builds small typed scores and puts them on a page for the layout tests. Tracks are copied into a
 * Score, documentScore adds a JSON document beside them, and pageFor shows the result with the
 * built font without calling relayout itself, so a test does that once its edits are in place.
 */
#include "layout_support.h"

#include "model/defaults.h"
#include "shell/musicfont.h"
#include "view/scorepage.h"


#include <gtest/gtest.h>

namespace tavlo::layouttest {

QString musicFamily()
{
    return test::musicFamilyIn(QStringLiteral(TAVLO_TEST_PROGRAM_DIR));
}

Beat& addRest(Bar& bar, int value, int voice)
{
    return addBeat(bar, value, {}, voice, 2);
}

void fillBars(Track& track, int value, int perBar, int fret)
{
    for (Bar& b : track.bars)
        for (int i = 0; i < perBar; ++i)
            addBeat(b, value, {{2, fret}});
}

Score scoreOf(std::initializer_list<Track> tracks)
{
    Score s;
    s.tracks = tracks;
    // The first track alone decides the count; with no tracks it is 0, which keeps front() off an
    // empty list.
    s.barCount = s.tracks.empty() ? 0 : static_cast<int>(s.tracks.front().bars.size());
    return s;
}

std::shared_ptr<Score> documentScore(std::initializer_list<Track> tracks)
{
    auto score = std::make_shared<Score>(scoreOf(tracks));
    Json song = gp::defaultObject("Song");
    for (std::size_t i = 0; i < score->tracks.size(); ++i)
        song["tracks"].push_back(gp::defaultObject("Track"));
    score->document = Json::object();
    score->document["song"] = std::move(song);
    return score;
}

Json& songOf(Score& score)
{
    return score.document["song"];
}

std::unique_ptr<ScorePage> pageFor(std::shared_ptr<Score> score)
{
    auto page = std::make_unique<ScorePage>();
    page->setScore(std::move(score));
    page->setMusicFontFamily(musicFamily());
    return page;
}

}  // namespace tavlo::layouttest
