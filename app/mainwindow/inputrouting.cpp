// Digit keys and the wheel wherever focus and pointer are, and the context
// menus of the score view and the piano roll.

#include "mainwindow/mainwindow.h"

#include "mainwindow/commandclasses.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "model/access.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Widgets that always get their digits.
bool takesText(const QWidget* widget)
{
    // No focused widget means nobody needs the digit, so it may run a shortcut.
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    // A combo box with a fixed list has no text to type into and does not keep its digits.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

// Returns the fallback for a record that is no object, a missing key or a value not stored as an
// integer, such as 24.0 or "24", so get<int>() is only reached with an integer.
int intField(const tavlo::Json& record, const char* key, int fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// The order here is the order in the piano roll's menu; ids without a registered action are left
// out there.
const char* const noteEffectIds[] = {
    "NoteEffect_GhostNote",      "NoteEffect_DeadNote",          "NoteEffect_Accent",
    "NoteEffect_HeavyAccent",    "NoteEffect_LetRing",           "NoteEffect_PalmMute",
    "NoteEffect_Staccato",       "NoteEffect_HammerOnPullOff",   "NoteEffect_Vibrato",
    "NoteEffect_Bend",           "NoteEffect_Trill",             "NoteEffect_GraceNote",
    "NoteEffect_Harmonic_Natural", "NoteEffect_Harmonic_Artificial", "NoteEffect_TremoloPicking_1",
    "NoteEffect_LegatoSlide",    "NoteEffect_ShiftSlide",        "Note_SoundDuration",
};

const char* const beatEffectIds[] = {
    "BeatEffect_WideVibrato", "BeatEffect_FadeIn",          "BeatEffect_Upstroke", "BeatEffect_Downstroke",
    "BeatEffect_PickStroke_Up", "BeatEffect_PickStroke_Down", "BeatEffect_Tapping",  "BeatEffect_Slap",
    "BeatEffect_Pop",         "BeatEffect_TremoloBar",
};

}  // namespace

// Sees events before the watched widget does. Returning true ends delivery; digits that match no
// action and wheel events not consumed here go on to their target.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // Digits are taken only for widgets of this window, while it is active and no modal dialog
        // is open.
        if (key >= Qt::Key_0 && key <= Qt::Key_9 && isActiveWindow() && !QApplication::activeModalWidget()
            && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
            QWidget* focus = QApplication::focusWidget();
            if (!takesText(focus)) {
                if (type == QEvent::ShortcutOverride) {
                    // The key then arrives as a key press instead of firing Qt's shortcut.
                    event->accept();
                    return true;
                }
                // The keypad bit stays in the mask, so 5 on the keypad does not match a shortcut
                // set as plain 5.
                const Qt::KeyboardModifiers mask =
                    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;
                const QKeyCombination combination(keyEvent->modifiers() & mask, Qt::Key(key));
                // Creation order: one key on two actions runs the first made, every run.
                QAction* found = nullptr;
                for (const QString& id : std::as_const(actionRegistry.actionOrder())) {
                    QAction* action = actionRegistry.action(id);
                    // A disabled action is passed over, so a later enabled one with the same key
                    // can still run.
                    if (!action || !action->isEnabled())
                        continue;
                    const QKeySequence sequence = action->shortcut();
                    // Only an action's primary shortcut counts, and only if it is a single key
                    // combination.
                    if (sequence.count() == 1 && sequence[0] == combination) {
                        found = action;
                        break;
                    }
                }
                if (found) {
                    // Worked out before the action runs, because the command may move the focus;
                    // focus is given back only if an editor had it.
                    const bool editorFocused =
                        focus && (focus == scorePage || (pianoRoll && (focus == pianoRoll || pianoRoll->isAncestorOf(focus))));
                    event->accept();
                    found->activate(QAction::Trigger);
                    if (editorFocused)
                        focusEditor();
                    return true;
                }
            }
        }
    } else if (type == QEvent::Wheel && !forwardingWheel && watched->isWidgetType()
               && static_cast<QWidget*>(watched)->window() == this) {
        // Set only inside the lambda, so the event is swallowed only when one of its branches was
        // reached.
        bool consumed = false;
        tavlo::runMenuCommand(*this, [&] {
            auto* wheel = static_cast<QWheelEvent*>(event);
            auto* widget = static_cast<QWidget*>(watched);
            const QPointF global = wheel->globalPosition();
            if (preferences.layout == QStringLiteral("PianoRoll") && pianoRoll
                && (widget == pianoRoll || pianoRoll->isAncestorOf(widget))) {
                pianoRoll->scrollOrZoom(wheel);
                consumed = true;
                return;
            }
            // Tested by pointer position instead of by watched widget, so it holds over whichever
            // child of the mixer gets the event.
            if (mixerColumn && mixerColumn->rect().contains(mixerColumn->mapFromGlobal(global.toPoint()))) {
                int delta = wheel->pixelDelta().y();
                // Without a pixel delta, one notch of 120 units moves three rows: with rows of 24
                // pixels, 120 / 120.0 * 3 * 24 gives 72.
                if (delta == 0)
                    delta = tavlo::roundAway(wheel->angleDelta().y() / 120.0 * 3
                                             * trackMixer->verticalHeader()->defaultSectionSize());
                if (delta != 0) {
                    QScrollBar* bar = trackOverview->verticalScrollBar();
                    // The mixer scrolls through the overview's scroll bar. A positive delta, wheel
                    // up, lowers the value, and setValue() keeps it within the bar's range.
                    bar->setValue(bar->value() - delta);
                }
                // Consumed even with a zero delta, so a purely horizontal turn over the mixer does
                // not scroll the score.
                consumed = true;
                return;
            }
            QWidget* viewport = scoreArea->viewport();
            // Elsewhere in the window the wheel goes to the score, with the position mapped to the
            // viewport. The copy can live on the stack because sendEvent() returns only after
            // delivery.
            QWheelEvent copy(viewport->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(),
                             wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                             wheel->source(), QPointingDevice::primaryPointingDevice());
            // The copy is aimed at a widget of this same window. The flag lets it pass this filter
            // instead of being forwarded again without end.
            forwardingWheel = true;
            QCoreApplication::sendEvent(viewport, &copy);
            forwardingWheel = false;
            consumed = true;
        });
        // Covers a lambda that ended before its own reset; a flag left set would turn off the
        // wheel handling here.
        forwardingWheel = false;
        if (consumed) {
            event->accept();
            return true;
        }
    }
    // The toolbar handling of the host, for the toolbars it watches: other
    // objects' show, hide and layout events must not restart its relayout.
    if (qobject_cast<QToolBar*>(watched))
        return ToolbarDockHost::eventFilter(watched, event);
    return false;
}

