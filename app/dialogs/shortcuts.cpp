/*
 * Lets the user give each command one key combination in a searchable table. Rows are built late:
 * populate() sorts `actions` by display name and makes one row per action, so from then on a row
 * number indexes both the table and `actions`. Changes stay in the row fields and only raise
 * `modified`. accept() runs collectShortcuts(), which either fills `edits` or shows a conflict and
 * keeps the dialog open. The actions themselves are not changed here; the outcome is left in
 * `edits`, keyed by object name.
 */
#include "dialogs/shortcuts.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo {

// Tries the fixed table first, then the prefix rules, then the action's own text, and last the
// bare object name. The order matters: "Track_GoToP" is found in the table before the "Track_GoTo"
// rule could try to read "P" as a number. A null action gives an empty string.
QString commandDisplayName(QAction* action)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("File_New"), QStringLiteral("New Score")},
        {QStringLiteral("File_Open"), QStringLiteral("Open Score")},
        {QStringLiteral("File_Save"), QStringLiteral("Save Score")},
        {QStringLiteral("File_SaveAs"), QStringLiteral("Save Score As")},
        {QStringLiteral("Bar_First"), QStringLiteral("Go to First Bar")},
        {QStringLiteral("Bar_Previous"), QStringLiteral("Previous Bar")},
        {QStringLiteral("Bar_Next"), QStringLiteral("Next Bar")},
        {QStringLiteral("Bar_Last"), QStringLiteral("Go to Last Bar")},
        {QStringLiteral("Track_First"), QStringLiteral("Go to First Track")},
        {QStringLiteral("Track_Previous"), QStringLiteral("Previous Track")},
        {QStringLiteral("Track_Next"), QStringLiteral("Next Track")},
        {QStringLiteral("Track_Last"), QStringLiteral("Go to Last Track")},
        {QStringLiteral("Track_MoveUp"), QStringLiteral("Move Track Up")},
        {QStringLiteral("Track_MoveDown"), QStringLiteral("Move Track Down")},
        {QStringLiteral("Track_GoToP"), QStringLiteral("Previous Track (Selector)")},
        {QStringLiteral("Track_GoToN"), QStringLiteral("Next Track (Selector)")},
        {QStringLiteral("WahWah_Open"), QStringLiteral("Open Wah-Wah Pedal")},
        {QStringLiteral("WahWah_Close"), QStringLiteral("Close Wah-Wah Pedal")},
        {QStringLiteral("Transport_Play"), QStringLiteral("Play / Pause")},
        {QStringLiteral("Transport_PlayFromStart"), QStringLiteral("Play from Beginning")},
        {QStringLiteral("Transport_Stop"), QStringLiteral("Stop Playback")},
        {QStringLiteral("Note_SoundDuration"), QStringLiteral("Note Sound Duration")},
        {QStringLiteral("Rhythm_Rest"), QStringLiteral("Insert Rest")},
        {QStringLiteral("Rhythm_Dotted"), QStringLiteral("Toggle Dotted Rhythm")},
        {QStringLiteral("Beat_ChordDiagram"), QStringLiteral("Chord Diagram")},
        {QStringLiteral("Beat_Text"), QStringLiteral("Beat Text")},
        {QStringLiteral("Beat_MixTable"), QStringLiteral("Beat Mix Table")},
        {QStringLiteral("View_ResetToolbars"), QStringLiteral("Reset Toolbar Positions")},
    };
    if (!action)
        return {};
    const QString id = action->objectName();
    if (auto found = names.constFind(id); found != names.cend())
        return *found;
    // Ampersands mark the mnemonic letter in action text, so "&Undo" becomes "Undo".
    const QString text = QString(action->text()).remove(QLatin1Char('&')).trimmed();
    const auto rest = [&id](const char* prefix) { return id.mid(int(qstrlen(prefix))); };
    if (id.startsWith(QLatin1String("File_Export_")))
        return QStringLiteral("Export Score as ") + rest("File_Export_");
    if (id.startsWith(QLatin1String("Track_GoTo"))) {
        bool ok = false;
        // "Track_GoTo3" yields 3 and so "Go to Track 3". A suffix that is not a number falls
        // through to the later rules.
        const int n = rest("Track_GoTo").toInt(&ok);
        if (ok)
            return QStringLiteral("Go to Track %1").arg(n);
    }
    for (const char* hand : {"Left", "Right"}) {
        const QByteArray prefix = QByteArray("Fingering_") + hand;
        if (id.startsWith(QLatin1String(prefix))) {
            bool ok = false;
            // "Fingering_Left0" becomes "Left-hand Fingering: Thumb" and "Fingering_Right4"
            // becomes "Right-hand Fingering: Little". The range check keeps any other number from
            // indexing past the five names.
            const int k = id.mid(prefix.size()).toInt(&ok);
            static const char* const fingers[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
            if (ok && k >= 0 && k < 5)
                return QStringLiteral("%1-hand Fingering: %2")
                    .arg(QLatin1String(hand), QLatin1String(fingers[k]));
        }
    }
    if (id.startsWith(QLatin1String("Rhythm_Tuplet_")))
        return QStringLiteral("Tuplet: ") + rest("Rhythm_Tuplet_") + QStringLiteral(" notes");
    if (id.startsWith(QLatin1String("NoteEffect_TremoloPicking_")))
        return QStringLiteral("Tremolo Picking: ") + text;
    // "Settings_InterfaceSize" shares the prefix but must not be labelled as one of the sizes, so
    // it is excluded and shown by its own text. The bare "Tempo_Coefficient" is excluded below in
    // the same way.
    if (id.startsWith(QLatin1String("Settings_Interface")) && id != QLatin1String("Settings_InterfaceSize"))
        return QStringLiteral("Toolbar Icon Size: ") + text;
    if (id.startsWith(QLatin1String("Tempo_Coefficient")) && id != QLatin1String("Tempo_Coefficient"))
        return QStringLiteral("Playback Speed: ") + text;
    if (id.startsWith(QLatin1String("View_Toolbar_")))
        return QStringLiteral("Toggle ") + text + QStringLiteral(" Toolbar");
    if (id.startsWith(QLatin1String("Toolbar_")))
        return text + QStringLiteral(" Toolbar");
    if (id.startsWith(QLatin1String("ToolbarMenu_")))
        return text + QStringLiteral(" Toolbar Menu");
    return text.isEmpty() ? id : text;
}

