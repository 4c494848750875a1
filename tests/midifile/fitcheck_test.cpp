// The import fit check and the background task window of the MIDI import.

#include "dialogs/miditask.h"
#include "midifile/fitcheck.h"
#include "theory/fingering.h"

#include "corpus.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

using tavlo::Json;
using tavlo::midiImport::checkTrack;
using tavlo::midiImport::Fit;
using tavlo::midiImport::FitJob;
using tavlo::midiImport::Note;
using tavlo::midiImport::SourceTrack;

namespace {

const std::vector<int> standardTuning = {64, 59, 55, 50, 45, 40};
const QString fits = QStringLiteral("All notes and chords fit");
const QString misfit = QStringLiteral("Some notes or chords cannot fit this tuning. Change tuning or octave.");

// Each pair is a start tick and a key, and each note lasts 960 ticks. Pairs that share a start
// sound together and need a string each. The index is the note's position, as size() is read
// before the push.
SourceTrack track(std::vector<std::pair<int, int>> startsAndKeys, int channel = 0)
{
    SourceTrack out{QStringLiteral("Row"), channel, 0, {}};
    for (const auto& [start, key] : startsAndKeys)
        out.notes.push_back(Note{start, start + 960, key, 100, channel, int(out.notes.size())});
    return out;
}

FitJob job(std::vector<int> tuning, Json record = Json(), int octave = 0)
{
    FitJob out;
    out.row = 0;
    out.key = QStringLiteral("key");
    out.settings.selected = true;
    out.settings.tuning = std::move(tuning);
    out.settings.octave = octave;
    out.settings.track = std::move(record);
    return out;
}

}  // namespace

// Fret 26 is 90 - 64 and fret 24 is 88 - 64, so only the first passes a 24-fret neck. Capo 5
// leaves key 71 two frets above the capo but 7 from the nut, and it is the 7 that is compared with
// 6. Too high a fret still yields a placement, while a misfit or a timeline error yields none. The
// octave case gives 64 + 6 * 12 = 136.
TEST(MidiImportFit, TextsAndPlacements)
{
    const struct {
        const char* what;
        FitJob job;
        SourceTrack track;
        QString text;
        bool placed;
        bool exceeds;
    } cases[] = {
        {"melody", job(standardTuning), track({{0, 64}, {960, 67}, {1920, 52}}), fits, true, false},
        {"seven notes at once on six strings", job(standardTuning),
         track({{0, 40}, {0, 45}, {0, 50}, {0, 55}, {0, 59}, {0, 64}, {0, 69}}), misfit, false, false},
        {"fret 26 on a 24-fret string", job({64}, {{"fretCount", 24}}), track({{0, 90}}),
         QStringLiteral("This track reaches fret 26 on a 24-fret instrument. You can still import it. All notes will "
                        "be kept."),
         true, true},
        {"fret 24 fits", job({64}, {{"fretCount", 24}}), track({{0, 88}}), fits, true, false},
        {"capo 5: fret 7 from the nut", job({64}, {{"offset", 5}, {"fretCount", 6}}), track({{0, 71}}),
         QStringLiteral("This track reaches fret 7 on a 6-fret instrument. You can still import it. All notes will "
                        "be kept."),
         true, true},
        {"drums never get the fret text", job({0, 0, 0, 0, 0, 0}, {{"fretCount", 24}}), track({{0, 81}}, 9), fits,
         true, false},
        {"octave above 127", job(standardTuning, Json(), 6), track({{0, 64}}), misfit, false, false},
        {"end past the timeline", job(standardTuning), [] {
             // The note is pushed by hand because track() would add 960 to the start and overflow
             // int. On the 960 grid the start rounds up to 2147483520 and the 120-tick length is
             // raised to one step, so the end would be 2147484480, above the int maximum of
             // 2147483647.
             SourceTrack t = track({});
             t.notes.push_back(Note{2147483400, 2147483520, 64, 100, 0, 0});
             return t;
         }(),
         QStringLiteral("Score timeline exceeds its supported length."), false, false},
    };
    for (const auto& c : cases) {
        const Fit fit = checkTrack(c.job, c.track, 960, 960);
        EXPECT_EQ(fit.key, QStringLiteral("key")) << c.what;
        EXPECT_EQ(fit.text, c.text) << c.what;
        EXPECT_EQ(fit.placement != nullptr, c.placed) << c.what;
        EXPECT_EQ(fit.exceedsFrets, c.exceeds) << c.what;
        if (fit.placement)
            EXPECT_EQ(fit.placement->size(), c.track.notes.size()) << c.what;
    }
}

