/*
 * Lets the user choose where a new track goes, edit a track's properties and tuning, and pick its
 * MIDI program. The two editing dialogs read the track from an untouched input record, hold
 * changes in their widgets, and build the edited record only when accepted, so cancelling changes
 * nothing in it. In the properties dialog the string count decides which pitch rows and presets
 * are shown, and the pitches decide which preset is selected. Because these update one another, a
 * flag and signal blockers stop the updates from looping. The tuning library is the exception: its
 * changes are written to the settings file at once.
 */
#include "dialogs/trackdialogs.h"

#include "dialogs/colorcombo.h"
#include "dialogs/trackbuilders.h"
#include "score/tuninglibrary.h"
#include "dialogs/tuningwidgets.h"
#include "shell/calllog.h"
#include "model/access.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "shell/proxystyles.h"
#include "shell/settings.h"
#include "theory/notes.h"
#include "score/tunings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tavlo {

namespace {

// The pitches of a preset as compact JSON text, such as [43,38,33,28], so a preset can be matched
// with the current tuning by comparing strings.
constexpr int valuesRole = Qt::UserRole;
// Tells where a preset row comes from: -2 is the blank row for a tuning that matches no preset, -1
// a built-in preset, and 0 or more the position in the saved library. The add, edit and delete
// actions depend on these values.
constexpr int sourceRole = Qt::UserRole + 1;
constexpr int twelveRole = Qt::UserRole + 2;
constexpr int banjoRole = Qt::UserRole + 3;
// Set only for presets that name an integer program; on other rows the data is invalid, which
// means the preset leaves the instrument alone.
constexpr int instrumentRole = Qt::UserRole + 4;

const Json& member(const Json& record, const char* key)
{
    return memberOrNullValue(record, key);
}

// A value of another type counts as missing: a stored 1 yields the fallback, not true.
bool boolOf(const Json& record, const char* key, bool fallback)
{
    const Json& value = member(record, key);
    return value.is_boolean() ? value.get<bool>() : fallback;
}

QString stringOf(const Json& record, const char* key)
{
    const Json& value = member(record, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Makes sure there is an object to write into: a missing member is created, and one of another
// type is replaced, losing its old value. The reference points into the record, so it must not be
// used after that record is moved or the member is erased.
Json& objectMember(Json& record, const char* key)
{
    Json& value = record[key];
    if (!value.is_object())
        value = Json::object();
    return value;
}

QLabel* label(QWidget* parent, const QString& text, const QRect& rect)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(rect);
    return l;
}

QIcon assetIcon(const char* path)
{
    return theme::themedIcon(assetsDirectory() + QLatin1String(path));
}

// The built-in presets, built once per process.
const Json& builtInPresets()
{
    static const Json presets = tunings::presets();
    return presets;
}

// Sets a pitch from code. The box cuts the value to its own range, and a real change emits
// valueChanged, so callers that set several pitches raise the updating flag first. Clearing the
// selection keeps the number from staying highlighted.
void setPitch(QSpinBox* edit, int pitch)
{
    edit->setValue(pitch);
    if (QLineEdit* line = edit->findChild<QLineEdit*>())
        line->deselect();
}

}  // namespace

// --- Add a Track -------------------------------------------------------------------------

AddTrackDialog::AddTrackDialog(QWidget* parent)
    : QDialog(parent)
{
    // The button ids are the array positions, so the order of the texts fixes what the groups
    // report: type 0 is Instrument and 1 is Drums; position 0 to 3 is First, Last, Before, After.
    // The dialog opens on Instrument and Last.
    setObjectName(QStringLiteral("AddTrackDialog"));
    setWindowTitle(QStringLiteral("Add a Track"));
    dialogs::applyFixedDialogStyle(this, QSize(270, 175));
    typeGroup = new QButtonGroup(this);
    positionGroup = new QButtonGroup(this);
    // The buttons are laid out inside each box's frame, below its title.
    auto* type = new QGroupBox(QStringLiteral("Type"), this);
    type->setGeometry(12, 6, 130, 62);
    auto* typeLayout = new QVBoxLayout(type);
    typeLayout->setContentsMargins(8, 2, 8, 4);
    typeLayout->setSpacing(1);
    const std::pair<const char*, const char*> types[] = {{"Instrument", "AddTrackInstrument"},
                                                          {"Drums", "AddTrackPercussion"}};
    for (int id = 0; id < 2; ++id) {
        auto* button = new QRadioButton(QString::fromLatin1(types[id].first), type);
        button->setObjectName(QString::fromLatin1(types[id].second));
        typeLayout->addWidget(button);
        typeGroup->addButton(button, id);
    }
    typeGroup->button(0)->setChecked(true);
    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    position->setGeometry(12, 72, 130, 98);
    auto* positionLayout = new QVBoxLayout(position);
    positionLayout->setContentsMargins(8, 2, 8, 4);
    positionLayout->setSpacing(1);
    const char* positions[] = {"First", "Last", "Before", "After"};
    for (int id = 0; id < 4; ++id) {
        auto* button = new QRadioButton(QString::fromLatin1(positions[id]), position);
        button->setObjectName(QStringLiteral("AddTrack") + QString::fromLatin1(positions[id]));
        positionLayout->addWidget(button);
        positionGroup->addButton(button, id);
    }
    positionGroup->button(1)->setChecked(true);
    dialogs::placeButtonBox(this, QRect(159, 14, 97, 57), Qt::Vertical);
}

// --- Track Properties --------------------------------------------------------------------

std::function<int(AddTrackPropertiesDialog&)> AddTrackPropertiesDialog::execHook;
int AddTrackPropertiesDialog::execCount = 0;

// Builds the widgets from the input record, then connects the two combo boxes, and only then fills
// the preset list. A percussion track gets the short form with name, colour and notation, and the
// constructor returns early for it.
AddTrackPropertiesDialog::AddTrackPropertiesDialog(const Json& track, QWidget* parent, QString settings, bool isNew,
                                                   QStringList patches)
    : QDialog(parent)
    , input(track)
    , edited(track)
    , settingsFile(settings.isEmpty() ? settingsFilePath() : std::move(settings))
    , newTrack(isNew)
    , patchNames(std::move(patches))
{
    const bool percussion = boolOf(input, "isPercussionTrack", false);
    const Json& strings = member(input, "strings");
    const int n = strings.is_array() ? int(strings.size()) : 0;
    // At least seven rows are built whatever the track has, so the string count can be raised
    // without creating widgets. Each row beyond seven adds 20 pixels: 9 strings give a d of 40 and
    // a window height of 436.
    const int rows = std::max(n, 7);
    const int d = 20 * (rows - 7);
    // This is the program a new track will be given. The string count, a preset or the tuning
    // editor may change it later; for an existing track it only serves as the suggestion in the
    // tuning editor.
    instrument = intField(member(input, "channel"), "instrument", 30);
    library = loadTuningLibrary(settingsFile);

    setObjectName(percussion ? QStringLiteral("AddPercussionPropertiesDialog")
                             : QStringLiteral("AddInstrumentPropertiesDialog"));
    setWindowTitle(QStringLiteral("Track Properties"));
    setFixedSize(percussion ? QSize(415, 182) : QSize(710, 396 + d));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const Json& settingsRecord = member(input, "settings");
    label(this, QStringLiteral("Name of the track"), QRect(16, 12, 240, 16));
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("TrackName"));
    nameEdit->setGeometry(percussion ? QRect(16, 30, 220, 22) : QRect(16, 30, 240, 22));
    nameEdit->setMaxLength(40);
    nameEdit->setText(stringOf(input, "name"));
    label(this, QStringLiteral("Color"), percussion ? QRect(252, 12, 145, 16) : QRect(270, 12, 145, 16));
    const Json& colour = member(input, "color");
    // Colour parts outside 0 to 255 would make an invalid QColor, so each is clamped. A record
    // without a colour starts as pure red.
    colorCombo = dialogs::makeColorCombo(
        this,
        QColor(std::clamp(intField(colour, "r", 255), 0, 255), std::clamp(intField(colour, "g", 0), 0, 255),
               std::clamp(intField(colour, "b", 0), 0, 255), 255),
        QStringLiteral("TrackColor"));
    colorCombo->setGeometry(percussion ? QRect(252, 30, 145, 22) : QRect(270, 30, 145, 22));