namespace dialogs {

DistinctKeypadShortcutEdit::~DistinctKeypadShortcutEdit() = default;

// Digits are recorded here and do not reach the base class. The sequence is built from the raw
// modifiers, KeypadModifier included, so Ctrl+5 on the keypad compares unequal to Ctrl+5 on the
// main row. Other keys take the normal Qt path.
void DistinctKeypadShortcutEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                              Qt::MetaModifier | Qt::KeypadModifier);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        setKeySequence(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))));
        event->accept();
        return;
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // One combination only: a further key starts a new recording.
    const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                              key == Qt::Key_Meta || key == Qt::Key_AltGr || key == 0 ||
                              key == Qt::Key_unknown;
    // Without the clear, Ctrl+B pressed after Ctrl+A would be appended as a second chord. A
    // modifier alone is not yet a combination, so the check waits for the key that goes with it.
    if (!modifierOnly && !keySequence().isEmpty())
        clear();
#endif
    QKeySequenceEdit::keyPressEvent(event);
}

// Creates the widgets but no rows; those come with the first populate().
Shortcuts::Shortcuts(const QHash<QString, QAction*>& actionTable, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShortcutsDialog"));
    setWindowTitle(QStringLiteral("Shortcuts Configuration"));
    resize(730, 530);
    // A QHash yields its values in no useful order; populate() sorts this list before any row
    // refers to it.
    actions = actionTable.values();

    auto* layout = new QVBoxLayout(this);
    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("ShortcutSearch"));
    search->setPlaceholderText(QStringLiteral("Find a command"));
    layout->addWidget(search);
    table = new QTableWidget(0, 2, this);
    table->setObjectName(QStringLiteral("ShortcutTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setColumnWidth(1, 245);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table, 1);
    auto* row = new QHBoxLayout;
    auto* clearButton = new QPushButton(QStringLiteral("Clear selected shortcut"), this);
    auto* defaults = new QPushButton(QStringLiteral("Restore defaults"), this);
    row->addWidget(clearButton);
    row->addWidget(defaults);
    row->addStretch();
    layout->addLayout(row);
    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("ShortcutError"));
    errorLabel->setWordWrap(true);
    layout->addWidget(errorLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    layout->addWidget(buttons);

    connect(search, &QLineEdit::textChanged, this, &Shortcuts::applyFilter);
    connect(clearButton, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 while no cell is current; editAt() turns that into null and the click
        // does nothing.
        if (QKeySequenceEdit* edit = editAt(table->currentRow()))
            edit->clear();
    });
    // The button restores only the rows that the search text leaves visible.
    connect(defaults, &QPushButton::clicked, this, [this] { restoreDefaults(true); });
}

Shortcuts::~Shortcuts() = default;

// The rows must exist before the dialog appears. On a later show populate() returns at once, so
// the fields keep what they held.
void Shortcuts::showEvent(QShowEvent* event)
{
    populate();
    QDialog::showEvent(event);
}

