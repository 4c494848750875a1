// The drum pads: defaults and stored values, paging through patterns, the
// enabled states, the pad editor and the mode buttons.

#include "panes/percussionpads.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds the pads on a settings file in a temporary directory. The directory is declared before
// the pads, so it is removed after them.
struct PadsFixture {
    explicit PadsFixture(std::function<void(QSettings&)> prepare = nullptr)
    {
        path = dir.filePath(QStringLiteral("TavloGuitar.ini"));
        // The pads read their values when constructed, so prepare has to run first. The inner
        // scope destroys the settings object, which writes the values to the file before the pads
        // open it.
        if (prepare) {
            QSettings s(path, QSettings::IniFormat);
            prepare(s);
        }
        pads = std::make_unique<PercussionPads>(path);
    }
    // Names count from 1 while pattern indexes count from 0: index 18 is "Groove 19".
    QStringList names(int count)
    {
        QStringList out;
        for (int i = 1; i <= count; ++i)
            out << QStringLiteral("Groove %1").arg(i);
        return out;
    }
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<PercussionPads> pads;
};

// Answers the pad editor once it shows: `answer` runs on it, then it closes.
void answerPadEditor(std::function<void(QDialog*)> answer)
{
    // The editor blocks its caller until it closes, so the answer must be arranged before the pad
    // is clicked. The timer keeps firing in the dialog's own event loop and checks every 10 ms
    // whether the editor is up.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The object name keeps another modal dialog from getting the answer, and the
            // visibility check waits until the editor has been shown.
            if (dialog->objectName() == QLatin1String("PercussionPadEditor") && dialog->isVisible()) {
                // Stopping first makes the answer run once, even if it processes events itself.
                // The timer is deleted later because its own timeout handler is still running.
                timer->stop();
                timer->deleteLater();
                answer(dialog);
            }
        }
    });
    timer->start();
}

}  // namespace

TEST(PercussionPads, DefaultPadsAndClampedStoredValues)
{
    PadsFixture f([](QSettings& s) {
        s.setValue(QStringLiteral("Percussion/Pad3/Note"), 200);
        s.setValue(QStringLiteral("Percussion/Pad3/String"), 0);
    });
    PercussionPad* pad0 = f.pads->pads[0];
    EXPECT_EQ(pad0->text(), QStringLiteral("Low Floor Tom"));
    EXPECT_EQ(pad0->note, 41);
    EXPECT_EQ(pad0->toolTip(), QStringLiteral("Low Floor Tom (MIDI 41)\nPreferred string: 4"));
    // Stored values are brought into range and not dropped: note 200 becomes 127 and string 0
    // becomes 1. Note 127 has no drum name, so the label falls back to the number.
    EXPECT_EQ(f.pads->pads[3]->note, 127);
    EXPECT_EQ(f.pads->pads[3]->string, 1);
    EXPECT_EQ(f.pads->pads[3]->text(), QStringLiteral("MIDI note 127"));
    const char* labels[] = {"Low Floor Tom", "High Floor Tom", "Low Tom", "Low-Mid Tom", "Hi-Mid Tom", "High Tom",
                            "Ride Cymbal 1", "Ride Bell", "Bass Drum 1", "Acoustic Snare", "Closed Hi-Hat",
                            "Open Hi-Hat", "Crash Cymbal 1", "Crash Cymbal 2", "Chinese Cymbal", "Splash Cymbal"};
    for (int i = 0; i < 16; ++i) {
        // Pad 3 shows its stored note instead of the default label.
        if (i != 3)
            EXPECT_EQ(f.pads->pads[size_t(i)]->text(), QString::fromLatin1(labels[i])) << i;
        EXPECT_EQ(f.pads->pads[size_t(i)]->objectName(), QStringLiteral("PercussionPad_%1").arg(i));
        EXPECT_EQ(f.pads->pads[size_t(i)]->size(), QSize(76, 52));
    }
    QList<std::pair<int, int>> hits;
    f.pads->onPadHit = [&](int note, int string) { hits << std::pair(note, string); };
    // A real click goes through the button's own signal. Pad 9 is the snare, note 38 on string 5.
    f.pads->pads[9]->click();
    EXPECT_EQ(hits, (QList<std::pair<int, int>>{{38, 5}}));
}