    auto* notation = new QGroupBox(QStringLiteral("Notation"), this);
    notation->setGeometry(percussion ? QRect(16, 62, 381, 75) : QRect(432, 12, 262, 75));
    addOption(notation, QStringLiteral("Standard Notation"), "notation", QRect(12, 26, 235, 18),
              boolOf(settingsRecord, "notation", true));
    addOption(notation,
              percussion ? QStringLiteral("Tablature [fret = MIDI note]") : QStringLiteral("Tablature"), "tablature",
              percussion ? QRect(12, 48, 340, 18) : QRect(12, 48, 235, 18), boolOf(settingsRecord, "tablature", true));

    // The string, tuning, fret and capo widgets are not created for percussion. That is why
    // methods shared by both forms test stringsCombo before they use it.
    if (percussion) {
        dialogs::placeButtonBox(this, QRect(194, 144, 201, 25), Qt::Horizontal);
        nameEdit->selectAll();
        nameEdit->setFocus();
        return;
    }

    label(this, QStringLiteral("Strings"), QRect(16, 62, 45, 16));
    label(this, QStringLiteral("Library tunings"), QRect(72, 62, 246, 16));
    stringsCombo = new QComboBox(this);
    stringsCombo->setObjectName(QStringLiteral("TrackStrings"));
    stringsCombo->setGeometry(16, 80, 48, 22);
    // A new track offers 4 to 7 strings. An existing one has its own count added to that span: 3
    // strings give 3 to 7, and 9 give 4 to 9. The list ends at 16, and a track with no strings
    // gets 1 to 7.
    const int first = newTrack ? 4 : std::max(1, std::min(n, 4));
    const int last = newTrack ? 7 : std::min(std::max(n, 7), 16);
    for (int count = first; count <= last; ++count)
        stringsCombo->addItem(QString::number(count), count);
    const int shown = stringsCombo->findData(n);
    // A count that is not in the list, such as 0 or 20, falls back to 6 strings. The outer max
    // guards against the -1 that findData returns when nothing matches.
    stringsCombo->setCurrentIndex(shown >= 0 ? shown : std::max(0, stringsCombo->findData(6)));

    presetCombo = new QComboBox(this);
    presetCombo->setObjectName(QStringLiteral("TrackTuningPreset"));
    presetCombo->setGeometry(72, 80, 306, 22);
    addButton = new QToolButton(this);
    addButton->setObjectName(QStringLiteral("TrackTuningAdd"));
    addButton->setGeometry(382, 80, 21, 22);
    addButton->setIcon(assetIcon("icons/Tuning_Add.png"));
    addButton->setIconSize(QSize(18, 18));
    removeButton = new QToolButton(this);
    removeButton->setObjectName(QStringLiteral("TrackTuningRemove"));
    removeButton->setGeometry(405, 80, 21, 22);
    removeButton->setIcon(assetIcon("icons/Tuning_Remove.png"));
    removeButton->setIconSize(QSize(18, 18));
    removeButton->setToolTip(QStringLiteral("Delete saved tuning"));
    connect(addButton, &QToolButton::clicked, this, [this] { editTuning(); });
    connect(removeButton, &QToolButton::clicked, this, [this] { deleteSavedTuning(); });

