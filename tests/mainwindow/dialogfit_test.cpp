// Every dialog that a menu entry opens shows its whole text at the default
// font: it opens at least at its size hint, and no label, button, combo box
// item or list item is cut short ("Immediatel", "min…").

#include "commandtest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using tavlo::Json;
using tavlo::test::CommandWindow;

namespace {

// Falls back to the class name, so that a failure message can still point to a widget without an
// object name.
QString nameOf(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The text as the widget shows it: mnemonics taken out.
QString shown(QString text)
{
    // The doubled ampersand is parked as \x01 first, because the removal of single ones would
    // otherwise take both. "R&&D &Co" becomes "R\x01D &Co", then "R\x01D Co" and at last "R&D Co".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Adds a line to `cut` for each line of text wider than the label, or one line when wrapped text
// is too high. Rich text is left out, since the width of its markup says nothing about the width
// drawn.
void checkLabel(const QLabel* label, QStringList& cut)
{
    const QString text = label->text();
    if (text.isEmpty() || label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return;
    QRect room = label->contentsRect();
    // An indent that was not set is negative and counts as 0 here. The sum comes off all four
    // sides: margin 2 and indent 5 leave a 100 px wide label 86 px for text.
    const int margin = label->margin() + std::max(0, label->indent());
    room.adjust(margin, margin, -margin, -margin);
    if (label->wordWrap()) {
        // Wrapped text gives way in height, not in width, so the height needed at the present
        // width decides. One pixel is tolerated: 41 px needed in a 40 px label passes, 42 px does
        // not.
        if (label->heightForWidth(label->width()) > label->height() + 1)
            cut << QStringLiteral("label %1 \"%2\": wraps to %3 of %4 px height")
                       .arg(nameOf(label), text)
                       .arg(label->heightForWidth(label->width()))
                       .arg(label->height());
        return;
    }
    // Only a label with a buddy reads an ampersand as a mnemonic; in others it is drawn and takes
    // up width.
    const QString visible = label->buddy() ? shown(text) : text;
    for (const QString& line : visible.split(QLatin1Char('\n'))) {
        const int need = label->fontMetrics().horizontalAdvance(line);
        if (need > room.width())
            cut << QStringLiteral("label %1 \"%2\": %3 of %4 px").arg(nameOf(label), line).arg(need).arg(room.width());
    }
}

// Compares the text width with the contents area that the style reports for the kind of button. A
// kind without a branch of its own keeps the plain rectangle less 3 px on the left and right.
void checkButton(QAbstractButton* button, QStringList& cut)
{
    const QString text = shown(button->text());
    if (text.isEmpty())
        return;
    // The room the style leaves for the text beside the box, mark or frame.
    QRect room = button->rect().adjusted(3, 0, -3, 0);
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    } else if (auto* check = qobject_cast<QCheckBox*>(button)) {
        QStyleOptionButton option;
        option.initFrom(check);
        room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    } else if (auto* radio = qobject_cast<QRadioButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
        // An icon-only tool button draws no text, so its text cannot be cut.
        return;
    }
    int need = button->fontMetrics().horizontalAdvance(text);
    // The icon shares the room with the text, with 4 px between them: a 60 px text beside a 16 px
    // icon needs 80 px.
    if (!button->icon().isNull())
        need += button->iconSize().width() + 4;
    if (need > room.width())
        cut << QStringLiteral("button %1 \"%2\": %3 of %4 px").arg(nameOf(button), text).arg(need).arg(room.width());
}

// Measures every item and not just the current one, since any of them may be chosen later.
void checkCombo(const QComboBox* combo, QStringList& cut)
{
    if (combo->isEditable() || combo->count() == 0)
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // initFrom fills in only the general widget state. Frame and editable are set by hand because
    // the style may place the edit field differently for them.
    option.editable = false;
    option.frame = combo->hasFrame();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    for (int i = 0; i < combo->count(); ++i) {
        int need = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
        if (!combo->itemIcon(i).isNull())
            need += combo->iconSize().width() + 4;
        if (need > field.width())
            cut << QStringLiteral("combo box %1 item \"%2\": %3 of %4 px")
                       .arg(nameOf(combo), combo->itemText(i))
                       .arg(need)
                       .arg(field.width());
    }
}

// Checks the items in view at the moment, going down into child rows. A view that never elides is
// passed over.
void checkItems(const QAbstractItemView* view, QStringList& cut)
{
    const QAbstractItemModel* model = view->model();
    if (!model || view->textElideMode() == Qt::ElideNone)
        return;
    const QRect viewport = view->viewport()->rect();
    // A std::function, because the lambda has to call itself for the child rows.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                // Rows in collapsed branches have no valid rectangle, and rows scrolled out of
                // view miss the viewport; both are skipped.
                const QRect rect = view->visualRect(index);
                if (!rect.isValid() || !viewport.intersects(rect))
                    continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.rect = rect;
                option.font = view->font();
                option.fontMetrics = view->fontMetrics();
                option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
                const int need = view->itemDelegate(index)->sizeHint(option, index).width();
                // Without a horizontal scroll bar, what lies past the viewport is lost.
                const bool scrolls = view->horizontalScrollBar() && view->horizontalScrollBar()->isVisible();
                // The right edge is inclusive, hence the + 1. An item from x 10 to 209 in a
                // viewport ending at 149 has 140 px without a scroll bar, and its full 200 px with
                // one.
                const int room = scrolls ? rect.width() : std::min(rect.right(), viewport.right()) - rect.left() + 1;
                if (need > room)
                    cut << QStringLiteral("item of %1 \"%2\": %3 of %4 px")
                               .arg(nameOf(view), text)
                               .arg(need)
                               .arg(room);
            }
            // By Qt's convention children hang on column 0 of their parent row.
            walk(model->index(row, 0, parent));
        }
    };
    walk(QModelIndex());
}

