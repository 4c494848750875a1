/*
 * Edits a bend or tremolo bar effect as a preset, an amount and a curve of points, and builds the
 * effect's JSON from them. The visible buttons, amount list and curve work on hidden widgets that
 * hold the state: presetCombo the type, amountSpin the amount and pointTable the points. Changing
 * the type or the amount rebuilds the table through applyPreset, while a click on the curve
 * changes single points through clickPoint. Both paths end in refreshPreview, which draws what
 * pointsFromTable returns, and currentEffect reads the same table. Amounts are in steps on screen,
 * in hundredths of a step in the effect's value and in quarter steps in the points.
 */
#include "dialogs/benddialog.h"

#include "score/bendamount.h"
#include "dialogs/bendpreview.h"
#include "model/access.h"
#include "shell/assets.h"
#include "shell/icons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

using tavlo::Json;

namespace {

constexpr int amountSteps = 12;

int roundAway(double value)
{
    return int(std::lround(value));
}

// The type is the number stored in the effect, not the place in the list: the first tremolo preset
// after "Custom" has type 6.
struct Preset {
    int type;
    const char* text;
};

constexpr Preset bendPresets[] = {{0, "Custom"}, {1, "Bend"}, {2, "Bend and release"},
                                  {3, "Bend, release and bend"}, {4, "Prebend"}, {5, "Prebend and release"}};
constexpr Preset tremoloPresets[] = {{0, "Custom"}, {6, "Dip"}, {7, "Dive"}, {8, "Release up"},
                                     {9, "Inverted dip"}, {10, "Return"}, {11, "Release down"}};

// The (position, value) points of a bend type for the amount v in quarter tones.
std::vector<std::pair<int, int>> presetPoints(int type, int v)
{
    // Positions run from 0 to 12 across the note, and v comes in positive; the lowering shapes
    // negate it here. Type 3 with v = 4 rises to 4 at position 4, returns to 0 at 8 and ends on 4
    // at 12.
    switch (type) {
    case 1:
        return {{0, 0}, {6, v}, {12, v}};
    case 2:
        return {{0, 0}, {6, v}, {12, 0}};
    case 3:
        return {{0, 0}, {4, v}, {8, 0}, {12, v}};
    case 4:
        return {{0, v}, {12, v}};
    case 5:
        return {{0, v}, {12, 0}};
    case 6:
        return {{0, 0}, {6, -v}, {12, 0}};
    case 7:
    case 11:
        return {{0, 0}, {12, -v}};
    case 8:
        return {{0, -v}, {12, 0}};
    case 9:
        return {{0, 0}, {6, v}, {12, 0}};
    case 10:
        return {{0, v}, {12, 0}};
    default:
        return {{0, 0}, {12, v}};
    }
}

Json bendPoint(int position, int value, bool vibrato)
{
    Json point = Json::object();
    point["$type"] = "BendPoint";
    point["position"] = position;
    point["value"] = value;
    point["vibrato"] = vibrato;
    return point;
}

// A missing or non-boolean field counts as no vibrato instead of raising an error.
bool vibratoOf(const Json& point)
{
    if (!point.is_object())
        return false;
    const auto found = point.find("vibrato");
    return found != point.end() && found->is_boolean() && found->get<bool>();
}

QString cellName(const char* prefix, int row)
{
    return QString::fromLatin1(prefix) + QString::number(row);
}

}  // namespace