    auto* tuning = new QGroupBox(QStringLiteral("Tuning"), this);
    tuning->setGeometry(16, 110, 362, 174 + d);
    // Every row is created here, also those above the current count; updateStringRows later hides
    // the surplus. The object names count from 1, while pitchEdits and stringLines count from 0.
    for (int i = 1; i <= rows; ++i) {
        auto* row = new QWidget(tuning);
        row->setObjectName(QStringLiteral("TrackStringRow_%1").arg(i));
        row->setGeometry(8, 22 + 20 * (i - 1), 344, 20);
        auto* preview = new QToolButton(row);
        preview->setObjectName(QStringLiteral("TrackStringPreview_%1").arg(i));
        preview->setGeometry(0, 0, 21, 19);
        preview->setIcon(assetIcon("icons/listen.png"));
        preview->setIconSize(QSize(17, 17));
        preview->setFocusPolicy(Qt::NoFocus);
        auto* line = new TuningStringLine(row);
        line->setGeometry(28, 0, 223, 19);
        auto* edit = new TuningPitchEdit(row);
        edit->setObjectName(QStringLiteral("TrackString_%1").arg(i));
        edit->setGeometry(260, 0, 57, 20);
        edit->setRange(0, 127);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Rows the track has no string for are prefilled in steps of five semitones: row 1 would
        // hold 65, row 7 holds 35, and from row 14 on the max keeps the pitch at 0.
        const int pitch = i <= n ? intField(strings[size_t(i - 1)], "value", 64) : std::max(0, 65 - 5 * (i - 1));
        edit->setValue(std::clamp(pitch, 0, 127));
        // The tooltip and the drawn line are set by hand here because valueChanged is connected
        // further down and does not report this first value.
        edit->setToolTip(notes::pitchName(edit->value()));
        line->setPitch(edit->value());
        for (int direction : {1, -1}) {
            auto* step = new TuningStepButton(direction, row);
            step->setObjectName(
                QStringLiteral("TrackString_%1_%2").arg(i).arg(direction > 0 ? QStringLiteral("Up") : QStringLiteral("Down")));
            step->setGeometry(320, direction > 0 ? 0 : 10, 20, 10);
            step->setIconSize(QSize(9, 9));
            // The spin box's own buttons are turned off, so these two do the stepping. Going
            // through setPitch keeps the value within 0 to 127 and lets valueChanged refresh the
            // line, the tooltip and the preset.
            connect(step, &QToolButton::clicked, this, [edit, direction] { setPitch(edit, edit->value() + direction); });
        }
        connect(preview, &QToolButton::clicked, this, [this, edit] {
            // The callback is looked up on each click, so it can be assigned after the dialog is
            // built, and the button does nothing until then.
            if (listenPitch)
                listenPitch(edit->value());
        });
        connect(edit, &QSpinBox::valueChanged, this, [this, edit, line](int value) {
            edit->setToolTip(notes::pitchName(value));
            line->setPitch(value);
            // A single edited pitch may complete or break a preset match, so the selection is
            // checked after each change. During a bulk change the updating flag turns this call
            // into a no-op.
            syncTuningPreset();
        });
        pitchEdits.push_back(edit);
        stringLines.push_back(line);
    }
    capoOverlay = new TuningCapoOverlay(tuning);
    for (int direction : {1, -1}) {
        auto* step = new TuningStepButton(direction, this);
        step->setObjectName(direction > 0 ? QStringLiteral("TrackTuningUp") : QStringLiteral("TrackTuningDown"));
        step->setGeometry(382, direction > 0 ? 185 : 210, 26, 22);
        step->setIconSize(QSize(13, 13));
        connect(step, &QToolButton::clicked, this, [this, direction] { shiftTuning(direction); });
    }

    label(this, QStringLiteral("Frets"), QRect(16, 291 + d, 45, 16));
    label(this, QStringLiteral("Capo"), QRect(80, 291 + d, 45, 16));
    fretsBox = new QSpinBox(this);
    fretsBox->setObjectName(QStringLiteral("TrackFrets"));
    fretsBox->setGeometry(16, 310 + d, 50, 22);
    fretsBox->setRange(1, 99);
    fretsBox->setValue(intField(input, "fretCount", 24));
    capoBox = new QSpinBox(this);
    capoBox->setObjectName(QStringLiteral("TrackCapo"));
    capoBox->setGeometry(80, 310 + d, 50, 22);
    capoBox->setRange(0, 36);
    capoBox->setValue(intField(input, "offset", 0));
    QCheckBox* twelve = addOption(this, QStringLiteral("Simulate 12 String Guitar"), "is12StringedGuitarTrack",
                                  QRect(148, 294 + d, 240, 18), boolOf(input, "is12StringedGuitarTrack", false));
    QCheckBox* banjo = addOption(this, QStringLiteral("Short 5th Banjo String"), "isBanjoTrack",
                                 QRect(148, 316 + d, 240, 18), boolOf(input, "isBanjoTrack", false));
    QPushButton* listenButton = dialogs::makeListenButton(this);
    listenButton->setObjectName(QStringLiteral("TrackTuningPreview"));
    listenButton->setGeometry(16, 358 + d, 97, 25);
    connect(listenButton, &QPushButton::clicked, this, [this] { listenTuning(); });

