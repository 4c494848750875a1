// Modal shift: degree mapping, counting, refusal, scale menus, detection and settings.

#include "edit_documents.h"
#include "dialogs/modalshift.h"
#include "dialogs/scaledetection.h"
#include "theory/scales.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace tavlo;
using dialogs::ModalShift;

namespace {

int scaleNamed(const char* name)
{
    const auto& library = scales::library();
    for (size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String(name))
            return int(i);
    ADD_FAILURE() << "no scale " << name;
    return 0;
}

// One bar with one eighth-note beat per given note, standard tuning unless changed.
Json songWith(std::vector<Json> notes)
{
    Json document = test::documentWith(1);
    Json beats = Json::array();
    for (const Json& n : notes)
        beats.push_back(test::beat(test::duration(8), 1, {n}));
    test::beatsOf(document, 0, 0) = beats;
    editing::rebuildTimeline(document);
    return document["song"];
}

// Every note of the first bar, in beat order.
std::vector<Json> notesOf(const Json& song)
{
    std::vector<Json> out;
    for (const Json& b : song["tracks"][0]["measures"][0]["voices"][0]["beats"])
        for (const Json& n : b["notes"])
            out.push_back(n);
    return out;
}

// Sounding pitches of the first bar (capo 0), sorted.
std::vector<int> pitches(const Json& song)
{
    const Json& track = song["tracks"][0];
    std::vector<int> out;
    for (const Json& n : notesOf(song))
        out.push_back(track["strings"][n["string"].get<size_t>() - 1]["value"].get<int>() + n["value"].get<int>());
    std::sort(out.begin(), out.end());
    return out;
}

// C D E F G A B from C4 on standard tuning.
std::vector<Json> cMajorRun()
{
    return {test::note(2, 1), test::note(2, 3), test::note(1, 0), test::note(1, 1),
            test::note(1, 3), test::note(1, 5), test::note(1, 7)};
}

ModalShift* shiftFrom(const Json& song, const char* from, const char* to)
{
    auto* d = new ModalShift(song, 0, 0, nullptr, QString(), {});
    d->setCurrentScale(0, scaleNamed(from));
    d->targetScale->setProperty("ScaleIndex", scaleNamed(to));
    return d;
}

// Polls for a visible top-level widget of class T and runs `answer` on it.
template <class T>
void answerNext(std::function<void(T*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=, tries = 0]() mutable {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* t = qobject_cast<T*>(w);
            if (t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                answer(t);
                return;
            }
        }
        if (++tries >= 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

}  // namespace

TEST(ModalShift, MapsDegreesOfTheCurrentScaleOntoTheTarget)
{
    {
        std::unique_ptr<ModalShift> d(shiftFrom(songWith(cMajorRun()), "Major Scale", "Dorian Mode"));
        EXPECT_EQ(d->matching->text(), "7/7 notes matching");
        d->accept();
        ASSERT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(pitches(d->shifted()), (std::vector<int>{60, 62, 63, 65, 67, 69, 70}));
    }
    {
        std::vector<Json> run = cMajorRun();
        run.push_back(test::note(1, 2));  // F#4 lies outside
        std::unique_ptr<ModalShift> d(shiftFrom(songWith(run), "Major Scale", "Major Scale"));
        EXPECT_EQ(d->matching->text(), "7/8 notes matching");
        d->accept();
        EXPECT_EQ(pitches(d->shifted()), pitches(songWith(run)));  // same scale: same pitches
    }
    {
        // A pentatonic target has no sixth and seventh degree: A and B stay.
        std::unique_ptr<ModalShift> d(shiftFrom(songWith(cMajorRun()), "Major Scale", "Pentatonic Major Scale"));
        d->accept();
        // F and G take the pentatonic's fourth and fifth entries (G and A).
        EXPECT_EQ(pitches(d->shifted()), (std::vector<int>{60, 62, 64, 67, 69, 69, 71}));
    }
    {
        // The default target "Natural Minor": the open low E maps below the
        // lowest string and rises an octave to string 6 fret 11.
        ModalShift d(songWith({test::note(6, 0)}), 0, 0, nullptr, QString(), {});
        d.setCurrentScale(0, scaleNamed("Major Scale"));
        EXPECT_EQ(d.targetScale->text(), "Natural Minor");
        d.accept();
        const Json n = notesOf(d.shifted())[0];
        EXPECT_EQ(n["string"], 6);
        EXPECT_EQ(n["value"], 11);
    }
}

TEST(ModalShift, DeadNotesGracesAndTrills)
{
    // E4 with a grace at fret 7 (B4) and a trill at fret 12 (E5); a trill is
    // mapped even when marked dead.
    Json grace = test::note(1, 0);
    grace["effect"]["grace"] = Json::parse(R"({"fret": 7, "isDead": false})");
    grace["effect"]["trill"] = Json::parse(R"({"fret": 12, "isDead": true})");
    Json deadGrace = test::note(2, 5);  // E4 with a dead grace at fret 5
    deadGrace["effect"]["grace"] = Json::parse(R"({"fret": 5, "isDead": true})");
    std::unique_ptr<ModalShift> d(
        shiftFrom(songWith({grace, deadGrace, test::note(3, 9, 3)}), "Major Scale", "Dorian Mode"));
    EXPECT_EQ(d->matching->text(), "2/2 notes matching");  // the dead note is not counted
    d->accept();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    const std::vector<Json> notes = notesOf(d->shifted());
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[2]["string"], 3);
    EXPECT_EQ(notes[2]["value"], 9);  // the dead note keeps its fret
    int graceFret = -1;
    int trillFret = -1;
    int deadGraceFret = -1;
    for (const Json& n : notes) {
        if (n["effect"]["trill"].is_object())
            trillFret = n["effect"]["trill"]["fret"].get<int>();
        if (n["effect"]["grace"].is_object() && !n["effect"]["grace"]["isDead"].get<bool>())
            graceFret = n["effect"]["grace"]["fret"].get<int>();
        if (n["effect"]["grace"].is_object() && n["effect"]["grace"]["isDead"].get<bool>())
            deadGraceFret = n["effect"]["grace"]["fret"].get<int>();
    }
    EXPECT_NE(graceFret, -1);
    EXPECT_NE(trillFret, -1);
    EXPECT_EQ(deadGraceFret, 5);
    // Before re-fretting on string 1 the grace is 6 (Bb4) and the trill 11
    // (Eb5); re-fretting keeps their pitches relative to their note's string.
    EXPECT_EQ(trillFret - graceFret, 5);
}

TEST(ModalShift, RefusalKeepsTheDialogOpen)
{
    Json song = songWith({test::note(1, 7)});
    Json& track = song["tracks"][0];
    track["strings"] = Json::array({track["strings"][0]});
    track["strings"][0]["value"] = 120;
    ModalShift d(song, 0, 0, nullptr, QString(), {});
    d.setCurrentScale(0, scaleNamed("Major Scale"));
    d.targetScale->setProperty("ScaleIndex", scaleNamed("Whole Tone Scale"));
    d.show();
    QString seen;
    answerNext<QMessageBox>([&](QMessageBox* box) {
        seen = box->windowTitle() + "|" + box->text();
        box->done(QMessageBox::Ok);
    });
    d.accept();
    EXPECT_EQ(seen, "Modal Shift|The shifted notes cannot fit the track's strings or exceed MIDI note 127. Choose "
                    "another scale or scope.");
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.shifted().is_null());
    d.reject();
}

