// The ASCII tablature dialog and the format dialog of other imports and exports.

#include "commandtest.h"

#include "dialogs/asciiexport.h"
#include "dialogs/formatdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace tavlo;
using namespace tavlo::test;

namespace {

// A file that cannot be opened reads as an empty array, so a comparison with expected contents
// fails for a missing file just as it does for a wrong one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Presses "Export" of `dialog` from the event loop while it runs modally.
int runAsciiExport(dialogs::AsciiExport& dialog)
{
    // Queued before exec(), because exec() blocks; the click then arrives from the dialog's own
    // event loop.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        QTimer::singleShot(300, &dialog, [&dialog] {
            // A successful save has closed the dialog by now. If it is still open, the save was
            // declined or failed, and rejecting it lets exec() return: callers read Rejected as
            // "the dialog stayed open".
            if (dialog.isVisible())
                dialog.reject();
        });
    });
    return dialog.exec();
}

}  // namespace

TEST(AsciiExport, PreviewRefreshAndDefaults)
{
    application();
    Json song = makeDocument(2, 1)["song"];
    // The second track gets a non-ASCII name. Index 1 below selects that track, so its name must
    // be the preview's second line.
    song["tracks"][1]["name"] = "Ça";
    dialogs::AsciiExport dialog(song, 1, nullptr, QString());
    auto* preview = dialog.findChild<QPlainTextEdit*>(QStringLiteral("AsciiPreview"));
    auto* columns = dialog.findChild<QSpinBox*>(QStringLiteral("AsciiColumns"));
    auto* rhythm = dialog.findChild<QCheckBox*>(QStringLiteral("AsciiRhythm"));
    EXPECT_TRUE(preview->toPlainText().startsWith(QStringLiteral("Song\nÇa\n")));
    int changes = 0;
    // Connected after the constructor has filled the preview, so the first text is not counted.
    QObject::connect(preview, &QPlainTextEdit::textChanged, [&changes] { ++changes; });
    columns->setValue(50);
    columns->setValue(60);
    columns->setValue(70);
    // No event loop has run since the three changes, so a count of zero shows that the spin box
    // does not rebuild the preview directly.
    EXPECT_EQ(changes, 0);
    // The refresh comes from the preview's timer: wait for it, not a fixed time.
    QTest::qWaitFor([&changes] { return changes >= 1; }, 20000);
    EXPECT_GE(changes, 1);
    const int afterBurst = changes;
    // Gives a second, late refresh the time to show up before the count is compared.
    QTest::qWait(150);
    EXPECT_EQ(changes, afterBurst) << "one refresh for the burst";
    rhythm->setChecked(true);
    dialog.findChild<QPushButton*>(QStringLiteral("AsciiDefault"))->click();
    // The default button undoes both edits: the width goes from 70 to 80 and the rhythm box is
    // cleared.
    EXPECT_EQ(columns->value(), 80);
    EXPECT_FALSE(rhythm->isChecked());
    EXPECT_FALSE(preview->toPlainText().contains(QStringLiteral("  4")));
}