    auto* style = new QGroupBox(QStringLiteral("Style"), this);
    style->setGeometry(432, 104, 262, 191);
    struct StyleOption {
        const char* key;
        const char* label;
        bool topLevel;
        bool newDefault;
    };
    const StyleOption styleOptions[] = {
        {"indicateTuning", "Indicate Tuning on the Score", true, false},
        {"showRhythm", "Show Rhythm with Tab", false, false},
        {"extendRhythmic", "Extend Rhythm inside the Tab", false, false},
        {"forceHorizontal", "Force Horizontal Beams", false, false},
        {"diagramList", "Chord Diagram at Top of Score", false, false},
        {"diagramsInScore", "Chord Diagrams in the Score", false, false},
        {"diagramsAreBelow", "Chord Names in the Score", false, true},
    };
    for (int k = 0; k < 7; ++k) {
        const StyleOption& option = styleOptions[k];
        // A new track ignores what its record says about style and starts with only Chord Names in
        // the Score checked. For an existing track, topLevel chooses whether the value is read
        // from the track itself or from its settings.
        const bool checked = newTrack ? option.newDefault
                                      : boolOf(option.topLevel ? input : settingsRecord, option.key, false);
        addOption(style, QString::fromLatin1(option.label), option.key, QRect(12, 23 + 23 * k, 244, 18), checked);
    }
    QCheckBox* showRhythm = options.at("showRhythm");
    QCheckBox* extend = options.at("extendRhythmic");
    // Extending the rhythm only has meaning while rhythm is shown. Disabling the box keeps its
    // check mark, so accept has to combine both boxes again.
    extend->setEnabled(showRhythm->isChecked());
    connect(showRhythm, &QCheckBox::toggled, extend, &QCheckBox::setEnabled);

    for (TuningStringLine* line : stringLines)
        line->setTwelveString(twelve->isChecked());
    connect(twelve, &QCheckBox::toggled, this, [this](bool on) {
        for (TuningStringLine* line : stringLines)
            line->setTwelveString(on);
    });
    // Index 4 is the fifth string. It exists even on a four-string track because at least seven
    // rows are built.
    stringLines[4]->setBanjo(banjo->isChecked());
    connect(banjo, &QCheckBox::toggled, this, [this](bool on) { stringLines[4]->setBanjo(on); });

    capoOverlay->setCapo(capoBox->value());
    // Visibility is handled here as well as in updateStringRows, since changing the capo does not
    // go through that method. A capo of 0 hides the overlay.
    connect(capoBox, &QSpinBox::valueChanged, this, [this](int capo) {
        capoOverlay->setCapo(capo);
        capoOverlay->setVisible(capo > 0);
    });

    dialogs::placeButtonBox(this, QRect(493, 358 + d, 201, 25), Qt::Horizontal);

    // Connected only after the combo has its starting index. Any earlier, opening the dialog would
    // run applyStringCount and replace an existing track's pitches and colour with defaults.
    connect(stringsCombo, &QComboBox::currentIndexChanged, this, [this] { applyStringCount(); });
    connect(presetCombo, &QComboBox::currentIndexChanged, this, [this](int index) { applyTuningPreset(index); });

    updateStringRows();
    refreshTuningPresets();
    // A new track takes the default pitches, colour and program for its string count, overriding
    // those in the record. This comes after the connections and the first refresh, and repeats the
    // row and preset updates for the new values.
    if (newTrack)
        applyStringCount();
    nameEdit->selectAll();
    nameEdit->setFocus();
}

// The key does three jobs: it names the widget, finds the box in options, and is the member name
// that accept writes. An option added through here is therefore saved without further code.
QCheckBox* AddTrackPropertiesDialog::addOption(QWidget* parent, const QString& text, const char* key,
                                               const QRect& rect, bool checked)
{
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(rect);
    box->setObjectName(QStringLiteral("TrackOption_") + QString::fromLatin1(key));
    box->setChecked(checked);
    options[key] = box;
    return box;
}

int AddTrackPropertiesDialog::exec()
{
    ++execCount;
    recordCall(QStringLiteral("AddTrackPropertiesDialog::exec"));
    // An installed hook replaces the modal loop and its return value becomes the result, so the
    // dialog can be driven without a user. The call is counted and recorded in both cases.
    if (execHook)
        return execHook(*this);
    return QDialog::exec();
}

// Yields 0 for percussion, which has no strings combo, so loops over the strings then do nothing.
int AddTrackPropertiesDialog::stringCount() const
{
    return stringsCombo ? stringsCombo->currentData().toInt() : 0;
}

// An option that was never created, such as the banjo box on a percussion track, counts as
// unchecked.
bool AddTrackPropertiesDialog::optionChecked(const char* key) const
{
    const auto it = options.find(key);
    return it != options.end() && it->second->isChecked();
}

// Reads the pitches of the visible rows only, first string first. With 4 strings chosen, the
// result has four numbers even though seven or more boxes exist and keep their values.
Json AddTrackPropertiesDialog::currentTuning() const
{
    Json tuning = Json::array();
    const int count = std::min(stringCount(), int(pitchEdits.size()));
    for (int k = 0; k < count; ++k)
        tuning.push_back(pitchEdits[k]->value());
    return tuning;
}

void AddTrackPropertiesDialog::listenTuning()
{
    QList<int> pitches;
    for (const Json& pitch : currentTuning())
        pitches.push_back(pitch.get<int>());
    if (listenPitches)
        listenPitches(pitches);
}

void AddTrackPropertiesDialog::shiftTuning(int step)
{
    // With the flag up, the valueChanged handlers skip the preset search for each half-shifted
    // tuning; one search follows when all strings have moved. It must be lowered first, or that
    // search would return at once too.
    updating = true;
    const int count = std::min(stringCount(), int(pitchEdits.size()));
    for (int k = 0; k < count; ++k)
        setPitch(pitchEdits[k], pitchEdits[k]->value() + step);
    updating = false;
    syncTuningPreset();
}