TEST(ModalShift, CurrentScaleMenusAndRememberedRoot)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath("settings.ini");
    {
        ModalShift d(songWith(cMajorRun()), 0, 0, nullptr, settings, {});
        for (const auto& [root, scale] : {std::pair{12, 0}, {0, -1}, {0, 90}, {-1, 3}}) {
            d.setCurrentScale(root, scale);
            EXPECT_EQ(d.root->currentIndex(), 0) << root << " " << scale;
            EXPECT_EQ(d.sourceScale->property("ScaleIndex").toInt(), 0) << root << " " << scale;
        }
        d.setCurrentScale(2, 48);
        EXPECT_EQ(d.root->currentText(), "D");
        EXPECT_EQ(d.sourceScale->text(), "Dorian Mode");

        QStringList titles;
        for (QAction* entry : d.targetScale->menu()->actions())
            titles << entry->text();
        EXPECT_EQ(titles, (QStringList{"Major && Minor", "Major Modes", "Minor Modes", "Arpeggios", "Pentatonic Modes",
                                       "Blues", "Symmetric Scales", "Exotic Scales"}));
        // Choosing from a menu sets the button and recounts.
        QAction* chosen = d.sourceScale->menu()->actions()[0]->menu()->actions().value(0);
        ASSERT_NE(chosen, nullptr);
        chosen->trigger();
        EXPECT_EQ(d.sourceScale->property("ScaleIndex").toInt(), chosen->data().toInt());
        d.reject();
    }
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("ModalShift/Root").toInt(), 2);
    ModalShift again(songWith(cMajorRun()), 0, 0, nullptr, settings, {});
    EXPECT_EQ(again.root->currentText(), "D");
}