// Builds the menu afresh for each call, after updateActions(), so that entries copy the current
// icons, shortcuts and enabled states. The entries are separate actions that trigger the
// registered ones.
void MainWindow::scoreContextMenu(const QPoint& globalPosition)
{
    if (!session.score() || session.isLoading() || session.isSaving())
        return;
    updateActions();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ScoreContextMenu"));
    ScorePage& page = *scorePage;
    const bool selecting = page.selection().active;
    const int t = page.editCursor().track;
    // A cursor outside the track list leaves track null, which drops the fret submenu but keeps
    // the rest of the menu.
    const bool validTrack = t >= 0 && size_t(t) < session.score()->tracks.size();
    const tavlo::Track* track = validTrack ? &session.score()->tracks[size_t(t)] : nullptr;

    if (!selecting && !page.staffCursor().cursorOnNotation && track && !track->isPercussion && track->stringCount > 0
        && !track->tuning.empty()) {
        QMenu* frets = menu.addMenu(tavlo::theme::themedIcon(tavlo::assetsDirectory() +
                                                              QStringLiteral("icons/Note_QuarterNote.png")),
                                    QStringLiteral("Add Note"));
        frets->setObjectName(QStringLiteral("Context_Fret"));
        // The smaller count keeps s - 1 a valid index into the tuning. The condition above ensures
        // at least one string, which clamp() needs for its bounds.
        const int strings = std::min<int>(track->stringCount, int(track->tuning.size()));
        const int s = std::clamp(page.editCursor().string, 1, strings);
        const tavlo::Json& tracks = tavlo::trackList(session.score()->document);
        const tavlo::Json record = size_t(t) < tracks.size() ? tracks[size_t(t)] : tavlo::Json::object();
        const int top = std::clamp(intField(record, "fretCount", 24), 0, 30);
        const int capo = std::max(0, track->offset);
        const bool banjoFifth = track->isBanjo && track->stringCount == 5 && s == 5;
        // On a five-string banjo's fifth string the frets start at 5 or at a higher capo. With
        // capo 7, low is 7 and open is the tuning plus 2; with capo 2 on another string, low is 2
        // and open is the tuning plus 2.
        const int low = banjoFifth ? std::max(capo, 5) : capo;
        const int open = track->tuning[size_t(s - 1)] + (banjoFifth ? std::max(0, capo - 5) : capo);
        const bool blocked = playbackActive().blocked;
        // Labels count from low: with top 24 and low 5 they run from 0 to 19. If low exceeds top,
        // the submenu stays empty.
        for (int fret = 0; fret <= top - low; ++fret) {
            QAction* entry = frets->addAction(QString::number(fret));
            entry->setObjectName(QStringLiteral("Context_Fret_%1").arg(fret));
            // Pitches of 128 or more never reach note entry.
            entry->setEnabled(!blocked && open + fret < 128);
            connect(entry, &QAction::triggered, &menu,
                    [this, fret] { tavlo::runMenuCommand(*this, [&] { enterFretFromMenu(fret); }); });
        }
        menu.addSeparator();
    }

    // Adds a stand-alone entry for a registered action, or nothing if the id is unknown. The
    // caller's flag can only disable an entry further, not enable one whose action is disabled.
    const auto addEntry = [&](const char* text, const char* id, bool enabled) {
        QAction* action = actionRegistry.action(QLatin1String(id));
        if (!action)
            return;
        QAction* entry = menu.addAction(action->icon(), QLatin1String(text));
        entry->setObjectName(QStringLiteral("Context_") + QLatin1String(id));
        entry->setEnabled(enabled && action->isEnabled());
        entry->setShortcut(action->shortcut());
        // The shortcut is there to be shown. Window-wide, it would compete with the registered
        // action for the same key, and Qt runs neither when a shortcut is ambiguous.
        entry->setShortcutContext(Qt::WidgetShortcut);
        entry->setShortcutVisibleInContextMenu(true);
        // Becomes null if the action is destroyed while the menu is open.
        QPointer<QAction> target(action);
        connect(entry, &QAction::triggered, &menu, [target] {
            if (target)
                target->activate(QAction::Trigger);
        });
    };
    addEntry("Cut", "Edit_Cut", true);
    addEntry("Copy", "Edit_Copy", true);
    addEntry("Paste", "Edit_Paste", true);
    menu.addSeparator();
    addEntry("Insert a Bar", "Bar_Insert", !selecting);
    addEntry("Clear Bars", "Bar_Clear", true);
    addEntry("Delete Bars", "Bar_Delete", true);
    menu.addSeparator();
    addEntry("Select All", "Edit_SelectAll", true);
    menu.addSeparator();
    addEntry("Insert a Marker...", "Marker_Insert", true);
    addEntry("Mix Table...", "Beat_MixTable", !selecting);
    addEntry("Chord...", "Beat_ChordDiagram", !selecting);
    addEntry("Text...", "Beat_Text", !selecting);

    menu.exec(globalPosition);
    // Runs however the menu was closed, so typing continues in the editor.
    focusEditor();
}

