#include "dialogs/builders.h"

#include "shell/assets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavlo::dialogs {

QSpinBox* makeSpinBox(const char* objectName, int min, int max, int value)
{
    auto* box = new QSpinBox;
    box->setObjectName(QString::fromLatin1(objectName));
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

QDialogButtonBox* addButtonBox(QDialog* dialog, QVBoxLayout* layout)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->accept(); });
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, [dialog] { dialog->reject(); });
    layout->addWidget(box);
    return box;
}

std::array<QPushButton*, 3> addUnplayableNotesButtons(QMessageBox* box)
{
    const QString icons = assetsDirectory() + QStringLiteral("icons/");
    QPushButton* octave = box->addButton(QStringLiteral("Octave Shift Unplayable Notes"), QMessageBox::AcceptRole);
    octave->setObjectName(QStringLiteral("OctaveShiftUnplayableNotes"));
    octave->setIcon(QIcon(icons + QStringLiteral("Note_8va.png")));
    QPushButton* remove = box->addButton(QStringLiteral("Delete Unplayable Notes"), QMessageBox::DestructiveRole);
    remove->setIcon(QIcon(icons + QStringLiteral("Cancel.png")));
    QPushButton* back = box->addButton(QStringLiteral("Go Back"), QMessageBox::RejectRole);
    back->setIcon(QIcon(icons + QStringLiteral("Edit_Undo.png")));
    box->setDefaultButton(octave);
    box->setEscapeButton(back);
    return {octave, remove, back};
}

}  // namespace tavlo::dialogs
