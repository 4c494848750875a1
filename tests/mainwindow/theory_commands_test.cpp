// The main window's music-theory members: the Transpose command and chord shaping.

#include "windowtest.h"

#include "edit/editing.h"
#include "edit_documents.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "theory/transposedialog.h"
#include "view/scorepage.h"

#include <QSpinBox>
#include <QTimer>

#include <memory>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::SettingsFixture;
using namespace tavlo::test;

namespace {

struct TheoryWindow {
    TheoryWindow()
    {
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }
    void open(Json document)
    {
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
    }
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// Answers the next Transpose dialog: sets the semitones and presses OK or Cancel.
void answerTranspose(int semitones, bool ok)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=, tries = 0]() mutable {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<tavlo::dialogs::Transpose*>(w);
            if (d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                d->semitones->setValue(semitones);
                ok ? d->accept() : d->reject();
                return;
            }
        }
        if (++tries >= 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

Json twoBars()
{
    Json document = documentWith(2);
    beatsOf(document, 0, 0) = quarters({0, 1, 2, 3});
    tavlo::editing::rebuildTimeline(document);
    return document;
}

}  // namespace

TEST(TransposeCommand, OneUndoStepThatUndoesByteForByte)
{
    TheoryWindow w;
    w.open(twoBars());
    const std::string before = w.window->score->document.dump();
    const int steps = w.window->undoStack.count();

    answerTranspose(3, false);
    w.window->openTranspose();
    EXPECT_EQ(w.window->undoStack.count(), steps);  // Cancel commits nothing

    answerTranspose(2, true);
    w.window->openTranspose();
    ASSERT_EQ(w.window->undoStack.count(), steps + 1);
    EXPECT_EQ(w.window->undoStack.command(steps)->text(), "Transpose");
    const Json& moved = w.window->score->document["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"][0];
    EXPECT_EQ(moved["value"].get<int>() + 0, 2);
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.window->score->document.dump(), before);
}

TEST(TransposeCommand, BothMenuIdsOpenTheDialogAndAnUnchangedSongCommitsNothing)
{
    TheoryWindow w;
    w.open(twoBars());
    for (const char* id : {"Tools_Transpose", "Tools_TransposeBars"}) {
        SCOPED_TRACE(id);
        const int steps = w.window->undoStack.count();
        answerTranspose(0, true);
        w.window->dispatchCommand(QString::fromLatin1(id), QStringLiteral("Transpose"));
        EXPECT_EQ(w.window->undoStack.count(), steps) << "zero semitones changes nothing";
        answerTranspose(1, true);
        w.window->dispatchCommand(QString::fromLatin1(id), QStringLiteral("Transpose"));
        ASSERT_EQ(w.window->undoStack.count(), steps + 1);
        EXPECT_EQ(w.window->undoStack.command(steps)->text(), "Transpose");
    }
}

TEST(ChordShaping, CapoShiftsRootAndBass)
{
    TheoryWindow w;
    w.open(twoBars());
    EXPECT_EQ(w.window->chordShapeShift(), 0);
    tavlo::chords::Definition chord;
    chord.root = 3;
    chord.bass = 7;
    EXPECT_EQ(w.window->shapeChord(chord).root, 3);
    EXPECT_EQ(w.window->shapeChord(chord).bass, 3);  // the bass follows the root

    Json document = twoBars();
    document["song"]["tracks"][0]["offset"] = 2;
    w.open(document);
    EXPECT_EQ(w.window->chordShapeShift(), -2);
    chord.root = 0;
    chord.type = 5;
    const tavlo::chords::Definition shaped = w.window->shapeChord(chord);
    EXPECT_EQ(shaped.root, 10);
    EXPECT_EQ(shaped.bass, 10);
    EXPECT_EQ(shaped.type, 5);
}
