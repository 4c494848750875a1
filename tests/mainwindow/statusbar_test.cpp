// The information bar: beats and bar state, texts shown literally, time,
// chord readout, and the marker row of the track overview.

#include "call_log.h"
#include "commandtest.h"

#include "mainwindow/statusbar.h"
#include "view/infopanel.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "view/songmarkers.h"
#include "view/statustext.h"
#include "model/access.h"

#include <QLabel>
#include <QStatusBar>
#include <QTest>

using tavlo::Json;
using tavlo::test::beatsOf;
using tavlo::test::CommandWindow;
using tavlo::test::makeBeat;
using tavlo::test::makeDocument;
using tavlo::test::makeNote;

namespace {

// Looks the panel up by object name among all descendants of the window, and gives null if there
// is none of that name and type.
InformationPanel* label(MainWindow& window, const char* name)
{
    return window.findChild<InformationPanel*>(QLatin1String(name));
}

// One bar in numerator/denominator holding beats of the given values
// (dotted when negative), each with a note.
Json barOf(int numerator, int denominator, std::initializer_list<int> values)
{
    // Starts from a document with one track and one bar, then replaces the time signature and all
    // beats of that bar.
    Json doc = makeDocument(1, 1);
    Json& signature = doc["song"]["measureHeaders"][0]["timeSignature"];
    signature["numerator"] = numerator;
    signature["denominator"]["value"] = denominator;
    Json& beats = beatsOf(doc, 0, 0);
    beats = Json::array();
    // The first beat starts at tick 960, not 0, and each later one where its predecessor ends.
    // With 960 ticks to a quarter, {-2, 4} puts the dotted half at 960 and the quarter at 960 +
    // 2880 = 3840.
    int start = 960;
    for (int v : values) {
        Json beat = makeBeat(std::abs(v), 1, start);
        beat["duration"]["isDotted"] = v < 0;
        beat["notes"].push_back(makeNote(1, 0));
        beats.push_back(beat);
        start += tavlo::beatTicks(std::abs(v), v < 0, 1, 1);
    }
    return doc;
}

}  // namespace

TEST(StatusTexts, BeatsTitlesAndClock)
{
    // The unit is the length of one beat in ticks: 2400 / 960 gives 2 and a remainder of 480,
    // shown as "2 1/2". A whole part of zero is left out, as in "1/4", unless nothing else
    // remains. With a unit of 480, 1440 ticks are 3 beats.
    const struct {
        long unit;
        long ticks;
        const char* text;
    } beats[] = {{960, 1920, "2"}, {960, 2400, "2 1/2"}, {960, 240, "1/4"}, {960, 0, "0"}, {480, 1440, "3"},
                 {960, 1440, "1 1/2"}};
    for (const auto& c : beats)
        EXPECT_EQ(tavlo::formatBeats(c.unit, c.ticks), QLatin1String(c.text)) << c.ticks;

    // Runs of spaces shrink to one and the ends are trimmed. The dash appears only between an
    // artist and a title, and a subtitle loses its parentheses when it stands alone.
    const struct {
        const char* artist;
        const char* title;
        const char* subtitle;
        const char* text;
    } titles[] = {
        {"", "", "Live", "Live"},
        {"Band", "Song", "", "Band - Song"},
        {"  The   Band ", "Song", "Live  take", "The Band - Song (Live take)"},
        {"", "Song", "Live", "Song (Live)"},
        {"", "", "", ""},
    };
    for (const auto& c : titles)
        EXPECT_EQ(tavlo::statusTitleText(QLatin1String(c.artist), QLatin1String(c.title), QLatin1String(c.subtitle)),
                  QLatin1String(c.text));

    // There is no hours field: 3725 seconds are 62 minutes and 5 seconds. Part seconds are cut
    // off, not rounded, so 59999 ms stays at 00:59, and negative times show as zero.
    EXPECT_EQ(tavlo::formatClock(3725.0 * 1000), QStringLiteral("62:05"));
    EXPECT_EQ(tavlo::formatClock(59999.0), QStringLiteral("00:59"));
    EXPECT_EQ(tavlo::formatClock(-5.0), QStringLiteral("00:00"));
}

