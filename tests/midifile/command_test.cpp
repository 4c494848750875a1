// "File_Export_MIDI" in a main window: the dialogs, the background task, the
// status texts and the remembered choices.

#include "../mainwindow/commandtest.h"

#include "midifile/exportmididialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>

using namespace tavlo;
using namespace tavlo::test;

namespace {

// Runs the export command in a real window whose dialogs are answered by a BoxCloser, then looks
// at the dialogs met, the status bar, the settings file and the written bytes. A test registers
// its answers first and starts the command afterwards, because the closer acts from a timer while
// the dialogs are open. Where an export starts, the outcome arrives through a future watcher, so
// status and settings are final only after waitForExport(). The key list below fixes the order in
// which exportSettings() returns its lines, and the expected lists depend on it.
const char* const exportKeys[] = {
    "MidiExport/DrumMap",
    "MidiExport/SplitUnmapped",
    "MidiExport/StripCCAndProgramChanges",
    "MidiExport/AlwaysShreddage",
    "MidiExport/AlwaysSplitProgramChanges",
    "MidiExport/IncludeMarkers",
};

struct ExportWindow : CommandWindow {
    explicit ExportWindow(const QByteArray& more = QByteArray()) : CommandWindow(more)
    {
        // The first test needs exactly two tracks here: it unticks the second and then expects one
        // track chunk beside the conductor.
        install(makeDocument(2, 2));
    }

    QString status() const { return window->statusBar()->currentMessage(); }

    // The MidiExport keys present in the settings file, with their values.
    QStringList exportSettings() const
    {
        // A key that is absent is left out, while one stored with an empty value gives a line such
        // as "MidiExport/DrumMap=". An empty list therefore means that nothing was remembered at
        // all.
        QSettings s(settings.path, QSettings::IniFormat);
        QStringList out;
        for (const char* key : exportKeys)
            if (s.contains(QLatin1String(key)))
                out << QStringLiteral("%1=%2").arg(QLatin1String(key), s.value(QLatin1String(key)).toString());
        return out;
    }

    // Waits for the running export's finished handler.
    bool waitForExport()
    {
        // Call this while the export is still pending: without a watcher it returns false at once.
        // The signal comes through the event loop, which runs inside wait(), so a spy made here is
        // in time. The second condition also demands that the window has let go of its watcher,
        // not just that the task ended.
        QFutureWatcher<QString>* watcher = window->session.midiExportWatcher();
        if (!watcher)
            return false;
        QSignalSpy finished(watcher, &QFutureWatcherBase::finished);
        return finished.wait(30000) && !window->session.midiExportWatcher();
    }
};

// Answers the export dialog: `change` adjusts it, then "Export" is pressed.
BoxCloser::Answer acceptExportDialog(std::function<void(QDialog*)> change = {})
{
    // The closure outlives this call inside BoxCloser::answers, so it keeps its own copy of
    // `change`.
    return [change](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (change)
            change(dialog);
        // Accepting hides the dialog. BoxCloser looks at the visibility after the answer and would
        // reject a dialog that is still open, which would cancel the export.
        dialog->accept();
    };
}

BoxCloser::Answer saveAs(const QString& path)
{
    return [path](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        // A failed ASSERT leaves only this lambda. The widget is then still visible, so BoxCloser
        // closes it and the command can end instead of waiting.
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        // selectFile leaves the name box alone once it has the focus, which
        // the window may give it at any moment (it does, in a Release build).
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(path).absoluteFilePath());
        // QFileDialog declares accept() protected, QDialog has it public. The call is virtual, so
        // the cast changes the access only and the file dialog's override runs.
        static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept
    };
}

void tick(QDialog* dialog, const char* name, bool on)
{
    // The state is set rather than toggled, so the result doesn't depend on what the dialog showed
    // before. A wrong name fails with that name in the message, but ends only this function, not
    // the calling test.
    auto* box = dialog->findChild<QCheckBox*>(QLatin1String(name));
    ASSERT_NE(box, nullptr) << name;
    box->setChecked(on);
}

}  // namespace

