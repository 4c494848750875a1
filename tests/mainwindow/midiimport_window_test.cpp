// "File_Import_MIDI" on the main window: the file dialog, the import dialog
// and the built score as one undoable edit.

#include "windowtest.h"

#include "dialogs/midiimportdialog.h"
#include "edit/template.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"

#include <QPushButton>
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

    const QString midi = QString::fromStdString((tavlo::test::corpusDir() / "midi" / "daramud.mid").string());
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
    EXPECT_EQ(window.score->document.at("song").at("title"), "daramud");
    EXPECT_EQ(window.score->document.at("song").at("measureHeaders").size(), 8u);
    EXPECT_EQ(QSettings(settings.path, QSettings::IniFormat).value(QStringLiteral("Files/ImportFolder")).toString(),
              QFileInfo(midi).absolutePath());
    window.undoOrRedo(false);
    EXPECT_EQ(window.score->document.dump(), before);

    // Cancelling the file dialog changes nothing.
    BoxCloser cancel;
    window.dialogCommand(QStringLiteral("File_Import_MIDI"), nullptr);
    EXPECT_EQ(window.undoStack.count(), 1);
}