// On a conflict the base accept() is not called, so the dialog stays open with the message in
// `errorLabel`.
void Shortcuts::accept()
{
    if (collectShortcuts())
        QDialog::accept();
}

QKeySequenceEdit* Shortcuts::editAt(int row) const
{
    if (row < 0 || row >= table->rowCount())
        return nullptr;
    return qobject_cast<QKeySequenceEdit*>(table->cellWidget(row, 1));
}

// Runs its body once; applyFilter() and restoreDefaults() also call it, so both work before the
// dialog is first shown. Later changes to an action's shortcut are not copied into its field.
void Shortcuts::populate()
{
    if (populated)
        return;
    populated = true;
    // Names are worked out once per action, so the many comparisons of the sort only look them up.
    QHash<QAction*, QString> names;
    for (QAction* action : std::as_const(actions))
        names.insert(action, commandDisplayName(action));
    std::sort(actions.begin(), actions.end(), [&names](QAction* a, QAction* b) {
        return QString::localeAwareCompare(names.value(a), names.value(b)) < 0;
    });
    table->setRowCount(int(actions.size()));
    for (int i = 0; i < actions.size(); ++i) {
        QAction* action = actions[i];
        auto* item = new QTableWidgetItem(names.value(action));
        // The tooltip also serves as data: applyFilter() searches it, so a command can be found by
        // its object name.
        item->setToolTip(action->objectName());
        table->setItem(i, 0, item);
        // The current shortcut is passed to the constructor, before the signal is connected, so
        // filling the table does not count as a modification.
        auto* edit = new DistinctKeypadShortcutEdit(action->shortcut());
        edit->setObjectName(QStringLiteral("Shortcut_") + action->objectName());
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        edit->setMaximumSequenceLength(1);
#endif
        connect(edit, &QKeySequenceEdit::keySequenceChanged, this, [this] {
            modified = true;
            if (onChanged)
                onChanged();
        });
        table->setCellWidget(i, 1, edit);
    }
}

// Matches either the display name or the object name, ignoring case. Empty text is contained in
// every string, so clearing the search shows all rows again. Hiding a row does not remove it: its
// shortcut still takes part in the conflict check.
void Shortcuts::applyFilter(const QString& text)
{
    populate();
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* item = table->item(row, 0);
        const bool show = item->text().contains(text, Qt::CaseInsensitive) ||
                          item->toolTip().contains(text, Qt::CaseInsensitive);
        table->setRowHidden(row, !show);
    }
}

void Shortcuts::restoreDefaults(bool onlyVisible)
{
    populate();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (onlyVisible && table->isRowHidden(row))
            continue;
        QKeySequenceEdit* edit = editAt(row);
        // Blocking the field's signals avoids one onChanged call per row; `modified` is set and
        // onChanged called once after the loop instead.
        const QSignalBlocker blocker(edit);
        // An action without the "DefaultShortcut" property gives an empty string, hence an empty
        // sequence, and its field is cleared.
        edit->setKeySequence(QKeySequence::fromString(
            actions[row]->property("DefaultShortcut").toString(), QKeySequence::PortableText));
    }
    modified = true;
    errorLabel->clear();
    if (onChanged)
        onChanged();
}

// The outcome is cached in `valid`. With no change since the last check that answer is returned
// again, so a second OK on an unresolved conflict still fails and the message stays. If nothing
// was ever changed the result is true and `edits` stays empty.
bool Shortcuts::collectShortcuts()
{
    if (!modified)
        return valid;
    modified = false;
    // Set before the search so that the early return on a conflict leaves the failure recorded.
    valid = false;
    errorLabel->clear();
    QHash<QString, QKeySequence> collected;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QKeySequence sequence = editAt(row)->keySequence();
        QAction* action = actions[row];
        // Only a sequence that differs from the action's present shortcut is tested, so duplicates
        // that already existed do not block the dialog. Empty sequences never collide, which lets
        // any number of commands go without a shortcut.
        if (!sequence.isEmpty() && sequence != action->shortcut()) {
            for (int other = 0; other < table->rowCount(); ++other) {
                if (other != row && editAt(other)->keySequence() == sequence) {
                    errorLabel->setText(QStringLiteral("That shortcut is also assigned to ") +
                                        table->item(other, 0)->text() +
                                        QStringLiteral(". Clear or change one assignment."));
                    return false;
                }
            }
        }
        // Unchanged and cleared rows are stored too, the latter with an empty sequence. Collecting
        // into a local hash means a conflict leaves the previous `edits` untouched.
        collected.insert(action->objectName(), sequence);
    }
    edits = collected;
    valid = true;
    return true;
}

}  // namespace dialogs
}  // namespace tavlo
