/*
 * Builds the button box, listen button and fixed style that give the track dialogs a common look.
 * The widgets get a Qt parent that deletes them, so callers may keep plain pointers but must not
 * delete through them after the dialog is gone.
 */
#include "dialogs/trackbuilders.h"

#include "shell/assets.h"
#include "shell/icons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace tavlo::dialogs {

QDialogButtonBox* placeButtonBox(QDialog* dialog, const QRect& rect, Qt::Orientation orientation)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, orientation, dialog);
    box->setGeometry(rect);
    for (QAbstractButton* button : box->buttons())
        button->setFixedSize(97, 25);
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
        ok->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->accept(); });
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, [dialog] { dialog->reject(); });
    return box;
}

QPushButton* makeListenButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Listen"), parent);
    button->setIcon(theme::themedIcon(assetsDirectory() + QStringLiteral("icons/listen.png")));
    return button;
}

void applyFixedDialogStyle(QDialog* dialog, const QSize& size)
{
    dialog->setFixedSize(size);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    dialog->setFont(font);
    // Changing a window flag hides a widget that is already visible, so this style belongs in a
    // dialog's constructor, before it is shown.
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

}  // namespace tavlo::dialogs