void AddTrackPropertiesDialog::updateStringRows()
{
    const int count = stringCount();
    // The parent of a pitch box is its whole row, so the preview button, line and steppers are
    // hidden along with it. Hidden rows keep their pitches.
    for (int i = 0; i < pitchEdits.size(); ++i)
        pitchEdits[i]->parentWidget()->setVisible(i < count);
    if (capoOverlay) {
        // The rows start 22 pixels down and are 20 high, so the overlay covers exactly the visible
        // strings: 120 pixels for six. Raising it keeps it above the row widgets.
        capoOverlay->setGeometry(76, 22, 11, 20 * count);
        capoOverlay->setFixedHeight(20 * count);
        capoOverlay->setVisible(capoBox && capoBox->value() > 0);
        capoOverlay->raise();
        capoOverlay->update();
    }
    // The short fifth string needs exactly five strings. At any other count the box is cleared as
    // well as disabled, because accept and the tuning editor read its check mark and not its
    // enabled state.
    if (QCheckBox* banjo = options.count("isBanjoTrack") ? options.at("isBanjoTrack") : nullptr) {
        banjo->setEnabled(count == 5);
        if (count != 5)
            banjo->setChecked(false);
    }
}

void AddTrackPropertiesDialog::applyStringCount()
{
    if (updating)
        return;
    updating = true;
    const int count = stringCount();
    static const std::vector<int> four{43, 38, 33, 28};
    static const std::vector<int> five{43, 38, 33, 28, 23};
    static const std::vector<int> seven{64, 59, 55, 50, 45, 40, 35};
    // The seven-string list also serves the other counts by its first entries: 6 strings get 64,
    // 59, 55, 50, 45, 40. Above seven, the extra strings keep the pitches they had.
    const std::vector<int>& defaults = count == 4 ? four : count == 5 ? five : seven;
    for (int k = 0; k < std::min(count, int(defaults.size())) && k < pitchEdits.size(); ++k)
        setPitch(pitchEdits[k], defaults[size_t(k)]);
    colorCombo->setCurrentIndex(colorCombo->findData(count >= 6 ? QColor(255, 0, 0) : QColor(255, 255, 0)));
    // Six or more strings select program 30 and fewer select 34, but only for a new track; accept
    // does not write the program of an existing one.
    if (newTrack)
        instrument = count >= 6 ? 30 : 34;
    // Must be lowered before the presets are refreshed: syncTuningPreset returns early while it is
    // up, which would leave the new list without a matched row and the buttons in their old state.
    updating = false;
    updateStringRows();
    refreshTuningPresets();
}

void AddTrackPropertiesDialog::refreshTuningPresets()
{
    {
        // Clearing and refilling the combo moves its current index, and without the blocker that
        // would run applyTuningPreset in the middle of the rebuild. The block ends before the
        // sync, which sets its own.
        const QSignalBlocker blocker(presetCombo);
        presetCombo->clear();
        presetCombo->addItem(QString());
        presetCombo->setItemData(0, -2, sourceRole);
        for (const Json& preset : builtInPresets())
            addTuningPresetItem(preset, -1);
        // The position in the library is stored with each row, so every change to the library must
        // be followed by a refresh. After entry 1 is erased, for instance, the old entry 2 is
        // number 1.
        for (size_t i = 0; i < library.size(); ++i)
            addTuningPresetItem(library[i], int(i));
    }
    syncTuningPreset();
}

void AddTrackPropertiesDialog::addTuningPresetItem(const Json& entry, int index)
{
    const Json& values = member(entry, "values");
    // Presets for another number of strings are left out, so choosing a preset never has to change
    // the string count. The combo row therefore differs from the library position, which is kept
    // separately.
    if (!values.is_array() || int(values.size()) != stringCount())
        return;
    const int row = presetCombo->count();
    presetCombo->addItem(stringOf(entry, "name"));
    presetCombo->setItemData(row, QString::fromStdString(values.dump()), valuesRole);
    presetCombo->setItemData(row, index, sourceRole);
    presetCombo->setItemData(row, boolOf(entry, "simulate12", false), twelveRole);
    presetCombo->setItemData(row, boolOf(entry, "banjo", false), banjoRole);
    const Json& program = member(entry, "instrument");
    if (program.is_number_integer())
        presetCombo->setItemData(row, intField(entry, "instrument", 0), instrumentRole);
}

void AddTrackPropertiesDialog::syncTuningPreset()
{
    if (updating || !presetCombo)
        return;
    // Both sides are compact dumps of integer arrays, so equal pitches give equal text, such as
    // [64,59,55,50,45,40]. The first match wins and built-in rows come before saved ones; without
    // a match, the blank row 0 stays selected.
    const QString current = QString::fromStdString(currentTuning().dump());
    int found = 0;
    for (int i = 1; i < presetCombo->count(); ++i)
        if (presetCombo->itemData(i, valuesRole).toString() == current) {
            found = i;
            break;
        }
    {
        // The selection only reports what the pitches already are. Without the blocker, selecting
        // the row would apply the preset and also overwrite the banjo and 12-string options.
        const QSignalBlocker blocker(presetCombo);
        presetCombo->setCurrentIndex(found);
    }
    const int source = presetCombo->itemData(found, sourceRole).toInt();
    // Built-in presets can be neither edited nor deleted. The add button serves both the blank
    // row, where it creates an entry, and saved rows, where it edits one; only saved rows can be
    // removed.
    addButton->setEnabled(source != -1);
    removeButton->setEnabled(source >= 0);
    addButton->setToolTip(source == -1   ? QStringLiteral("Stock tuning cannot be edited")
                          : source == -2 ? QStringLiteral("Add this tuning to the library")
                                         : QStringLiteral("Edit saved tuning"));
}

