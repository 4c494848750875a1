/*
 * Edits one mix table change through widgets at fixed positions, with rows backed by arrays
 * indexed by parameter number. The constructor fills the widgets from the stored items, or from
 * the mix state where a row has none, and records how they look once filled. accept() starts from
 * a copy of the input, writes back the row values whose widgets moved since then, and decides
 * whether the outcome is a record or null. clear() touches only widgets and a flag that accept()
 * consults, so `result` equals the input until OK.
 */
#include "dialogs/mixtabledialog.h"

#include "model/access.h"
#include "model/defaults.h"
#include "panes/mixerwidgets.h"
#include "theory/notes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace tavlo::dialogs {

const std::array<const char*, 8> MixTable::keys = {"instrument", "volume", "balance", "chorus",
                                                    "reverb",     "phaser", "tremolo", "tempo"};

namespace {

// Pixel tops by parameter index. The zeros at 3 to 6 are placeholders, since `rows` skips those
// indexes; adding one of them to `rows` needs a real position here and a taller dialog.
constexpr int rowTop[8] = {20, 68, 96, 0, 0, 0, 0, 130};
// Used when neither a stored item nor the mix state has a number for the row. Pan is in stored
// units here, so 8 shows as 0 in the centre.
constexpr int defaultValue[8] = {24, 13, 8, 0, 0, 0, 0, 120};
constexpr const char* labels[8] = {"Instrument", "Volume", "Pan", "Chorus", "Reverb", "Phaser", "Tremolo", "Tempo"};
constexpr int rows[] = {0, 1, 2, 7};

const Json& defaults(const char* type)
{
    return gp::parsedModelDefaults().at(type);
}

// The direct setEnabled call is needed because toggled fires only on a change, and the boxes get
// their initial state before this connection is made.
void followEnable(QCheckBox* enable, QWidget* widget)
{
    QObject::connect(enable, &QCheckBox::toggled, widget, &QWidget::setEnabled);
    widget->setEnabled(enable->isChecked());
}

}  // namespace

