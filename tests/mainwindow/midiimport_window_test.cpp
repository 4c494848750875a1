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

TEST(MidiImportCommand, ImportsAFileAsOneUndoStep)
{
    TAVLO_REQUIRE_CORPUS();
    application();
    SettingsFixture settings;
    MainWindow window(settings.path);
    window.installScore(
        std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::editing::newScoreDocument())), true, 0);
    const std::string before = window.score->document.dump();

    // A name with two dots: the title is everything before the last one.
    QTemporaryDir folder;
    const QString midi = folder.filePath(QStringLiteral("dara.mud.mid"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString((tavlo::test::corpusDir() / "midi" / "daramud.mid").string()), midi));
    const std::size_t currentBytes = tavlo::editing::jsonByteSize(window.score->document);
    BoxCloser boxes;
    boxes.fileNames = {midi};
    // Import once the fit checks are in.
    QTimer importer;
    int imported = 0;
    QObject::connect(&importer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<tavlo::dialogs::MidiImport*>(widget);
            if (dialog && dialog->isVisible() && !dialog->checking && dialog->importButton->isEnabled()) {
                importer.stop();
                ++imported;
                dialog->accept();
            }
        }
    });
    importer.start(20);
    window.dialogCommand(QStringLiteral("File_Import_MIDI"), nullptr);
    importer.stop();

    EXPECT_EQ(imported, 1);
    EXPECT_EQ(boxes.fileDialogTitles, QStringList{QStringLiteral("Import MIDI")});
    EXPECT_TRUE(boxes.titles.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(window.undoStack.count(), 1);
    EXPECT_EQ(window.undoStack.command(0)->text(), QStringLiteral("Import MIDI"));
    EXPECT_EQ(window.score->document.at("song").at("title"), "dara.mud");
    EXPECT_TRUE(window.currentPath.isEmpty());
    // The step records the larger document plus 128 bytes, nothing more.
    EXPECT_EQ(window.undoStack.usedBytes(),
              std::max(currentBytes, tavlo::editing::jsonByteSize(window.score->document)) + 128);
    EXPECT_EQ(window.score->document.at("song").at("measureHeaders").size(), 8u);
    EXPECT_EQ(QSettings(settings.path, QSettings::IniFormat).value(QStringLiteral("Files/ImportFolder")).toString(),
              QFileInfo(midi).absolutePath());
    window.undoOrRedo(false);
    EXPECT_EQ(window.score->document.dump(), before);

    // Cancelling the file dialog changes nothing.
    window.dialogCommand(QStringLiteral("File_Import_MIDI"), nullptr);
    EXPECT_EQ(window.undoStack.count(), 1);

    // A file that is no MIDI file: the reader's message, nothing changes.
    const QString bad = folder.filePath(QStringLiteral("bad.mid"));
    tavlo::test::writeFile(bad, "RIFF and nothing else");
    boxes.fileNames = {bad};
    EXPECT_TRUE(window.dialogCommand(QStringLiteral("File_Import_MIDI"), nullptr));
    EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Menu command")});
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Not a Standard MIDI File.")});
    EXPECT_EQ(window.undoStack.count(), 1);
    EXPECT_EQ(window.score->document.dump(), before);
}
