#pragma once

// The base of the dialogs that edit one effect-like value of the score (a
// beat's or note's effect record, a bar's triplet feel, a beat text): it
// keeps the input, knows whether anything was edited, and leaves one JSON
// value in `result` when accepted.

#include "model/json.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QTimer;
class QVBoxLayout;

class EffectDialogBase : public QDialog {
public:
    EffectDialogBase(const tavlo::Json& effect, const QString& objectName, const QString& title, QWidget* parent);

    // OK: null while the enable box is unchecked; the unchanged input when
    // nothing was edited and the input is not null; else currentEffect().
    void accept() override;

    // The value the widgets describe now, built fresh on every call.
    virtual tavlo::Json currentEffect() const = 0;

    // "Enable effect" ("EffectEnabled"), checked; toggling it counts as an edit.
    void addEnableBox();
    // Clear ("EffectClear"), the preview toggle ("EffectPreview"), a stretch
    // and OK/Cancel ("EffectButtons").
    void addEffectButtonRow();
    // Only the OK/Cancel box "EffectButtons".
    void addOkCancelButtons();

    // Null result, closed as accepted without running an accept override.
    void clearSlot();
    // The preview toggle: currentEffect() when pressed, null when released.
    void previewToggleSlot(bool on);
    // The debounced preview: null while the enable box is unchecked.
    void previewSlot();
    void markEdited() { edited = true; }

    tavlo::Json effect;  // the input, unchanged for the dialog's life
    bool edited = false;
    QVBoxLayout* layout = nullptr;
    QCheckBox* enableBox = nullptr;
    // Set by the opener; hears the current effect (or null).
    std::function<void(const tavlo::Json&)> preview;
    tavlo::Json result;  // the input until accept or Clear replace it

private:
    void addOkCancelTo(class QBoxLayout* row);
};

namespace tavlo::dialogs {

// A parentless combo with one item per text carrying the value of the same
// index under Qt::UserRole; `current` is made current, appended first as
// "Imported value (%1)" when no item holds it.
QComboBox* makeChoiceCombo(const QString& objectName, const QStringList& texts, const QList<int>& values,
                           int current);

// The debounce of the effect preview: a single-shot 60 ms timer, child of
// the dialog, whose timeout runs previewSlot. Every input present now
// restarts it (spin boxes, combos, sliders, checkable buttons except
// "EffectPreview" and "GracePreview", table cells and rows); widgets made
// later are not connected. The dialog's end, however it closes, calls
// `stopPreview`.
QTimer* installPreviewTimer(EffectDialogBase& dialog, std::function<void()> stopPreview);

// Sets object[key]["value"] when that member is an object, keeping its other
// members; otherwise object[key] = {"$enum": enumName, "value": value}.
void setEnumField(Json& object, const char* key, const char* enumName, int value);

}  // namespace tavlo::dialogs

namespace tavlo {

// Keeps a button group in step with the hidden combo it stands for: checks
// the button with the combo's index as id, when the group has one.
void checkGroupButton(QButtonGroup* group, int index);

// The combo-backed group: the combo is reparented to `dialog` and hidden;
// clicks of the group set its index, its index changes check the buttons.
void bindGroupToCombo(QButtonGroup* group, QComboBox* combo, QWidget* dialog);

}  // namespace tavlo
