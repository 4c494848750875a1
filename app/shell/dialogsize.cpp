/*
 * Enlarges dialogs that open too small for their contents. DialogSizeGuard sees each Show event
 * passing through the object it filters and queues growToContents for the next turn of the event
 * loop. That function works out a wanted size from the layout or the child widgets, limits it to
 * the screen and applies it, never going below the present size.
 */
#include "shell/dialogsize.h"

#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace tavlo {

bool growToContents(QDialog* dialog)
{
    if (!dialog || qobject_cast<QMessageBox*>(dialog) || qobject_cast<QFileDialog*>(dialog))
        return false;
    QSize wanted = dialog->size();
    if (dialog->layout()) {
        dialog->layout()->activate();
        const QSize hint = dialog->sizeHint();
        if (hint.isValid()) {
            wanted.setWidth(std::max(wanted.width(), hint.width()));
            // Text that wraps needs the height of the width it has.
            const int height = dialog->layout()->hasHeightForWidth()
                                   ? dialog->layout()->totalHeightForWidth(wanted.width())
                                   : hint.height();
            wanted.setHeight(std::max(wanted.height(), height));
        }
    } else {
        // Widgets placed by hand: keep the margin they leave at the top left.
        const QRect children = dialog->childrenRect();
        // QRect's right() is left + width - 1, hence the + 1. Children from x = 10 with width 200
        // give 209 + 1 + 10 = 220.
        if (children.isValid())
            wanted = wanted.expandedTo(QSize(children.right() + 1 + std::max(0, children.left()),
                                             children.bottom() + 1 + std::max(0, children.top())));
    }
    // The order matters: the screen caps the growth first, then the present size wins, so a dialog
    // already larger than the screen is not shrunk.
    if (const QScreen* screen = dialog->screen())
        wanted = wanted.boundedTo(screen->availableSize()).expandedTo(dialog->size());
    if (wanted == dialog->size())
        return false;
    // Equal limits mark a fixed size, which resize could not exceed; setFixedSize moves both
    // limits.
    if (dialog->minimumSize() == dialog->maximumSize())
        dialog->setFixedSize(wanted);
    else
        dialog->resize(wanted.boundedTo(dialog->maximumSize()));
    return true;
}

bool DialogSizeGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Once the window is up: its layout and fonts are final then.
        if (dialog && dialog->isWindow() && !qobject_cast<QMessageBox*>(dialog) && !qobject_cast<QFileDialog*>(dialog)) {
            // The dialog may be closed or deleted before the timer fires, so it is checked again
            // then.
            QPointer<QDialog> guarded(dialog);
            QTimer::singleShot(0, dialog, [guarded] {
                if (guarded && guarded->isVisible())
                    growToContents(guarded);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavlo
