// Notation visibility toggles, the tempo-coefficient and starting-tempo
// buttons and the keyboard scales dialog.

#include "call_log.h"
#include "commandtest.h"

#include "playback/performance.h"
#include "view/scorepage.h"

#include <QFontMetrics>
#include <QTest>
#include <QSettings>
#include <QToolButton>

using tavlo::Json;
using tavlo::callLog;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// Returns every key in the settings file, so that a test can compare the list before and after and
// see which keys a command added.
QStringList storedKeys(const CommandWindow& w)
{
    QSettings settings(w.settings.path, QSettings::IniFormat);
    return settings.allKeys();
}

}  // namespace

TEST(NotationToggles, HideSwitchesExcludeEachOtherAndSayWhatTheNextClickDoes)
{
    struct Step {
        const char* id;
        bool hideNotation, hideTab;
        const char* notationText;
        const char* tabText;
    };
    // The steps build on each other: hiding the tab brings the notation back, and the same command
    // again shows both. Each label names what the next click does, so a hidden part reads "Show".
    const Step steps[] = {
        {"View_HideStandardNotation", true, false, "Show Standard Notation", "Hide Tab"},
        {"View_HideTab", false, true, "Hide Standard Notation", "Show Tab"},
        {"View_HideTab", false, false, "Hide Standard Notation", "Hide Tab"},
    };
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    // Keys that exist before the first click are noted here and removed from the final list, which
    // leaves the ones the clicks added.
    const QStringList keysBefore = storedKeys(w);
    for (const Step& s : steps) {
        w.trigger(s.id);
        EXPECT_EQ(page.displayOptions().hideStandardNotation, s.hideNotation) << s.id;
        EXPECT_EQ(page.displayOptions().hideTablature, s.hideTab) << s.id;
        QAction* notation = w.action("View_HideStandardNotation");
        QAction* tab = w.action("View_HideTab");
        EXPECT_EQ(notation->isChecked(), s.hideNotation) << s.id;
        EXPECT_EQ(tab->isChecked(), s.hideTab) << s.id;
        EXPECT_EQ(notation->text(), QLatin1String(s.notationText)) << s.id;
        EXPECT_EQ(notation->toolTip(), QLatin1String(s.notationText)) << s.id;
        EXPECT_EQ(tab->text(), QLatin1String(s.tabText)) << s.id;
        EXPECT_EQ(tab->toolTip(), QLatin1String(s.tabText)) << s.id;
        QSettings settings(w.settings.path, QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("View/HideStandardNotation")).toBool(), s.hideNotation);
        EXPECT_EQ(settings.value(QStringLiteral("View/HideTab")).toBool(), s.hideTab);
    }
    // Only the two keys were written.
    QStringList added = storedKeys(w);
    for (const QString& key : keysBefore)
        added.removeAll(key);
    // Sorted so that the comparison does not depend on the order in which QSettings lists the
    // keys.
    added.sort();
    EXPECT_EQ(added, (QStringList{"View/HideStandardNotation", "View/HideTab"}));
}

TEST(NotationToggles, HidingNotationTakesTheCursorOffTheStaffBeforeTheRelayout)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    page.setCursorOnNotation(true);
    // Starts as true, so the test also fails if no layoutChanged signal arrives at all.
    bool onNotationAtRelayout = true;
    // Reads the cursor flag at the moment the layout is announced. A check after the command alone
    // could not tell whether the cursor left the staff before or after the relayout.
    const QMetaObject::Connection probe = QObject::connect(
        &page, &ScorePage::layoutChanged, [&] { onNotationAtRelayout = page.staffCursor().cursorOnNotation; });
    w.trigger("View_HideStandardNotation");
    QObject::disconnect(probe);
    EXPECT_FALSE(onNotationAtRelayout);

    // While playing: the playhead is placed again, the cursor not scrolled to.
    window.transport.setPlaying(true);
    // Bar 5 is a marker; the command must replace it, which shows that the playhead was placed
    // again.
    window.transport.setFollowedBar(5);
    w.trigger("View_HideStandardNotation");
    EXPECT_NE(window.transport.followedBar(), 5);
    window.transport.setPlaying(false);
}

