/*
 * Builds a form from a grace-note record, or from defaults when there is none, and turns the
 * widgets back into a record on demand. The constructor fills the controls first and connects them
 * afterwards. From then on a change runs changeSlot(), which marks the dialog edited and, while
 * Preview is down, hands the record from currentEffect() to the gracePreview callback. The button
 * groups carry the data in their ids, so reading the form is mostly reading checkedId(). Clear has
 * its own way out: it closes the dialog as accepted with a null result.
 */
#include "dialogs/gracenotedialog.h"

#include "dialogs/trilldialog.h"
#include "model/access.h"
#include "shell/assets.h"
#include "shell/icons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using tavlo::Json;

GraceNoteDialog::GraceNoteDialog(const Json& grace, QWidget* parent, int maxFret, int noteFret)
    : EffectDialogBase(grace, QStringLiteral("GraceNoteDialog"), QStringLiteral("Grace Note"), parent)
{
    setMinimumWidth(0);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    layout->addLayout(grid);
    // value() and the flag reads below need an object; value() throws on null, so they test this
    // first.
    const bool record = grace.is_object();

    auto* noteBox = new QGroupBox(QStringLiteral("Note"), this);
    auto* noteLayout = new QVBoxLayout(noteBox);
    auto* fretRow = new QHBoxLayout;
    fretRow->addWidget(new QLabel(QStringLiteral("Fret:"), noteBox));
    fretSpin = new QSpinBox(noteBox);
    fretSpin->setObjectName(QStringLiteral("GraceFret"));
    fretSpin->setRange(0, maxFret);
    // A record without a fret starts at the note's own fret. Negative values become 0, and the
    // range set above caps the rest at maxFret.
    fretSpin->setValue(std::max(tavlo::intField(grace, "fret", noteFret), 0));
    fretSpin->setFixedWidth(65);
    fretRow->addWidget(fretSpin);
    noteLayout->addLayout(fretRow);
    deadBox = new QCheckBox(QStringLiteral("Dead note: X"), noteBox);
    deadBox->setObjectName(QStringLiteral("GraceDead"));
    // The type is tested before the bool read because value() throws when the stored value is not
    // a boolean. Such a value counts as not dead.
    deadBox->setChecked(record && grace.value("isDead", Json(false)).is_boolean() && grace.value("isDead", false));
    noteLayout->addWidget(deadBox);
    grid->addWidget(noteBox, 0, 0);

    auto* positionBox = new QGroupBox(QStringLiteral("Position"), this);
    auto* positionLayout = new QVBoxLayout(positionBox);
    auto* before = new QRadioButton(QStringLiteral("Before the Beat"), positionBox);
    before->setObjectName(QStringLiteral("GraceBeforeBeat"));
    onBeatButton = new QRadioButton(QStringLiteral("On the Beat"), positionBox);
    onBeatButton->setObjectName(QStringLiteral("GraceOnBeat"));
    const bool onBeat = record && grace.value("isOnBeat", Json(false)).is_boolean() && grace.value("isOnBeat", false);
    (onBeat ? onBeatButton : before)->setChecked(true);
    positionLayout->addWidget(before);
    positionLayout->addWidget(onBeatButton);
    grid->addWidget(positionBox, 0, 1);

    auto* durationBox = new QGroupBox(QStringLiteral("Duration"), this);
    auto* durationLayout = new QHBoxLayout(durationBox);
    durationGroup = new QButtonGroup(this);
    int duration = tavlo::intField(grace, "duration", 32);
    // Only three lengths have a radio. Another one, say 8, shows as 32 and is then written as 32.
    if (duration != 16 && duration != 32 && duration != 64)
        duration = 32;
    for (int value : {16, 32, 64}) {
        auto* radio = new QRadioButton(durationBox);
        radio->setObjectName(QStringLiteral("GraceDuration%1").arg(value));
        radio->setIcon(tavlo::dialogs::noteValueIcon(value));
        radio->setIconSize(QSize(20, 20));
        radio->setToolTip(QStringLiteral("1/%1").arg(value));
        radio->setAccessibleName(radio->toolTip());
        // The id is the duration itself, so currentEffect() can store checkedId() without a lookup
        // table.
        durationGroup->addButton(radio, value);
        radio->setChecked(value == duration);
        durationLayout->addWidget(radio);
    }
    grid->addWidget(durationBox, 1, 0, 1, 2);

    auto* dynamicBox = new QGroupBox(QStringLiteral("Dynamic"), this);
    auto* dynamicLayout = new QGridLayout(dynamicBox);
    dynamicGroup = new QButtonGroup(this);
    // Maps a velocity to the nearest of eight steps, where step i stands for 16 * i + 15. The
    // default 95 gives 88 / 16 = 5, which is "f", and currentEffect() turns 5 back into 95. A
    // velocity of 100 also lands on 5 and is therefore written as 95.
    const int dynamic = std::clamp((tavlo::intField(grace, "velocity", 95) - 7) / 16, 0, 7);
    static const char* dynamics[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
    QFont font(QStringLiteral("Times New Roman"), 12);
    font.setItalic(true);
    font.setWeight(QFont::Bold);
    for (int index = 0; index < 8; ++index) {
        auto* button = new QToolButton(dynamicBox);
        button->setObjectName(QStringLiteral("GraceDynamic%1").arg(index));
        button->setText(QString::fromLatin1(dynamics[index]));
        button->setCheckable(true);
        button->setFont(font);
        button->setFixedSize(40, 24);
        dynamicGroup->addButton(button, index);
        button->setChecked(index == dynamic);
        // Fills the grid column by column: ppp to mp go into the first column, mf to fff into the
        // second.
        dynamicLayout->addWidget(button, index % 4, index / 4);
    }
    grid->addWidget(dynamicBox, 2, 0);

    auto* transitionBox = new QGroupBox(QStringLiteral("Transition"), this);
    auto* transitionLayout = new QVBoxLayout(transitionBox);
    transitionGroup = new QButtonGroup(this);
    // The transition is a nested record whose number sits in "value". Without one the choice is
    // None. A number outside 0 to 3 matches no radio, which leaves the group unchecked and
    // checkedId() at -1; currentEffect() relies on that.
    int transition = 0;
    if (record) {
        const auto found = grace.find("transition");
        if (found != grace.end())
            transition = tavlo::intField(*found, "value", 0);
    }
    static const char* transitions[] = {"None", "Slide", "Bend", "Hammer"};
    for (int value = 0; value < 4; ++value) {
        auto* radio = new QRadioButton(QString::fromLatin1(transitions[value]), transitionBox);
        radio->setObjectName(QStringLiteral("GraceTransition%1").arg(value));
        transitionGroup->addButton(radio, value);
        radio->setChecked(value == transition);
        transitionLayout->addWidget(radio);
    }
    grid->addWidget(transitionBox, 2, 1);

    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    previewButton = new QToolButton(this);
    previewButton->setObjectName(QStringLiteral("GracePreview"));
    previewButton->setIcon(
        tavlo::theme::themedIcon(tavlo::assetsDirectory() + QStringLiteral("icons/Sound_PlayFromTheCurrentPosition.png")));
    previewButton->setToolTip(QStringLiteral("Preview"));
    previewButton->setCheckable(true);
    row->addWidget(previewButton);
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("GraceClear"));
    row->addWidget(clear);
    row->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("EffectButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    row->addWidget(buttons);

    connect(clear, &QPushButton::clicked, this, [this] { clearSlot(); });
    connect(previewButton, &QToolButton::toggled, this, [this](bool on) { previewToggleSlot(on); });
    // Connected only now, after the initial values are set, so that filling the form does not
    // count as an edit.
    const auto change = [this] { changeSlot(); };
    connect(fretSpin, &QSpinBox::valueChanged, this, change);
    connect(deadBox, &QCheckBox::toggled, this, change);
    // The two position radios exclude each other, so this one toggles in either direction and the
    // other needs no connection.
    connect(onBeatButton, &QRadioButton::toggled, this, change);
    for (QButtonGroup* group : {durationGroup, dynamicGroup, transitionGroup})
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
            // Moving the choice toggles two buttons, the old one off and the new one on. Reacting
            // to the second alone gives one change and one preview for each choice.
            if (checked)
                changeSlot();
        });

    layout->setSizeConstraint(QLayout::SetFixedSize);
    // With the number focused and selected, typing replaces the fret at once.
    fretSpin->setFocus(Qt::OtherFocusReason);
    fretSpin->selectAll();
}