void AddTrackPropertiesDialog::applyTuningPreset(int index)
{
    // Covers the blank row and the -1 of a combo without selection; both leave the pitches as they
    // are.
    if (index <= 0)
        return;
    const QByteArray text = presetCombo->itemData(index, valuesRole).toString().toUtf8();
    // The last argument turns exceptions off, so text that does not parse yields a discarded
    // value. That is not an array, and the loop below is skipped.
    const Json values = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    updating = true;
    if (values.is_array())
        for (size_t k = 0; k < values.size() && int(k) < pitchEdits.size(); ++k)
            if (values[k].is_number_integer())
                setPitch(pitchEdits[int(k)], values[k].get<int>());
    updating = false;
    if (options.count("is12StringedGuitarTrack"))
        options.at("is12StringedGuitarTrack")->setChecked(presetCombo->itemData(index, twelveRole).toBool());
    if (options.count("isBanjoTrack"))
        options.at("isBanjoTrack")->setChecked(presetCombo->itemData(index, banjoRole).toBool());
    const QVariant program = presetCombo->itemData(index, instrumentRole);
    if (newTrack && program.isValid())
        instrument = program.toInt();
    // The pitch handlers were silenced above, so the selection and the buttons have to be brought
    // up to date here.
    syncTuningPreset();
}

// Writes the whole library and reports a failure to the user. Callers pass a changed copy and
// replace their own library only on true, so memory and file stay in step when writing fails.
bool AddTrackPropertiesDialog::saveTuningLibrary(const Json& updated)
{
    if (writeTuningLibrary(settingsFile, updated))
        return true;
    QMessageBox::warning(this, QStringLiteral("Tuning Library"),
                         QStringLiteral("Could not save the tuning library to your settings file."),
                         QMessageBox::Ok);
    return false;
}

