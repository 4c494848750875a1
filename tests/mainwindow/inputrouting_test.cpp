// Digit keys and the wheel wherever focus and pointer are, and the score and
// piano-roll context menus.

#include "call_log.h"
#include "commandtest.h"

#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "model/access.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

using tavlo::Json;
using tavlo::callLog;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// A shown, active window with a score and the score view focused.
struct ActiveWindow : CommandWindow {
    explicit ActiveWindow(const Json& doc = makeDocument(3, 4))
    {
        install(doc);
        window->resize(1000, 800);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
        window->scorePage->setFocus(Qt::OtherFocusReason);
        tavlo::test::recordCalls();
    }
    ~ActiveWindow() { window->hide(); }

    // Key press of `key` to the focus widget, as the platform would send it
    // (shortcut override first); true when the press was consumed.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text);
        QCoreApplication::sendEvent(target, &override);
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted() && !callLog().contains(QStringLiteral("forwardScoreKey(%1, %2)").arg(key).arg(int(modifiers)));
    }

    int forwarded(int key) const
    {
        return int(callLog().filter(QStringLiteral("forwardScoreKey(%1,").arg(key)).size());
    }

    // Wheel event at a widget's centre, delivered as the platform would.
    void wheel(QWidget* over, QPoint angle, QPoint pixels = QPoint(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF local = QPointF(over->rect().center());
        QWheelEvent event(local, over->mapToGlobal(local), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(over, &event);
    }
};

// Counts an action's triggers while alive.
struct TriggerCount {
    explicit TriggerCount(QAction* a) : action(a)
    {
        connection = QObject::connect(action, &QAction::triggered, [this] { ++count; });
    }
    ~TriggerCount() { QObject::disconnect(connection); }
    QAction* action;
    QMetaObject::Connection connection;
    int count = 0;
};

}  // namespace

TEST(DigitRouting, DigitsReachTheScoreOrTheActionOfTheirShortcut)
{
    ActiveWindow w;
    MainWindow& window = *w.window;
    // No action on plain "5": the score view gets it.
    for (QAction* action : std::as_const(window.actionRegistry.actions()))
        if (action->shortcut() == QKeySequence(Qt::Key_5))
            action->setShortcut(QKeySequence());
    w.press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    EXPECT_EQ(w.forwarded(Qt::Key_5), 1);

    QAction* selectAll = w.action("Edit_SelectAll");
    ASSERT_NE(selectAll, nullptr);
    selectAll->setShortcut(QKeySequence(Qt::Key_5));
    {
        TriggerCount count(selectAll);
        tavlo::test::recordCalls();
        w.press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        EXPECT_EQ(count.count, 1);
        EXPECT_EQ(w.forwarded(Qt::Key_5), 0);
        EXPECT_EQ(QApplication::focusWidget(), window.scorePage);
    }
    // Disabled: skipped, the digit goes on.
    selectAll->setEnabled(false);
    {
        TriggerCount count(selectAll);
        tavlo::test::recordCalls();
        w.press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        EXPECT_EQ(count.count, 0);
        EXPECT_EQ(w.forwarded(Qt::Key_5), 1);
    }
    selectAll->setEnabled(true);
    // A two-chord sequence starting with the digit never matches.
    selectAll->setShortcut(QKeySequence(Qt::Key_5, Qt::Key_6));
    {
        TriggerCount count(selectAll);
        tavlo::test::recordCalls();
        w.press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        EXPECT_EQ(count.count, 0);
        EXPECT_EQ(w.forwarded(Qt::Key_5), 1);
    }
    // A keypad digit matches only a keypad shortcut.
    selectAll->setShortcut(QKeySequence(Qt::Key_5));
    {
        TriggerCount count(selectAll);
        w.press(Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"));
        EXPECT_EQ(count.count, 0);
        selectAll->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_5));
        w.press(Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"));
        EXPECT_EQ(count.count, 1);
    }
    selectAll->setShortcut(QKeySequence());
}