TEST(NotationToggles, GrayInactiveRepaintsWithoutRelayout)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    ScorePage& page = *w.window->scorePage;
    const int runs = page.testProbes().relayoutCount;
    // The starting value is read instead of assumed, and the checks below expect its opposite.
    const bool before = page.displayOptions().dimOtherVoices;
    w.trigger("Voice_GrayInactive");
    EXPECT_EQ(page.displayOptions().dimOtherVoices, !before);
    EXPECT_EQ(page.testProbes().relayoutCount, runs);
    QSettings settings(w.settings.path, QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Voices/GrayInactive")).toBool(), !before);
    // contains() is used because a missing key would also read as false. Graying the voices must
    // not write a key of the hide switches.
    EXPECT_FALSE(settings.contains(QStringLiteral("View/HideTab")));
}

TEST(TempoButtons, CoefficientTextAndEntriesFollowTheCoefficient)
{
    CommandWindow w;
    w.install(makeDocument());
    MainWindow& window = *w.window;
    ASSERT_NE(window.actionRegistry.tempoCoefficientToggle(), nullptr);
    // Collects the ids of all checked coefficient entries, so that a second entry left checked
    // shows up as well as a missing one.
    const auto checkedEntries = [&] {
        QStringList ids;
        for (auto it = window.actionRegistry.actions().cbegin(); it != window.actionRegistry.actions().cend(); ++it)
            if (it.key().startsWith(QLatin1String("Tempo_Coefficient")) && it.value()->isChecked())
                ids << it.key();
        return ids;
    };
    // No coefficient has been set yet, so this shows the starting value, 50 percent, written as "x
    // 0.50".
    window.updateTempoCoefficient();
    EXPECT_EQ(window.actionRegistry.tempoCoefficientToggle()->text(), QStringLiteral("x 0.50"));
    EXPECT_EQ(checkedEntries(), QStringList{QStringLiteral("Tempo_Coefficient050")});

    window.transport.setPlaying(true);
    window.transport.playbackPlayer().running = true;
    // Recording starts before the command, because the call waited for below is made later, from
    // the timer.
    tavlo::test::recordCalls();
    w.trigger("Tempo_Coefficient125");
    EXPECT_EQ(window.actionRegistry.tempoCoefficientToggle()->text(), QStringLiteral("x 1.25"));
    EXPECT_TRUE(window.actionRegistry.tempoCoefficientToggle()->isChecked());
    EXPECT_EQ(checkedEntries(), QStringList{QStringLiteral("Tempo_Coefficient125")});
    EXPECT_TRUE(window.transport.resequenceTimer().isActive());
    // An interval of 0 fires on the next pass of the event loop. The timer is therefore still
    // active right after the command, and the call appears only while qWaitFor runs the loop.
    EXPECT_EQ(window.transport.resequenceTimer().interval(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return callLog().contains(QStringLiteral("resequencePlayback(true)")); }, 20000));
    window.transport.setPlaying(false);
    window.transport.playbackPlayer().running = false;

    // 60 percent has no entry of its own, so none may be checked. As playback is off by now, no
    // resequencing may be scheduled either.
    window.transport.setTempoCoefficient(60);
    window.updateTempoCoefficient();
    EXPECT_EQ(checkedEntries(), QStringList());
    EXPECT_FALSE(window.transport.resequenceTimer().isActive());

    // Without the button nothing happens.
    QAction* toggle = window.actionRegistry.tempoCoefficientToggle();
    // With no button registered the update must leave everything alone: the text stays "x 0.60"
    // although the coefficient is now 125, and the entry for 125 stays unchecked.
    window.actionRegistry.setTempoCoefficientToggle(nullptr);
    window.transport.setTempoCoefficient(125);
    window.updateTempoCoefficient();
    EXPECT_EQ(toggle->text(), QStringLiteral("x 0.60"));
    EXPECT_EQ(checkedEntries(), QStringList());
    window.actionRegistry.setTempoCoefficientToggle(toggle);
}

TEST(TempoButtons, CoefficientScalesTempiRoundingHalvesUpAndNeverBelowOne)
{
    // The result is bpm times percent over 100: 3 at 50 is 1.5 and becomes 2, while 1 at 25 is
    // 0.25 and is raised to 1. There is no cap at 1000, as the last case gives 2000.
    const struct {
        int bpm, percent, played;
    } cases[] = {{120, 125, 150}, {1, 25, 1}, {1, 50, 1}, {120, 50, 60}, {3, 50, 2}, {1000, 200, 2000}};
    for (const auto& c : cases)
        EXPECT_EQ(tavlo::midi::coefficientTempo(c.bpm, c.percent), c.played) << c.bpm << " at " << c.percent;
}