void AddTrackPropertiesDialog::deleteSavedTuning()
{
    const int source = presetCombo->currentData(sourceRole).toInt();
    // Rows without a saved entry carry a negative source, and the upper bound protects the erase
    // below from an outdated position.
    if (source < 0 || size_t(source) >= library.size())
        return;
    const QString name = stringOf(library[size_t(source)], "name");
    const auto answer = QMessageBox::question(this, QStringLiteral("Delete Tuning"),
                                              QStringLiteral("Delete saved tuning \"%1\"?").arg(name),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    Json copy = library;
    copy.erase(size_t(source));
    if (!saveTuningLibrary(copy))
        return;
    library = std::move(copy);
    refreshTuningPresets();
    // Called after the file, the library and the combo agree, so a listener sees the finished
    // change.
    if (tuningLibraryChanged)
        tuningLibraryChanged();
}

// Creates a saved tuning from the blank row or edits the selected one. The small editor asks only
// for name, score label and program; the pitches and the 12-string and banjo flags come from the
// properties dialog behind it.
void AddTrackPropertiesDialog::editTuning()
{
    const int source = presetCombo->currentData(sourceRole).toInt();
    if (source == -1 || (source >= 0 && size_t(source) >= library.size()))
        return;
    const bool isNew = source == -2;
    const Json entry = isNew ? Json::object() : library[size_t(source)];

    QDialog editor(this);
    editor.setObjectName(QStringLiteral("TuningEditorDialog"));
    const QString title = isNew ? QStringLiteral("New Tuning") : QStringLiteral("Edit Tuning");
    editor.setWindowTitle(title);
    dialogs::applyFixedDialogStyle(&editor, QSize(468, 380));
    auto* group = new QGroupBox(title, &editor);
    group->setGeometry(16, 19, 436, 292);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(22, 27, 22, 18);
    layout->setSpacing(7);
    layout->addWidget(new QLabel(isNew ? QStringLiteral("Choose a name for this new tuning:")
                                       : QStringLiteral("Choose a name for this tuning:"),
                                 group));
    auto* nameLine = new QLineEdit(group);
    nameLine->setObjectName(QStringLiteral("TuningName"));
    nameLine->setMaxLength(100);
    if (!isNew)
        nameLine->setText(stringOf(entry, "name"));
    layout->addWidget(nameLine);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Label on the score:"), group));
    auto* labelLine = new QLineEdit(group);
    labelLine->setObjectName(QStringLiteral("TuningScoreLabel"));
    labelLine->setMaxLength(100);
    // An entry without a score label, or with a null one, shows its name instead. An empty label
    // that was saved on purpose stays empty.
    if (!isNew)
        labelLine->setText(stringOf(entry, member(entry, "scoreLabel").is_null() ? "name" : "scoreLabel"));
    layout->addWidget(labelLine);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Default MIDI Instrument:"), group));
    auto* programCombo = new QComboBox(group);
    programCombo->setObjectName(QStringLiteral("TuningDefaultMidiInstrument"));
    for (int p = 0; p < 128; ++p)
        programCombo->addItem(
            QStringLiteral("%1 - %2").arg(p).arg(p < patchNames.size() ? patchNames[p] : QStringLiteral("Program %1").arg(p)),
            p);
    const bool numeric = !isNew && member(entry, "instrument").is_number();
    // The combo has one row per program from 0 to 127, so the row index equals the program number.
    // An entry without a numeric program, or a new one, starts from the track's current program.
    programCombo->setCurrentIndex(std::clamp(numeric ? numberAsInt(entry, "instrument", instrument) : instrument, 0, 127));
    layout->addWidget(programCombo);
    layout->addStretch();
    QDialogButtonBox* box = dialogs::placeButtonBox(&editor, QRect(160, 336, 292, 27), Qt::Horizontal);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    // The state is set once by hand because textChanged fires only on later edits. Names made of
    // spaces alone are refused by the same test in both places.
    ok->setEnabled(!nameLine->text().trimmed().isEmpty());
    connect(nameLine, &QLineEdit::textChanged, ok, [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    nameLine->selectAll();
    nameLine->setFocus();
    if (editor.exec() != QDialog::Accepted)
        return;

    const QString name = nameLine->text().trimmed();
    for (size_t i = 0; i < library.size(); ++i)
        if (int(i) != source && stringOf(library[i], "name").compare(name, Qt::CaseInsensitive) == 0) {
            QMessageBox::warning(this, QStringLiteral("Tuning Library"),
                                 QStringLiteral("A saved tuning already has that name."));
            return;
        }
    // Starting from the old entry keeps members that the editor does not show.
    Json saved = entry;
    saved["name"] = name.toStdString();
    saved["scoreLabel"] = labelLine->text().trimmed().toStdString();
    const int program = programCombo->currentData().toInt();
    saved["instrument"] = program;
    saved["values"] = currentTuning();
    saved["simulate12"] = optionChecked("is12StringedGuitarTrack");
    saved["banjo"] = optionChecked("isBanjoTrack");
    Json copy = library;
    if (isNew)
        copy.push_back(std::move(saved));
    else
        copy[size_t(source)] = std::move(saved);
    if (!saveTuningLibrary(copy))
        return;
    library = std::move(copy);
    // For a new track the program chosen in the editor also becomes the track's own, as it does
    // when a preset is applied.
    if (newTrack)
        instrument = program;
    refreshTuningPresets();
    if (tuningLibraryChanged)
        tuningLibraryChanged();
}

// Builds the edited record from a copy of the input, so members this dialog does not know survive.
// A blank name, or a track with neither notation nor tablature, returns early and leaves the
// dialog open with the earlier record in place.
void AddTrackPropertiesDialog::accept()
{
    if (nameEdit->text().trimmed().isEmpty()) {
        nameEdit->setFocus();
        return;
    }
    if (!optionChecked("notation") && !optionChecked("tablature"))
        return;
    Json result = input.is_object() ? input : Json::object();
    result["name"] = nameEdit->text().toStdString();
    const QColor colour = colorCombo->currentData(Qt::UserRole).value<QColor>();
    Json& colourRecord = objectMember(result, "color");
    colourRecord["r"] = colour.red();
    colourRecord["g"] = colour.green();
    colourRecord["b"] = colour.blue();
    if (newTrack)
        objectMember(result, "channel")["instrument"] = instrument;
    objectMember(result, "settings")["forceChannels"] = false;
    // The record decides where an option goes: a key it already has at its top level is updated
    // there, and any other is written into the settings.
    for (const auto& [key, box] : options) {
        if (result.contains(key))
            result[key] = box->isChecked();
        else
            objectMember(result, "settings")[key] = box->isChecked();
    }
    if (stringsCombo) {
        Json strings = Json::array();
        const Json tuning = currentTuning();
        for (size_t k = 0; k < tuning.size(); ++k)
            strings.push_back(Json{{"$type", "GuitarString"}, {"number", int(k) + 1}, {"value", tuning[k]}});
        result["fretCount"] = fretsBox->value();
        result["offset"] = capoBox->value();
        // Comes after the loop because it replaces the raw check mark stored there. A box that is
        // checked but disabled, since rhythm is hidden, is saved as false.
        objectMember(result, "settings")["extendRhythmic"] = optionChecked("showRhythm") && optionChecked("extendRhythmic");
        // The transposition is recalculated only when the strings differ from the input, so a
        // value set elsewhere survives other edits. The last string decides: 28 on a four-string
        // default gives 12, and 40 on a six-string default gives 0. The comparison has to come
        // before the strings are moved into the result.
        if (strings != member(input, "strings") && !tuning.empty())
            result["clefTranspose"] = tuning.back().get<int>() < 34 ? 12 : 0;
        result["strings"] = std::move(strings);
    }
    edited = std::move(result);
    QDialog::accept();
}

// --- Instruments -------------------------------------------------------------------------

std::function<int(InstrumentDialog&)> InstrumentDialog::execHook;
int InstrumentDialog::execCount = 0;

// Fills the tree, selects the track's program, and connects the signals last, so nothing reacts to
// the initial selection. Only items that stand for a program carry user data; family headings have
// none, and the other methods use that to tell them apart.
InstrumentDialog::InstrumentDialog(const Json& track, QStringList patches, QWidget* parent, bool general)
    : QDialog(parent)
    , input(track)
    , edited(track)
    , patchNames(std::move(patches))
    , generalMidi(general)
{
    setObjectName(QStringLiteral("InstrumentDialog"));
    setWindowTitle(QStringLiteral("Instruments"));
    dialogs::applyFixedDialogStyle(this, QSize(566, 398));
    const Json& channel = member(input, "channel");
    const Json& settingsRecord = member(input, "settings");
    const int program = intField(channel, "instrument", 0);
    const bool percussion = boolOf(input, "isPercussionTrack", false);

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("InstrumentTree"));
    tree->setGeometry(12, 13, 289, 324);
    tree->setHeaderHidden(true);
    tree->setIndentation(16);
    tree->setUniformRowHeights(true);
    tree->setAnimated(false);
    auto* treeStyle = new InstrumentTreeStyle;
    // A widget does not take ownership of the style it is given, so the tree is made its parent to
    // have it deleted along with the tree.
    treeStyle->setParent(tree);
    tree->setStyle(treeStyle);

    auto programItem = [](QTreeWidgetItem* family, int p, const QString& name) {
        auto* item = new QTreeWidgetItem(family, QStringList{QStringLiteral("%1 - %2").arg(p).arg(name)});
        item->setData(0, Qt::UserRole, p);
        return item;
    };
    // Drum kits replace the families only for a percussion track with General MIDI. Without
    // General MIDI, a percussion track too gets the full list of 128 programs.
    if (generalMidi && percussion) {
        auto* family = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Drum Kits")});
        for (const notes::DrumKit& kit : notes::drumKits())
            programItem(family, kit.program, kit.name);
    } else {
        static const char* const families[] = {"Piano", "Chromatic Percussion", "Organ", "Guitar", "Bass", "Strings",
                                               "Ensemble", "Brass", "Reed", "Pipe", "Synth Lead", "Synth Pad",
                                               "Synth Effects", "Ethnic", "Percussive", "Sound Effects"};
        for (int k = 0; k < 16; ++k) {
            const QString text = generalMidi ? QString::fromLatin1(families[k])
                                             : QStringLiteral("Programs %1\u2013%2").arg(8 * k).arg(8 * k + 7);
            auto* family = new QTreeWidgetItem(tree, QStringList{text});
            for (int p = 8 * k; p < 8 * k + 8; ++p)
                programItem(family, p, p < patchNames.size() ? patchNames[p] : QStringLiteral("Program %1").arg(p));
        }
    }
    QTreeWidgetItem* current = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !current; ++it) {
        const QVariant data = (*it)->data(0, Qt::UserRole);
        if (data.isValid() && data.toInt() == program)
            current = *it;
    }
    // A program the tree does not list gets an item of its own at the top level. Without it,
    // nothing would be selected and pressing OK could not keep the track's present value, for
    // example -1, which is shown as Unassigned.
    if (!current) {
        // The program itself, as the mixer and the mix table show it.
        current = new QTreeWidgetItem(tree, QStringList{program < 0 ? QStringLiteral("Unassigned")
                                                                    : QStringLiteral("Drum kit (program %1)").arg(program)});
        current->setData(0, Qt::UserRole, program);
    }

    label(this, QStringLiteral("MIDI Bank:"), QRect(317, 17, 140, 17));
    bankBox = new QSpinBox(this);
    bankBox->setObjectName(QStringLiteral("InstrumentBank"));
    bankBox->setGeometry(481, 13, 61, 21);
    bankBox->setRange(0, 127);
    bankBox->setValue(intField(channel, "bank", 0));
    letRingBox = new QCheckBox(QStringLiteral("Auto Let Ring"), this);
    letRingBox->setObjectName(QStringLiteral("InstrumentAutoLetRing"));
    letRingBox->setGeometry(317, 61, 225, 21);
    letRingBox->setChecked(boolOf(settingsRecord, "autoLetRing", false));
    brushBox = new QCheckBox(QStringLiteral("Auto Brush"), this);
    brushBox->setObjectName(QStringLiteral("InstrumentAutoBrush"));
    brushBox->setGeometry(317, 88, 225, 21);
    brushBox->setChecked(boolOf(settingsRecord, "autoBrush", false));
    listenButton = dialogs::makeListenButton(this);
    listenButton->setObjectName(QStringLiteral("InstrumentListen"));
    listenButton->setGeometry(317, 313, 97, 25);
    QDialogButtonBox* box = dialogs::placeButtonBox(this, QRect(352, 352, 201, 25), Qt::Horizontal);
    okButton = box->button(QDialogButtonBox::Ok);

    tree->setCurrentItem(current);
    // A program sits inside a collapsed family, which has to be opened for the selection to be
    // seen. The extra item made above has no parent, hence the test.
    if (QTreeWidgetItem* parentItem = current->parent())
        parentItem->setExpanded(true);
    tree->scrollToItem(current);
    // Called once by hand because currentItemChanged is connected only afterwards; it needs both
    // buttons to exist.
    updateEnabled();
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { updateEnabled(); });
    connect(listenButton, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* item = tree->currentItem();
        // A heading has no program to play, and the listen callback may be unset. The bank is read
        // at the click, so an edited bank is heard before it is saved.
        if (item && item->data(0, Qt::UserRole).isValid() && listen)
            listen(item->data(0, Qt::UserRole).toInt(), bankBox->value());
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Double-clicking a heading must not close the dialog. For a program, the item is made
        // current first, since accept reads the tree's current item and not the one clicked.
        if (!item->data(0, Qt::UserRole).isValid())
            return;
        tree->setCurrentItem(item);
        accept();
    });
}

