// The main window's performance cache follows the document.

#include "mainwindow/mainwindow.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "windowtest.h"

#include <gtest/gtest.h>

using tavlo::test::application;
using tavlo::test::SettingsFixture;

TEST(MainWindowPerformance, DocumentChangesAndInstallsDropTheCache)
{
    // The application is set up before the window, and each ASSERT guards what follows: the score
    // is dereferenced later, and a null first.events would let the pointer comparisons pass on two
    // nulls.
    application();
    SettingsFixture settings;
    MainWindow window(settings.path);
    ASSERT_TRUE(window.session.score());
    const tavlo::midi::Sequence first = window.buildPlaybackSequence(true, false);
    ASSERT_TRUE(first.events);
    EXPECT_TRUE(window.transport.performanceCache().valid);
    // Comparing addresses rather than contents shows that the second call reused the same events
    // instead of building equal ones.
    EXPECT_EQ(window.buildPlaybackSequence(true, false).events.get(), first.events.get());

    window.transport.setPlayedSelection({960, 960 + 3840, true});
    const tavlo::midi::Sequence looped = window.buildPlaybackSequence(false, false);
    EXPECT_TRUE(looped.loop);
    // The bounds count from the start of the selection: 960 becomes 0 and 4800 becomes 3840.
    EXPECT_EQ(looped.loopStart, 0);
    EXPECT_EQ(looped.loopEnd, 3840);
    EXPECT_EQ(looped.events.get(), first.events.get()) << "the selection keeps the cache";

    // Any change of the history counts as a document change; the playing
    // instruments' window of unchanged notes closes with it.
    const long start = window.session.score()->tracks[0].bars[0].start;
    window.instrumentPanes.openView(0, window.session.score()->tracks[0], start);
    ASSERT_TRUE(window.instrumentPanes.viewCurrent(0, start));
    // The command's callback is empty, so the notes stay as they are and the push alone has to
    // invalidate both the cache and the open view.
    window.session.undoStack().push(new ScoreEditCommand(QStringLiteral("Nothing"), [](bool) {}, 0));
    EXPECT_FALSE(window.transport.performanceCache().valid);
    EXPECT_FALSE(window.transport.performanceCache().sequence.events);
    EXPECT_FALSE(window.instrumentPanes.viewCurrent(0, start));

    // Fill the cache again, otherwise the last check would pass on the state left by the push.
    window.buildPlaybackSequence(true, false);
    ASSERT_TRUE(window.transport.performanceCache().valid);
    window.installScore(std::make_shared<tavlo::Score>(*window.session.score()), false, 0);
    EXPECT_FALSE(window.transport.performanceCache().valid);
}
