// The instrument panes on their toolbars without a window: a recording host
// sees the drum pads' shortcuts and the toolbars' shown state.

#include "panes/instrumentpanes.h"
#include "panes/instrumenttoolbar.h"
#include "panes/percussionpads.h"
#include "playback/transport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records what the panes ask of the window; there is no score.
class RecordingHost : public tavlo::InstrumentPanesHost {
public:
    // With no score, no page and no lock, what a pad does in these tests depends on the pads' own
    // state and on the blocked flag.
    const tavlo::Score* panesScore() const override { return nullptr; }
    ScorePage* panesPage() const override { return nullptr; }
    bool panesLocked() const override { return false; }
    int panesTransposition(int) const override { return 0; }
    bool pianoRollShown() const override { return false; }
    void showPianoRollNotes(int, const std::set<int>&) override {}
    void instrumentViewComputed() override {}
    QString panesSettingsFile() const override { return settingsFile; }
    void showKeyboardScales() override {}
    void enterKeyboardPitch(int) override {}
    void enterFretboardNote(int, int) override {}
    // Stored as note/string, so the snare pad is recorded as "38/5".
    void enterPercussionNote(int note, int string) override { entered << QStringLiteral("%1/%2").arg(note).arg(string); }
    void drumPatterns(int pattern, bool openEditor, bool) override
    {
        // Records pastes alone: a request to open the editor or a negative index leaves the list
        // unchanged.
        if (!openEditor && pattern >= 0)
            pasted << pattern;
    }
    bool panesPlaybackBlocked() const override { return blocked; }
    // The flag is formatted as a number, so hiding the keyboard reads "View_Keyboard=0".
    void checkPaneAction(const QString& id, bool on) override { actions << QStringLiteral("%1=%2").arg(id).arg(on); }
    bool panesWindowShown() const override { return shown; }
    void panesLayoutChanged() override { ++layoutChanges; }

    QString settingsFile;
    bool blocked = false;
    bool shown = true;
    QStringList entered;
    QList<int> pasted;
    QStringList actions;
    int layoutChanges = 0;
};

// Members are destroyed in reverse order, so the panes go first, while the host, the transport and
// the parent widget they were given still exist. Keep panes last.
struct PanesFixture {
    PanesFixture()
    {
        // The path has to be set before the panes are attached and built, so that they find the
        // temporary file whenever they ask the host for it.
        host.settingsFile = dir.filePath(QStringLiteral("TavloGuitar.ini"));
        panes.attach(host, transport);
        panes.buildPercussion(&parent);
        panes.finishPercussion();
    }
    QTemporaryDir dir;
    RecordingHost host;
    tavlo::midi::Transport transport;
    QWidget parent;
    tavlo::InstrumentPanes panes;
};

TEST(PaneToolbarsHost, APadShortcutStrikesItsDrumOrPastesThePatternItShows)
{
    // A pattern index is pageStart + pad. With 20 patterns the last index is 19: on the second
    // page pad 3 gives 16 + 3 = 19, and pad 4 gives 20, which is past the end. Pads run from 0 to
    // 15, so -1 and 16 do nothing.
    struct Case {
        const char* name;
        bool patternMode;
        bool percussionTrack;
        int pageStart;
        int names;  // patterns in the library
        bool blocked;
        int pad;
        QStringList entered;
        QList<int> pasted;
    };
    const Case cases[] = {
        {"a drum", false, true, 0, 0, false, 9, {"38/5"}, {}},
        {"playback holds the score", false, true, 0, 0, true, 9, {}, {}},
        {"below the pads", false, true, 0, 0, false, -1, {}, {}},
        {"above the pads", false, true, 0, 0, false, 16, {}, {}},
        // In pattern mode the pad pastes the pattern of its page.
        {"first page", true, true, 0, 20, false, 3, {}, {3}},
        {"second page", true, true, 16, 20, false, 3, {}, {19}},
        {"past the last pattern", true, true, 16, 20, false, 4, {}, {}},
        {"a pitched track", true, false, 0, 20, false, 3, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps recorded entries and pad state from carrying over.
        PanesFixture f;
        PercussionPads& pads = *f.panes.percussionPads;
        // The state is set through the fields without switching modes, so hitPad has to decide
        // from their values at the moment of the strike.
        pads.patternMode = c.patternMode;
        pads.percussionTrack = c.percussionTrack;
        pads.pageStart = c.pageStart;
        for (int i = 1; i <= c.names; ++i)
            pads.patternNames << QStringLiteral("Groove %1").arg(i);
        f.host.blocked = c.blocked;
        f.panes.hitPad(c.pad);
        // Both lists are compared each time, so a pad that pastes must not enter a drum as well,
        // nor the other way round.
        EXPECT_EQ(f.host.entered, c.entered);
        EXPECT_EQ(f.host.pasted, c.pasted);
    }

    // Disabled pads enter nothing.
    PanesFixture f;
    // hitPad is called directly and not through a button click, so Qt does not filter it and the
    // disabled state has to be checked on the way.
    f.panes.percussionPads->setEnabled(false);
    f.panes.hitPad(9);
    EXPECT_TRUE(f.host.entered.isEmpty());
}

TEST(PaneToolbarsHost, TheShownStateIsStoredOnlyWhileTrackedAndTheWindowIsShown)
{
    struct Case {
        const char* name;
        bool tracked;
        bool windowShown;
        bool stored;
    };
    const Case cases[] = {
        {"before the layout is restored", false, true, false},
        {"the window is not shown", true, false, false},
        {"tracked and shown", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanesFixture f;
        f.panes.setVisibilityTracked(c.tracked);
        f.host.shown = c.windowShown;
        // One pane is shown and the other hidden, so that both values pass through to the action
        // and to the settings.
        f.panes.percussionVisibilityChanged(true);
        f.panes.keyboardVisibilityChanged(false);
        // The action follows in every case.
        EXPECT_EQ(f.host.actions, (QStringList{"View_DrumMachine=1", "View_Keyboard=0"}));
        QSettings s(f.host.settingsFile, QSettings::IniFormat);
        // Presence is tested by key, since a missing value would read as false just like a hidden
        // pane.
        EXPECT_EQ(s.contains(QStringLiteral("Percussion/Visible")), c.stored);
        EXPECT_EQ(s.contains(QStringLiteral("Keyboard/Visible")), c.stored);
        if (c.stored) {
            EXPECT_TRUE(s.value(QStringLiteral("Percussion/Visible")).toBool());
            EXPECT_FALSE(s.value(QStringLiteral("Keyboard/Visible")).toBool());
        }
        // Each stored change also reports one layout change, so two panes give 2; when nothing is
        // stored the layout counts as unchanged.
        EXPECT_EQ(f.host.layoutChanges, c.stored ? 2 : 0);
    }
}

}  // namespace