void InstrumentDialog::updateEnabled()
{
    QTreeWidgetItem* item = tree->currentItem();
    const bool program = item && item->data(0, Qt::UserRole).isValid();
    listenButton->setEnabled(program);
    okButton->setEnabled(program);
}

int InstrumentDialog::exec()
{
    ++execCount;
    recordCall(QStringLiteral("InstrumentDialog::exec"));
    // Works like the hook of the properties dialog, but with a separate hook and counter, so each
    // dialog can be driven on its own.
    if (execHook)
        return execHook(*this);
    return QDialog::exec();
}

void InstrumentDialog::accept()
{
    QTreeWidgetItem* item = tree->currentItem();
    // Repeats the test behind the OK button, so a call that does not come through that button
    // cannot store a heading as a program.
    if (!item || !item->data(0, Qt::UserRole).isValid())
        return;
    Json result = input.is_object() ? input : Json::object();
    Json& channel = objectMember(result, "channel");
    channel["instrument"] = item->data(0, Qt::UserRole).toInt();
    channel["bank"] = bankBox->value();
    Json& settingsRecord = objectMember(result, "settings");
    settingsRecord["autoLetRing"] = letRingBox->isChecked();
    settingsRecord["autoBrush"] = brushBox->isChecked();
    // Each accepted run starts from the input again, and the finished record is put in place in
    // one step before the dialog closes.
    edited = std::move(result);
    QDialog::accept();
}

}  // namespace tavlo