TEST(InformationBar, BeatsAndBarState)
{
    struct Case {
        const char* name;
        Json document;
        const char* meter;
        const char* state;
        // 1 goes with a bar that is too short or too long, 2 with a full one and 0 with an empty
        // one.
        int indicator;
    };
    // The beats stay in the bar but get status 0, so the bar must count as empty although its list
    // of beats is not.
    Json emptyVoice = makeDocument(1, 1);
    for (Json& beat : beatsOf(emptyVoice, 0, 0))
        beat["status"]["value"] = 0;
    // Beats are counted in units of the denominator. In 6/8 a dotted quarter is 1440 ticks, and
    // 1440 / 480 gives 3 of 6; in 3/4 a dotted half and a quarter are 3 + 1 = 4 of 3, which is too
    // long.
    const Case cases[] = {
        {"three quarters in 4/4", barOf(4, 4, {4, 4, 4}), "3 of 4 Beats", "Bar Incomplete", 1},
        {"dotted half and quarter in 3/4", barOf(3, 4, {-2, 4}), "4 of 3 Beats", "Bar Exceeded", 1},
        {"dotted quarter in 6/8", barOf(6, 8, {-4}), "3 of 6 Beats", "Bar Incomplete", 1},
        {"quarter and eighth in 4/4", barOf(4, 4, {4, 8}), "1 1/2 of 4 Beats", "Bar Incomplete", 1},
        {"full 4/4", barOf(4, 4, {2, 2}), "4 of 4 Beats", "Bar Completed", 2},
        {"only empty beats", emptyVoice, "0 of 4 Beats", "Bar Empty", 0},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps the labels and the cursor of one document from
        // affecting the next.
        CommandWindow w;
        w.install(c.document);
        w.window->updateStatusBar();
        EXPECT_EQ(label(*w.window, "StatusMeter")->text(), QLatin1String(c.meter)) << c.name;
        EXPECT_EQ(label(*w.window, "StatusBarValidity")->text(), QLatin1String(c.state)) << c.name;
        EXPECT_EQ(label(*w.window, "StatusBarValidity")->indicator, c.indicator) << c.name;
        EXPECT_EQ(label(*w.window, "StatusPosition")->text(), QStringLiteral("Bar 1 of 1")) << c.name;
    }
    // The being-edited mark silences the warning sign.
    CommandWindow w;
    w.install(barOf(4, 4, {4, 4, 4}));
    // The flag is set on the bar of the loaded score, not in the JSON document. The text still
    // says the bar is incomplete; only the indicator drops from 1 to 0.
    w.window->session.score()->tracks[0].bars[0].editedBadDuration = true;
    w.window->updateStatusBar();
    EXPECT_EQ(label(*w.window, "StatusBarValidity")->text(), QStringLiteral("Bar Incomplete"));
    EXPECT_EQ(label(*w.window, "StatusBarValidity")->indicator, 0);
}