TEST(TempoButtons, PlaybackUsesTheCoefficientOnlyWhileTheToggleIsChecked)
{
    CommandWindow w;
    Json doc = makeDocument(1, 2);
    doc["song"]["tempo"] = 120;
    w.install(doc);
    MainWindow& window = *w.window;
    window.transport.setTempoCoefficient(125);
    window.actionRegistry.tempoCoefficientToggle()->setChecked(true);
    // The sequence is built with the button checked: 120 at 125 percent gives 150.
    const tavlo::midi::Sequence on = window.buildPlaybackSequence(true, true);
    ASSERT_FALSE(on.tempo.empty());
    EXPECT_EQ(on.tempo.front().bpm, 150);
    // The coefficient is still 125; only the button changes, so the plain 120 must come from its
    // state.
    window.actionRegistry.tempoCoefficientToggle()->setChecked(false);
    const tavlo::midi::Sequence off = window.buildPlaybackSequence(true, true);
    EXPECT_EQ(off.tempo.front().bpm, 120);
}

TEST(TempoButtons, StartingTempoShowsTheHeldTempoAndRefitsOnlyOnChange)
{
    CommandWindow w;
    MainWindow& window = *w.window;
    QAction* action = w.action("Tempo_StartingTempo");
    ASSERT_NE(action, nullptr);
    // Before a score is installed nothing happens.
    auto held = window.session.score();
    window.session.setScore(nullptr);
    action->setIconText(QStringLiteral("7"));
    window.updateStartingTempoButton();
    EXPECT_EQ(action->iconText(), QStringLiteral("7"));
    window.session.setScore(std::move(held));

    w.install(makeDocument(1, 2));
    ScorePage& page = *window.scorePage;
    ASSERT_FALSE(window.actionRegistry.tempoButtons().isEmpty());
    // The tempo shown is rounded and kept within 1 to 1000: 120.5 becomes 121, 2000 is cut to
    // 1000, and 0.4 is raised to 1.
    const struct {
        double tempo;
        const char* shown;
    } cases[] = {{120.5, "121"}, {2000, "1000"}, {0.4, "1"}};
    for (const auto& c : cases) {
        // The timeline is edited in place. Later changes are cleared, so the initial tempo is the
        // one in force, and finalize() follows the edits and comes before the button update that
        // reads them.
        page.testProbes().mixTimeline().tempo.changes.clear();
        page.testProbes().mixTimeline().tempo.initial = c.tempo;
        page.testProbes().mixTimeline().tempo.finalize();
        window.updateStartingTempoButton();
        EXPECT_EQ(action->iconText(), QLatin1String(c.shown)) << c.tempo;
        EXPECT_EQ(window.actionRegistry.tempoButtons().front()->text(), QLatin1String(c.shown)) << c.tempo;
    }
    // The same tempo leaves the buttons alone.
    window.actionRegistry.tempoButtons().front()->setText(QStringLiteral("x"));
    window.updateStartingTempoButton();
    EXPECT_EQ(window.actionRegistry.tempoButtons().front()->text(), QStringLiteral("x"));
}

TEST(TempoButtons, TextButtonWidths)
{
    CommandWindow w;
    w.install(makeDocument());
    MainWindow& window = *w.window;
    // The coefficient text is set before the fitting, since the width expected below is measured
    // from "x 0.50".
    window.updateTempoCoefficient();
    window.fitToolbarTextButtons();
    // Counts the buttons that match one of the three branches. It has to equal the size of the
    // list, so a text button of a new kind fails here until it gets a branch of its own.
    int seen = 0;
    for (QToolButton* button : std::as_const(window.actionRegistry.textButtons())) {
        const QFontMetrics metrics(button->font());
        QAction* action = button->defaultAction();
        if (button->objectName() == QLatin1String("TempoCoefficientButton")) {
            EXPECT_EQ(button->width(), metrics.horizontalAdvance(QStringLiteral("x 0.50")) + 22);
            ++seen;
        } else if (action && action->objectName() == QLatin1String("Note_SoundDuration")) {
            EXPECT_EQ(button->text(), action->text());
            EXPECT_GE(button->width(), metrics.horizontalAdvance(action->text()) + 24);
            ++seen;
        } else if (action && action->objectName() == QLatin1String("Tempo_StartingTempo")) {
            // The width is measured for "1000", the highest tempo the button shows, and not for
            // its current text, so it holds for any tempo.
            EXPECT_EQ(button->width(),
                      button->iconSize().width() + metrics.horizontalAdvance(QStringLiteral("1000")) + 12);
            ++seen;
        }
    }
    EXPECT_EQ(seen, window.actionRegistry.textButtons().size());
    // Guards against an empty list, for which the comparison above would pass as 0 equals 0.
    EXPECT_GE(seen, 3);
}