BendEffectDialog::BendEffectDialog(const Json& input, bool tremoloBar, QWidget* parent)
    : EffectDialogBase(input, tremoloBar ? QStringLiteral("TremoloBarDialog") : QStringLiteral("BendEffectDialog"),
                       tremoloBar ? QStringLiteral("Tremolo Bar") : QStringLiteral("Bend Type"), parent),
      isTremoloBar(tremoloBar)
{
    addEnableBox();
    // While this is set applyPreset returns at once, so the stored points can't be replaced by a
    // preset's while the widgets are being set up.
    building = true;
    const bool existing = input.is_object();

    // Three columns: preset buttons, amounts, curve.
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);
    auto* presetColumn = new QVBoxLayout;
    auto* amountColumn = new QVBoxLayout;
    auto* curveColumn = new QVBoxLayout;
    columns->addLayout(presetColumn);
    columns->addLayout(amountColumn);
    columns->addLayout(curveColumn, 1);
    presetColumn->addWidget(new QLabel(tremoloBar ? QStringLiteral("Tremolo bar type") : QStringLiteral("Bend type")));

    QStringList texts;
    QList<int> values;
    for (const Preset& preset : tremoloBar ? std::span<const Preset>(tremoloPresets) : std::span<const Preset>(bendPresets)) {
        texts << QString::fromLatin1(preset.text);
        values << preset.type;
    }
    // A new effect starts as a dip for the tremolo bar and as a plain bend otherwise.
    const int current = existing ? tavlo::intField(input.value("type", Json()), "value", 0) : (tremoloBar ? 6 : 1);
    presetCombo = tavlo::dialogs::makeChoiceCombo(QStringLiteral("BendPreset"), texts, values, current);
    presetCombo->setParent(this);
    presetCombo->hide();

    const double minimum = tremoloBar ? 0.5 : 0.25;
    const double maximum = tremoloBar ? 6.0 : 3.0;
    amountSpin = new QDoubleSpinBox(this);
    amountSpin->setObjectName(QStringLiteral("BendAmount"));
    amountSpin->setSuffix(QStringLiteral(" steps"));
    amountSpin->setDecimals(2);
    amountSpin->setRange(minimum, maximum);
    amountSpin->setSingleStep(minimum);
    // The stored value is in hundredths, so 150 shows as 1.50. Clamping affects only the display:
    // currentEffect writes the amount back only when it was edited or the effect is new.
    amountSpin->setValue(std::clamp(tavlo::intField(input, "value", 100) / 100.0, minimum, maximum));
    amountSpin->setProperty("edited", false);
    amountSpin->hide();

    presetGroup = new QButtonGroup(this);
    presetGroup->setExclusive(true);
    // Starts at 1 because "Custom" has no button. The button id is the combo index, which lets the
    // two handlers below pass it on unchanged.
    for (int index = 1; index < presetCombo->count(); ++index) {
        auto* button = new BendPresetButton(presetCombo->itemData(index).toInt(), this);
        button->setText(presetCombo->itemText(index));
        button->setToolTip(button->text());
        button->setObjectName(QStringLiteral("BendPresetButton%1").arg(button->preset));
        button->setCheckable(true);
        button->setMinimumSize(180, 29);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        presetGroup->addButton(button, index);
        button->setChecked(index == presetCombo->currentIndex());
        presetColumn->addWidget(button);
    }
    presetColumn->addStretch();
    connect(presetGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // Choosing the current preset again would not change the combo and so emit no signal. The
        // direct call lets a second click restore the preset's curve after points were moved by
        // hand.
        if (id == presetCombo->currentIndex())
            applyPreset();
        else
            presetCombo->setCurrentIndex(id);
    });
    connect(presetCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { tavlo::checkGroupButton(presetGroup, index); });

    amountColumn->addWidget(new QLabel(QStringLiteral("Steps")));
    amountList = new QListWidget(this);
    amountList->setObjectName(QStringLiteral("BendAmounts"));
    amountList->setFixedWidth(70);
    amountList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int k = 1; k <= amountSteps; ++k) {
        auto* item = new QListWidgetItem(amountList);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // The row is selected before the list is connected to the spin box. A stored amount between
    // two rows, such as 1.10, therefore stays as it is instead of snapping to 1.00.
    amountList->setCurrentRow(amountRow(amountSpin->value()));
    amountColumn->addWidget(amountList);
    connect(amountList, &QListWidget::currentRowChanged, this, [this, minimum](int row) {
        // The current row is -1 when nothing is selected, which would give an amount of zero.
        // Otherwise row 3 means 4 x 0.25 = 1.00 for a bend and 4 x 0.5 = 2.00 for the tremolo bar.
        if (row >= 0)
            amountSpin->setValue((row + 1) * minimum);
    });
    connect(amountSpin, &QDoubleSpinBox::valueChanged, this, [this](double amount) {
        // Without blocking, the row change would write its rounded amount back into the spin box:
        // 1.10 selects row 3, and that row would set 1.00.
        const bool blocked = amountList->blockSignals(true);
        amountList->setCurrentRow(amountRow(amount));
        amountList->blockSignals(blocked);
    });
    connect(presetCombo, &QComboBox::currentIndexChanged, this, [this] { relabelAmounts(); });
    relabelAmounts();

    curveEditor = new BendCurvePreview;
    curveEditor->setParent(this);
    curveEditor->isTremoloBar = tremoloBar;
    curveEditor->setMinimumSize(320, tremoloBar ? 285 : 245);
    curveColumn->addWidget(curveEditor, 1);

    pointTable = new QTableWidget(0, 3, this);
    pointTable->setObjectName(QStringLiteral("BendPoints"));
    pointTable->setHorizontalHeaderLabels({QStringLiteral("Position"), QStringLiteral("Steps"), QStringLiteral("Vibrato")});
    pointTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    pointTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pointTable->setMinimumHeight(120);
    layout->addWidget(pointTable);
    // Stored points go into the table before the preset and amount signals are connected to
    // applyPreset, which would discard them.
    if (existing) {
        const auto points = input.find("points");
        if (points != input.end() && points->is_array())
            for (const Json& point : *points)
                addPointRow(point);
    }

    auto* pointButtons = new QHBoxLayout;
    layout->addLayout(pointButtons);
    auto* addPoint = new QPushButton(QStringLiteral("Add point"), this);
    addPoint->setObjectName(QStringLiteral("BendAddPoint"));
    auto* removePoint = new QPushButton(QStringLiteral("Remove point"), this);
    removePoint->setObjectName(QStringLiteral("BendRemovePoint"));
    pointButtons->addWidget(addPoint);
    pointButtons->addWidget(removePoint);
    pointButtons->addStretch();
    connect(addPoint, &QPushButton::clicked, this, [this] {
        addPointRow(bendPoint(12, 0, false));
        markEdited();
        refreshPreview();
    });
    connect(removePoint, &QPushButton::clicked, this, [this] {
        const int row = pointTable->currentRow();
        if (row < 0)
            return;
        pointTable->removeRow(row);
        markEdited();
        refreshPreview();
    });
    // Slots run in the order they were connected, so the button and the amount labels already
    // match the new type when the curve is rebuilt.
    connect(presetCombo, &QComboBox::currentIndexChanged, this, [this] { applyPreset(); });
    connect(amountSpin, &QDoubleSpinBox::valueChanged, this, [this] {
        // The flag is set only here, by a real change of the amount. It tells currentEffect that
        // the stored value may be overwritten.
        amountSpin->setProperty("edited", true);
        applyPreset();
    });
    curveEditor->onPointClick = [this](int position, int value, bool right) { clickPoint(position, value, right); };

    curveColumn->insertWidget(0, new QLabel(QStringLiteral("Click to add/remove points; right-click for vibrato")));
    // The table is hidden but stays in use: it is where the points are kept between edits.
    pointTable->hide();
    addPoint->hide();
    removePoint->hide();

    // Must come before the call below, or applyPreset would return without creating the first
    // curve of a new effect.
    building = false;
    if (input.is_null())
        applyPreset();
    else
        refreshPreview();

    enableBox->hide();
    addEffectButtonRow();
    // The button is found by its object name after the button row has been added; when no such
    // child exists the step is skipped.
    if (auto* listen = findChild<QToolButton*>(QStringLiteral("EffectPreview"))) {
        listen->setText(QStringLiteral("Listen"));
        listen->setIcon(tavlo::theme::themedIcon(tavlo::assetsDirectory() + QStringLiteral("icons/listen.png")));
        listen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    resize(650, tremoloBar ? 390 : 350);
}

// The inverse of (row + 1) x step size. For a bend 0.25 gives row 0 and 3.00 row 11; for the
// tremolo bar 0.5 and 6.0 give the same two rows.
int BendEffectDialog::amountRow(double amount) const
{
    return isTremoloBar ? roundAway(amount * 2) - 1 : roundAway(amount * 4) - 1;
}

void BendEffectDialog::relabelAmounts()
{
    const int type = presetCombo->currentData().toInt();
    // These are the types for which presetPoints uses -v. A new lowering shape has to be added in
    // both places, or its labels show the wrong sign.
    const bool lowering = isTremoloBar && (type == 6 || type == 7 || type == 8 || type == 11);
    const int sign = lowering ? -1 : 1;
    // The label amount is in quarter steps: row k stands for k quarters in a bend and for 2k in
    // the tremolo bar, whose rows are half a step apart.
    for (int k = 1; k <= amountSteps; ++k)
        amountList->item(k - 1)->setText(tavlo::bendAmountText(sign * k * (isTremoloBar ? 2 : 1), !isTremoloBar));
}

void BendEffectDialog::addPointRow(const Json& point)
{
    const int row = pointTable->rowCount();
    pointTable->insertRow(row);
    auto* item = new QTableWidgetItem;
    // The complete record is kept as text in the first cell's item, so fields that have no widget
    // survive the round trip through the table.
    if (point.is_object())
        item->setData(Qt::UserRole, QString::fromStdString(point.dump()));
    pointTable->setItem(row, 0, item);

    auto* position = new QSpinBox;
    position->setObjectName(cellName("BendPosition_", row));
    position->setRange(0, 12);
    position->setValue(tavlo::intField(point, "position", 0));
    auto* value = new QDoubleSpinBox;
    value->setObjectName(cellName("BendValue_", row));
    value->setDecimals(2);
    value->setRange(isTremoloBar ? -6.0 : 0.0, isTremoloBar ? 6.0 : 3.0);
    value->setSingleStep(isTremoloBar ? 0.5 : 0.25);
    // Quarter steps become steps: a stored 6 shows as 1.50. The range set above clamps anything
    // beyond the limits.
    value->setValue(tavlo::intField(point, "value", 0) * 0.25);
    auto* vibrato = new QCheckBox;
    vibrato->setObjectName(cellName("BendVibrato_", row));
    vibrato->setChecked(vibratoOf(point));
    pointTable->setCellWidget(row, 0, position);
    pointTable->setCellWidget(row, 1, value);
    pointTable->setCellWidget(row, 2, vibrato);
    // Connected after the widgets are filled, so loading a point neither marks the effect as
    // edited nor redraws the curve for each field.
    const auto changed = [this] {
        markEdited();
        refreshPreview();
    };
    connect(position, &QSpinBox::valueChanged, this, changed);
    connect(value, &QDoubleSpinBox::valueChanged, this, changed);
    connect(vibrato, &QCheckBox::toggled, this, changed);
}

Json BendEffectDialog::pointsFromTable() const
{
    Json points = Json::array();
    for (int row = 0; row < pointTable->rowCount(); ++row) {
        Json point;
        if (const QTableWidgetItem* item = pointTable->item(row, 0)) {
            const QVariant stored = item->data(Qt::UserRole);
            // Parsing with exceptions off gives a discarded value for bad text. That is not an
            // object, so the point starts again from a bare record below.
            if (stored.isValid())
                point = Json::parse(stored.toString().toStdString(), nullptr, false);
        }
        if (!point.is_object())
            point = Json{{"$type", "BendPoint"}};
        const auto* position = qobject_cast<QSpinBox*>(pointTable->cellWidget(row, 0));
        const auto* value = qobject_cast<QDoubleSpinBox*>(pointTable->cellWidget(row, 1));
        const auto* vibrato = qobject_cast<QCheckBox*>(pointTable->cellWidget(row, 2));
        // The widgets have the last word over the stored record. A step value of 1.5 goes back as
        // 6 quarters.
        point["position"] = position ? position->value() : 0;
        point["value"] = value ? roundAway(value->value() * 4) : 0;
        point["vibrato"] = vibrato && vibrato->isChecked();
        points.push_back(std::move(point));
    }
    // Table rows may be in any order, since new points are appended; the result is sorted by
    // position. The stable sort keeps points that share a position in row order.
    std::stable_sort(points.begin(), points.end(), [](const Json& a, const Json& b) {
        return tavlo::intField(a, "position", 0) < tavlo::intField(b, "position", 0);
    });
    return points;
}

void BendEffectDialog::refreshPreview()
{
    curveEditor->curvePoints = pointsFromTable();
    curveEditor->update();
}

void BendEffectDialog::removeAllRows()
{
    while (pointTable->rowCount() > 0)
        pointTable->removeRow(pointTable->rowCount() - 1);
}

void BendEffectDialog::applyPreset()
{
    if (building)
        return;
    // A preset replaces all points, including those set by hand, and its new points carry no
    // vibrato.
    markEdited();
    // Rows about to go keep their widgets until the deferred delete: none of
    // them may still answer to a name.
    for (int row = 0; row < pointTable->rowCount(); ++row)
        for (int column = 0; column < pointTable->columnCount(); ++column)
            if (QWidget* cell = pointTable->cellWidget(row, column))
                cell->setObjectName(QString());
    removeAllRows();
    const int type = presetCombo->currentData().toInt();
    const int v = roundAway(amountSpin->value() * 4);
    // For "Bend and release" at 1.5 steps v is 6, and the rows become (0, 0), (6, 6) and (12, 0).
    for (const auto& [position, value] : presetPoints(type, v))
        addPointRow(bendPoint(position, value, false));
    refreshPreview();
}

void BendEffectDialog::clickPoint(int position, int value, bool rightButton)
{
    Json points = pointsFromTable();
    auto found = std::find_if(points.begin(), points.end(),
                              [&](const Json& point) { return tavlo::intField(point, "position", 0) == position; });
    // A free position gets a new point, with vibrato if the right button was used. On an existing
    // point the right button toggles vibrato, a left click at the same height removes it and one
    // at another height moves it there.
    if (found == points.end()) {
        points.push_back(bendPoint(position, value, rightButton));
    } else if (rightButton) {
        (*found)["vibrato"] = !vibratoOf(*found);
    } else if (tavlo::intField(*found, "value", 0) == value) {
        points.erase(found);
    } else {
        (*found)["value"] = value;
    }
    // A new point was appended at the end, so the list is sorted again before the table is rebuilt
    // from it. Rows then follow the curve from left to right.
    std::stable_sort(points.begin(), points.end(), [](const Json& a, const Json& b) {
        return tavlo::intField(a, "position", 0) < tavlo::intField(b, "position", 0);
    });
    removeAllRows();
    for (const Json& point : points)
        addPointRow(point);
    markEdited();
    refreshPreview();
}

Json BendEffectDialog::currentEffect() const
{
    // Starts from a copy of the effect, so fields that this dialog does not edit are kept and the
    // member itself is unchanged.
    Json r = effect.is_object() ? effect : Json{{"$type", "BendEffect"}};
    tavlo::dialogs::setEnumField(r, "type", "BendType", presetCombo->currentData().toInt());
    r["points"] = pointsFromTable();
    // An untouched amount keeps its stored number, even one the spin box had to clamp or round. A
    // new effect has none yet, so its amount is written in any case: 1.00 becomes 100.
    if (effect.is_null() || amountSpin->property("edited").toBool())
        r["value"] = roundAway(amountSpin->value() * 100);
    return r;
}
