// The tracks of a GP6-8 import built on worker threads, in runs of bars,
// against the same import on the calling thread alone: the same document,
// or the same first error.
#include "corpus.h"
#include "gpiffixture.h"

#include "gp/modern/gpif.h"
#include "gp/modern/modern.h"
#include "model/workers.h"

#include <QFile>

#include <functional>
#include <string>

namespace {

using tavlo::Json;
using tavlo::test::GpifWriter;
namespace gp = tavlo::gp;

// Builds the same score once on the calling thread and once on four workers, then requires equal
// documents or equal error texts. outcomeOf() turns a build into an Outcome, which onOneThread()
// and onWorkers() produce under their own settings; bothWays() pairs them and expectSame()
// compares. The thread count, parallel minimum and run size live outside the fixture, so each
// helper sets them before its build and puts them back afterwards. The tests also check whether
// workers were really used, since two builds on one thread would agree without proving anything.
struct Outcome {
    // Stays null when the build throws, so two failed outcomes have equal documents and differ
    // only in their error.
    Json document;
    std::string error;
    bool onWorkers = false;
};

Outcome outcomeOf(const std::function<Json()>& build)
{
    Outcome out;
    try {
        out.document = build();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    // Read straight after the build, before another one can run, and after a failed build too: the
    // error tests expect false there.
    out.onWorkers = gp::detail::lastGpifBuildUsedWorkers();
    return out;
}

std::string firstDifference(const Json& a, const Json& b)
{
    // The JSON patch that turns a into b, held to 600 characters because two documents that drift
    // apart early can differ almost everywhere.
    const std::string patch = Json::diff(a, b).dump();
    return patch.substr(0, 600);
}

class GpifWorkers : public ::testing::Test {
protected:
    // Repeats the resets of the helpers, so that a test left halfway does not pass its settings on
    // to the next. The values must stay the same as those onWorkers() puts back.
    void TearDown() override
    {
        tavlo::detail::setWorkerThreads(0);
        gp::detail::setGpifParallelMinimum(1000);
        gp::detail::setGpifRunRecords(0);
    }

    static Outcome onOneThread(const std::function<Json()>& build)
    {
        tavlo::detail::setWorkerThreads(1);
        Outcome one = outcomeOf(build);
        tavlo::detail::setWorkerThreads(0);
        // Guards the reference itself: an outcome built on workers could not serve as the one to
        // compare with. ASSERT would not compile here, since it returns without a value.
        EXPECT_FALSE(one.onWorkers);
        return one;
    }

    // The build on four workers in runs of runRecords records (1: every
    // bar a run of its own; 0: the runs a read makes).
    static Outcome onWorkers(const std::function<Json()>& build, std::uint64_t runRecords)
    {
        tavlo::detail::setWorkerThreads(4);
        // The scores of these tests hold only a few notes, so the minimum is lowered to 0 for the
        // build and set back to 1000 after it.
        gp::detail::setGpifParallelMinimum(0);
        gp::detail::setGpifRunRecords(runRecords);
        Outcome many = outcomeOf(build);
        tavlo::detail::setWorkerThreads(0);
        gp::detail::setGpifParallelMinimum(1000);
        gp::detail::setGpifRunRecords(0);
        return many;
    }

    // The score built on one thread and on workers in runs of one bar.
    static std::pair<Outcome, Outcome> bothWays(const std::function<void(GpifWriter&)>& score)
    {
        GpifWriter w;
        score(w);
        // Both builds use the same writer, so they read one score; the score function runs just
        // once. A build() that changed the writer would break the comparison.
        const auto build = [&] { return w.build(); };
        Outcome one = onOneThread(build);
        // Runs of one record put each bar in a run of its own, so whatever passes from bar to bar
        // has to cross a run boundary.
        return {std::move(one), onWorkers(build, 1)};
    }

    static void expectSame(const Outcome& one, const Outcome& many)
    {
        EXPECT_EQ(many.error, one.error);
        // Compared inside EXPECT_TRUE so that a failure prints the short patch and not two whole
        // documents; the patch is computed only on failure.
        EXPECT_TRUE(many.document == one.document) << firstDifference(one.document, many.document);
    }
};

// Ends a tie and starts none; passed as extra content of a note.
const QString tie = QStringLiteral("<Tie origin=\"false\" destination=\"true\"/>");

// A tie destination on GPIF string r that names no fret.
int tieWithoutFret(GpifWriter& w, int r)
{
    // With a string but no fret, the note's fret has to come from what was played on that string
    // before.
    return w.note(GpifWriter::props(QStringLiteral("<Property name=\"String\"><String>%1</String></Property>").arg(r)) +
                  tie);
}

TEST_F(GpifWorkers, RunsOfBarsCarryTiesFretsAndDynamicsAsOneThreadDoes)
{
    struct Case {
        const char* name;
        std::function<void(GpifWriter&)> score;
        // Whether the result of the second build is expected to come from workers; four threads
        // are asked for in either case.
        bool onWorkers;
    };
    const Case cases[] = {
        {"a tie over every bar line, one at another fret",
         [](GpifWriter& w) {
             w.guitar();
             // The tie that opens a bar follows a fret 5 at the end of the bar before, except in
             // the first bar, where nothing precedes it. In bar index 4 it stands at fret 7, so
             // string and fret disagree across the bar line.
             for (int b = 0; b < 6; ++b)
                 w.simpleBar({w.beat({w.fretted(3, b == 4 ? 7 : 5, tie)}), w.beat({w.fretted(3, 5)})});
         },
         true},
        {"a tie without fret to a string last played bars before",
         [](GpifWriter& w) {
             // The tie in the fourth bar needs fret 9 from the first, three runs back, past two
             // bars that play another string. The last tie is on string 1, which nothing has
             // played.
             w.guitar();
             w.simpleBar({w.beat({w.fretted(3, 9)})});
             w.simpleBar({w.beat({w.fretted(4, 2)})});
             w.simpleBar({w.beat({w.fretted(4, 3)})});
             w.simpleBar({w.beat({tieWithoutFret(w, 3)})});
             w.simpleBar({w.beat({tieWithoutFret(w, 1)})});
         },
         true},
        {"dynamics carried over bars and changed on the way",
         [](GpifWriter& w) {
             // Bars two and five name no dynamic, so their runs depend on earlier ones. The FF
             // stands on a beat without notes, and the fourth bar begins without a dynamic before
             // its second beat sets MP.
             w.guitar();
             w.simpleBar({w.beat({w.fretted(2, 1)}, "<Dynamic>PP</Dynamic>")});
             w.simpleBar({w.beat({w.fretted(2, 2)})});
             w.simpleBar({w.beat({}, "<Dynamic>FF</Dynamic>")});
             w.simpleBar({w.beat({w.fretted(2, 3)}), w.beat({w.fretted(2, 4)}, "<Dynamic>MP</Dynamic>")});
             w.simpleBar({w.beat({w.fretted(2, 5)})});
         },
         true},
        {"an empty voice, a bar left out and a grace between ties",
         [](GpifWriter& w) {
             w.guitar();
             w.simpleBar({w.beat({w.fretted(3, 5)})});
             // This bar exists but has four empty voices, while the -1 further down gives the
             // track no bar at all. The ties after each of them have to look past it to the note
             // before.
             w.masterBar({w.bar({-1, -1, -1, -1})});
             w.simpleBar({w.beat({w.fretted(3, 5, tie)})});
             w.masterBar({-1});
             w.simpleBar({w.beat({w.fretted(3, 5, tie)})});
             w.simpleBar({w.beat({w.fretted(3, 7)}, "<GraceNotes>BeforeBeat</GraceNotes>"), w.beat({w.fretted(3, 7, tie)})});
             w.simpleBar({w.beat({w.fretted(3, 7, tie)}), w.beat({w.fretted(3, 7)}, "<GraceNotes>OnBeat</GraceNotes>")});
         },
         true},
        {"two staves of one track",
         [](GpifWriter& w) {
             w.track(QStringLiteral("<Name>Piano</Name><Staves><Staff><Properties><Property name=\"Tuning\"><Pitches>"
                                    "40 45 50 55 59 64</Pitches></Property></Properties></Staff><Staff><Properties>"
                                    "<Property name=\"Tuning\"><Pitches>28 33 38 43</Pitches></Property></Properties>"
                                    "</Staff></Staves>"));
             // A master bar lists one bar per staff, here two for the single track. The lower
             // staff has four strings, ties from the first bar on and gets its own dynamic in the
             // third, so anything carried over must be kept apart by staff.
             for (int b = 0; b < 4; ++b) {
                 const int upper = w.bar({w.voice({w.beat({w.fretted(3, 5, b ? tie : QString())})}), -1, -1, -1});
                 const int lower = w.bar({w.voice({w.beat({w.fretted(0, 3, tie)}, b == 2 ? "<Dynamic>F</Dynamic>" : "")}),
                                          -1, -1, -1});
                 w.masterBar({upper, lower});
             }
         },
         true},
        {"two voices, and a voice of the second group",
         [](GpifWriter& w) {
             w.guitar();
             w.guitar();
             // The first track uses voices 0 and 1, the second voices 0 and 2. The frets of voice
             // 1 are 0, 1, 2 and 3, so each of its ties meets a different fret in the bar before.
             for (int b = 0; b < 4; ++b)
                 w.masterBar({w.bar({w.voice({w.beat({w.fretted(3, 5, tie)})}),
                                     w.voice({w.beat({w.fretted(1, b, tie)}, b == 1 ? "<Dynamic>F</Dynamic>" : "")}),
                                     -1, -1}),
                              w.bar({w.voice({w.beat({w.fretted(3, 5)})}), -1, w.voice({w.beat({w.fretted(2, 2, tie)})}),
                                     -1})});
         },
         true},
        {"a drum track beside a guitar",
         [](GpifWriter& w) {
             w.guitar();
             w.drums();
             for (int b = 0; b < 4; ++b) {
                 const int guitar = w.bar({w.voice({w.beat({w.fretted(2, b, tie)})}), -1, -1, -1});
                 const int drums = w.bar({w.voice({w.beat({w.midi(36), w.midi(42), w.midi(38)})}), -1, -1, -1});
                 w.masterBar({guitar, drums});
             }
         },
         true},
        {"a beat text too long for GP5 (the notice keeps the order its kinds were met in)",
         [](GpifWriter& w) {
             // The text of 300 characters is over the limit of 255 and raises a notice. This is
             // the one case here whose result is expected not to come from workers.
             w.guitar();
             w.simpleBar({w.beat({w.fretted(2, 1)})});
             w.simpleBar({w.beat({w.fretted(2, 1)}, "<FreeText>" + QString(300, QLatin1Char('x')) + "</FreeText>")});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [one, many] = bothWays(c.score);
        // Without this check two builds that fail alike would pass as the same.
        EXPECT_EQ(one.error, "");
        expectSame(one, many);
        EXPECT_EQ(many.onWorkers, c.onWorkers);
    }
}

TEST_F(GpifWorkers, TheFirstErrorInScoreOrderIsTheOneReported)
{
    struct Case {
        const char* name;
        std::function<void(GpifWriter&)> score;
    };
    const Case cases[] = {
        {"a broken beat in an early bar and a bad fret in a later one",
         [](GpifWriter& w) {
             w.guitar();
             w.simpleBar({w.beat({w.fretted(2, 1)})});
             w.masterBar({w.bar({w.voice({}), -1, -1, -1})});
             w.voice({});
             w.masterBar({w.bar({w.voice({}), -1, -1, -1})});
             const int broken = w.bar({-1, -1, -1, -1});
             w.masterBar({broken});
             w.simpleBar({w.beat({w.fretted(2, 300)})});
             w.simpleBar({w.beat({w.fretted(2, 1)})});
         }},
        {"a bad fret in the second track and a missing voice in the first",
         [](GpifWriter& w) {
             w.guitar();
             w.guitar();
             // The two errors compete: by bars the bad fret of the first bar comes first, by
             // tracks the missing voice 77 of the first track. The build on one thread decides
             // which one counts, and the other has to report the same.
             const int good = w.bar({w.voice({w.beat({w.fretted(2, 1)})}), -1, -1, -1});
             const int badFret = w.bar({w.voice({w.beat({w.fretted(2, 300)})}), -1, -1, -1});
             w.masterBar({good, badFret});
             w.masterBar({w.bar({77, -1, -1, -1}), good});
         }},
        {"a note on a string the track does not have",
         [](GpifWriter& w) {
             w.guitar();
             w.simpleBar({w.beat({w.fretted(2, 1)})});
             w.simpleBar({w.beat({w.fretted(9, 1)})});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [one, many] = bothWays(c.score);
        EXPECT_NE(one.error, "");
        expectSame(one, many);
        // A failed build is expected to end off the workers, even though four were asked for.
        EXPECT_FALSE(many.onWorkers);
    }
}

// The track list holds 1 to 256 tracks, and no more than 256 document tracks
// exist at once, before the staves of one track are merged: on workers as on
// one thread.
TEST_F(GpifWorkers, TrackLimitsHoldOnWorkersAsOnOneThread)
{
    // `count` entries of track 0 (ids are not deduplicated), each with one
    // staff and a bar of one note, then `twoStaves` entries of a track with
    // two staves and no bars.
    const auto tracks = [](int count, int twoStaves) {
        // Captured by value, because the returned function runs after this call has ended.
        return [count, twoStaves](GpifWriter& w) {
            w.guitar();
            w.track(QStringLiteral("<Name>Piano</Name><Staves><Staff/><Staff/></Staves>"));
            QStringList ids;
            std::vector<int> bars;
            for (int i = 0; i < count; ++i) {
                ids.append(QStringLiteral("0"));
                bars.push_back(w.bar({w.voice({w.beat({w.fretted(2, 1)})}), -1, -1, -1}));
            }
            for (int i = 0; i < twoStaves; ++i) {
                ids.append(QStringLiteral("1"));
                // One place for each staff, so the bar list stays in step with the track list: 255
                // plain entries and one of two staves need 257 places.
                bars.insert(bars.end(), {-1, -1});
            }
            // Replaces the writer's own list, which lets one track be named many times.
            w.trackIds = ids.join(QLatin1Char(' '));
            w.masterBar(bars);
        };
    };
    struct Case {
        const char* name;
        std::function<void(GpifWriter&)> score;
        const char* error;
        std::size_t trackCount;
    };
    // The two limits count different things. 255 tracks and one of two staves are 256 entries,
    // which the list allows, but 257 tracks before merging, which fails. With 254 the sum is 256,
    // which passes, and merging the two staves leaves 255 tracks.
    const Case cases[] = {
        {"no track at all",
         [](GpifWriter& w) {
             w.trackIds = QStringLiteral(" ");
             w.masterBar({});
         },
         "Invalid GPIF track count", 0},
        {"256 tracks", tracks(256, 0), "", 256},
        {"257 tracks", tracks(257, 0), "Invalid GPIF track count", 0},
        {"255 tracks and one of two staves", tracks(255, 1), "Too many imported tracks", 0},
        {"254 tracks and one of two staves", tracks(254, 1), "", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [one, many] = bothWays(c.score);
        EXPECT_EQ(one.error, c.error);
        expectSame(one, many);
        // A failed build leaves a null document, in which looking up the song would throw. The
        // scores have a single bar, so workers are expected here even when there is only one bar
        // to share out.
        if (one.error.empty()) {
            EXPECT_EQ(one.document.at("song").at("tracks").size(), c.trackCount);
            EXPECT_TRUE(many.onWorkers);
        }
    }
}

// Every GPX, GP7 and GP8 file of the corpus, in runs of one bar and in the
// runs a read makes.
TEST_F(GpifWorkers, EveryCorpusFileReadsAsOnOneThread)
{
    TAVLO_REQUIRE_CORPUS();
    int files = 0;
    for (const char* folder : {"gpx", "gp7", "gp8"}) {
        for (const auto& path : tavlo::test::corpusFiles(folder)) {
            SCOPED_TRACE(path.string());
            QFile file(QString::fromStdString(path.string()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const auto build = [&] { return gp::decodeModern(bytes); };
            // The reference is built once and compared with both run sizes. A file that fails to
            // read is accepted as long as it fails with the same error each way.
            const Outcome one = onOneThread(build);
            for (const std::uint64_t run : {std::uint64_t(1), std::uint64_t(0)}) {
                const Outcome many = onWorkers(build, run);
                expectSame(one, many);
                // Workers are required only in runs of one bar; with the runs a read makes, the
                // result is compared but the way it was built is left open.
                if (run == 1) {
                    // In runs of one bar, every score of two bars or more is built on workers.
                    if (one.error.empty() && one.document.at("song").at("measureHeaders").size() > 1) {
                        ++files;
                        EXPECT_TRUE(many.onWorkers);
                    }
                }
            }
        }
    }
    // The count takes in only files that were required to use workers, so the test can't pass with
    // that check never made.
    EXPECT_GT(files, 0);
}

} // namespace