TEST(InformationBar, TitlesAndTrackNamesShowLiterally)
{
    Json doc = makeDocument(1, 1);
    doc["song"]["artist"] = "";
    // Holds both a tag and an entity, so any reading as rich text would change what is shown.
    doc["song"]["title"] = "<b>Bold</b> &amp; more";
    tavlo::trackRecord(doc, 0)["name"] = "";
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    window.updateStatusBar();
    InformationPanel* title = label(window, "StatusTitle");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Bold</b> &amp; more"));
    // Qt tool tips guess whether their text is rich, so the title has to be escaped there, while
    // the label itself is fixed to plain text.
    EXPECT_TRUE(title->toolTip().contains(QStringLiteral("&lt;b&gt;Bold")));
    // isVisibleTo tells whether the label would show if the window did, so the result does not
    // depend on the window being on screen. An empty track name hides the label.
    EXPECT_FALSE(label(window, "StatusTrack")->isVisibleTo(&window));
    EXPECT_TRUE(label(window, "StatusChord")->separator);  // the title has text

    // A page number only makes sense in a paged layout, so the label goes away in the vertical
    // view and returns with the page view.
    window.preferences.layout = QStringLiteral("Vertical");
    window.applyViewMode();
    window.updateStatusBar();
    EXPECT_FALSE(label(window, "StatusPage")->isVisibleTo(&window));
    window.preferences.layout = QStringLiteral("Page");
    window.applyViewMode();
    window.updateStatusBar();
    EXPECT_TRUE(label(window, "StatusPage")->isVisibleTo(&window));
    EXPECT_TRUE(label(window, "StatusPage")->text().startsWith(QStringLiteral("Page 1 of ")));
}

TEST(InformationBar, ChordReadoutWaitsForTheCursorToRest)
{
    // The delay is set explicitly so that the interval check below proves it was read from the
    // settings.
    CommandWindow w("[Editor]\nChordDelayMs=420\n");
    w.install(makeDocument());
    MainWindow& window = *w.window;
    window.updateStatusBar();
    // The dash stands in until the timer has run out; the status bar update only starts the timer.
    EXPECT_EQ(label(window, "StatusChord")->text(), QStringLiteral("\u2014"));
    EXPECT_TRUE(window.chordReadout.timer().isActive());
    EXPECT_EQ(window.chordReadout.timer().interval(), 420);
    // Stopped by hand so that an active timer after the next update could only have been started
    // by that update, which must not happen during a drag selection.
    window.chordReadout.timer().stop();
    window.scorePage->testProbes().dragSelecting() = true;
    window.updateStatusBar();
    EXPECT_FALSE(window.chordReadout.timer().isActive());
    window.scorePage->testProbes().dragSelecting() = false;

    // The refresh hands the cursor tick to the instrument panes; the
    // readout shows a recognised chord's name.
    tavlo::test::recordCalls();
    window.mixerPanel.forgetInstruments();
    // Taken after the instruments are forgotten and just before the update, so the difference of
    // one belongs to that single update.
    const int computed = window.services.instrumentViewComputations;
    window.updateStatusBar();
    // The tick of the first beat, where the cursor stands in a newly installed document.
    EXPECT_EQ(window.mixerPanel.refreshTick(), 960);
    EXPECT_EQ(window.services.instrumentViewComputations, computed + 1);
    tavlo::chords::ChordRecognition recognition;
    recognition.found = true;
    // The root counts semitones up from C, so 9 is A; type 5 supplies the "min7" of the expected
    // text.
    recognition.definition.root = 9;
    recognition.definition.type = 5;
    window.updateChordLabel(recognition);
    EXPECT_EQ(label(window, "StatusChord")->text(), QStringLiteral("Amin7"));
    // The readout recognises the single G under the cursor.
    window.refreshChordReadout();
    EXPECT_EQ(label(window, "StatusChord")->text(), QStringLiteral("G5"));
}