TEST(MidiTask, ResultCancelAndError)
{
    // A finished task's value comes back without any input.
    EXPECT_EQ(tavlo::dialogs::runMidiTask(nullptr, QStringLiteral("Reading MIDI file\u2026"), [] { return 42; }),
              std::optional<int>(42));

    // Cancel while the task waits: nothing comes back; the task ends later, unobserved.
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied, so the task's lambda can hold it by value along with the
    // shared flag. Both must outlive the call, as the task still uses them after runMidiTask has
    // returned.
    std::shared_future<void> latch = release->get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    QTimer closer;
    // The call below blocks this thread, so the dialog can only be closed from a timer that its
    // event loop serves. A tick that comes before the dialog is visible finds nothing, and the
    // next one tries again.
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->objectName() == QLatin1String("MidiTaskDialog"))
                if (auto* dialog = qobject_cast<QDialog*>(widget))
                    dialog->reject();
    });
    closer.start(20);
    const auto cancelled = tavlo::dialogs::runMidiTask(nullptr, QStringLiteral("Building score\u2026"), [latch, finished] {
        // Holds the task until set_value() below, so it cannot end before the dialog is rejected.
        latch.wait();
        *finished = true;
        return 1;
    });
    closer.stop();
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(*finished);
    release->set_value();
    // Waits at most 500 * 10 ms = 5 s, so a lost task fails the test instead of hanging it.
    for (int i = 0; i < 500 && !*finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(*finished);

    // A failing task's text is rethrown.
    try {
        (void)tavlo::dialogs::runMidiTask(nullptr, QStringLiteral("Building score\u2026"), []() -> int {
            // A body that only throws would deduce void, hence the written int return type.
            throw std::runtime_error("MIDI import exceeds 20,000 bars.");
        });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "MIDI import exceeds 20,000 bars.");
    }
}

namespace {

// Notes that the greedy pass cannot place on two strings (50, 40) and that
// the full search only refutes after a million steps.
SourceTrack exhaustingTrack()
{
    SourceTrack out{QStringLiteral("Hard"), 0, 0, {}};
    // Start, end and key of each note. Both 45s fit only the string tuned to 40. The first
    // overlaps 55 and the second overlaps 70, so 55 and 70 must both go on string 50, yet they
    // overlap from 250 to 300.
    const int spans[][3] = {{0, 100, 45}, {50, 300, 55}, {250, 500, 70}, {400, 600, 45}};
    for (const auto& s : spans)
        out.notes.push_back(Note{s[0], s[1], s[2], 100, 0, int(out.notes.size())});
    // Twenty separate notes that fit either string add 2^20 = 1,048,576 combinations, none of
    // which removes the conflict above.
    for (int i = 0; i < 20; ++i)
        out.notes.push_back(Note{1000 + 200 * i, 1100 + 200 * i, 60, 100, 0, int(out.notes.size())});
    return out;
}

// Notes the greedy pass misplaces and a short full search places (three strings 60, 50, 40).
SourceTrack searchableTrack()
{
    SourceTrack out{QStringLiteral("Searchable"), 0, 0, {}};
    // 45 fits only string 40, so 53 has to take string 50 and 52 string 40. Putting 52 on string
    // 50 first pushes 53 to string 40 and leaves no string for 45.
    const int spans[][3] = {{0, 100, 52}, {50, 300, 53}, {200, 300, 45}};
    for (const auto& s : spans)
        out.notes.push_back(Note{s[0], s[1], s[2], 100, 0, int(out.notes.size())});
    return out;
}

}  // namespace

TEST(MidiImportFit, OneSearchBudgetForTheWholeTable)
{
    const QString tooComplex = QString::fromUtf8(tavlo::midiImport::searchTooComplexMessage);
    // 400 rows that each spend a whole search budget, then rows that need
    // only the greedy pass or a short search.
    tavlo::midiImport::File file;
    std::vector<FitJob> jobs;
    const auto add = [&](SourceTrack track, std::vector<int> tuning) {
        FitJob j = job(std::move(tuning));
        j.row = int(file.tracks.size());
        file.tracks.push_back(std::move(track));
        jobs.push_back(std::move(j));
    };
    add(searchableTrack(), {60, 50, 40});
    for (int i = 0; i < 400; ++i)
        add(exhaustingTrack(), {50, 40});
    add(track({{0, 64}, {960, 67}}), standardTuning);
    add(searchableTrack(), {60, 50, 40});

    // Grids of one tick keep the overlaps as written; a coarse grid would move these 100-tick
    // notes.
    const auto results = tavlo::midiImport::checkTracks(jobs, file, 1, 1);
    ASSERT_EQ(results.size(), jobs.size());
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].first, jobs[i].row);
    EXPECT_EQ(results.front().second.text, fits) << "searched while the budget lasts";
    for (size_t i = 1; i <= 400; ++i) {
        ASSERT_EQ(results[i].second.text, tooComplex) << "row " << i;
        ASSERT_EQ(results[i].second.placement, nullptr);
    }
    const Fit& greedy = results[401].second;
    EXPECT_EQ(greedy.text, fits) << "the greedy pass still places rows past the budget";
    ASSERT_NE(greedy.placement, nullptr);
    EXPECT_EQ(greedy.placement->size(), 2u);
    // Same notes and tuning as row 0, which fitted, so only the spent budget explains the
    // different text.
    EXPECT_EQ(results[402].second.text, tooComplex) << "no search is left for this row";

    // A cancelled check reports nothing more.
    std::atomic<bool> cancelled{true};
    EXPECT_TRUE(tavlo::midiImport::checkTracks(jobs, file, 1, 1, &cancelled).empty());
}

TEST(MidiImportFit, CancelStopsARunningSearch)
{
    std::atomic<bool> cancelled{true};
    tavlo::midiImport::SearchBudget budget;
    budget.cancelled = &cancelled;
    std::map<int, int> strings;
    const SourceTrack hard = exhaustingTrack();
    try {
        (void)tavlo::midiImport::place(hard.notes, {50, 40}, false, strings, budget);
        ADD_FAILURE() << "the search was not stopped";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), tavlo::midiImport::searchCancelledMessage);
    }
    // steps counts down from 1,000,000; more than 998,976 left means the flag was seen within the
    // first 1024 steps.
    EXPECT_GT(budget.steps, 1000000 - 1024) << "stopped within a thousand steps";
}
