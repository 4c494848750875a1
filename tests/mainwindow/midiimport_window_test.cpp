// "File_Import_MIDI" on the main window: the file dialog, the import dialog
// and the built score as one undoable edit.

#include "windowtest.h"

#include "dialogs/midiimportdialog.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QSettings>
#include <QTest>

using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;

// The import runs to its end inside dialogCommand, so the test prepares its answers first:
// BoxCloser holds the file name and a timer accepts the import dialog. The same window then goes
// through undo, a cancelled file dialog and an unreadable file, each compared with the state
// before it.
TEST(MidiImportCommand, ImportsAFileAsOneUndoStep)
{
    TAVLO_REQUIRE_CORPUS();
    application();
    SettingsFixture settings;
    MainWindow window(settings.path);
    window.installScore(
        std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::editing::newScoreDocument())), true, 0);
    // Reference text for the byte-exact comparisons after the undo and after the refused file.
    const std::string before = window.session.score()->document.dump();

    // A name with two dots: the title is everything before the last one.
    QTemporaryDir folder;
    const QString midi = folder.filePath(QStringLiteral("dara.mud.mid"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString((tavlo::test::corpusDir() / "midi" / "daramud.mid").string()), midi));
    // Taken before the import replaces the document, because the step's expected size depends on
    // the larger of the two.
    const std::size_t currentBytes = tavlo::editing::jsonByteSize(window.session.score()->document);
    BoxCloser boxes;
    boxes.fileNames = {midi};
    // Import once the fit checks are in.
    QTimer importer;
    int imported = 0;
    QObject::connect(&importer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<tavlo::dialogs::MidiImport*>(widget);
            if (dialog && dialog->isVisible() && !dialog->checking && dialog->importButton->isEnabled()) {
                // Stopping the timer before accept() keeps a later tick from accepting again,
                // which would raise the count above 1.
                importer.stop();
                ++imported;
                dialog->accept();
            }
        }
    });
    importer.start(20);
    window.dialogCommand(QStringLiteral("File_Import_MIDI"), nullptr);
    // Still needed when the dialog never became ready: the timer would otherwise go on polling,
    // and imported would stay 0.
    importer.stop();

    EXPECT_EQ(imported, 1);
    EXPECT_EQ(boxes.fileDialogTitles, QStringList{QStringLiteral("Import MIDI")});
    EXPECT_TRUE(boxes.titles.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    // Asserted, since the next line reads command 0 and needs it to exist.
    ASSERT_EQ(window.session.undoStack().count(), 1);
    EXPECT_EQ(window.session.undoStack().command(0)->text(), QStringLiteral("Import MIDI"));
    EXPECT_EQ(window.session.score()->document.at("song").at("title"), "dara.mud");
    // An imported score has no file of its own yet, so the MIDI path must not become the current
    // path.
    EXPECT_TRUE(window.session.currentPath().isEmpty());
    // The step records the larger document plus 128 bytes, nothing more.
    EXPECT_EQ(window.session.undoStack().usedBytes(),
              std::max(currentBytes, tavlo::editing::jsonByteSize(window.session.score()->document)) + 128);
    EXPECT_EQ(window.session.score()->document.at("song").at("measureHeaders").size(), 8u);
    // A fresh QSettings reads the ini file itself, so this checks what was stored: the folder, not
    // the file name.
    EXPECT_EQ(QSettings(settings.path, QSettings::IniFormat).value(QStringLiteral("Files/ImportFolder")).toString(),
              QFileInfo(midi).absolutePath());
    window.undoOrRedo(false);
    EXPECT_EQ(window.session.score()->document.dump(), before);

    // Cancelling the file dialog changes nothing.
    window.dialogCommand(QStringLiteral("File_Import_MIDI"), nullptr);
    // fileNames was not filled again after the first import. The count stays 1 because the undone
    // step remains on the stack for redo.
    EXPECT_EQ(window.session.undoStack().count(), 1);

    // A file that is no MIDI file: the reader's message, nothing changes.
    const QString bad = folder.filePath(QStringLiteral("bad.mid"));
    tavlo::test::writeFile(bad, "RIFF and nothing else");
    boxes.fileNames = {bad};
    // The command reports true even though the import fails; the failure shows only in the message
    // box.
    EXPECT_TRUE(window.dialogCommand(QStringLiteral("File_Import_MIDI"), nullptr));
    // The list gathers boxes since the start of the test, so a single entry also proves that the
    // cancelled dialog raised none.
    EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Menu command")});
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Not a Standard MIDI File.")});
    EXPECT_EQ(window.session.undoStack().count(), 1);
    EXPECT_EQ(window.session.score()->document.dump(), before);
}

