#pragma once

// The Page Setup tab: paper size, margins, score size and the header and
// footer elements of a song's "pageSetup" record.

#include "model/json.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tavlo {

// The nine header and footer elements in bit order.
inline constexpr std::array<const char*, 9> headerElementKeys{
    "title", "subtitle", "artist", "album", "words", "music", "wordsAndMusic", "copyright", "pageNumber"};

// The margin rule: left + right + 15 < width and top + bottom + 25 < height (mm).
bool pageMarginsFit(int width, int height, int left, int right, int top, int bottom);

}  // namespace tavlo

class PageSetupEditor : public QWidget {
    Q_OBJECT

public:
    // `pageSetup` needs "pageSize" {"x", "y"} and "pageMargin" with its four
    // keys; `factory` is what "Apply Default Setup" falls back to when the
    // settings file holds no default setup.
    PageSetupEditor(const tavlo::Json& pageSetup, const QString& settingsFile, const tavlo::Json& factory,
                    QWidget* parent = nullptr);
    ~PageSetupEditor() override;

    void setPageSetup(const tavlo::Json& record);
    // The base record with the fields the user changed since the record was
    // shown; untouched fields keep their stored form. After "Apply Default
    // Setup" every field is written.
    tavlo::Json pageSetup() const;
    // Every field as the widgets show it (the form the default setup stores).
    tavlo::Json completePageSetup() const;
    bool checkPageMargins();
    void refresh();

    // Called with every valid change; absent by default.
    std::function<void(const tavlo::Json&)> pageSetupChanged;

private:
    struct Shown {
        int width = 0, height = 0, score = 0, mask = 0;
        QMap<QString, int> margins;
        std::array<QString, 9> templates;
        QString secondLine;
    };
    Shown current() const;
    tavlo::Json pageSetupFrom(bool all) const;
    void formatChanged(int index);
    void orientationChanged(int index);
    void saveDefaults();
    void applyDefaults();

    tavlo::Json base;
    tavlo::Json factory;
    QString settingsFile;
    Shown shown;
    bool everyField = false;
    bool updating = false;

    QComboBox* format = nullptr;
    QSpinBox* width = nullptr;
    QSpinBox* height = nullptr;
    QComboBox* orientation = nullptr;
    QMap<QString, QSpinBox*> margins;
    QSpinBox* scoreSize = nullptr;
    std::array<QCheckBox*, 9> shows{};
    std::array<QLineEdit*, 9> templates{};
    QLineEdit* secondLine = nullptr;
    QLabel* message = nullptr;
};
