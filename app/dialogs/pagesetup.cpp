/*
 * Edits a page record through widgets and hands back a record with the changes. setPageSetup fills
 * the widgets and then snapshots what they show; pageSetupFrom compares the widgets with that
 * snapshot and writes the differing fields into a copy of the base record. Width and height are
 * the real state, while the paper name and orientation are derived from them in refresh. Edits end
 * in refresh, which checks the margins and notifies the owner only when they fit. The updating
 * flag must be set around multi-step widget changes so that no half-finished size is reported.
 */
#include "dialogs/pagesetup.h"

#include "shell/scoredefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using tavlo::Json;

namespace tavlo {

// Both comparisons are strict. On a 210 by 297 page, left and right may sum to 194 (194 + 15 =
// 209) but not 195, and top and bottom may sum to 271 but not 272.
bool pageMarginsFit(int width, int height, int left, int right, int top, int bottom)
{
    return left + right + 15 < width && top + bottom + 25 < height;
}

}  // namespace tavlo

namespace {

// Sides in millimetres without an orientation, so one entry serves both portrait and landscape.
struct Preset {
    const char* name;
    int shortSide;
    int longSide;
};
// The order here is the order in the format combo, where Custom comes right after. customFormat
// must therefore equal the number of presets.
constexpr std::array<Preset, 4> presets{{{"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 216, 279}, {"Legal", 216, 356}}};
constexpr int customFormat = 4;

// Same order as headerElementKeys, since one index selects the label, the key and the mask bit.
// The doubled ampersand shows as a single one, because a check box treats a lone ampersand as a
// shortcut marker.
constexpr std::array<const char*, 9> elementLabels{"Title", "Subtitle", "Artist", "Album", "Words", "Music",
                                                  "Words && Music", "Copyright", "Page Number"};
constexpr std::array<const char*, 4> marginKeys{"top", "bottom", "left", "right"};

QString textAt(const Json& record, const char* key)
{
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Accepts a plain number, a boolean (1 or 0) or an object that wraps either one under "value". A
// missing key or another type gives the fallback.
double numberAt(const Json& record, const char* key, double fallback)
{
    auto it = record.find(key);
    if (it == record.end())
        return fallback;
    const Json& v = it->is_object() && it->contains("value") ? it->at("value") : *it;
    return v.is_number() ? v.get<double>() : v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : fallback;
}

// 511 has the nine low bits set, so a record without a mask shows all nine elements.
int maskOf(const Json& record)
{
    return static_cast<int>(numberAt(record, "headerAndFooter", 511));
}

// Needed because a cast alone truncates: 100.0 * 0.57 comes out just below 57 and would turn into
// 56.
int roundHalfAway(double value)
{
    return static_cast<int>(std::round(value));
}

}  // namespace

PageSetupEditor::PageSetupEditor(const Json& pageSetup, const QString& settingsFile, const Json& factory,
                                 QWidget* parent)
    : QWidget(parent), base(pageSetup), factory(factory), settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("PageSetupEditor"));
    setMinimumWidth(600);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;

    auto* formatGroup = new QGroupBox(QStringLiteral("Page Format"));
    auto* formatRow = new QHBoxLayout(formatGroup);
    format = new QComboBox;
    format->setObjectName(QStringLiteral("PageFormat"));
    for (const Preset& p : presets)
        format->addItem(QString::fromLatin1(p.name));
    format->addItem(QStringLiteral("Custom"));
    formatRow->addWidget(format);
    // The range clamps whatever setPageSetup loads later, so a stored side below 50 or above 2000
    // shows as the nearest limit.
    auto sizeBox = [](const char* name) {
        auto* box = new QSpinBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(50, 2000);
        box->setFixedWidth(85);
        return box;
    };
    width = sizeBox("PageWidth");
    height = sizeBox("PageHeight");
    formatRow->addWidget(width);
    formatRow->addWidget(new QLabel(QStringLiteral("\u00d7")));
    formatRow->addWidget(height);
    formatRow->addWidget(new QLabel(QStringLiteral("mm")));
    formatRow->addStretch(1);
    grid->addWidget(formatGroup, 0, 0, 1, 2);

    auto* orientationGroup = new QGroupBox(QStringLiteral("Orientation"));
    auto* orientationRow = new QVBoxLayout(orientationGroup);
    orientation = new QComboBox;
    orientation->setObjectName(QStringLiteral("PageOrientation"));
    orientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    orientationRow->addWidget(orientation);
    grid->addWidget(orientationGroup, 1, 0);

    auto* marginGroup = new QGroupBox(QStringLiteral("Margins (mm)"));
    auto* marginForm = new QFormLayout(marginGroup);
    for (const char* key : marginKeys) {
        auto* box = new QSpinBox;
        box->setObjectName(QStringLiteral("Margin_") + QLatin1String(key));
        box->setRange(0, 1000);
        QString label = QString::fromLatin1(key);
        label[0] = label[0].toUpper();
        marginForm->addRow(label, box);
        margins.insert(QString::fromLatin1(key), box);
    }
    grid->addWidget(marginGroup, 1, 1, 2, 1);

    auto* scoreGroup = new QGroupBox(QStringLiteral("Score Size"));
    auto* scoreForm = new QFormLayout(scoreGroup);
    scoreSize = new QSpinBox;
    scoreSize->setObjectName(QStringLiteral("ScoreProportion"));
    scoreSize->setRange(50, 150);
    scoreSize->setSuffix(QStringLiteral("%"));
    scoreForm->addRow(QStringLiteral("Proportions"), scoreSize);
    grid->addWidget(scoreGroup, 2, 0);
    layout->addLayout(grid);

    auto* headerGroup = new QGroupBox(QStringLiteral("Header && Footer"));
    auto* headerGrid = new QGridLayout(headerGroup);
    for (std::size_t i = 0; i < tavlo::headerElementKeys.size(); ++i) {
        const QString key = QString::fromLatin1(tavlo::headerElementKeys[i]);
        shows[i] = new QCheckBox(QString::fromLatin1(elementLabels[i]));
        shows[i]->setObjectName(QStringLiteral("Show_") + key);
        templates[i] = new QLineEdit;
        templates[i]->setObjectName(QStringLiteral("Template_") + key);
        const int row = i == 8 ? 9 : static_cast<int>(i);
        headerGrid->addWidget(shows[i], row, 0);
        headerGrid->addWidget(templates[i], row, 1);
    }
    secondLine = new QLineEdit;
    secondLine->setObjectName(QStringLiteral("CopyrightSecondLine"));
    headerGrid->addWidget(secondLine, 8, 1);
    layout->addWidget(headerGroup);

    auto* hint = new QLabel(QStringLiteral("Templates: %TITLE%, %SUBTITLE%, %ARTIST%, %ALBUM%, %WORDS%, %MUSIC%, "
                                           "%WORDSMUSIC%, %COPYRIGHT%, %N% (page), %P% (pages)"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    message = new QLabel;
    message->setObjectName(QStringLiteral("PageSetupMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setStyleSheet(QStringLiteral("color: #c43a3a"));
    layout->addWidget(message);
    auto* buttonRow = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Save As Default Setup"));
    save->setObjectName(QStringLiteral("SaveDefaultSetup"));
    auto* apply = new QPushButton(QStringLiteral("Apply Default Setup"));
    apply->setObjectName(QStringLiteral("ApplyDefaultSetup"));
    buttonRow->addWidget(save);
    buttonRow->addWidget(apply);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);

    for (QSpinBox* box : {width, height, scoreSize})
        connect(box, &QSpinBox::valueChanged, this, &PageSetupEditor::refresh);
    for (QSpinBox* box : std::as_const(margins))
        connect(box, &QSpinBox::valueChanged, this, &PageSetupEditor::refresh);
    for (std::size_t i = 0; i < shows.size(); ++i) {
        connect(shows[i], &QCheckBox::toggled, this, [this, i](bool on) {
            templates[i]->setEnabled(on);
            if (i == 7)
                secondLine->setEnabled(on);
            refresh();
        });
        connect(templates[i], &QLineEdit::textChanged, this, &PageSetupEditor::refresh);
    }
    connect(secondLine, &QLineEdit::textChanged, this, &PageSetupEditor::refresh);
    // currentIndexChanged also fires for changes made in code, which is why refresh blocks signals
    // and both handlers test the updating flag.
    connect(format, &QComboBox::currentIndexChanged, this, &PageSetupEditor::formatChanged);
    connect(orientation, &QComboBox::currentIndexChanged, this, &PageSetupEditor::orientationChanged);
    connect(save, &QPushButton::clicked, this, &PageSetupEditor::saveDefaults);
    connect(apply, &QPushButton::clicked, this, &PageSetupEditor::applyDefaults);

    // The owner cannot have set pageSetupChanged yet, so this first fill notifies nobody.
    setPageSetup(base);
}

PageSetupEditor::~PageSetupEditor() = default;

// Reads the widgets, not the record, so values appear as clamped and rounded on screen. Bit i of
// the mask stands for element i: title and artist alone give 1 + 4 = 5.
PageSetupEditor::Shown PageSetupEditor::current() const
{
    Shown s;
    s.width = width->value();
    s.height = height->value();
    s.score = scoreSize->value();
    for (auto it = margins.cbegin(); it != margins.cend(); ++it)
        s.margins.insert(it.key(), it.value()->value());
    for (std::size_t i = 0; i < shows.size(); ++i) {
        if (shows[i]->isChecked())
            s.mask |= 1 << i;
        s.templates[i] = templates[i]->text();
    }
    s.secondLine = secondLine->text();
    return s;
}

// Leaves the base record alone, so later results still start from the record given to the
// constructor, including keys that have no widget. Throws when "pageSize" or "pageMargin" is
// missing.
void PageSetupEditor::setPageSetup(const Json& record)
{
    updating = true;
    const Json& size = record.at("pageSize");
    // Fractions are cut: 215.9 shows as 215. The snapshot taken below also holds 215, so an
    // untouched width keeps its stored 215.9 in the result.
    width->setValue(static_cast<int>(numberAt(size, "x", 210)));
    height->setValue(static_cast<int>(numberAt(size, "y", 297)));
    orientation->setCurrentIndex(height->value() < width->value() ? 1 : 0);
    // A placeholder; refresh at the end replaces it when the size matches a preset.
    format->setCurrentIndex(customFormat);
    scoreSize->setValue(roundHalfAway(100.0 * numberAt(record, "scoreSizeProportion", 1.0)));
    const Json& margin = record.at("pageMargin");
    for (auto it = margins.begin(); it != margins.end(); ++it)
        it.value()->setValue(static_cast<int>(numberAt(margin, it.key().toLatin1().constData(), 0)));
    const int mask = maskOf(record);
    for (std::size_t i = 0; i < shows.size(); ++i) {
        const bool on = mask & (1 << i);
        shows[i]->setChecked(on);
        QString text = textAt(record, tavlo::headerElementKeys[i]);
        if (i == 7) {
            const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
            secondLine->setText(lineBreak < 0 ? QString() : text.mid(lineBreak + 1));
            secondLine->setEnabled(on);
            if (lineBreak >= 0)
                text.truncate(lineBreak);
        }
        templates[i]->setText(text);
        templates[i]->setEnabled(on);
    }
    // Must come after the widgets are filled, because pageSetupFrom takes a difference from this
    // snapshot as an edit by the user.
    shown = current();
    updating = false;
    refresh();
}

Json PageSetupEditor::pageSetup() const
{
    return pageSetupFrom(everyField);
}

Json PageSetupEditor::completePageSetup() const
{
    return pageSetupFrom(true);
}

// Starts from the base record and overwrites a field when it differs from the snapshot, or
// regardless when all is true. That keeps fractions and wrapped values of untouched fields as they
// were stored.
Json PageSetupEditor::pageSetupFrom(bool all) const
{
    Json result = base;
    const Shown now = current();
    if (all || now.width != shown.width)
        result["pageSize"]["x"] = now.width;
    if (all || now.height != shown.height)
        result["pageSize"]["y"] = now.height;
    for (auto it = now.margins.cbegin(); it != now.margins.cend(); ++it)
        if (all || it.value() != shown.margins.value(it.key()))
            result["pageMargin"][it.key().toStdString()] = it.value();
    if (all || now.score != shown.score)
        result["scoreSizeProportion"] = now.score / 100.0;
    // Bits above bit 8 stay as they were; an unchanged mask keeps its form.
    if (all || now.mask != shown.mask)
        result["headerAndFooter"] = (maskOf(base) & ~511) | now.mask;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        if (i == 7)
            continue;
        if (all || now.templates[i] != shown.templates[i])
            result[tavlo::headerElementKeys[i]] = now.templates[i].toStdString();
    }
    // The line break is written even when the second line is empty, so "A" becomes "A" plus a
    // break, which setPageSetup splits back into the same two edits.
    if (all || now.templates[7] != shown.templates[7] || now.secondLine != shown.secondLine)
        result["copyright"] = (now.templates[7] + QLatin1Char('\n') + now.secondLine).toStdString();
    return result;
}

bool PageSetupEditor::checkPageMargins()
{
    const bool fits = tavlo::pageMarginsFit(width->value(), height->value(), margins.value("left")->value(),
                                            margins.value("right")->value(), margins.value("top")->value(),
                                            margins.value("bottom")->value());
    message->setText(fits ? QString() : QStringLiteral("Margins leave too little room for the score."));
    return fits;
}

// Brings the derived combos and the margin message in line with the current sizes, then notifies.
// Returns at once while updating is set, so whoever sets that flag has to call this afterwards.
void PageSetupEditor::refresh()
{
    if (updating)
        return;
    const int w = width->value();
    const int h = height->value();
    {
        // Blocked so that the derived value does not come back through orientationChanged as if
        // the user had chosen it. A square page counts as portrait.
        const QSignalBlocker block(orientation);
        orientation->setCurrentIndex(h < w ? 1 : 0);
    }
    {
        const QSignalBlocker block(format);
        // Compares the shorter and longer side, so 297 by 210 is still A4. One millimetre off
        // leaves Custom selected.
        int index = customFormat;
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (presets[i].shortSide == std::min(w, h) && presets[i].longSide == std::max(w, h))
                index = static_cast<int>(i);
        format->setCurrentIndex(index);
    }
    // While the margins do not fit, the owner hears nothing and keeps the last valid setup.
    if (checkPageMargins() && pageSetupChanged)
        pageSetupChanged(pageSetup());
}

// Applies a preset in the current orientation. Choosing Custom changes no size, as it has no
// preset behind it.
void PageSetupEditor::formatChanged(int index)
{
    if (index < 0 || index >= customFormat || updating)
        return;
    const Preset& p = presets[static_cast<std::size_t>(index)];
    const bool landscape = orientation->currentIndex() == 1;
    // Without the flag the first setValue would report an intermediate page, such as 297 by 297 on
    // the way from A4 portrait to landscape.
    updating = true;
    width->setValue(landscape ? p.longSide : p.shortSide);
    height->setValue(landscape ? p.shortSide : p.longSide);
    updating = false;
    refresh();
}

// Swaps the sides when the chosen orientation disagrees with them. On a square page the swap
// changes nothing and refresh returns the combo to Portrait.
void PageSetupEditor::orientationChanged(int index)
{
    if (updating || index == (height->value() < width->value() ? 1 : 0))
        return;
    const int w = width->value();
    updating = true;
    width->setValue(height->value());
    height->setValue(w);
    updating = false;
    refresh();
}

// Stores the complete form, so the defaults do not depend on the song they were taken from. An
// exception while saving is reported like a false result.
void PageSetupEditor::saveDefaults()
{
    if (!checkPageMargins())
        return;
    bool saved = false;
    try {
        saved = tavlo::savePageSetupDefaults(settingsFile, completePageSetup());
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved)
        QMessageBox::warning(this, QStringLiteral("Page Setup"), QStringLiteral("Could not save default setup."),
                             QMessageBox::Ok);
}

// The flag has to be set first: setPageSetup makes the loaded values the new snapshot, so they
// would count as unchanged, and its closing refresh already sends a record to the owner. It stays
// set, so later results also write every field.
void PageSetupEditor::applyDefaults()
{
    everyField = true;
    setPageSetup(tavlo::loadPageSetupDefaults(settingsFile, factory));
}
