/*
 * Builds the prompt and ends it with the clicked button's standard value, so exec returns
 * QDialogButtonBox::Yes, No or Cancel instead of Accepted or Rejected. Escape bypasses the buttons
 * and returns QDialog::Rejected, which is 0 and equals none of the three.
 */
#include "files/savechangesdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SaveChangesDialog::SaveChangesDialog(const QString& name, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UnsavedScorePrompt"));
    setWindowTitle(QStringLiteral("Tavlo Guitar"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    // The user cannot resize the dialog; it follows the size its wrapped text needs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Do you want to save changes to %1?").arg(name), this);
    text->setObjectName(QStringLiteral("SaveChangesText"));
    // A score name containing markup characters is shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    text->setMaximumWidth(480);
    row->addWidget(text);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("SaveChangesButtons"));
    buttons->setCenterButtons(true);
    for (QAbstractButton* button : buttons->buttons()) {
        button->setMinimumSize(75, 25);
        connect(button, &QAbstractButton::clicked, this,
                [this, buttons, button] { done(buttons->standardButton(button)); });
    }
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setDefault(true);
    // Focus is needed as well as the default mark: a focused push button takes over Enter in a
    // dialog, and Yes could otherwise get it.
    cancel->setFocus();
    layout->addWidget(buttons);
}