// `result` starts as a copy of `change`, so a caller that reads it after Cancel gets the original
// back.
MixTable::MixTable(const Json& change, const QStringList& programNames, QWidget* parent, const Json& mixState,
                   bool percussion)
    : QDialog(parent), input(change), result(change)
{
    setObjectName(QStringLiteral("MixTableChangeDialog"));
    setWindowTitle(QStringLiteral("Mix Table"));
    setFixedSize(423, 228);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    auto* newValue = new QLabel(QStringLiteral("New value"), this);
    newValue->setAlignment(Qt::AlignCenter);
    newValue->setGeometry(105, 49, 94, 16);
    auto* transition = new QLabel(QStringLiteral("Transition"), this);
    transition->setAlignment(Qt::AlignCenter);
    transition->setGeometry(205, 49, 89, 16);

    for (int i : rows) {
        const QString key = QLatin1String(keys[size_t(i)]);
        const int top = rowTop[i];
        const auto stored = change.is_object() ? change.find(keys[size_t(i)]) : change.end();
        // A stored null counts the same as an absent key: the row starts unchecked and takes its
        // value from `mixState`.
        const bool enabled = change.is_object() && stored != change.end() && stored->is_object();
        const Json item = enabled ? *stored : defaults("MixTableItem");
        const int value = enabled ? intField(item, "value", defaultValue[i])
                                  : intField(mixState, keys[size_t(i)], defaultValue[i]);

        auto* enable = new QCheckBox(QLatin1String(labels[i]), this);
        enable->setObjectName(QStringLiteral("MixEnable_") + key);
        enable->setGeometry(13, top + 2, i == 0 ? 80 : 92, 19);
        enable->setChecked(enabled);
        enableBoxes[size_t(i)] = enable;

        if (i == 0) {
            instrumentCombo = new QComboBox(this);
            instrumentCombo->setObjectName(QStringLiteral("MixValue_instrument"));
            instrumentCombo->setGeometry(96, top, 308, 22);
            if (percussion) {
                for (const notes::DrumKit& kit : notes::drumKits())
                    instrumentCombo->addItem(QStringLiteral("%1 - %2").arg(kit.program).arg(kit.name), kit.program);
                // A program without a listed kit gets its own entry, so the lookup by data below
                // still finds it and the stored number can be kept or chosen again.
                if (instrumentCombo->findData(value) < 0)
                    instrumentCombo->addItem(QStringLiteral("Drum kit (program %1)").arg(value), value);
            } else {
                for (int program = 0; program < 128; ++program) {
                    const QString name = program < programNames.size()
                                             ? QStringLiteral("%1 - %2").arg(program).arg(programNames[program])
                                             : QStringLiteral("Program %1").arg(program);
                    instrumentCombo->addItem(name, program);
                }
            }
            // A program outside 0 to 127 on a pitched track is not found and leaves the box blank
            // at index -1. That index is recorded as the built state, so an untouched OK keeps the
            // stored number.
            instrumentCombo->setCurrentIndex(instrumentCombo->findData(value));
            followEnable(enable, instrumentCombo);
            shownValues[0] = value;
            builtProgramIndex = instrumentCombo->currentIndex();
            // The instrument row has no spin box, duration or All Tracks box; its slots in those
            // arrays stay null, and accept() handles index 0 in a branch of its own.
            continue;
        }

        auto* spin = new QSpinBox(this);
        spin->setObjectName(QStringLiteral("MixValue_") + key);
        if (i == 7) {
            spin->setRange(1, 999);
            spin->setValue(value);
            spin->setGeometry(119, top, 65, 22);
        } else {
            // Volume is shown as stored, 0 to 16. Pan is stored as 0 to 16 but shown as -8 to 8,
            // so a stored 11 appears as 3 and accept() adds the 8 again.
            spin->setRange(i == 1 ? 0 : -8, i == 1 ? 16 : 8);
            spin->setValue(i == 1 ? value : value - 8);
            spin->setGeometry(160, top, 39, 22);
            // The spin box stays hidden but remains the value accept() reads; the slider is only
            // its visible face.
            spin->hide();
            auto* slider = new MixerSlider(this);
            slider->setObjectName(QStringLiteral("MixSlider_") + key);
            slider->setOrientation(Qt::Horizontal);
            slider->setFocusPolicy(Qt::StrongFocus);
            slider->setMinimumWidth(45);
            slider->setMaximumHeight(22);
            slider->setProperty("HandleWidth", 19);
            slider->setProperty("FillBothSides", i == 2);
            slider->setRange(spin->minimum(), spin->maximum());
            slider->setValue(spin->value());
            if (i == 1)
                slider->setGeometry(105, top, 94, 22);
            else
                slider->setGeometry(117, top, 76, 22);
            // The two connections do not loop, because setValue emits valueChanged only when the
            // value differs. Both widgets need the same range, or one would clamp what the other
            // holds.
            connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
            followEnable(enable, slider);
        }
        valueSpins[size_t(i)] = spin;

        auto* duration = new QComboBox(this);
        duration->setObjectName(QStringLiteral("MixDuration_") + key);
        duration->setGeometry(205, top, 89, 22);
        duration->addItem(QStringLiteral("Immediately"), 0);
        for (int n = 1; n <= 16; ++n)
            duration->addItem(QStringLiteral("%1 beat%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")), n);
        const int beats = intField(item, "duration", 0);
        // Longer stored durations get an extra entry, so 24 shows as "24 beats" instead of a blank
        // box.
        if (beats > 16)
            duration->addItem(QStringLiteral("%1 beats").arg(beats), beats);
        duration->setCurrentIndex(duration->findData(beats));
        // As wide as its longest entry ("Immediately"), up to the All Tracks box.
        duration->resize(std::clamp(duration->sizeHint().width(), duration->width(), 309 - 205 - 2), 22);
        durationCombos[size_t(i)] = duration;

        bool allTracks = false;
        // Tempo has no All Tracks box. Its slot stays null, which is what accept() tests before
        // writing the flag.
        if (i != 7) {
            auto* all = new QCheckBox(QStringLiteral("All Tracks"), this);
            all->setObjectName(QStringLiteral("MixAll_") + key);
            all->setGeometry(309, top + 2, 103, 19);
            const auto flag = item.find("allTracks");
            allTracks = flag != item.end() && flag->is_boolean() && flag->get<bool>();
            all->setChecked(allTracks);
            followEnable(enable, all);
            allTracksBoxes[size_t(i)] = all;
        }
        followEnable(enable, spin);
        followEnable(enable, duration);

        shownValues[size_t(i)] = value;
        shownDurations[size_t(i)] = beats;
        shownAllTracks[size_t(i)] = allTracks;
        // Read back from the widget rather than taken from `value`: a stored volume of 20 is
        // clamped to 16, so 16 is recorded here and accept() sees no movement and keeps 20.
        builtSpinValues[size_t(i)] = spin->value();
        builtDurationIndexes[size_t(i)] = duration->currentIndex();
        builtAllTracks[size_t(i)] = allTracks;
    }

    tempoNameCombo = new QComboBox(this);
    // Must come before the lineEdit() calls, since a combo box that is not editable has no line
    // edit.
    tempoNameCombo->setEditable(true);
    tempoNameCombo->setObjectName(QStringLiteral("MixTempoName"));
    tempoNameCombo->lineEdit()->setObjectName(QStringLiteral("MixTempoName"));
    tempoNameCombo->setGeometry(119, 156, 175, 22);
    for (const char* name : {"", "Slow", "Slower", "Moderate", "Fast", "Faster", "Galloping", "Blasting", "Magical",
                             "In a High Speed Way"})
        tempoNameCombo->addItem(QString::fromLatin1(name));
    tempoNameCombo->lineEdit()->setMaxLength(64);
    tempoNameCombo->lineEdit()->setPlaceholderText(QStringLiteral("<Blank>"));
    // Set after the entries are added, because the first item added to an empty combo box becomes
    // current and would replace the text.
    tempoNameCombo->setEditText(change.is_object() ? stringField(change, "tempoName", QString()) : QString());

    hideTempoBox = new QCheckBox(QStringLiteral("Hide Tempo"), this);
    hideTempoBox->setObjectName(QStringLiteral("MixHideTempo"));
    hideTempoBox->setGeometry(309, 158, 103, 19);
    const auto hide = change.is_object() ? change.find("hideTempo") : change.end();
    hideTempoBox->setChecked(change.is_object() && hide != change.end() && hide->is_boolean() && hide->get<bool>());
    // Relies on the loop above having created the tempo row's enable box.
    followEnable(enableBoxes[7], tempoNameCombo);
    followEnable(enableBoxes[7], hideTempoBox);

    auto* clearButton = new QPushButton(QStringLiteral("Clear"), this);
    clearButton->setObjectName(QStringLiteral("ClearMixEvent"));
    clearButton->setGeometry(13, 190, 97, 25);
    connect(clearButton, &QPushButton::clicked, this, [this] { clear(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setGeometry(205, 190, 201, 25);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
}

void MixTable::clear()
{
    // The flag is not reset when a row is checked again; accept() looks at it only when no row is
    // enabled.
    cleared = true;
    for (int i : rows)
        enableBoxes[size_t(i)]->setChecked(false);
    tempoNameCombo->setEditText(QString());
    hideTempoBox->setChecked(false);
}

void MixTable::accept()
{
    Json next = input.is_null() ? defaults("MixTableChange") : input;
    // Erasing an absent key does nothing, so this also suits the default record used for a null
    // input. An input that is neither null nor an object is replaced by the defaults.
    if (next.is_object())
        next.erase("_gpifOffset");
    else
        next = defaults("MixTableChange");
    bool anyEnabled = false;
    for (int i : rows) {
        const char* key = keys[size_t(i)];
        if (!enableBoxes[size_t(i)]->isChecked()) {
            // The key stays in the record with a null value, so the comparison with the default
            // record further down sees it.
            next[key] = nullptr;
            continue;
        }
        anyEnabled = true;
        const auto current = next.find(key);
        // Starting from the current item keeps members that have no widget, such as the duration
        // of an instrument item.
        Json item = current != next.end() && !current->is_null() && current->is_object() ? *current
                                                                                          : defaults("MixTableItem");
        const auto stored = input.is_object() ? input.find(key) : input.end();
        // Tested on `input`, not `next`: for a null input `next` comes from the defaults, and an
        // item found there must not pass for a stored one, or untouched widget values would not be
        // written.
        const bool existing = input.is_object() && stored != input.end() && stored->is_object();
        if (i == 0) {
            const int n = instrumentCombo->currentIndex() < 0 ? 0 : instrumentCombo->currentData().toInt();
            if (!existing || instrumentCombo->currentIndex() != builtProgramIndex)
                item["value"] = n;
        } else {
            QSpinBox* spin = valueSpins[size_t(i)];
            // Pan returns from the shown range to the stored one: -8 becomes 0 and 3 becomes 11.
            const int n = spin->value() + (i == 2 ? 8 : 0);
            if (!existing || spin->value() != builtSpinValues[size_t(i)])
                item["value"] = n;
            QComboBox* duration = durationCombos[size_t(i)];
            if (!existing || duration->currentIndex() != builtDurationIndexes[size_t(i)])
                item["duration"] = duration->currentIndex() < 0 ? 0 : duration->currentData().toInt();
            if (QCheckBox* all = allTracksBoxes[size_t(i)])
                if (!existing || all->isChecked() != builtAllTracks[size_t(i)])
                    item["allTracks"] = all->isChecked();
        }
        next[key] = std::move(item);
    }
    // The name and the hide flag are written without comparing them to a built state.
    next["tempoName"] = tempoNameCombo->currentText().toStdString();
    next["hideTempo"] = hideTempoBox->isChecked();
    if (anyEnabled) {
        // A record with at least one enabled row gets a default wah if it has none; an existing
        // wah is left as it is.
        const auto wah = next.find("wah");
        if (wah == next.end() || wah->is_null())
            next["wah"] = defaults("WahEffect");
    } else if (cleared) {
        next = nullptr;
    } else {
        // Nothing is enabled and Clear was not used, so a scratch copy is normalized to find out
        // whether the record still says something. `next` itself keeps its real members if it
        // survives.
        Json c = next;
        const auto wah = c.find("wah");
        // A wah with value -1 or no number, whose display flag is false or absent, counts as no
        // wah. With display true it stays and keeps the record from matching the defaults.
        if (wah != c.end() && wah->is_object() && intField(*wah, "value", -1) == -1) {
            const auto display = wah->find("display");
            if (display == wah->end() || (display->is_boolean() && !display->get<bool>()))
                c["wah"] = nullptr;
        }
        // Fixed values keep the actual tempo name and hide flag from deciding the comparison.
        c["tempoName"] = "";
        c["hideTempo"] = true;
        if (c == defaults("MixTableChange") || input.is_null())
            next = nullptr;
    }
    // Assigned before the base call, so code reacting to the accepted signal already finds the new
    // value.
    result = std::move(next);
    QDialog::accept();
}

}  // namespace tavlo::dialogs