TEST(PercussionPads, PagesOfPatterns)
{
    PadsFixture f;
    PercussionPads& pads = *f.pads;
    pads.percussionTrack = true;
    int refreshes = 0;
    // The names arrive through this callback while the mode is being switched, so the first page
    // can be filled at once. Twenty names make a full page of 16 and a second page of 4.
    pads.onRefreshPatterns = [&] {
        ++refreshes;
        pads.patternNames = f.names(20);
    };
    pads.togglePatternMode();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(pads.previousButton->isHidden());
    EXPECT_FALSE(pads.nextButton->isHidden());
    EXPECT_FALSE(pads.previousButton->isEnabled());
    EXPECT_TRUE(pads.nextButton->isEnabled());
    EXPECT_EQ(pads.pads[0]->text(), QStringLiteral("Groove 1"));

    pads.nextButton->click();
    EXPECT_EQ(pads.pageStart, 16);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pads.pads[size_t(i)]->text(), QStringLiteral("Groove %1").arg(17 + i));
        // One arg call replaces both places, so the name and the bar carry the same number.
        EXPECT_EQ(pads.pads[size_t(i)]->toolTip(), QStringLiteral("Groove %1 (bar %1)").arg(17 + i));
        EXPECT_TRUE(pads.pads[size_t(i)]->isEnabled());
    }
    // The other twelve pads of the last page are blanked, so no text from the first page is left,
    // and disabled.
    for (int i = 4; i < 16; ++i) {
        EXPECT_TRUE(pads.pads[size_t(i)]->text().isEmpty()) << i;
        EXPECT_FALSE(pads.pads[size_t(i)]->isEnabled()) << i;
    }
    EXPECT_FALSE(pads.nextButton->isEnabled());
    EXPECT_TRUE(pads.previousButton->isEnabled());

    QList<int> pasted;
    pads.onPastePattern = [&](int index) { pasted << index; };
    pads.onPadClicked(2);
    pads.onPadClicked(5);  // past the list
    // Pad 2 on this page is index 16 + 2 = 18. Pad 5 would be 21, beyond the last index 19, and
    // pastes nothing.
    EXPECT_EQ(pasted, QList<int>{18});

    pads.patternNames = f.names(16);
    // Sixteen names fit on one page, so a page far out of range falls back to the first, and the
    // arrows are hidden rather than disabled.
    pads.setPatternPage(99);
    EXPECT_EQ(pads.pageStart, 0);
    EXPECT_TRUE(pads.previousButton->isHidden());
    EXPECT_TRUE(pads.nextButton->isHidden());
}

TEST(PercussionPads, PatternModeEnablesPadsOnlyOnADrumTrack)
{
    PadsFixture f;
    PercussionPads& pads = *f.pads;
    pads.patternNames = f.names(3);
    // With no refresh callback set, the three names assigned above stay in place.
    pads.togglePatternMode();
    for (PercussionPad* pad : pads.pads)
        EXPECT_FALSE(pad->isEnabled());
    pads.percussionTrack = true;
    // The track kind is a plain field, so the pads have to be told to work out their enabled state
    // again.
    pads.updatePadsEnabled();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pads.pads[size_t(i)]->isEnabled(), i < 3) << i;
    QList<int> pasted;
    pads.onPastePattern = [&](int index) { pasted << index; };
    // updatePadsEnabled is not called this time, so the click handler has to check the track kind
    // itself.
    pads.percussionTrack = false;
    pads.onPadClicked(0);
    EXPECT_TRUE(pasted.isEmpty());
}

TEST(PercussionPads, EditorCancelKeepsAcceptWritesTheZeroBasedKeys)
{
    PadsFixture f;
    PercussionPads& pads = *f.pads;
    pads.editButton->click();
    ASSERT_TRUE(pads.editMode);
    EXPECT_TRUE(pads.pads[5]->editMode);
    QList<int> hits;
    pads.onPadHit = [&](int note, int) { hits << note; };

    // The sound is changed before the cancel, so a dialog that applied changes at once would be
    // caught by the note check below.
    answerPadEditor([](QDialog* dialog) {
        dialog->findChild<QComboBox*>(QStringLiteral("PercussionPadSound"))->setCurrentIndex(42);
        dialog->reject();
    });
    pads.onPadClicked(5);
    EXPECT_EQ(pads.pads[5]->note, 50);
    // A cancelled edit leaves no key in the file, so the pad still follows its default.
    EXPECT_FALSE(QSettings(f.path, QSettings::IniFormat).contains(QStringLiteral("Percussion/Pad5/Note")));

    answerPadEditor([](QDialog* dialog) {
        auto* sound = dialog->findChild<QComboBox*>(QStringLiteral("PercussionPadSound"));
        // The list has one entry for each MIDI note, so an entry's index is its note number. It
        // opens at 50, the pad's current note, which also shows that the cancelled 42 was not
        // kept.
        EXPECT_EQ(sound->count(), 128);
        EXPECT_EQ(sound->currentIndex(), 50);
        EXPECT_EQ(sound->itemText(42), QStringLiteral("42 - Closed Hi-Hat"));
        sound->setCurrentIndex(42);
        dialog->findChild<QSpinBox*>(QStringLiteral("PercussionPadString"))->setValue(3);
        dialog->accept();
    });
    pads.onPadClicked(5);
    EXPECT_TRUE(hits.isEmpty());  // edit mode never hits
    EXPECT_EQ(pads.pads[5]->note, 42);
    EXPECT_EQ(pads.pads[5]->string, 3);
    EXPECT_EQ(pads.pads[5]->text(), QStringLiteral("Closed Hi-Hat"));
    QSettings s(f.path, QSettings::IniFormat);
    // The key uses the pad's index from 0, so pads[5] is stored as Pad5 and not as Pad6.
    EXPECT_EQ(s.value(QStringLiteral("Percussion/Pad5/Note")).toInt(), 42);
    EXPECT_EQ(s.value(QStringLiteral("Percussion/Pad5/String")).toInt(), 3);
}

