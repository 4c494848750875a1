/*
 * Builds small widgets and button rows that dialogs share, and wires the behaviour that goes with
 * them. The builders return raw pointers; those that take a layout or dialog also place what they
 * create in it, while the spin box and label builders leave parenting to the caller.
 * onValueSettled is the base for paired ranges: it separates a number still being typed from a
 * finished one, and keepRangeOrdered uses it twice to let each box push the other.
 */
#include "dialogs/builders.h"

#include "shell/assets.h"
#include "shell/icons.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavlo::dialogs {

QSpinBox* makeSpinBox(const char* objectName, int min, int max, int value)
{
    auto* box = new QSpinBox;
    box->setObjectName(objectName ? QString::fromLatin1(objectName) : QString());
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

void onValueSettled(QSpinBox* box, std::function<void(int)> settled)
{
    // The editor is marked modified by typing only: the spin box rewrites its
    // text (which clears the mark) before it reports a stepped or set value.
    QLineEdit* editor = box->findChild<QLineEdit*>();
    // The box is the context object, so the connection ends with it. Whatever `settled` captures
    // has to live as long as the box does.
    QObject::connect(box, &QSpinBox::valueChanged, box, [editor, settled](int value) {
        if (!editor || !editor->isModified())
            settled(value);
    });
    QObject::connect(box, &QSpinBox::editingFinished, box, [box, editor, settled] {
        // Once confirmed, the text no longer counts as typing. editingFinished also comes when the
        // box merely loses focus, so `settled` must tolerate being called again with an unchanged
        // value.
        if (editor)
            editor->setModified(false);
        settled(box->value());
    });
}

void keepRangeOrdered(QSpinBox* first, QSpinBox* last)
{
    // With 5 to 8, stepping the first box to 9 sets the last to 9. That runs the second handler,
    // which finds 9 < 9 false and stops, so the two do not chase each other. Each handler holds a
    // plain pointer to the other box, so the pair must live equally long.
    onValueSettled(first, [last](int value) {
        if (last->value() < value)
            last->setValue(value);
    });
    onValueSettled(last, [first](int value) {
        if (value < first->value())
            first->setValue(value);
    });
}

QLabel* makeWrappedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    // Plain text shows characters such as "<" as they are instead of reading them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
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
    octave->setIcon(theme::flatIcon(QIcon(icons + QStringLiteral("Note_8va.png")), theme::PositiveTone));
    QPushButton* remove = box->addButton(QStringLiteral("Delete Unplayable Notes"), QMessageBox::DestructiveRole);
    remove->setIcon(theme::flatIcon(QIcon(icons + QStringLiteral("Cancel.png")), theme::NegativeTone));
    QPushButton* back = box->addButton(QStringLiteral("Go Back"), QMessageBox::RejectRole);
    back->setIcon(theme::themedIcon(icons + QStringLiteral("Edit_Undo.png")));
    // The dialog icons would turn these into OK, no sign and Cancel.
    for (QPushButton* button : {octave, remove, back})
        button->setProperty("TavloPreserveDialogIcon", true);
    box->setDefaultButton(octave);
    box->setEscapeButton(back);
    return {octave, remove, back};
}

}  // namespace tavlo::dialogs

namespace tavlo::barDialogs {

QDialogButtonBox* addDialogButtons(QDialog* dialog, QVBoxLayout* layout)
{
    QDialogButtonBox* box = dialogs::addButtonBox(dialog, layout);
    box->setObjectName(QStringLiteral("DialogButtons"));
    return box;
}

QButtonGroup* addApplyToGroup(QVBoxLayout* layout, QDialog* dialog, const QString& prefix)
{
    auto* frame = new QGroupBox(QStringLiteral("Apply To"), dialog);
    auto* frameLayout = new QVBoxLayout(frame);
    // The group only tracks the buttons and their ids; the frame owns the buttons. Being a child
    // of the dialog keeps the group alive for the caller.
    auto* group = new QButtonGroup(dialog);
    const char* texts[] = {"One Bar", "Until Next Change", "Until The End"};
    // The id doubles as the index into `texts`, so the texts must follow the order of
    // ApplyToScope.
    for (int id = OneBar; id <= UntilTheEnd; ++id) {
        auto* radio = new QRadioButton(QString::fromLatin1(texts[id]), frame);
        radio->setObjectName(prefix + QString::number(id));
        group->addButton(radio, id);
        // One button starts checked, so checkedId() has a valid id even if the user touches
        // nothing.
        if (id == UntilNextChange)
            radio->setChecked(true);
        frameLayout->addWidget(radio);
    }
    layout->addWidget(frame);
    return group;
}

}  // namespace tavlo::barDialogs
