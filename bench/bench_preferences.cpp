// Parsing update replies of the largest size the checker keeps (65536
// bytes), in the shapes that cost most: deeply nested XML, a JSON object with
// many members, and white space alone (every format is tried).
//
// The preferences dialog on a temporary INI: building and loading it with a
// 400-command shortcuts page; the search for "velocity" and for two words;
// one preview cycle on gp5/canon.gp5 of the corpus (skipped without it) for
// the note spacing (the whole view path) and for a cursor colour; collecting
// the shortcuts of 400 commands after one change.
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_preferences

#include "dialogs/shortcuts.h"
#include "mainwindow/mainwindow.h"
#include "dialogs/preferencesdialog.h"
#include "startup/updatechecker.h"
#include "bench_corpus.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qsizetype replyBytes = tavlo::maxUpdateReplyBytes;

// <a><a><a>… down to the size limit, never closed.
QByteArray nestedXml()
{
    QByteArray body;
    while (body.size() + 3 <= replyBytes)
        body += "<a>";
    return body.leftJustified(replyBytes, ' ');
}

// {"m0":"0.0.0","m1":"0.0.0",…} with no platform member; closed to stay valid.
QByteArray manyMembers()
{
    QByteArray body = "{";
    for (int i = 0;; ++i) {
        const QByteArray member = "\"m" + QByteArray::number(i) + "\":\"0.0.0\",";
        if (body.size() + member.size() + 32 > replyBytes)
            break;
        body += member;
    }
    body += "\"version\":\"x\"}";
    return body.leftJustified(replyBytes, ' ');
}

void parse(benchmark::State& state, const QByteArray& body)
{
    for (auto _ : state) {
        QVersionNumber version = tavlo::parseUpdateReply(body);
        benchmark::DoNotOptimize(version);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}

void BM_ParseNestedXml(benchmark::State& state)
{
    parse(state, nestedXml());
}

void BM_ParseJsonManyMembers(benchmark::State& state)
{
    parse(state, manyMembers());
}

void BM_ParseSpaces(benchmark::State& state)
{
    parse(state, QByteArray(replyBytes, ' '));
}

using tavlo::bench::corpusScore;

// A temporary settings file and 400 commands, each with a default key for
// the first 100 (Ctrl+Alt+Shift plus a letter or digit, all distinct).
struct Settings {
    Settings()
    {
        ini = dir.filePath(QStringLiteral("TavloGuitar.ini"));
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly))
            file.write("[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\nReopenLastFile=false\n"
                       "[MIDIInput]\nEnabled=false\n");
        const QString keys = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        for (int i = 0; i < 400; ++i) {
            auto* action = new QAction(QStringLiteral("Command number %1").arg(i), &owner);
            const QString id = QStringLiteral("Bench_Command%1").arg(i);
            action->setObjectName(id);
            if (i < 100) {
                const QString modifiers = i < 36 ? QStringLiteral("Ctrl+Alt+") : i < 72 ? QStringLiteral("Ctrl+Shift+")
                                                                                         : QStringLiteral("Alt+Shift+");
                const QKeySequence key(modifiers + keys[i % 36], QKeySequence::PortableText);
                action->setShortcut(key);
                action->setProperty("DefaultShortcut", key.toString(QKeySequence::PortableText));
            }
            actions.insert(id, action);
        }
    }

    QTemporaryDir dir;
    QString ini;
    QObject owner;
    QHash<QString, QAction*> actions;
};

// Made on first use, destroyed before the application object.
std::unique_ptr<Settings> sharedSettings;
std::unique_ptr<MainWindow> sharedWindow;

Settings& settings()
{
    if (!sharedSettings)
        sharedSettings = std::make_unique<Settings>();
    return *sharedSettings;
}

QString assets()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/");
}

void BM_BuildPreferencesDialog(benchmark::State& state)
{
    Settings& s = settings();
    const Preferences prefs = loadPreferences(s.ini);
    for (auto _ : state) {
        PreferencesDialog dialog(prefs, s.ini, {QStringLiteral("Synth")}, assets());
        dialog.addShortcuts(s.actions);
        dialog.shortcutsPage->populate();
        benchmark::DoNotOptimize(dialog.isDirty());
    }
}

void findSetting(benchmark::State& state, const QString& query)
{
    Settings& s = settings();
    PreferencesDialog dialog(loadPreferences(s.ini), s.ini, {}, assets());
    dialog.addShortcuts(s.actions);
    auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("PreferencesSearch"));
    search->blockSignals(true);
    search->setText(query);
    for (auto _ : state)
        dialog.findSetting();
}

void BM_FindVelocity(benchmark::State& state)
{
    findSetting(state, QStringLiteral("velocity"));
}

void BM_FindTwoWords(benchmark::State& state)
{
    findSetting(state, QStringLiteral("note spacing"));
}

// The preview callback's work for one changed field: the main window takes
// the edited record and applies the difference.
void previewCycle(benchmark::State& state, void (*change)(Preferences&, bool))
{
    if (!QFileInfo::exists(corpusScore())) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    std::unique_ptr<MainWindow>& window = sharedWindow;
    if (!window) {
        window = std::make_unique<MainWindow>(settings().ini);
        window->reportToStderr = true;
        window->load(corpusScore(), false);
        while (window->session.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window->resize(1280, 900);
        window->show();
    }
    if (!window->session.score()) {
        state.SkipWithError("canon.gp5 did not load");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        const Preferences before = window->preferences;
        Preferences edited = before;
        change(edited, flip = !flip);
        window->preferences = edited;
        window->applyPreferences(before);
        QCoreApplication::processEvents();
    }
}

void BM_PreviewNoteSpacing(benchmark::State& state)
{
    previewCycle(state, [](Preferences& p, bool flip) { p.noteSpacing = flip ? 120 : 100; });
}

void BM_PreviewCursorColor(benchmark::State& state)
{
    previewCycle(state, [](Preferences& p, bool flip) {
        p.activeCursorColor = flip ? QColor(QStringLiteral("#2060c0")) : QColor(QStringLiteral("#c02020"));
    });
}

void BM_CollectShortcuts(benchmark::State& state)
{
    Settings& s = settings();
    tavlo::dialogs::Shortcuts editor(s.actions);
    editor.populate();
    auto* edit = editor.findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_Bench_Command200"));
    const QKeySequence keys[2] = {QKeySequence(QStringLiteral("Ctrl+F12")), QKeySequence(QStringLiteral("Ctrl+F11"))};
    bool flip = false;
    // Each round changes one key, so the editor collects the whole table.
    for (auto _ : state) {
        edit->setKeySequence(keys[flip = !flip]);
        benchmark::DoNotOptimize(editor.collectShortcuts());
    }
}

}  // namespace

BENCHMARK(BM_ParseNestedXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseJsonManyMembers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseSpaces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPreferencesDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindVelocity)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindTwoWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewNoteSpacing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewCursorColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectShortcuts)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedWindow.reset();
    sharedSettings.reset();
    return 0;
}
