/*
 * Turns the widgets of an effect dialog into one JSON value and feeds the same value to a preview
 * callback while the user is still choosing. Edits take two separate paths: markEdited decides
 * whether accept rebuilds the value or hands back the input, while the preview timer only asks for
 * currentEffect and never sets that flag. The timer connects the widgets it finds, so it has to be
 * installed after the dialog is built. The free helpers write enum fields and keep button groups
 * equal to a hidden combo.
 */
#include "dialogs/effectdialog.h"

#include "model/chords.h"
#include "shell/icons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

EffectDialogBase::EffectDialogBase(const tavlo::Json& input, const QString& objectName, const QString& title,
                                   QWidget* parent)
    : QDialog(parent), effect(input), result(input)
{
    setObjectName(objectName);
    setWindowTitle(title);
    layout = new QVBoxLayout(this);
    setMinimumWidth(380);
}

// Handing back the input itself keeps members that the widgets do not show and a rebuild could
// lose. A null input has nothing to keep, so pressing OK at once still yields the value of the
// initial widget state.
void EffectDialogBase::accept()
{
    tavlo::Json next;
    if (enableBox && !enableBox->isChecked())
        next = nullptr;
    else if (!edited && !effect.is_null())
        next = effect;
    else
        next = currentEffect();
    // Stored before the base call, because that emits the accepted and finished signals, whose
    // handlers may already read `result`.
    result = std::move(next);
    QDialog::accept();
}

void EffectDialogBase::addEnableBox()
{
    enableBox = new QCheckBox(QStringLiteral("Enable effect"), this);
    enableBox->setObjectName(QStringLiteral("EffectEnabled"));
    // Checked before the connection below exists; otherwise the initial state would count as an
    // edit and accept would never return the input unchanged.
    enableBox->setChecked(true);
    layout->addWidget(enableBox);
    connect(enableBox, &QCheckBox::toggled, this, [this] { markEdited(); });
}

void EffectDialogBase::addOkCancelTo(QBoxLayout* row)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("EffectButtons"));
    // Virtual calls, so that the overrides of accept and reject run.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    row->addWidget(buttons);
}

void EffectDialogBase::addEffectButtonRow()
{
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("EffectClear"));
    connect(clear, &QPushButton::clicked, this, [this] { clearSlot(); });
    row->addWidget(clear);
    auto* listen = new QToolButton(this);
    // installPreviewTimer skips the toggle by this name. Under another name, releasing it would
    // send null and then start the effect again 60 ms later.
    listen->setObjectName(QStringLiteral("EffectPreview"));
    listen->setIcon(tavlo::theme::flatIcon(style()->standardIcon(QStyle::SP_MediaPlay), tavlo::theme::PositiveTone));
    listen->setToolTip(QStringLiteral("Preview"));
    listen->setCheckable(true);
    connect(listen, &QToolButton::toggled, this, [this](bool on) { previewToggleSlot(on); });
    row->addWidget(listen);
    row->addStretch();
    addOkCancelTo(row);
}

void EffectDialogBase::addOkCancelButtons()
{
    addOkCancelTo(layout);
}

// Going through accept() would lose the null: with a non-null input and no edit it would put the
// input back into `result`.
void EffectDialogBase::clearSlot()
{
    result = nullptr;
    QDialog::accept();
}

void EffectDialogBase::previewToggleSlot(bool on)
{
    if (preview)
        preview(on ? currentEffect() : tavlo::Json());
}

void EffectDialogBase::previewSlot()
{
    if (!preview)
        return;
    if (enableBox && !enableBox->isChecked())
        preview(tavlo::Json());
    else
        preview(currentEffect());
}