// Offers effects for the selected notes and does nothing without a selection. Like the score menu,
// it refreshes the actions first and mirrors them in entries of its own.
void MainWindow::pianoRollContextMenu(const QPoint& globalPosition)
{
    if (!pianoRoll || !pianoRoll->canvas)
        return;
    // The edits are not applied here; they only tell whether notes are selected and of which
    // types.
    const QList<PianoRollEdit> edits = pianoRoll->canvas->moveEditsForSelection();
    if (edits.isEmpty())
        return;
    const SelectionNoteTypes flags = selectionNoteTypes(edits);
    updateActions();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PianoRollEffectsMenu"));
    QMenu* noteEffects = menu.addMenu(QStringLiteral("Note Effects"));
    QMenu* beatEffects = menu.addMenu(QStringLiteral("Beat Effects"));
    // Taking the arrays by reference keeps their lengths, so one lambda loops over both id lists.
    const auto fill = [&](QMenu* submenu, const auto& ids) {
        for (const char* id : ids) {
            QAction* action = actionRegistry.action(QLatin1String(id));
            if (!action)
                continue;
            QAction* entry = submenu->addAction(action->icon(), action->text());
            entry->setObjectName(QStringLiteral("Context_") + QLatin1String(id));
            // An effect must be enabled in general and also fit the types of the selected notes.
            entry->setEnabled(action->isEnabled() && tavlo::pianoRollEffectAvailable(QLatin1String(id), flags));
            QPointer<QAction> target(action);
            connect(entry, &QAction::triggered, &menu, [target] {
                if (target)
                    target->activate(QAction::Trigger);
            });
        }
    };
    fill(noteEffects, noteEffectIds);
    fill(beatEffects, beatEffectIds);
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Delete Selected Notes"));
    remove->setObjectName(QStringLiteral("PianoRollDeleteSelectedNotes"));
    // The view and its canvas are checked again on the click, since either may have gone while the
    // menu was open.
    QPointer<PianoRollView> roll(pianoRoll);
    connect(remove, &QAction::triggered, &menu, [roll] {
        if (roll && roll->canvas)
            roll->canvas->deleteSelectedNotes();
    });
    menu.exec(globalPosition);
}