TEST(InformationBar, StatusBarFrameAndUndoMemoryLabel)
{
    CommandWindow w("[Editor]\nShowUndoMemory=true\n");
    MainWindow& window = *w.window;
    QStatusBar* bar = window.statusBar();
    EXPECT_FALSE(bar->isSizeGripEnabled());
    EXPECT_EQ(bar->styleSheet(), QStringLiteral("QStatusBar::item { border: none; }"));
    // The label is created because the settings above turn it on; it is then checked as a direct
    // child of the status bar.
    auto* undo = window.findChild<QLabel*>(QStringLiteral("UndoCacheStatus"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->parentWidget(), bar);
    EXPECT_EQ(undo->alignment(), Qt::AlignCenter);
    EXPECT_EQ(undo->contentsMargins(), QMargins(8, 0, 8, 0));
    EXPECT_EQ(undo->minimumWidth(), 145);
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Estimated memory used by undo and redo history."));
}

// Messages without a timeout (the transport's among them) are read beside
// the information bar, which stays on screen with every label.
TEST(InformationBar, StaysVisibleBesideMessagesWithoutTimeout)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    // Wide enough for the labels and a short message side by side, which the checks of remaining
    // room below rely on.
    window.resize(1400, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStatusBar* bar = window.statusBar();
    QWidget* information = window.findChild<QWidget*>(QStringLiteral("GP5InformationBar"));
    ASSERT_NE(information, nullptr);
    ASSERT_EQ(information->parentWidget(), bar);
    // The layout settles in the event loop, so the full width and right edge are measured only
    // once the bar has moved to the left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return information->x() < 20; }));
    const int fullWidth = information->width();
    const int fullRight = information->geometry().right();

    const auto roomFor = [&](const QString& message) {
        // The message needs its own text width plus 6 pixels of margin. A text 50 pixels wide is
        // clear of the bar once the bar starts at 56 or further right.
        return information->x() >= 6 + bar->fontMetrics().horizontalAdvance(message);
    };
    // Leaves "Stopped" in the status bar as a message without a timeout, a real source of the case
    // under test.
    window.stopPlayback();
    const QString stopped = QStringLiteral("Stopped");
    ASSERT_EQ(bar->currentMessage(), stopped);
    EXPECT_TRUE(QTest::qWaitFor([&] { return roomFor(stopped); }));
    EXPECT_TRUE(information->isVisible());
    EXPECT_TRUE(label(window, "StatusPosition")->isVisible());
    EXPECT_EQ(information->geometry().right(), fullRight) << "only the left edge gives way";

    // The second message, with 300 letters, is longer than the bar can make room for, so it tests
    // that the labels win over the text.
    for (const QString& message : {QStringLiteral("Playing all tracks \u2022 MIDI"), QStringLiteral("GP5 saved: %1")
                                                                                          .arg(QString(300, QLatin1Char('x')))}) {
        bar->showMessage(message);
        // The bar gives way through its maximum width, so a value below the full width shows that
        // it has reacted to the message.
        EXPECT_TRUE(QTest::qWaitFor([&] { return information->maximumWidth() < fullWidth; })) << message.toStdString();
        EXPECT_TRUE(information->isVisible()) << message.toStdString();
        for (const char* name : {"StatusPosition", "StatusMeter", "StatusBarValidity", "StatusTime", "StatusChord"}) {
            EXPECT_TRUE(label(window, name)->isVisible()) << name;
            // Visible is not enough: a label squeezed below its minimum hint would have its text
            // cut off.
            EXPECT_GE(label(window, name)->width(), label(window, name)->minimumSizeHint().width()) << name;
        }
    }
    // A short message gets all of its room; a long one what the labels leave.
    bar->showMessage(QStringLiteral("Playing all tracks \u2022 MIDI"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return roomFor(bar->currentMessage()); }));

    // Once the message is gone, the information bar takes the whole width again.
    bar->clearMessage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return information->width() == fullWidth; }));
    // QWIDGETSIZE_MAX is Qt's value for no limit, so the cap is really lifted and the bar can grow
    // again when the window does.
    EXPECT_EQ(information->maximumWidth(), QWIDGETSIZE_MAX);
}