TEST(DigitRouting, OneKeyOnTwoActionsRunsTheFirstMadeEveryTime)
{
    ActiveWindow w;
    MainWindow& window = *w.window;
    for (QAction* action : std::as_const(window.actionRegistry.actions()))
        if (action->shortcut() == QKeySequence(Qt::Key_7))
            action->setShortcut(QKeySequence());
    // Two enabled actions, the earlier one in creation order first.
    QStringList picked;
    for (const QString& id : std::as_const(window.actionRegistry.actionOrder())) {
        QAction* action = window.actionRegistry.action(id);
        if (action && action->isEnabled() && (id == QLatin1String("Edit_SelectAll") || id == QLatin1String("Marker_Insert")))
            picked << id;
    }
    ASSERT_EQ(picked.size(), 2);
    QAction* first = window.actionRegistry.action(picked[0]);
    QAction* second = window.actionRegistry.action(picked[1]);
    second->setShortcut(QKeySequence(Qt::Key_7));
    first->setShortcut(QKeySequence(Qt::Key_7));
    TriggerCount firstCount(first);
    TriggerCount secondCount(second);
    BoxCloser closer;
    closer.closeEveryDialog = true;
    for (int i = 0; i < 3; ++i)
        w.press(Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    EXPECT_EQ(firstCount.count, 3);
    EXPECT_EQ(secondCount.count, 0);
    first->setShortcut(QKeySequence());
    second->setShortcut(QKeySequence());
}

TEST(DigitRouting, TextFieldsModalDialogsAndOtherWindowsKeepTheirDigits)
{
    ActiveWindow w;
    MainWindow& window = *w.window;
    QAction* selectAll = w.action("Edit_SelectAll");
    selectAll->setShortcut(QKeySequence(Qt::Key_3));
    TriggerCount count(selectAll);

    auto* line = new QLineEdit(&window);
    auto* spin = new QSpinBox(&window);
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)}) {
        field->show();
        field->setFocus(Qt::OtherFocusReason);
        w.press(Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    }
    EXPECT_EQ(count.count, 0);
    EXPECT_EQ(line->text(), QStringLiteral("3"));
    EXPECT_TRUE(spin->text().contains(QLatin1Char('3'))) << spin->text().toStdString();
    EXPECT_EQ(combo->currentText(), QStringLiteral("3"));

    // A modal dialog open over the window: not routed.
    window.scorePage->setFocus(Qt::OtherFocusReason);
    QDialog dialog(&window);
    QTimer::singleShot(0, &dialog, [&] {
        w.press(Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(count.count, 0);

    // Another window active: not routed.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QKeyEvent event(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    QCoreApplication::sendEvent(window.scorePage, &event);
    EXPECT_EQ(count.count, 0);
    selectAll->setShortcut(QKeySequence());
}

TEST(WheelRouting, TrackColumnScrollsBothTablesAndTheRestReachesTheScore)
{
    ActiveWindow w(makeDocument(30, 4));
    MainWindow& window = *w.window;
    ASSERT_EQ(window.trackMixer->verticalHeader()->defaultSectionSize(), 24);
    QScrollBar* overview = window.trackOverview->verticalScrollBar();
    QScrollBar* table = window.trackMixer->verticalScrollBar();
    ASSERT_GE(overview->maximum(), 172);
    overview->setValue(100);
    w.wheel(window.trackMixer->viewport(), QPoint(0, -120));
    EXPECT_EQ(overview->value(), 172);
    EXPECT_EQ(table->value(), 172);
    w.wheel(window.trackMixer->viewport(), QPoint(0, 120), QPoint(0, 15));
    EXPECT_EQ(overview->value(), 157);

    // Over a toolbar, the status bar or the overview: the score area's copy,
    // Control zooming one step.
    ASSERT_FALSE(window.actionRegistry.toolbars().isEmpty());
    const QList<QWidget*> elsewhere = {window.actionRegistry.toolbars().cbegin().value(), window.statusBar(),
                                       window.trackOverview->viewport()};
    for (QWidget* over : elsewhere) {
        ASSERT_NE(over, nullptr);
        const int zoom = window.zoomCombo->currentIndex();
        w.wheel(over, QPoint(0, 120), QPoint(), Qt::ControlModifier);
        EXPECT_EQ(window.zoomCombo->currentIndex(), zoom + 1) << over->objectName().toStdString();
        EXPECT_FALSE(window.forwardingWheel);
    }
    QScrollBar* score = window.scoreArea->verticalScrollBar();
    score->setValue(0);
    ASSERT_GT(score->maximum(), 0);
    w.wheel(window.statusBar(), QPoint(0, -120));
    EXPECT_GT(score->value(), 0);
    EXPECT_EQ(overview->value(), 157);

    // The piano roll layout: the piano roll's own handling only.
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
    tavlo::test::recordCalls();
    const int zoom = window.zoomCombo->currentIndex();
    const double rollZoom = window.pianoRoll->horizontalZoom;
    w.wheel(window.pianoRoll, QPoint(0, 120), QPoint(), Qt::ControlModifier);
    EXPECT_NEAR(window.pianoRoll->horizontalZoom, rollZoom + 0.05, 1e-9) << "the piano roll zoomed";
    EXPECT_EQ(window.zoomCombo->currentIndex(), zoom);
}

TEST(ContextMenus, AddNoteListsTheFretsOfTheCursorString)
{
    struct Case {
        const char* name;
        std::function<void(Json& track)> edit;
        int cursorString;
        int last;            // last listed fret, -1 none
        int firstDisabled;   // first fret at pitch 128 or more, -1 none
    };
    const Case cases[] = {
        {"capo 2 on 24 frets", [](Json& t) { t["offset"] = 2; }, 1, 22, -1},
        {"fretCount 36", [](Json& t) { t["fretCount"] = 36; }, 1, 30, -1},
        {"banjo fifth string",
         [](Json& t) {
             t["isBanjoTrack"] = true;
             t["strings"].erase(5);
         },
         5, 19, -1},
        {"high string", [](Json& t) { t["strings"][0]["value"] = 120; }, 1, 24, 8},
        {"cursor string beyond the track", [](Json&) {}, 9, 24, -1},
    };
    for (const Case& c : cases) {
        Json doc = makeDocument(1, 2);
        c.edit(tavlo::trackRecord(doc, 0));
        CommandWindow w;
        w.install(doc);
        MainWindow& window = *w.window;
        { tavlo::Cursor moved = window.scorePage->editCursor(); moved.string = c.cursorString; window.scorePage->setCursor(moved); }
        QStringList frets;
        QStringList disabled;
        BoxCloser closer;
        closer.answers.insert(QStringLiteral("ScoreContextMenu"), [&](QWidget* menu) {
            auto* sub = menu->findChild<QMenu*>(QStringLiteral("Context_Fret"));
            if (!sub)
                return;
            EXPECT_EQ(sub->title(), QStringLiteral("Add Note"));
            for (QAction* entry : sub->actions()) {
                frets << entry->text();
                if (!entry->isEnabled())
                    disabled << entry->text();
                EXPECT_EQ(entry->objectName(), QStringLiteral("Context_Fret_") + entry->text());
            }
        });
        window.scoreContextMenu(QPoint(10, 10));
        ASSERT_EQ(closer.closed, QStringList{QStringLiteral("ScoreContextMenu")}) << c.name;
        ASSERT_EQ(frets.size(), c.last + 1) << c.name;
        EXPECT_EQ(frets.front(), QStringLiteral("0")) << c.name;
        EXPECT_EQ(frets.back(), QString::number(c.last)) << c.name;
        EXPECT_EQ(disabled.value(0), c.firstDisabled < 0 ? QString() : QString::number(c.firstDisabled)) << c.name;
    }
}

TEST(ContextMenus, SelectionNotationStaffAndPercussionHaveNoAddNote)
{
    struct Case {
        const char* name;
        bool selecting, onNotation, percussion, blocked;
    };
    const Case cases[] = {
        {"plain", false, false, false, false},
        {"selection", true, false, false, false},
        {"notation staff", false, true, false, false},
        {"percussion", false, false, true, false},
        {"playback blocks", false, false, false, true},
    };
    for (const Case& c : cases) {
        Json doc = makeDocument(1, 2);
        tavlo::trackRecord(doc, 0)["isPercussionTrack"] = c.percussion;
        CommandWindow w;
        w.install(doc);
        MainWindow& window = *w.window;
        window.scorePage->setSelectionActive(c.selecting);
        window.scorePage->setCursorOnNotation(c.onNotation);
        window.transport.setPlaying(c.blocked);
        window.transport.playbackPlayer().running = c.blocked;
        bool hasFrets = false;
        bool anyFretEnabled = false;
        QHash<QString, bool> enabled;
        BoxCloser closer;
        closer.answers.insert(QStringLiteral("ScoreContextMenu"), [&](QWidget* menu) {
            if (auto* sub = menu->findChild<QMenu*>(QStringLiteral("Context_Fret"))) {
                hasFrets = true;
                for (QAction* entry : sub->actions())
                    anyFretEnabled = anyFretEnabled || entry->isEnabled();
            }
            for (QAction* entry : menu->actions())
                if (!entry->objectName().isEmpty())
                    enabled.insert(entry->objectName(), entry->isEnabled());
        });
        window.scoreContextMenu(QPoint(10, 10));
        window.transport.setPlaying(false);
        window.transport.playbackPlayer().running = false;
        EXPECT_EQ(hasFrets, !c.selecting && !c.onNotation && !c.percussion) << c.name;
        if (c.blocked) {
            EXPECT_FALSE(anyFretEnabled) << c.name;
        }
        for (const char* id : {"Context_Bar_Insert", "Context_Beat_MixTable", "Context_Beat_ChordDiagram", "Context_Beat_Text"}) {
            ASSERT_TRUE(enabled.contains(QLatin1String(id))) << c.name << " " << id;
            if (c.selecting) {
                EXPECT_FALSE(enabled.value(QLatin1String(id))) << c.name << " " << id;
            }
        }
        EXPECT_TRUE(enabled.contains(QStringLiteral("Context_Edit_Copy"))) << c.name;
    }
}

TEST(ContextMenus, EntriesTriggerTheirWindowActionAndMissingIdsHaveNone)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    QAction* text = window.actionRegistry.take(QStringLiteral("Beat_Text"));
    ASSERT_NE(text, nullptr);
    QStringList names;
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("ScoreContextMenu"), [&](QWidget* menu) {
        for (QAction* entry : menu->actions())
            names << entry->objectName();
        if (auto* all = menu->findChild<QAction*>(QStringLiteral("Context_Edit_SelectAll")))
            all->trigger();
    });
    window.scoreContextMenu(QPoint(10, 10));
    window.actionRegistry.add(QStringLiteral("Beat_Text"), text);
    EXPECT_FALSE(names.contains(QStringLiteral("Context_Beat_Text")));
    EXPECT_TRUE(names.contains(QStringLiteral("Context_Beat_ChordDiagram")));
    EXPECT_TRUE(window.scorePage->selection().active);

    // No menu without a score or while saving.
    closer.closed.clear();
    window.session.setSaving(true);
    window.scoreContextMenu(QPoint(10, 10));
    window.session.setSaving(false);
    EXPECT_TRUE(closer.closed.isEmpty());
}

TEST(ContextMenus, PianoRollMenuNeedsSelectedNotes)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    auto* canvas = window.pianoRoll->canvas;
    int menus = 0;
    QHash<QString, bool> enabled;
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("PianoRollEffectsMenu"), [&](QWidget* menu) {
        ++menus;
        const QList<QMenu*> subs = menu->findChildren<QMenu*>();
        ASSERT_GE(subs.size(), 2);
        EXPECT_EQ(subs[0]->title(), QStringLiteral("Note Effects"));
        EXPECT_EQ(subs[1]->title(), QStringLiteral("Beat Effects"));
        for (QMenu* sub : subs)
            for (QAction* entry : sub->actions())
                enabled.insert(entry->objectName(), entry->isEnabled());
    });
    window.pianoRollContextMenu(QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(menus, 0);

    canvas->presetSelection = {PianoRollEdit{.beat = 0, .note = 0, .pitch = 67, .tick = 960}};
    window.pianoRollContextMenu(QPoint(10, 10));
    EXPECT_EQ(menus, 1);
    const SelectionNoteTypes flags = window.selectionNoteTypes(canvas->presetSelection);
    ASSERT_FALSE(enabled.isEmpty());
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it) {
        const QString id = it.key().mid(8);
        QAction* action = window.actionRegistry.action(id);
        ASSERT_NE(action, nullptr) << id.toStdString();
        EXPECT_EQ(it.value(), action->isEnabled() && tavlo::pianoRollEffectAvailable(id, flags)) << id.toStdString();
    }
}