Json GraceNoteDialog::currentEffect() const
{
    // Starting from the record as read keeps fields this dialog has no control for.
    Json record = effect.is_object() ? effect : Json{{"$type", "GraceEffect"}};
    record["fret"] = fretSpin->value();
    // Inverse of the step calculation in the constructor. The clamp also turns the -1 of an empty
    // group into step 0.
    record["velocity"] = 16 * std::clamp(dynamicGroup->checkedId(), 0, 7) + 15;
    const int duration = durationGroup->checkedId();
    record["duration"] = duration > 0 ? duration : 32;
    record["isDead"] = deadBox->isChecked();
    record["isOnBeat"] = onBeatButton->isChecked();
    // A transition the radios cannot show stays as read.
    const int transition = transitionGroup->checkedId();
    if (transition >= 0)
        tavlo::dialogs::setEnumField(record, "transition", "GraceEffectTransition", transition);
    else if (!record.contains("transition"))
        tavlo::dialogs::setEnumField(record, "transition", "GraceEffectTransition", 0);
    return record;
}

// Reports "no grace note" as an accepted dialog with a null result, which sets it apart from
// Cancel. The qualified call goes straight to QDialog and so bypasses an accept() override, which
// could replace the null.
void GraceNoteDialog::clearSlot()
{
    result = nullptr;
    QDialog::accept();
}

void GraceNoteDialog::previewToggleSlot(bool on)
{
    // The callback may be empty, and calling an empty std::function throws. Releasing the button
    // passes a null record instead of an effect.
    if (gracePreview)
        gracePreview(on ? currentEffect() : Json());
}

void GraceNoteDialog::changeSlot()
{
    markEdited();
    if (previewButton->isChecked() && gracePreview)
        gracePreview(currentEffect());
}