namespace tavlo::dialogs {

QComboBox* makeChoiceCombo(const QString& objectName, const QStringList& texts, const QList<int>& values,
                           int current)
{
    auto* combo = new QComboBox;
    combo->setObjectName(objectName);
    for (qsizetype i = 0; i < texts.size(); ++i)
        combo->addItem(texts[i], i < values.size() ? QVariant(values[i]) : QVariant());
    // With values {0, 1, 2} and `current` 7 nothing is found, so a fourth item holding 7 is added
    // at index 3. The unknown number thus survives as that item's data instead of turning into a
    // listed choice.
    int index = combo->findData(current, Qt::UserRole, Qt::MatchExactly);
    if (index < 0) {
        combo->addItem(QStringLiteral("Imported value (%1)").arg(current), current);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    return combo;
}

QTimer* installPreviewTimer(EffectDialogBase& dialog, std::function<void()> stopPreview)
{
    auto* timer = new QTimer(&dialog);
    timer->setSingleShot(true);
    timer->setInterval(60);
    EffectDialogBase* target = &dialog;
    QObject::connect(timer, &QTimer::timeout, target, [target] { target->previewSlot(); });
    // start() on a running timer begins the interval again: changes at 0, 40 and 80 ms give one
    // preview at 140 ms.
    const auto restart = [timer] { timer->start(); };
    for (QSpinBox* box : dialog.findChildren<QSpinBox*>())
        QObject::connect(box, &QSpinBox::valueChanged, timer, restart);
    for (QDoubleSpinBox* box : dialog.findChildren<QDoubleSpinBox*>())
        QObject::connect(box, &QDoubleSpinBox::valueChanged, timer, restart);
    for (QComboBox* combo : dialog.findChildren<QComboBox*>())
        QObject::connect(combo, &QComboBox::currentIndexChanged, timer, restart);
    for (QSlider* slider : dialog.findChildren<QSlider*>())
        QObject::connect(slider, &QSlider::valueChanged, timer, restart);
    // The enable box is caught here too, so unchecking it soon sends null to the preview.
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        const QString name = button->objectName();
        if (button->isCheckable() && name != QLatin1String("EffectPreview") && name != QLatin1String("GracePreview"))
            QObject::connect(button, &QAbstractButton::toggled, timer, restart);
    }
    for (QTableWidget* table : dialog.findChildren<QTableWidget*>()) {
        QObject::connect(table, &QTableWidget::cellChanged, timer, restart);
        // cellChanged does not report added or removed rows; the table's model does.
        QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, timer, restart);
        QObject::connect(table->model(), &QAbstractItemModel::rowsRemoved, timer, restart);
    }
    QObject::connect(target, &QDialog::finished, target, [stop = std::move(stopPreview)] {
        if (stop)
            stop();
    });
    return timer;
}

void setEnumField(Json& object, const char* key, const char* enumName, int value)
{
    if (object.is_object()) {
        // An existing record keeps its "$enum" name, and `enumName` is then ignored. A member that
        // is missing or not an object is written whole below.
        auto found = object.find(key);
        if (found != object.end() && found->is_object()) {
            (*found)["value"] = value;
            return;
        }
    } else {
        // Any other value, null included, is replaced by an empty object, so its old content is
        // dropped.
        object = Json::object();
    }
    object[key] = chords::enumeration(enumName, value);
}

}  // namespace tavlo::dialogs

namespace tavlo {

void checkGroupButton(QButtonGroup* group, int index)
{
    if (QAbstractButton* button = group->button(index)) {
        // Keeps the button's own toggled handlers from running for a change that came from the
        // combo. The earlier blocking state is restored, so a block set by a caller stays in
        // force.
        const bool blocked = button->blockSignals(true);
        button->setChecked(true);
        button->blockSignals(blocked);
    }
}

// A click on id 2 sets index 2, which checks button 2 and ends there, since checking does not emit
// idClicked. Only later changes are followed, so the initial index needs its own checkGroupButton
// call.
void bindGroupToCombo(QButtonGroup* group, QComboBox* combo, QWidget* dialog)
{
    combo->setParent(dialog);
    // An explicit hide, because a child that was not hidden this way would appear together with
    // the dialog.
    combo->hide();
    QObject::connect(group, &QButtonGroup::idClicked, combo, [combo](int id) { combo->setCurrentIndex(id); });
    QObject::connect(combo, &QComboBox::currentIndexChanged, group,
                     [group](int index) { checkGroupButton(group, index); });
}

}  // namespace tavlo
