#pragma once

// The repeat data of one bar's MeasureHeader: how often a repeat is played
// ("repeatClose" holds the repeats, plays minus one) and which alternate
// endings the bar belongs to ("repeatAlternative", bit 0 for ending 1).

#include "model/json.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QSpinBox;

namespace tavlo {

class RepeatCloseDialog : public QDialog {
public:
    RepeatCloseDialog(const Json& header, QWidget* parent);
    void accept() override;
    const Json& result() const { return resultHeader; }

private:
    Json input;
    QSpinBox* count = nullptr;
    Json resultHeader;
};

class AlternateEndingsDialog : public QDialog {
public:
    AlternateEndingsDialog(const Json& header, QWidget* parent);
    // Bits the eight boxes cannot show (endings 9 and later) are kept.
    void accept() override;
    const Json& result() const { return resultHeader; }

private:
    Json input;
    std::vector<QCheckBox*> endings;
    Json resultHeader;
};

}  // namespace tavlo