TEST(MarkerRow, ColoursHeightsAndDamagedHeaders)
{
    Json song = makeDocument(1, 4)["song"];
    // The default marker without its colour, which must fall back to the standard one and keep the
    // default title "Section".
    Json plain = tavlo::gp::defaultObject("Marker");
    plain.erase("color");
    Json tooRed = tavlo::gp::defaultObject("Marker");
    // 300 is outside the 0 to 255 range of a colour part. The marker is kept, but its colour is
    // invalid.
    tooRed["color"] = Json{{"r", 300}, {"g", 0}, {"b", 0}};
    Json wrongTypes = tavlo::gp::defaultObject("Marker");
    wrongTypes["title"] = 7;
    // Only the part of the wrong type is replaced: red falls back to 55 from the standard colour,
    // while 10 and 20 are used as given. The numeric title becomes empty.
    wrongTypes["color"] = Json{{"r", "red"}, {"g", 10}, {"b", 20}};
    song["measureHeaders"][0]["marker"] = plain;
    song["measureHeaders"][1]["marker"] = tooRed;
    song["measureHeaders"][2]["marker"] = wrongTypes;
    song["measureHeaders"][3]["marker"] = "not an object";
    const QList<MarkerFlag> markers = tavlo::songMarkers(song, 4);
    // Four headers give three flags, as the marker that is a plain string is skipped.
    ASSERT_EQ(markers.size(), 3);
    EXPECT_EQ(markers[0].colour, QColor(55, 125, 195));
    EXPECT_EQ(markers[0].title, QStringLiteral("Section"));
    EXPECT_FALSE(markers[1].colour.isValid());
    EXPECT_EQ(markers[2].title, QString());
    EXPECT_EQ(markers[2].colour, QColor(55, 10, 20));

    // Headers of the wrong type, entries that are not objects, a list as the song and a null song
    // must each give an empty list without an exception.
    for (const Json& damaged : {Json{{"measureHeaders", "x"}}, Json{{"measureHeaders", Json::array({1, nullptr})}},
                                Json::array(), Json()})
        EXPECT_TRUE(tavlo::songMarkers(damaged, 4).isEmpty()) << damaged.dump();

    Json doc = makeDocument(1, 2);
    doc["song"]["measureHeaders"][1]["marker"] = plain;
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    QWidget* gap = window.findChild<QWidget*>(QStringLiteral("TrackMarkerGap"));
    ASSERT_NE(gap, nullptr);
    // One marker in any bar is enough to open the row, and the gap widget must take the same
    // height to stay level with it.
    EXPECT_EQ(window.trackOverview->markerHeader->markerStripHeight, 19);
    EXPECT_EQ(gap->height(), 19);
    // A document whose headers are not an array leaves the row empty.
    window.session.score()->document["song"]["measureHeaders"] = "damaged";
    EXPECT_NO_THROW(window.updateTrackOverviewMarkers());
    EXPECT_TRUE(window.trackOverview->markerHeader->markers.isEmpty());
    EXPECT_EQ(window.trackOverview->markerHeader->markerStripHeight, 0);
    EXPECT_EQ(gap->maximumHeight(), 0);
}

// Keys typed while a save runs change nothing; the status bar says so once
// per save, not at every key.
TEST(StatusBar, KeysDuringASaveAreToldOncePerSave)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    // A dump of the whole document, so that any change made by a key would show, whichever field
    // it touched.
    const std::string before = window.session.score()->document.dump();
    const QString notice = QStringLiteral("Saving: edits wait until the save has finished.");

    window.session.setSaving(true);
    window.scorePage->keyPressed(Qt::Key_5, Qt::NoModifier);
    EXPECT_EQ(window.statusBar()->currentMessage(), notice);
    // Clearing the notice first makes a repeat visible: if either of the next two keys told it
    // again, the message would no longer be empty.
    window.statusBar()->clearMessage();
    window.scorePage->keyPressed(Qt::Key_7, Qt::NoModifier);
    window.scorePage->keyPressed(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(window.session.score()->document.dump(), before);
    // Ending the save also allows the notice again, which the second save below relies on.
    window.session.setSaving(false);

    // Without a save a key says nothing; the next save tells again.
    window.scorePage->keyPressed(Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    // A second save in the same window must tell once more, so the notice is tied to each save and
    // not to the life of the window.
    window.session.setSaving(true);
    window.scorePage->keyPressed(Qt::Key_5, Qt::NoModifier);
    EXPECT_EQ(window.statusBar()->currentMessage(), notice);
    window.session.setSaving(false);
}
