/*
 * Two small editors built on EffectDialogBase, one for a beat's text and one for a bar's triplet
 * feel. Each constructor hands its record to the base, adds its controls to the inherited layout
 * and calls markEdited() when the value changes. currentEffect() then turns the present state of
 * the controls back into JSON.
 */
#include "dialogs/textdialogs.h"

#include "dialogs/builders.h"
#include "model/access.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using tavlo::Json;

TextEffectDialog::TextEffectDialog(const Json& text, QWidget* parent)
    : EffectDialogBase(text, QStringLiteral("TextEffectDialog"), QStringLiteral("Text"), parent)
{
    textEdit = new QLineEdit(this);
    // Anything but a string, null included, leaves the field empty. The text is set before
    // textChanged is connected, so loading it does not mark the dialog as edited.
    if (text.is_string())
        textEdit->setText(QString::fromStdString(text.get<std::string>()));
    textEdit->setObjectName(QStringLiteral("BeatText"));
    textEdit->setMinimumWidth(320);
    layout->addWidget(textEdit);
    connect(textEdit, &QLineEdit::textChanged, this, [this] { markEdited(); });
    addOkCancelButtons();
    textEdit->setFocus(Qt::OtherFocusReason);
}

Json TextEffectDialog::currentEffect() const
{
    const QString text = textEdit->text();
    // An empty field becomes null, not an empty string, so "no text" has a single form.
    if (text.isEmpty())
        return Json();
    return Json(text.toStdString());
}

TripletFeelDialog::TripletFeelDialog(const Json& header, QWidget* parent)
    : EffectDialogBase(header, QStringLiteral("TripletFeelDialog"), QStringLiteral("Triplet Feel"), parent)
{
    setMinimumWidth(0);
    const auto found = header.is_object() ? header.find("tripletFeel") : header.end();
    // The feel is read from the "value" member inside "tripletFeel"; when that is missing the
    // choice falls back to 0, "No Triplet Feel".
    const int current = header.is_object() && found != header.end() ? tavlo::intField(*found, "value", 0) : 0;
    feelCombo = tavlo::dialogs::makeChoiceCombo(
        QStringLiteral("TripletFeelCombo"),
        {QStringLiteral("No Triplet Feel"), QStringLiteral("Triplet 8th"), QStringLiteral("Triplet 16th")}, {0, 1, 2},
        current);

    auto* box = new QGroupBox(QStringLiteral("Triplet Feel"), this);
    auto* boxLayout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int index = 0; index < 3; ++index) {
        auto* radio = new QRadioButton(feelCombo->itemText(index), box);
        radio->setObjectName(QStringLiteral("TripletFeel%1").arg(index));
        // Button ids equal the combo box indexes, so the two can be matched by number.
        // currentEffect() reads the combo box, not the buttons.
        group->addButton(radio, index);
        radio->setChecked(index == feelCombo->currentIndex());
        boxLayout->addWidget(radio);
    }
    tavlo::bindGroupToCombo(group, feelCombo, this);
    layout->addWidget(box);
    applyToGroup = tavlo::barDialogs::addApplyToGroup(layout, this, QStringLiteral("TripletExtent"));
    connect(feelCombo, &QComboBox::currentIndexChanged, this, [this] { markEdited(); });
    addOkCancelButtons();
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

Json TripletFeelDialog::currentEffect() const
{
    // Starts from the whole header held by the base, so members other than "tripletFeel" are
    // carried over.
    Json header = effect;
    tavlo::dialogs::setEnumField(header, "tripletFeel", "TripletFeel", feelCombo->currentData().toInt());
    return header;
}