// What the dialog cuts short, one line each; empty when all fits.
QStringList cutTexts(QDialog* dialog)
{
    QStringList cut;
    // With text that wraps, the height needed depends on the width the dialog has.
    QSize hint = dialog->sizeHint();
    // The plain size hint assumes a width of its own for wrapping text. Asking the layout for the
    // height at the dialog's actual width avoids false alarms for a dialog wider than its hint,
    // and catches one too low for its width.
    if (QLayout* layout = dialog->layout(); layout && layout->hasHeightForWidth() && hint.isValid())
        hint.setHeight(layout->totalHeightForWidth(dialog->width()));
    if (hint.isValid() && (dialog->width() < hint.width() || dialog->height() < hint.height()))
        cut << QStringLiteral("opens at %1 x %2, below its size hint %3 x %4")
                   .arg(dialog->width())
                   .arg(dialog->height())
                   .arg(hint.width())
                   .arg(hint.height());
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Leaves out widgets hidden inside the dialog, such as those on a page not shown, whose
        // geometry may never have been laid out.
        if (!widget->isVisibleTo(dialog) || widget->width() <= 0)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            checkLabel(label, cut);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            checkButton(button, cut);
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            checkCombo(combo, cut);
        else if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            checkItems(view, cut);
    }
    return cut;
}

// A score with notes, chords and marks enough for the note, beat and bar dialogs to open.
Json dialogScore()
{
    // Two tracks of four bars; only the first beat of each bar on the first track gets a note.
    Json document = tavlo::test::makeDocument(2, 4);
    for (int b = 0; b < 4; ++b)
        tavlo::test::beatsOf(document, 0, b)[0]["notes"] = Json::array({tavlo::test::makeNote(1, 5)});
    return document;
}

}  // namespace

TEST(DialogFit, EveryMenuDialogShowsItsWholeText)
{
    CommandWindow w;
    w.install(dialogScore());
    w.window->show();
    // Entries that leave the program, open the web or run a background job.
    const QSet<QString> skipped{"File_Exit", "Tools_BrowseSongsterr", "Help_CheckForUpdates", "Help_Website"};

    QStringList problems;
    QStringList checked;
    QSet<QWidget*> seen;
    QString current;
    // Runs in two ways: from the timer while a modal dialog holds up trigger() in its own event
    // loop, and directly after trigger() for a dialog that does not block.
    auto inspect = [&] {
        QList<QDialog*> open;
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            open << modal;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible() && !open.contains(dialog))
                open << dialog;
        for (QDialog* dialog : open) {
            // Rejecting one dialog may have hidden another that is still in the list.
            if (!dialog->isVisible())
                continue;
            // The timer can meet the same dialog more than once, but it is measured and counted
            // only once. File dialogs are closed without being measured.
            if (!seen.contains(dialog) && !qobject_cast<QFileDialog*>(dialog)) {
                seen.insert(dialog);
                checked << current + QStringLiteral(": ") + nameOf(dialog);
                for (const QString& line : cutTexts(dialog))
                    problems << current + QStringLiteral(" (") + nameOf(dialog) + QStringLiteral("): ") + line;
            }
            // Also ends the exec() of a modal dialog; without it trigger() would never return.
            dialog->reject();
        }
    };
    QTimer closer;
    closer.setInterval(30);
    QObject::connect(&closer, &QTimer::timeout, inspect);
    closer.start();

    QStringList ids = w.window->actionRegistry.actions().keys();
    ids.sort();
    for (const QString& id : ids) {
        if (skipped.contains(id) || id.startsWith(QLatin1String("Help_")))
            continue;
        QAction* action = w.window->actionRegistry.action(id);
        // An entry that carries a submenu opens no dialog itself.
        if (!action || action->menu())
            continue;
        current = id;
        // Each dialog starts from the same score, the cursor on the first note.
        w.install(dialogScore());
        w.window->updateActions();
        if (!action->isEnabled())
            continue;
        seen.clear();  // a dialog on the stack may take the address of the last one
        action->trigger();
        // Longer than the 30 ms of the timer, so a dialog that opens only from the event loop is
        // met as well.
        QTest::qWait(40);
        inspect();
    }
    closer.stop();
    // Guards against an empty success: if the dialogs stopped opening, there would be no problems
    // to report either.
    EXPECT_GE(checked.size(), 45) << checked.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}
