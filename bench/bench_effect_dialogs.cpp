// Constructing and accepting tavlo::dialogs::MixTable (128 program names),
// HarmonicDialog (largest fret 99: 100 right-hand items) and
// GraceNoteDialog; the "Beat_MixTable" command up to its dialog on the
// corpus's canon.gp5 (9 tracks, 224 bars) with the cursor in the last bar:
// its steps (mix state, sparse working document, construction) and the
// whole command with the dialog rejected as soon as it shows. Without the
// corpus the last two report an error.
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_effect_dialogs

#include "dialogs/gracenotedialog.h"
#include "dialogs/harmonicdialog.h"
#include "dialogs/mixtabledialog.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "model/defaults.h"
#include "score/mixtimeline.h"
#include "shell/application.h"
#include "view/scorepage.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The application is built on the first call and the same object is handed back afterwards. Each
// benchmark and the fixture call this before they create a widget, because Qt needs the
// application object first. It is never deleted, so it still exists when the static Fixture
// destroys its window at exit.
TavloApplication& application()
{
    static TavloApplication* app = [] {
        // Set before the constructor runs, since Qt chooses its platform plugin there. It replaces
        // a value already in the environment.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt keeps using argc and argv for as long as the application lives, so they are static
        // rather than locals of the lambda.
        static int argc = 1;
        static char name[] = "bench_effect_dialogs";
        static char* argv[] = {name, nullptr};
        return new TavloApplication(argc, argv);
    }();
    return *app;
}

// TAVLO_CORPUS wins over the folder compiled in; only an unset variable falls back to the latter.
QString canonPath()
{
    const char* overridden = std::getenv("TAVLO_CORPUS");
    const std::filesystem::path dir = overridden ? overridden : TAVLO_CORPUS_BUILD_DIR;
    return QString::fromStdString((dir / "gp5" / "canon.gp5").string());
}

tavlo::Json mixChange()
{
    tavlo::Json change = tavlo::gp::defaultObject("MixTableChange");
    change["volume"] = {{"$type", "MixTableItem"}, {"value", 10}, {"duration", 2}, {"allTracks", true}};
    change["tempo"] = {{"$type", "MixTableItem"}, {"value", 96}, {"duration", 0}, {"allTracks", false}};
    return change;
}

void mixTable(benchmark::State& state)
{
    application();
    QStringList names;
    for (int i = 0; i < 128; ++i)
        names << QStringLiteral("Program name %1").arg(i);
    // Names, change and mix are prepared outside the loop, so the timing covers the dialog alone,
    // including its destruction at the end of each pass.
    const tavlo::Json change = mixChange();
    const tavlo::Json mix{{"instrument", 25}, {"volume", 13}, {"balance", 8}, {"tempo", 120}};
    for (auto _ : state) {
        tavlo::dialogs::MixTable dialog(change, names, nullptr, mix, false);
        dialog.accept();
        benchmark::DoNotOptimize(dialog.result);
    }
}
BENCHMARK(mixTable)->Unit(benchmark::kMicrosecond);

void harmonic(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        HarmonicDialog dialog(tavlo::Json(), nullptr, 99, 17, 45, 5);
        dialog.accept();
        benchmark::DoNotOptimize(dialog.result);
    }
}
BENCHMARK(harmonic)->Unit(benchmark::kMicrosecond);

void graceNote(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        GraceNoteDialog dialog(tavlo::Json(), nullptr, 24, 7);
        dialog.accept();
        benchmark::DoNotOptimize(dialog.result);
    }
}
BENCHMARK(graceNote)->Unit(benchmark::kMicrosecond);

// Rejects the mix table dialog as soon as it shows.
class RejectOnShow : public QObject {
protected:
    // Installed on the application, so it sees the events of every object in the GUI thread and
    // picks the dialog by object name. Returning false lets each event carry on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The call is queued, so reject() runs only once control is back in an event loop, after
        // the show event has been delivered.
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("MixTableChangeDialog"))
            QMetaObject::invokeMethod(watched, "reject", Qt::QueuedConnection);
        return false;
    }
};

// The window stays null when the corpus file is absent, and users of the fixture must test it
// before anything else.
struct Fixture {
    Fixture()
    {
        application();
        if (!QFile::exists(canonPath()))
            return;
        ini = dir.filePath(QStringLiteral("TavloGuitar.ini"));
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly))
            file.write("[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\nReopenLastFile=false\n"
                       "[MIDIInput]\nEnabled=false\n");
        // Closing flushes the buffered text, so the INI is complete on disk before the window is
        // given its path.
        file.close();
        window = std::make_unique<MainWindow>(ini);
        window->installScore(std::make_shared<tavlo::Score>(tavlo::gp::readScore(canonPath())), true, 0);
        // The cursor goes to the first beat of track 0's last bar: with 224 bars, size() - 1 gives
        // index 223.
        ScorePage& page = *window->scorePage;
        { tavlo::Cursor moved = page.editCursor(); moved.track = 0; moved.bar = int(window->session.score()->tracks[0].bars.size()) - 1; moved.voice = 0; moved.beat = 0; moved.string = 1; page.setCursor(moved); }
        page.testProbes().cachedCursorTick() = -1;
        page.setSelectionActive(false);
    }

    QTemporaryDir dir;
    QString ini;
    // Declared last and so destroyed first, while the temporary folder with its INI still exists.
    std::unique_ptr<MainWindow> window;
};

// Both command benchmarks share one fixture, built on the first call. SkipWithError does not leave
// the calling function, so callers must return themselves when the window is null.
Fixture& fixture(benchmark::State& state)
{
    static Fixture f;
    if (!f.window)
        state.SkipWithError("canon.gp5 not found: set TAVLO_CORPUS to the corpus folder");
    return f;
}

void mixTableCommandSteps(benchmark::State& state)
{
    Fixture& f = fixture(state);
    if (!f.window)
        return;
    MainWindow& w = *f.window;
    // Looked up once, outside the timing. The reference points into the score's own document, so
    // that document must stay in place during the loop.
    const tavlo::Json& track = w.session.score()->document.at("song").at("tracks").at(0);
    for (auto _ : state) {
        tavlo::Json working = w.localMeasuresDocument();
        const tavlo::Json mix = tavlo::mixValuesAt(*w.session.score(), 0, w.scorePage->cursorTick());
        // The dialog is built and destroyed here but neither shown nor accepted, so no event loop
        // is involved.
        tavlo::dialogs::MixTable dialog(tavlo::Json(), w.portPatchNames(track), &w, mix, false);
        benchmark::DoNotOptimize(working);
        benchmark::DoNotOptimize(dialog.result);
    }
}
BENCHMARK(mixTableCommandSteps)->Unit(benchmark::kMillisecond);

void mixTableCommand(benchmark::State& state)
{
    Fixture& f = fixture(state);
    if (!f.window)
        return;
    RejectOnShow filter;
    // The dialog is created inside the command, so there is no object to filter beforehand; the
    // application is the place that catches its show event.
    application().installEventFilter(&filter);
    QAction* action = f.window->actionRegistry.action(QStringLiteral("Beat_MixTable"));
    for (auto _ : state)
        f.window->dialogCommand(QStringLiteral("Beat_MixTable"), nullptr);
    application().removeEventFilter(&filter);
    benchmark::DoNotOptimize(action);
}
BENCHMARK(mixTableCommand)->Unit(benchmark::kMillisecond);

}  // namespace

// The generated main() creates no Qt application, which is why the benchmarks call application()
// themselves.
BENCHMARK_MAIN();