TEST(AsciiExport, SaveNamesOverwriteAndFailures)
{
    application();
    Json song = makeDocument(1, 1)["song"];
    song["tracks"][0]["name"] = "Ça";
    QTemporaryDir folder;
    struct Case {
        const char* typed;
        const char* written;
    };
    // An extension in capitals counts as one and is kept; a bare name gets ".txt" appended. The
    // second case leaves tab.txt in the folder.
    for (const Case& c : {Case{"name.TXT", "name.TXT"}, Case{"tab", "tab.txt"}}) {
        SCOPED_TRACE(c.typed);
        dialogs::AsciiExport dialog(song, 0, nullptr, QString());
        BoxCloser closer;
        closer.fileNames << folder.filePath(QLatin1String(c.typed));
        EXPECT_EQ(runAsciiExport(dialog), QDialog::Accepted);
        const QByteArray bytes = readAll(folder.filePath(QLatin1String(c.written)));
        // The literal is split because "a" is a hex digit: unsplit, the escape would read on as
        // \x87a.
        EXPECT_TRUE(bytes.startsWith("Song\n\xc3\x87" "a\n")) << "UTF-8";
        EXPECT_TRUE(closer.titles.isEmpty());
    }
    // "tab" again: the appended name exists, and only Yes replaces it.
    for (const bool yes : {false, true}) {
        // Written anew in both rounds, so that the comparison below starts from known contents
        // whatever was saved before.
        writeFile(folder.filePath(QStringLiteral("tab.txt")), "mine");
        dialogs::AsciiExport dialog(song, 0, nullptr, QString());
        BoxCloser closer;
        closer.answerYes = yes;
        closer.fileNames << folder.filePath(QStringLiteral("tab"));
        // Answering No leaves the export dialog open, and the timer of runAsciiExport then rejects
        // it.
        EXPECT_EQ(runAsciiExport(dialog), yes ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(closer.texts, QStringList{QStringLiteral("tab.txt already exists. Replace it?")});
        // With No the old contents must survive (true == true); with Yes they must be gone (false
        // == false).
        EXPECT_EQ(readAll(folder.filePath(QStringLiteral("tab.txt"))) == "mine", !yes);
    }
    // A folder that cannot be written: the message, the dialog stays open.
    dialogs::AsciiExport dialog(song, 0, nullptr, QString());
    BoxCloser closer;
    // The parent folder does not exist, so the file cannot be created there.
    closer.fileNames << folder.filePath(QStringLiteral("missing/out.txt"));
    EXPECT_EQ(runAsciiExport(dialog), QDialog::Rejected);
    // The text after the colon is the reason for the failure and is left out of the comparison.
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("AsciiMessage"))
                    ->text()
                    .startsWith(QStringLiteral("Could not write the tablature: ")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing/out.txt"))));
}

TEST(AsciiExport, CommandOpensTheDialog)
{
    CommandWindow w;
    w.install(makeDocument());
    BoxCloser closer;
    // No callback is needed: the test asks just which dialog the command opened.
    closer.answers.insert(QStringLiteral("AsciiExportDialog"), nullptr);
    w.trigger("File_Export_ASCII");
    EXPECT_EQ(closer.closed, QStringList{QStringLiteral("AsciiExportDialog")});
}

TEST(FormatDialog, RowsAndDisabledConfirm)
{
    CommandWindow w;
    Json document = makeDocument(2, 12);
    w.install(document);
    {
        BoxCloser closer;
        QStringList labels;
        QString status;
        bool enabledAfterTyping = true;
        QString path;
        // Runs while the dialog is open inside dispatchCommand. What is checked later is copied
        // into locals, since the dialog may be gone once the command returns.
        closer.answers.insert(QStringLiteral("File_Export_MusicXMLDialog"), [&](QWidget* widget) {
            auto* dialog = qobject_cast<dialogs::FormatDialog*>(widget);
            auto* form = dialog->findChild<QFormLayout*>();
            // A row without a label gives no item for the label role and is passed over.
            for (int row = 0; row < form->rowCount(); ++row)
                if (auto* item = form->itemAt(row, QFormLayout::LabelRole))
                    labels << qobject_cast<QLabel*>(item->widget())->text();
            status = dialog->status->text();
            path = dialog->path->text();
            // A filled-in path must not enable the Export button, because this format has no
            // exporter.
            dialog->path->setText(QStringLiteral("/tmp/out.musicxml"));
            enabledAfterTyping = dialog->buttons->button(QDialogButtonBox::Ok)->isEnabled();
            EXPECT_EQ(dialog->buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Export"));
            // The command's label "&MusicXML" carries a mnemonic mark, which must not reach the
            // title.
            EXPECT_FALSE(dialog->windowTitle().contains(QLatin1Char('&')));
        });
        // No shipped action carries this id; the dispatcher still routes it.
        w.window->dispatchCommand(QStringLiteral("File_Export_MusicXML"), QStringLiteral("&MusicXML"));
        EXPECT_EQ(labels, QStringList{QStringLiteral("Track")});
        EXPECT_EQ(status, QStringLiteral("This format's exporter is not available yet. You can review export options; "
                                         "export remains disabled."));
        EXPECT_TRUE(path.endsWith(QLatin1String(".musicxml")));
        EXPECT_FALSE(enabledAfterTyping);
    }
    const Json& song = w.window->session.score()->document["song"];
    {
        dialogs::FormatDialog ptb(QStringLiteral("File_Import_PTBFile"), QStringLiteral("&PTB"), song, 0, false, nullptr);
        EXPECT_NE(ptb.findChild<QCheckBox*>(), nullptr);
        EXPECT_EQ(ptb.findChild<QCheckBox*>()->text(), QStringLiteral("Keep line breaks"));
        EXPECT_TRUE(ptb.status->text().startsWith(QStringLiteral("This format's reader is not available yet.")));
        BoxCloser closer;
        QString filter;
        // Answers the file dialog that browse() opens below and keeps its name filters.
        closer.answers.insert(QStringLiteral("Import PTBFile"), [&filter](QWidget* widget) {
            filter = qobject_cast<QFileDialog*>(widget)->nameFilters().join(QStringLiteral(";;"));
        });
        ptb.browse();
        EXPECT_EQ(filter, QStringLiteral("Files (*.ptb);;All files (*)"));
    }
    {
        dialogs::FormatDialog png(QStringLiteral("File_Export_PNG"), QStringLiteral("PNG"), song, 1, false, nullptr);
        // The two page boxes push each other so that first <= last holds: first = 7 raises last
        // from 3 to 7, then last = 2 lowers first from 7 to 2.
        png.lastPage->setValue(3);
        png.firstPage->setValue(7);
        EXPECT_EQ(png.lastPage->value(), 7);
        png.lastPage->setValue(2);
        EXPECT_EQ(png.firstPage->value(), 2);
        // Track index 1 is shown with its number counted from 1.
        EXPECT_EQ(png.trackBox->currentText(), QStringLiteral("2. Track 2"));
    }
    dialogs::FormatDialog wave(QStringLiteral("File_Export_WAVE"), QStringLiteral("WAVE"), song, 0, false, nullptr);
    auto* first = wave.findChild<QSpinBox*>(QStringLiteral("AudioFirstBar"));
    auto* last = wave.findChild<QSpinBox*>(QStringLiteral("AudioLastBar"));
    ASSERT_TRUE(first && last);
    // The document has 12 bars, so both boxes run from 1 to 12 and the default range covers the
    // whole song.
    EXPECT_EQ(std::make_tuple(first->minimum(), first->maximum(), first->value()), std::make_tuple(1, 12, 1));
    EXPECT_EQ(std::make_tuple(last->minimum(), last->maximum(), last->value()), std::make_tuple(1, 12, 12));
}