TEST(ModalShift, DetectTakesTheRangeAndSetsTheCurrentScale)
{
    ModalShift d(songWith(cMajorRun()), 0, 0, nullptr, QString(), {});
    d.setCurrentScale(5, 0);
    d.scope.barRange->setChecked(true);
    bool basicChecked = false;
    bool basicEnabled = true;
    bool barRange = false;
    answerNext<dialogs::IntelligentScaleDetection>([&](dialogs::IntelligentScaleDetection* detection) {
        basicChecked = detection->basicOnly->isChecked();
        basicEnabled = detection->basicOnly->isEnabled();
        barRange = detection->barRange->isChecked();
        detection->results->setCurrentItem(detection->results->topLevelItem(0));
        detection->setScale->click();
    });
    d.detect->click();
    EXPECT_TRUE(basicChecked);
    EXPECT_FALSE(basicEnabled);
    EXPECT_TRUE(barRange);
    EXPECT_EQ(d.root->currentText(), "C");
    EXPECT_EQ(d.sourceScale->text(), "Ionian Mode");
    EXPECT_EQ(d.matching->text(), "7/7 notes matching");
}

TEST(ModalShift, BanjoShortStringAndNotesOffTheStrings)
{
    // Banjo (62, 59, 55, 50, 67), capo 7: string 5 fret 7 sounds E5 (67 + 2 + 7);
    // Major to Dorian lowers it to Eb5, fret 6.
    Json banjo = songWith({test::note(5, 7)});
    Json& track = banjo["tracks"][0];
    Json strings = Json::array();
    for (int pitch : {62, 59, 55, 50, 67}) {
        Json s = track["strings"][0];
        s["value"] = pitch;
        strings.push_back(s);
    }
    track["strings"] = strings;
    track["isBanjoTrack"] = true;
    track["offset"] = 7;
    std::unique_ptr<ModalShift> d(shiftFrom(banjo, "Major Scale", "Dorian Mode"));
    d->accept();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    const Json n = notesOf(d->shifted())[0];
    EXPECT_EQ(n["string"], 5);
    EXPECT_EQ(n["value"], 6);

    // String 9 of six is not counted; re-fretting cannot place it, so the
    // shift is refused with a plain text and nothing changes.
    std::unique_ptr<ModalShift> off(shiftFrom(songWith({test::note(9, 4), test::note(1, 0)}), "Major Scale", "Dorian Mode"));
    EXPECT_EQ(off->matching->text(), "1/1 notes matching");
    off->show();
    QString seen;
    answerNext<QMessageBox>([&](QMessageBox* box) {
        seen = box->windowTitle() + "|" + box->text();
        box->done(QMessageBox::Ok);
    });
    off->accept();
    EXPECT_EQ(seen, "Modal Shift|A note lies on a string this track does not have.");
    EXPECT_TRUE(off->isVisible());
    EXPECT_TRUE(off->shifted().is_null());
    off->reject();
}