TEST(PercussionPads, EnteringPatternModeEndsEditModeAndTheEditButtonOpensTheEditor)
{
    PadsFixture f;
    PercussionPads& pads = *f.pads;
    pads.editButton->click();
    ASSERT_TRUE(pads.editMode);
    // Lit by hand, so the check below can tell that changing modes clears it.
    pads.pads[2]->lit = true;
    pads.togglePatternMode();
    EXPECT_FALSE(pads.editMode);
    EXPECT_FALSE(pads.editButton->isChecked());
    EXPECT_FALSE(pads.pads[2]->editMode);
    EXPECT_FALSE(pads.pads[2]->lit);
    EXPECT_EQ(pads.editButton->toolTip(), QStringLiteral("Open Drum Patterns.gp5 in a new window"));
    EXPECT_EQ(pads.patternsButton->text(), QStringLiteral("Notes"));
    int opened = 0;
    pads.onOpenPatternEditor = [&] { ++opened; };
    // In pattern mode the same button opens the pattern file and must not switch on edit mode.
    pads.editButton->click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(pads.editMode);
    pads.togglePatternMode();
    EXPECT_EQ(pads.patternsButton->text(), QStringLiteral("Patterns"));
    EXPECT_EQ(pads.editButton->toolTip(), QStringLiteral("Edit individual drum pad assignments"));
    // Back in note mode the button edits pads again, and the count of opened editors stays at 1.
    pads.editButton->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(pads.editMode);
}

TEST(PercussionPads, PatternNamesShowAsPlainTextAndLitPadsPaintHighlighted)
{
    PadsFixture f;
    PercussionPads& pads = *f.pads;
    pads.percussionTrack = true;
    pads.patternNames = {QStringLiteral("<b>x")};
    pads.togglePatternMode();
    const QString tip = pads.pads[0]->toolTip();
    // Qt shows a tooltip that looks like markup as rich text, so the name is escaped to keep its
    // tags visible. A name without markup passes through unchanged, as the next check shows.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;x (bar 1)"))) << tip.toStdString();
    EXPECT_EQ(tavlo::plainToolTip(QStringLiteral("Rock (bar 2)")), QStringLiteral("Rock (bar 2)"));

    QFont font;
    font.setPixelSize(9);
    // The fixed pixel size and the narrow width of 30 force a break. However long the name is, the
    // label has at most two lines, so one newline, and the blanks at the start are removed.
    const QString two = tavlo::padPatternText(QStringLiteral("  Rock   Sixteenths Half-Time Extended Groove "), font, 30);
    EXPECT_EQ(two.count(QLatin1Char('\n')), 1);
    EXPECT_FALSE(two.startsWith(QLatin1Char(' ')));
    EXPECT_EQ(tavlo::padPatternText(QStringLiteral("Ska"), font, 60), QStringLiteral("Ska"));

    // Leaves pattern mode so that the two images differ by the lit flag alone. Each grab paints
    // the pad anew, so setting the field is enough.
    pads.togglePatternMode();
    PercussionPad* pad = pads.pads[0];
    const QImage plain = pad->grab().toImage();
    pad->lit = true;
    const QImage lit = pad->grab().toImage();
    EXPECT_NE(plain.pixel(38, 12), lit.pixel(38, 12));
    EXPECT_EQ(lit.size(), QSize(76, 52));
}

TEST(PercussionPads, AnAmpersandInAPatternNameIsTextNotAMnemonic)
{
    PadsFixture f;
    PercussionPads& pads = *f.pads;
    pads.percussionTrack = true;
    // Qt buttons take a letter after a single ampersand as a shortcut, so "R&B" would claim Alt+B
    // and lose the character on screen.
    pads.patternNames = {QStringLiteral("R&B"), QStringLiteral("Rock & Roll"), QStringLiteral("Funk")};
    pads.togglePatternMode();
    // The text reads back with its single ampersand, as callers expect, while the button must
    // still have no shortcut.
    EXPECT_EQ(pads.pads[0]->text(), QStringLiteral("R&B"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pads.pads[size_t(i)]->shortcut().isEmpty())
            << i << ": " << pads.pads[size_t(i)]->shortcut().toString().toStdString();
    // The note labels are set again here, and no shortcut may remain from the pattern names.
    pads.togglePatternMode();
    for (PercussionPad* pad : pads.pads)
        EXPECT_TRUE(pad->shortcut().isEmpty()) << pad->objectName().toStdString();
}
