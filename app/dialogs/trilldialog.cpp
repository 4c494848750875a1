/*
 * Edits one trill: the fret it alternates with and its speed as a note value. The constructor
 * fills a spin box and a duration combo from the given record, falling back to the fret above the
 * note and to lastSpeed, and shows the combo as a row of icon buttons. currentEffect turns the two
 * controls back into a record. Accepting stores the chosen speed in lastSpeed, so the next trill
 * without a speed of its own starts there.
 */
#include "dialogs/trilldialog.h"

#include "model/access.h"
#include "shell/assets.h"
#include "shell/icons.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using tavlo::Json;

int TrillDialog::lastSpeed = 16;

namespace tavlo::dialogs {

Json makeDuration(int value)
{
    return Json{{"$type", "Duration"},
                {"value", value},
                {"isDotted", false},
                {"tuplet", {{"$type", "Tuplet"}, {"enters", 1}, {"times", 1}}}};
}

QIcon noteValueIcon(int value)
{
    const char* name = nullptr;
    switch (value) {
    case 4: name = "Quarter"; break;
    case 8: name = "Eighth"; break;
    case 16: name = "Sixteenth"; break;
    case 32: name = "ThirtySecond"; break;
    case 64: name = "SixtyFourth"; break;
    case 128: name = "OneHundredTwentyEighth"; break;
    // Leaving here keeps name from being null when the path is built; 16 goes on to
    // icons/Note_SixteenthNote.png.
    default: return QIcon();
    }
    return theme::themedIcon(assetsDirectory() + QStringLiteral("icons/Note_") + QLatin1String(name)
                             + QStringLiteral("Note.png"));
}

void addDurationButtons(EffectDialogBase* dialog, QComboBox* combo, const QString& title)
{
    auto* box = new QGroupBox(title, dialog);
    auto* row = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int index = 0; index < combo->count(); ++index) {
        auto* radio = new QRadioButton(combo->itemText(index), box);
        bool isInt = false;
        const int value = combo->itemData(index).toInt(&isInt);
        // An item whose data is not an integer, or has no icon, keeps its text, so no button ends
        // up blank.
        const bool named = isInt && (value == 4 || value == 8 || value == 16 || value == 32 || value == 64
                                     || value == 128);
        if (named) {
            radio->setText(QString());
            radio->setIcon(noteValueIcon(value));
            radio->setIconSize(QSize(20, 20));
            radio->setToolTip(combo->itemText(index));
            radio->setAccessibleName(radio->toolTip());
        }
        // The button's id is its item's combo index, the key the two share.
        group->addButton(radio, index);
        radio->setChecked(index == combo->currentIndex());
        row->addWidget(radio);
    }
    tavlo::bindGroupToCombo(group, combo, dialog);
    dialog->layout->addWidget(box);
}

}  // namespace tavlo::dialogs

TrillDialog::TrillDialog(const Json& trill, QWidget* parent, int maxFret, int noteFret)
    : EffectDialogBase(trill, QStringLiteral("TrillDialog"), QStringLiteral("Trill"), parent)
{
    auto* box = new QGroupBox(QStringLiteral("Trill Note"), this);
    box->setMinimumWidth(270);
    auto* form = new QFormLayout(box);
    layout->addWidget(box);

    // Without a stored fret the next one up is offered, held to the neck: with maxFret 24, a note
    // on fret 5 gives 6 and one on fret 24 gives 24.
    const int fret = tavlo::intField(trill, "fret", std::min(noteFret + 1, maxFret));
    fretSpin = new QSpinBox(box);
    fretSpin->setObjectName(QStringLiteral("TrillFret"));
    fretSpin->setRange(0, maxFret);
    fretSpin->setValue(fret);
    fretSpin->setMaximumWidth(70);
    form->addRow(QStringLiteral("Fret:"), fretSpin);

    int speed = lastSpeed;
    if (trill.is_object()) {
        const auto duration = trill.find("duration");
        if (duration != trill.end())
            speed = tavlo::intField(*duration, "value", lastSpeed);
    }
    durationCombo = tavlo::dialogs::makeChoiceCombo(
        QStringLiteral("TrillDuration"),
        {QStringLiteral("1/16"), QStringLiteral("1/32"), QStringLiteral("1/64"), QStringLiteral("1/128")},
        {16, 32, 64, 128}, speed);
    tavlo::dialogs::addDurationButtons(this, durationCombo, QStringLiteral("Period"));

    // Connected after the starting values are set, so filling the controls does not count as an
    // edit.
    connect(fretSpin, &QSpinBox::valueChanged, this, [this] { markEdited(); });
    connect(durationCombo, &QComboBox::currentIndexChanged, this, [this] { markEdited(); });
    setMinimumWidth(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    addOkCancelButtons();
    fretSpin->setFocus(Qt::OtherFocusReason);
    fretSpin->selectAll();
}

Json TrillDialog::currentEffect() const
{
    // Working on a copy of the record carries its other fields through unchanged.
    Json record = effect.is_object() ? effect : Json{{"$type", "TrillEffect"}};
    record["fret"] = fretSpin->value();
    const int speed = durationCombo->currentData().toInt();
    // An existing duration has just its value replaced, which keeps its dot and tuplet; a missing
    // or malformed one is built anew.
    auto duration = record.find("duration");
    if (duration != record.end() && duration->is_object())
        (*duration)["value"] = speed;
    else
        record["duration"] = tavlo::dialogs::makeDuration(speed);
    return record;
}

void TrillDialog::accept()
{
    EffectDialogBase::accept();
    lastSpeed = durationCombo->currentData().toInt();
}