TEST(MidiExportCommand, SuccessExportsInTheBackgroundAndRemembersTheChoices)
{
    ExportWindow w;
    const QString target = w.settings.dir.filePath(QStringLiteral("out/song.mid"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    BoxCloser boxes;
    boxes.answers.insert(QStringLiteral("ExportMidiDialog"), acceptExportDialog([](QDialog* d) {
                             tick(d, "MidiExportAlwaysSplit", true);
                             tick(d, "MidiExportSplitUnmapped", true);
                             tick(d, "MidiExportMarkers", false);
                             // The number in the box name counts from 0: unticking 1 drops "Track
                             // 2", which the file must not contain.
                             tick(d, "MidiExport_1_Export", false);
                         }));
    boxes.answers.insert(QStringLiteral("ExportSaveDialog"), saveAs(target));

    w.trigger("File_Export_MIDI");
    EXPECT_EQ(boxes.closed, (QStringList{"ExportMidiDialog", "ExportSaveDialog"}));
    EXPECT_EQ(w.status(), QStringLiteral("Exporting MIDI\u2026"));
    EXPECT_TRUE(w.exportSettings().isEmpty()) << "nothing is remembered before the export succeeded";
    ASSERT_TRUE(w.waitForExport());

    EXPECT_EQ(w.status(), "MIDI exported: " + target);
    EXPECT_TRUE(boxes.titles.isEmpty()) << boxes.texts.join('\n').toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The length 10 is passed because the literal holds zero bytes; without it the array would end
    // after "MThd". The rest is the header length 6 and format 1.
    EXPECT_TRUE(bytes.startsWith(QByteArray("MThd\0\0\0\6\0\1", 10)));
    // The conductor and the one ticked track.
    EXPECT_EQ(bytes.count("MTrk"), 2);
    EXPECT_TRUE(bytes.contains("Track 1"));
    EXPECT_FALSE(bytes.contains("Track 2"));
    // A success stores all six keys, including the choices nobody touched; DrumMap is present with
    // an empty value.
    EXPECT_EQ(w.exportSettings(), (QStringList{
                                      "MidiExport/DrumMap=",
                                      "MidiExport/SplitUnmapped=true",
                                      "MidiExport/StripCCAndProgramChanges=false",
                                      "MidiExport/AlwaysShreddage=false",
                                      "MidiExport/AlwaysSplitProgramChanges=true",
                                      "MidiExport/IncludeMarkers=false",
                                  }));
    EXPECT_EQ(QSettings(w.settings.path, QSettings::IniFormat).value("Files/ExportFolder").toString(),
              QFileInfo(target).absolutePath());

    // The remembered choices come back in the next dialog.
    bool shownSplit = false;
    // Both flags start at the opposite of the expected value, so the checks also fail when the
    // dialog never opens.
    bool shownMarkers = true;
    // Inserting under the same name replaces the accepting answer from above, so this second
    // dialog is only read and then rejected.
    boxes.answers.insert(QStringLiteral("ExportMidiDialog"), [&](QWidget* widget) {
        shownSplit = widget->findChild<QCheckBox*>("MidiExport_0_Split")->isChecked();
        shownMarkers = widget->findChild<QCheckBox*>("MidiExportMarkers")->isChecked();
        qobject_cast<QDialog*>(widget)->reject();
    });
    w.window->exportMidi();
    EXPECT_TRUE(shownSplit);
    EXPECT_FALSE(shownMarkers);
}

TEST(MidiExportCommand, CancelAtEitherDialogWritesNothing)
{
    struct Case {
        const char* what;
        bool acceptFirst;
        QStringList closed;
    };
    const Case cases[] = {
        {"cancel the export dialog", false, {"ExportMidiDialog"}},
        {"cancel the save dialog", true, {"ExportMidiDialog", "ExportSaveDialog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportWindow w;
        BoxCloser boxes;
        // An answer of {} is an empty function: BoxCloser still finds the name, records it in
        // `closed` and rejects the dialog. In the first case the save dialog must never appear,
        // hence the single expected name.
        if (c.acceptFirst)
            boxes.answers.insert(QStringLiteral("ExportMidiDialog"), acceptExportDialog());
        else
            boxes.answers.insert(QStringLiteral("ExportMidiDialog"), {});
        boxes.answers.insert(QStringLiteral("ExportSaveDialog"), {}); // rejected
        w.trigger("File_Export_MIDI");
        EXPECT_EQ(boxes.closed, c.closed);
        EXPECT_EQ(w.window->session.midiExportWatcher(), nullptr);
        EXPECT_TRUE(w.exportSettings().isEmpty());
        EXPECT_NE(w.status(), QStringLiteral("Exporting MIDI\u2026"));
        EXPECT_TRUE(QDir(w.settings.dir.path()).entryList({"*.mid"}, QDir::Files).isEmpty());
    }
}

TEST(MidiExportCommand, SecondCommandWhileExportingOnlyReports)
{
    ExportWindow w;
    BoxCloser boxes;
    boxes.answers.insert(QStringLiteral("ExportMidiDialog"), acceptExportDialog());
    boxes.answers.insert(QStringLiteral("ExportSaveDialog"), saveAs(w.settings.dir.filePath("a.mid")));
    w.window->exportMidi();
    QFutureWatcher<QString>* first = w.window->session.midiExportWatcher();
    ASSERT_NE(first, nullptr);
    // The finished signal needs the event loop, so the first export is still
    // running for the window here.
    w.window->exportMidi();
    EXPECT_EQ(w.status(), "MIDI export already in progress");
    // The list is unchanged, so the second command opened no dialog.
    EXPECT_EQ(boxes.closed, (QStringList{"ExportMidiDialog", "ExportSaveDialog"}));
    EXPECT_EQ(w.window->session.midiExportWatcher(), first);
    // The session pointer alone would not show a second watcher that was created and left under
    // the window; counting the children does.
    EXPECT_EQ(w.window->findChildren<QFutureWatcher<QString>*>().size(), 1);
    ASSERT_TRUE(w.waitForExport());
    EXPECT_EQ(w.status(), "MIDI exported: " + w.settings.dir.filePath("a.mid"));
}

TEST(MidiExportCommand, FailureReportsAndKeepsTheRememberedChoices)
{
    const QByteArray remembered = "[MidiExport]\nDrumMap=Reduced Kit.txt\nIncludeMarkers=true\n";
    ExportWindow w(remembered);
    const QStringList before = w.exportSettings();
    // Without this check a fixture whose lines were not read would compare two empty lists at the
    // end and pass.
    ASSERT_EQ(before.size(), 2);
    // A folder that cannot exist: its parent is a regular file.
    const QString blocker = w.settings.dir.filePath("plain");
    writeFile(blocker, "x");
    const QString target = blocker + "/song.mid";

    BoxCloser boxes;
    // The choice differs from the remembered IncludeMarkers=true, so storing it despite the
    // failure would show in the final comparison.
    boxes.answers.insert(QStringLiteral("ExportMidiDialog"),
                         acceptExportDialog([](QDialog* d) { tick(d, "MidiExportMarkers", false); }));
    boxes.answers.insert(QStringLiteral("ExportSaveDialog"), saveAs(target));
    w.window->exportMidi();
    ASSERT_TRUE(w.waitForExport());
    EXPECT_EQ(w.status(), "MIDI export failed");
    // The message box opens and is answered inside waitForExport(), whose event loop also drives
    // the closer's timer.
    ASSERT_EQ(boxes.titles, QStringList{"MIDI export"});
    EXPECT_FALSE(boxes.texts.value(0).isEmpty());
    // With plain text, characters such as "<" in a path or an error message appear as they are
    // instead of being read as markup.
    EXPECT_EQ(boxes.formats.value(0), Qt::PlainText);
    EXPECT_EQ(boxes.buttonCounts.value(0), 1);
    EXPECT_EQ(w.exportSettings(), before);
    EXPECT_FALSE(QFileInfo::exists(target));
}