namespace {

// Writes the low `bytes` bytes of v, highest first, as MIDI headers need: be(96, 2) gives 00 60.
// Higher bits are dropped, so the value must fit.
QByteArray be(quint32 v, int bytes)
{
    QByteArray out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
    return out;
}

// A format-0 file of `chunks` chunks, each with one note on each of
// `channels` channels: one source track per channel of every chunk.
QByteArray channelsPerChunk(int chunks, int channels)
{
    QByteArray body;
    // Note-ons at delta 0, so all channels start together; channel 3 gives 00 93 3C 64. c must
    // stay below 16 or it would spill into the status bits. The zero byte needs an explicit
    // length, as a plain C string would end there.
    for (int c = 0; c < channels; ++c)
        body += QByteArray::fromRawData("\x00", 1) + char(0x90 | c) + char(60) + char(100);
    // Each note-off waits 0x60 = 96 ticks after the one before, so the note of channel c ends at
    // tick 96 * (c + 1).
    for (int c = 0; c < channels; ++c)
        body += QByteArray::fromRawData("\x60", 1) + char(0x80 | c) + char(60) + char(0);
    // End-of-track event, with its length given because it starts with a zero byte.
    body += QByteArray("\x00\xff\x2f\x00", 4);
    QByteArray out = "MThd" + be(6, 4) + be(0, 2) + be(quint32(chunks), 2) + be(96, 2);
    // With 14 channels the body is 56 + 56 + 4 = 116 bytes and a chunk 124, so 1,024 chunks and
    // the 14-byte header make 126,990 bytes.
    for (int i = 0; i < chunks; ++i)
        out += "MTrk" + be(quint32(body.size()), 4) + body;
    return out;
}

}  // namespace

TEST(MidiImportCommand, MoreSourceTracksThanAScoreHoldsAreRefusedBeforeTheDialog)
{
    application();
    SettingsFixture settings;
    MainWindow window(settings.path);
    window.installScore(
        std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::editing::newScoreDocument())), true, 0);
    QTemporaryDir folder;
    // 1,024 chunks of 14 channels: 14,336 source tracks in 127 KB.
    const QString path = folder.filePath(QStringLiteral("channels.mid"));
    tavlo::test::writeFile(path, channelsPerChunk(1024, 14));
    BoxCloser boxes;
    boxes.fileNames = {path};
    bool dialogShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<tavlo::dialogs::MidiImport*>(widget)) {
                dialogShown = true;
                // Closes a dialog that should not have opened, so that the test fails on the flag
                // instead of waiting in the dialog.
                dialog->reject();
            }
    });
    watch.start(20);
    EXPECT_TRUE(window.dialogCommand(QStringLiteral("File_Import_MIDI"), nullptr));
    watch.stop();
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(boxes.titles, QStringList{QStringLiteral("Menu command")});
    // The count is chunks times channels, 1,024 * 14, not the number of chunks in the header.
    EXPECT_TRUE(boxes.texts.value(0).startsWith(QStringLiteral("This MIDI file holds 14336 tracks")))
        << boxes.texts.value(0).toStdString();
    EXPECT_EQ(window.session.undoStack().count(), 0);
}
