/*
 * Edits a chord as a spelling, as a fret diagram and as a name, all held in one JSON record,
 * `chord`, which the controls mirror. A spelling change goes through updateName, which normalises
 * the choice, writes it to the record and starts a timer; refreshVoicings then computes fingerings
 * and puts the first into the diagram. A diagram edit changes the record and calls
 * syncDiagramControls, which also searches alternative names. The `syncing` flag and signal
 * blockers keep programmatic control changes from counting as user edits. currentEffect assembles
 * the result, and accept first completes a pending voicing refresh.
 */
#include "dialogs/chorddialog.h"

#include "dialogs/trackbuilders.h"
#include "model/chords.h"
#include "shell/icons.h"
#include "theory/chorddiagrams.h"
#include "theory/notes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <unordered_set>

using tavlo::Json;
namespace chords = tavlo::chords;

namespace {

// This is also the length of kDefaultTuning, and the constructor clamps the string count to it, so
// the default tuning can fill any accepted count.
constexpr int kMaxStrings = 7;
// The row after the twelve note names in the root list, for a chord without a spelled root.
constexpr int kUserRoot = 12;
// updateName restarts the timer on each change, so a quick run of clicks computes the voicings
// once, 80 ms after the last.
constexpr int kVoicingDelayMs = 80;
constexpr int kNameLength = 22;
// MIDI pitches from the highest string down. With four strings and no usable tuning argument, the
// first four apply: 64, 59, 55, 50.
const int kDefaultTuning[kMaxStrings] = {64, 59, 55, 50, 45, 40, 35};
const char* const kLibraryKey = "Chords/Library";

int wrap12(int value)
{
    // The % operator keeps the sign, so -1 % 12 is -1; adding 12 and reducing again gives 11.
    return ((value % 12) + 12) % 12;
}

// Compact JSON text that never throws on a damaged string.
std::string compact(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString compactText(const Json& value)
{
    return QString::fromStdString(compact(value));
}

Json parseObject(const QString& text)
{
    // Parsing without exceptions gives a discarded value for damaged text. That is not an object,
    // so the caller receives null.
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : Json();
}

// blank(n) with every non-null member of `source` copied over it.
Json overBlank(const Json& source, int n)
{
    // A null member counts as missing and leaves the default in place. This lets a record from
    // nameOnlyChord, whose spelling members are null, be opened as a full chord.
    Json record = chords::blank(n);
    for (auto it = source.begin(); it != source.end(); ++it)
        if (!it->is_null())
            record[it.key()] = *it;
    record["newFormat"] = true;
    return record;
}

int barreFret(const Json& barre)
{
    return chords::chordInt(barre, "fret", 0);
}

QListWidget* makeList(const QString& name, const QStringList& items)
{
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->addItems(items);
    if (list->count() > 0)
        list->setCurrentRow(0);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized by its entries, so that none is cut short ("min…") and the
    // dialog's size hint stays what the entries need.
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The width is the widest entry plus both frame edges, a scroll bar and 4 pixels, so a
    // vertical scroll bar can appear without covering text.
    if (list->count() > 0)
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                              + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    return list;
}

void setRow(QListWidget* list, int row)
{
    // Without the blocker, currentRowChanged would start updateName again while it is still
    // writing its corrected rows back.
    const QSignalBlocker block(list);
    list->setCurrentRow(row);
}

}  // namespace

namespace tavlo::chords {

Json nameOnlyChord(const QString& name, int stringCount)
{
    Json record = blank(stringCount);
    record["newFormat"] = false;
    record["name"] = name.toStdString();
    record["firstFret"] = 0;
    // The spelling members are present but null, which overBlank later reads as "use the default".
    for (const char* key :
         {"sharp", "root", "type", "extension", "bass", "tonality", "add", "fifth", "ninth", "eleventh", "show"})
        record[key] = nullptr;
    record["omissions"] = Json::array();
    record["fingerings"] = Json::array();
    return record;
}

// Reads a spelling from a record of any quality. Roots and basses wrap around the octave, so -1
// becomes 11, while the other numbers are clamped to the rows of their lists, so a type of 20
// becomes 14. The results can be used directly as row numbers.
Definition safeDefinition(const Json& chord)
{
    Definition d;
    if (!chord.is_object())
        return d;
    d.sharp = chordBool(chord, "sharp", true);
    d.add = chordBool(chord, "add", false);
    d.root = wrap12(chordInt(chord, "root", 0));
    d.type = std::clamp(chordInt(chord, "type", 0), 0, 14);
    d.extension = std::clamp(chordInt(chord, "extension", 0), 0, 3);
    d.tonality = std::clamp(chordInt(chord, "tonality", 0), 0, 2);
    d.fifth = std::clamp(chordInt(chord, "fifth", 0), 0, 2);
    d.ninth = std::clamp(chordInt(chord, "ninth", 0), 0, 2);
    d.eleventh = std::clamp(chordInt(chord, "eleventh", 0), 0, 2);
    // A chord without a stored bass stands on its root, so this must come after d.root is set.
    d.bass = wrap12(chordInt(chord, "bass", d.root));
    // A short array leaves the remaining degrees at their defaults, entries past the seventh are
    // ignored, and a non-boolean entry counts as not omitted.
    if (const auto it = chord.find("omissions"); it != chord.end() && it->is_array())
        for (size_t i = 0; i < std::min<size_t>(7, it->size()); ++i)
            d.omissions[i] = (*it)[i].is_boolean() && (*it)[i].get<bool>();
    return d;
}

}  // namespace tavlo::chords

ChordDiagramDialog::ChordDiagramDialog(const Json& input, int stringCount, QWidget* parent,
                                       const std::vector<int>& tuningArgument, int capoArgument,
                                       const Json& usedChords, QString settingsPathArgument, int fretCountArgument,
                                       int nameShiftArgument)
    : EffectDialogBase(input, QStringLiteral("ChordDiagramDialog"), QStringLiteral("Chord"), parent),
      capo(capoArgument), nameShift(nameShiftArgument), fretCount(std::clamp(fretCountArgument, 5, 99)),
      settingsPath(std::move(settingsPathArgument))
{
    // The count comes first because the tuning, the record's strings and the per-string widgets
    // are all sized by it.
    n = std::clamp(stringCount, 1, kMaxStrings);
    chord = input.is_object() ? input : chords::blank(n);
    syncing = true;
    // A longer tuning (an eight-string track) gives its first strings.
    if (int(tuningArgument.size()) >= n)
        tuning.assign(tuningArgument.begin(), tuningArgument.begin() + n);
    else
        tuning.assign(kDefaultTuning, kDefaultTuning + n);
    normaliseStrings(chord);
    // A record in the other format gets the missing members filled in and becomes newFormat, so
    // the rest of the dialog deals with one shape. The original flag survives in `input` alone.
    if (!chords::chordBool(chord, "newFormat", false))
        chord = overBlank(chord, n);

    buildWidgets();
    loadLibrary();

    // Records are compared by their whole text, not by name: two chords of the same name with
    // different frets both appear, exact repeats once. The row keeps that text, which
    // onChordItemClicked parses back into a record.
    std::unordered_set<std::string> seen;
    if (usedChords.is_array())
        for (const Json& used : usedChords) {
            if (!used.is_object())
                continue;
            std::string key = compact(used);
            if (!seen.insert(key).second)
                continue;
            auto* item = new QListWidgetItem(chords::chordText(used, "name"), usedList);
            item->setData(Qt::UserRole, QString::fromStdString(key));
        }

    voicingTimer.setSingleShot(true);
    connect(&voicingTimer, &QTimer::timeout, this, [this] { refreshVoicings(); });

    syncNameControls();
    setChordName(chords::chordText(chord, "name"));
    // This reads `input` because `chord` has been turned into newFormat by now. A null input
    // starts with the diagram in use.
    useDiagramBox->setChecked(!input.is_object() || chords::chordBool(input, "newFormat", false));
    fingeringBox->setChecked(chords::chordBool(chord, "show", true));
    syncDiagramControls();
    syncing = false;

    // The enabled states are set here by hand because updateName, which sets them later, would
    // also mark the dialog edited and replace the stored name.
    const int type = qualityList->currentRow();
    const int extension = extensionList->currentRow();
    extensionList->setEnabled(type <= 11);
    tonalityList->setEnabled(extension > 0);
    ninthList->setEnabled(extension > 1 && !addBox->isChecked());
    eleventhList->setEnabled(extension > 2 && !addBox->isChecked());
    addBox->setEnabled(extension > 0);

    // With no chord given, the dialog starts with the name and the first voicing of the initial
    // spelling. They are computed at once, without the timer, and do not count as a user edit.
    if (input.is_null()) {
        chords::writeDefinition(chord, definition());
        setChordName(chords::name(definition()));
        refreshVoicings();
        edited = false;
    }

    resize(710, 550);
    setMinimumSize(690, 525);
    setSizeGripEnabled(false);
}

void ChordDiagramDialog::normaliseStrings(Json& record) const
{
    std::vector<int> frets = chords::chordFrets(record);
    // The array gets exactly n entries: surplus strings are dropped and missing ones become -1,
    // which stands for a string that does not sound. Later code indexes by string and relies on
    // this length.
    frets.resize(size_t(n), -1);
    record["strings"] = frets;
}

int ChordDiagramDialog::stringLimit(int string) const
{
    // The sounding pitch is tuning + capo + fret and must stay within MIDI's 127. A string tuned
    // to 64 with a capo at 2 allows up to fret 61; no string goes above 99 or below 0.
    return std::min(99, std::max(0, 127 - tuning[size_t(string)] - capo));
}

void ChordDiagramDialog::buildWidgets()
{
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setSpacing(7);
    layout->addLayout(grid);

    // The spelling.
    auto* nameFrame = new QFrame(this);
    nameFrame->setFrameShape(QFrame::StyledPanel);
    auto* names = new QGridLayout(nameFrame);
    names->setContentsMargins(5, 5, 5, 5);
    names->setSpacing(3);
    const bool sharp = chords::chordBool(chord, "sharp", true);
    QStringList roots;
    for (int i = 0; i < 12; ++i)
        roots << tavlo::notes::name(i, sharp);
    rootList = makeList(QStringLiteral("ChordRoot"), roots + QStringList{QStringLiteral("User")});
    rootList->setMinimumWidth(std::max(rootList->minimumWidth(), 43));
    qualityList = makeList(QStringLiteral("ChordQuality"), chords::typeLabels());
    qualityList->setMinimumWidth(std::max(qualityList->minimumWidth(), 49));
    // In these lists the row number is the stored number, for example extension 2 for "11", so
    // reordering the entries would change the meaning of saved chords.
    extensionList = makeList(QStringLiteral("ChordExtension"), {QString(), "9", "11", "13"});
    tonalityList = makeList(QStringLiteral("ChordTonality"), {QString(), "-", "+"});
    fifthList = makeList(QStringLiteral("ChordFifth"), {QString(), "/5-", "/5+"});
    ninthList = makeList(QStringLiteral("ChordNinth"), {QString(), "/9-", "/9+"});
    eleventhList = makeList(QStringLiteral("ChordEleventh"), {QString(), "/11-", "/11+"});
    for (QListWidget* list : {extensionList, tonalityList, fifthList, ninthList, eleventhList})
        list->setMinimumWidth(std::max(list->minimumWidth(), 45));
    addBox = new QCheckBox(QStringLiteral("add"));
    addBox->setObjectName(QStringLiteral("ChordAdd"));
    names->addWidget(rootList, 0, 0, 3, 1);
    names->addWidget(qualityList, 0, 1, 4, 1);
    names->addWidget(extensionList, 0, 2);
    names->addWidget(tonalityList, 1, 2);
    names->addWidget(addBox, 2, 2);
    names->addWidget(fifthList, 0, 3);
    names->addWidget(ninthList, 1, 3);
    names->addWidget(eleventhList, 2, 3);
    auto* spelling = new QHBoxLayout;
    auto* sharpButton = new QToolButton;
    sharpButton->setObjectName(QStringLiteral("ChordSharp"));
    sharpButton->setText(QStringLiteral("#"));
    sharpButton->setToolTip(QStringLiteral("Sharp names"));
    auto* flatButton = new QToolButton;
    flatButton->setObjectName(QStringLiteral("ChordFlat"));
    flatButton->setText(QStringLiteral("b"));
    flatButton->setToolTip(QStringLiteral("Flat names"));
    spelling->addWidget(sharpButton);
    spelling->addWidget(flatButton);
    names->addLayout(spelling, 3, 0);
    auto* modes = new QVBoxLayout;
    modeGroup = new QButtonGroup(this);
    const char* const modeNames[] = {"Simple", "Medium", "All"};
    for (int id = 0; id < 3; ++id) {
        auto* button = new QRadioButton(QString::fromLatin1(modeNames[id]));
        button->setObjectName(QStringLiteral("ChordMode") + QString::fromLatin1(modeNames[id]));
        modeGroup->addButton(button, id);
        modes->addWidget(button);
    }
    // Checked before the group is connected below, so it does not run updateName.
    modeGroup->button(1)->setChecked(true);
    names->addLayout(modes, 3, 2, 1, 2);
    names->addWidget(new QLabel(QStringLiteral("Inversion")), 4, 0, 1, 2);
    names->addWidget(new QLabel(QStringLiteral("Bass")), 4, 2, 1, 2);
    inversionCombo = new QComboBox;
    inversionCombo->setObjectName(QStringLiteral("ChordInversion"));
    inversionCombo->addItems({QStringLiteral("Root"), QStringLiteral("Inversion #1"), QStringLiteral("Inversion #2"),
                              QStringLiteral("Inversion #3"), QStringLiteral("Inversion #4"),
                              QStringLiteral("Inversion #5")});
    bassCombo = new QComboBox;
    bassCombo->setObjectName(QStringLiteral("ChordBass"));
    bassCombo->addItems(roots);
    names->addWidget(inversionCombo, 5, 0, 1, 2);
    names->addWidget(bassCombo, 5, 2, 1, 2);
    voicingCounter = new QLabel;
    voicingCounter->setObjectName(QStringLiteral("ChordVoicingCounter"));
    names->addWidget(voicingCounter, 6, 0, 1, 4);
    grid->addWidget(nameFrame, 0, 0);

    // The diagram.
    auto* diagramFrame = new QFrame(this);
    diagramFrame->setFrameShape(QFrame::StyledPanel);
    auto* diagram = new QVBoxLayout(diagramFrame);
    diagram->setContentsMargins(4, 4, 4, 4);
    auto* previewRow = new QHBoxLayout;
    preview = new ChordDiagramPreview;
    preview->setObjectName(QStringLiteral("ChordPreview"));
    preview->setMinimumSize(175, 185);
    preview->tuning = tuning;
    preview->capo = capo;
    previewRow->addWidget(preview);
    auto* barres = new QVBoxLayout;
    barres->setContentsMargins(0, 38, 0, 26);
    for (int r = 0; r < 5; ++r) {
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("ChordBarre%1").arg(r + 1));
        box->setToolTip(QStringLiteral("Barre at displayed fret %1").arg(r + 1));
        barres->addWidget(box);
        barreBoxes[size_t(r)] = box;
        // The clicked signal comes from the user, not from setChecked, so syncDiagramControls can
        // tick these boxes without editing the barres again.
        connect(box, &QCheckBox::clicked, this, [this, r](bool checked) { editBarre(r, checked); });
    }
    previewRow->addLayout(barres);
    diagram->addLayout(previewRow);
    auto* fingers = new QHBoxLayout;
    fingers->setSpacing(1);
    fingerButtons.assign(size_t(n), nullptr);
    // Counting down puts the last string at the left and the first at the right, while
    // fingerButtons stays indexed by string.
    for (int i = n - 1; i >= 0; --i) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("ChordFinger_%1").arg(i + 1));
        button->setFixedWidth(23);
        button->setToolTip(QStringLiteral("String %1 fingering").arg(i + 1));
        fingers->addWidget(button);
        fingerButtons[size_t(i)] = button;
        connect(button, &QToolButton::clicked, this, [this, i] { onFingerButtonClicked(i); });
    }
    diagram->addLayout(fingers);
    auto* degrees = new QGridLayout;
    degrees->setSpacing(1);
    const char* const degreeTitles[] = {"1'", "3'", "5'", "7'", "9'", "11'", "13'"};
    for (int i = 0; i < 7; ++i) {
        degrees->addWidget(new QLabel(QString::fromLatin1(degreeTitles[i])), 0, i);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("ChordDegree%1").arg(i));
        degreeBoxes[size_t(i)] = box;
        degrees->addWidget(box, 1, i);
        auto* note = new QLabel;
        degreeNotes[size_t(i)] = note;
        degrees->addWidget(note, 2, i);
        connect(box, &QCheckBox::clicked, this, [this] { updateName(true); });
    }
    diagram->addLayout(degrees);
    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("ChordName"));
    nameEdit->setMaxLength(kNameLength);
    diagram->addWidget(nameEdit);
    auto* listenRow = new QHBoxLayout;
    listenRow->addStretch();
    QPushButton* listen = tavlo::dialogs::makeListenButton(this);
    listen->setObjectName(QStringLiteral("ChordAudition"));
    listenRow->addWidget(listen);
    diagram->addLayout(listenRow);
    grid->addWidget(diagramFrame, 0, 1);

    // Alternative names and used chords.
    auto* namesColumn = new QVBoxLayout;
    namesColumn->setSpacing(3);
    namesColumn->addWidget(new QLabel(QStringLiteral("Alternative names")));
    alternativeList = makeList(QStringLiteral("ChordDifferentNames"), {});
    alternativeList->setMaximumHeight(135);
    namesColumn->addWidget(alternativeList);
    namesColumn->addWidget(new QLabel(QStringLiteral("Used")));
    usedList = makeList(QStringLiteral("ChordUsed"), {});
    namesColumn->addWidget(usedList);
    grid->addLayout(namesColumn, 0, 2, 2, 1);

    // The library and the dialog's buttons.
    auto* libraryColumn = new QVBoxLayout;
    libraryColumn->setSpacing(3);
    auto* libraryHeader = new QHBoxLayout;
    libraryHeader->setSpacing(0);
    libraryHeader->addWidget(new QLabel(QStringLiteral("Library")));
    libraryHeader->addStretch();
    struct LibraryButton {
        const char* name;
        QString text;
        const char* tip;
        std::function<void()> run;
    };
    const LibraryButton libraryButtons[] = {
        {"ChordLibraryAdd", QStringLiteral("+"), "Add chord to library", [this] { addToLibrary(); }},
        {"ChordLibraryRemove", QStringLiteral("\u2212"), "Remove library chord", [this] { removeFromLibrary(); }},
        {"ChordLibraryUpdate", QString(), "Update library chord", [this] { updateLibraryEntry(); }},
        {"ChordLibraryUp", QStringLiteral("\u2191"), "Move library chord up", [this] { moveLibraryEntry(-1); }},
        {"ChordLibraryDown", QStringLiteral("\u2193"), "Move library chord down", [this] { moveLibraryEntry(1); }},
    };
    for (const LibraryButton& spec : libraryButtons) {
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setFixedSize(15, 16);
        button->setToolTip(QString::fromLatin1(spec.tip));
        if (spec.text.isEmpty()) {
            button->setIcon(tavlo::theme::flatIcon(style()->standardIcon(QStyle::SP_DialogApplyButton), 0));
            button->setIconSize(QSize(12, 12));
        } else {
            button->setText(spec.text);
        }
        // The connection copies the function, so the local table may go out of scope after the
        // loop.
        connect(button, &QToolButton::clicked, this, spec.run);
        libraryHeader->addWidget(button);
    }
    libraryColumn->addLayout(libraryHeader);
    libraryList = makeList(QStringLiteral("ChordLibrary"), {});
    libraryColumn->addWidget(libraryList);
    useDiagramBox = new QCheckBox(QStringLiteral("Use diagram"));
    useDiagramBox->setObjectName(QStringLiteral("ChordShowDiagram"));
    libraryColumn->addWidget(useDiagramBox);
    fingeringBox = new QCheckBox(QStringLiteral("Fingering"));
    fingeringBox->setObjectName(QStringLiteral("ChordShowFingering"));
    fingeringBox->setChecked(true);
    libraryColumn->addWidget(fingeringBox);
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("ChordClear"));
    libraryColumn->addWidget(clear);
    libraryColumn->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical);
    buttons->setObjectName(QStringLiteral("EffectButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    libraryColumn->addWidget(buttons);
    grid->addLayout(libraryColumn, 0, 3, 2, 1);

    // The voicings, with the omissions hint over them.
    solutionList = makeList(QStringLiteral("ChordSolutions"), {});
    solutionList->setViewMode(QListView::IconMode);
    solutionList->setResizeMode(QListView::Adjust);
    solutionList->setMovement(QListView::Static);
    solutionList->setGridSize(QSize(59, 60));
    solutionList->setItemDelegate(new ChordShapeDelegate(solutionList));
    solutionList->setMinimumHeight(155);
    grid->addWidget(solutionList, 1, 0, 1, 2);
    omissionsHint = new QLabel(QStringLiteral("Please choose omissions"));
    omissionsHint->setObjectName(QStringLiteral("ChordOmissionsHint"));
    omissionsHint->setAlignment(Qt::AlignCenter);
    // The hint shares the grid cell of the voicing list and lies over it; the filled background
    // keeps the voicings from showing through.
    omissionsHint->setAutoFillBackground(true);
    omissionsHint->hide();
    grid->addWidget(omissionsHint, 1, 0, 1, 2, Qt::AlignCenter);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);

    // The hidden per-string spin boxes and the first fret.
    stringSpins.assign(size_t(n), nullptr);
    // Though hidden, these boxes have a job: their maximum is the highest fret that clicks and
    // drags on the diagram accept for a string. A change of value is written to the record as if
    // it had been drawn there.
    for (int i = 0; i < n; ++i) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QStringLiteral("ChordString_%1").arg(i + 1));
        spin->setRange(-1, stringLimit(i));
        spin->hide();
        stringSpins[size_t(i)] = spin;
        connect(spin, &QSpinBox::valueChanged, this, [this, i](int value) {
            if (syncing)
                return;
            chord["strings"][size_t(i)] = std::min(value, stringLimit(i));
            chords::completeDiagram(chord);
            markDialogEdited();
            syncDiagramControls();
        });
    }
    // editBarre and currentEffect take the first fret from this box, so code that changes
    // "firstFret" in the record has to call syncDiagramControls afterwards.
    firstFretSpin = new QSpinBox(this);
    firstFretSpin->setObjectName(QStringLiteral("ChordFirstFret"));
    firstFretSpin->setRange(1, 99);
    firstFretSpin->setValue(1);
    firstFretSpin->hide();
    connect(firstFretSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (syncing)
            return;
        chord["firstFret"] = value;
        markDialogEdited();
        syncDiagramControls();
    });

    // The spelling controls.
    connect(rootList, &QListWidget::currentRowChanged, this, [this](int row) { onRootChanged(row); });
    // A new quality or alteration starts with all its degrees sounding, hence false. A change of
    // bass, degree box, voicing mode or sharp/flat spelling keeps the omissions.
    for (QListWidget* list : {qualityList, extensionList, tonalityList, fifthList, ninthList, eleventhList})
        connect(list, &QListWidget::currentRowChanged, this, [this] { updateName(false); });
    connect(addBox, &QCheckBox::clicked, this, [this] { updateName(false); });
    connect(bassCombo, &QComboBox::currentIndexChanged, this, [this] { updateName(true); });
    connect(inversionCombo, &QComboBox::currentIndexChanged, this, [this](int index) { onBassDegreeChosen(index); });
    connect(modeGroup, &QButtonGroup::idClicked, this, [this] { updateName(true); });
    connect(sharpButton, &QToolButton::clicked, this, [this] { setSharp(true); });
    connect(flatButton, &QToolButton::clicked, this, [this] { setSharp(false); });
    connect(nameEdit, &QLineEdit::textChanged, this, [this](const QString& text) { onNameEdited(text); });
    connect(useDiagramBox, &QCheckBox::clicked, this, [this] { onUseDiagramClicked(); });
    connect(clear, &QPushButton::clicked, this, [this] { onClearClicked(); });
    connect(listen, &QPushButton::clicked, this, [this] { onListenClicked(); });
    for (QListWidget* list : {alternativeList, usedList, libraryList})
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { onChordItemClicked(item); });
    connect(solutionList, &QListWidget::currentRowChanged, this, [this](int row) { showVoicing(row); });

    // The diagram editor.
    preview->onStringClicked = [this](int string, int fret) { onStringClicked(string, fret); };
    preview->onStringsDragged = [this](int from, int to, int fret) { onStringsDragged(from, to, fret); };
    preview->onFingeringMenu = [this](int string, QPoint at) { chooseFingering(string, at); };
    connect(fingeringBox, &QCheckBox::clicked, this, [this] {
        markDialogEdited();
        syncDiagramControls();
    });
}

// --- Spelling -------------------------------------------------------------------

void ChordDiagramDialog::markDialogEdited()
{
    if (syncing)
        return;
    edited = true;
    // A later edit withdraws a Clear; otherwise currentEffect would go on returning null.
    cleared = false;
}

chords::Definition ChordDiagramDialog::definition() const
{
    chords::Definition d;
    // With no row selected, -1 reads as the first row, as it does for the lists below.
    d.root = std::clamp(rootList->currentRow(), 0, 11);
    d.type = std::clamp(qualityList->currentRow(), 0, 14);
    d.extension = std::clamp(extensionList->currentRow(), 0, 3);
    d.tonality = std::clamp(tonalityList->currentRow(), 0, 2);
    d.fifth = std::clamp(fifthList->currentRow(), 0, 2);
    d.ninth = std::clamp(ninthList->currentRow(), 0, 2);
    d.eleventh = std::clamp(eleventhList->currentRow(), 0, 2);
    d.bass = std::clamp(bassCombo->currentIndex(), 0, 11);
    d.add = addBox->isChecked();
    // The sharp/flat choice and the omissions are not read from the controls here but from the
    // record, so a caller that changes them must store them first.
    const chords::Definition stored = chords::safeDefinition(chord);
    d.sharp = stored.sharp;
    d.omissions = stored.omissions;
    return d;
}

// A negative interval means the chord has no such degree: its box is off and disabled, and its
// note is blank. An omitted degree has an unchecked box that stays enabled, so it can be switched
// on again.
void ChordDiagramDialog::showDegrees(const chords::Definition& d)
{
    const chords::Intervals v = chords::intervals(d);
    for (size_t i = 0; i < 7; ++i) {
        const QSignalBlocker block(degreeBoxes[i]);
        degreeBoxes[i]->setChecked(!d.omissions[i] && v[i] >= 0);
        degreeBoxes[i]->setEnabled(v[i] >= 0);
        degreeNotes[i]->setText(v[i] >= 0 ? tavlo::notes::name(d.root + v[i], d.sharp) : QString());
    }
}

void ChordDiagramDialog::syncNameControls()
{
    // Going through safeDefinition means a damaged record still gives valid rows. The blockers
    // keep this display step from running updateName, which would overwrite the name.
    const chords::Definition d = chords::safeDefinition(chord);
    setRow(rootList, std::clamp(d.root, 0, 11));
    setRow(qualityList, d.type);
    setRow(extensionList, d.extension);
    setRow(tonalityList, d.tonality);
    setRow(fifthList, d.fifth);
    setRow(ninthList, d.ninth);
    setRow(eleventhList, d.eleventh);
    {
        const QSignalBlocker block(bassCombo);
        bassCombo->setCurrentIndex(d.bass);
    }
    {
        const QSignalBlocker block(addBox);
        addBox->setChecked(d.add);
    }
    showDegrees(d);
}

// Turns the rows the user chose into a consistent spelling: conflicting choices are reset, the
// result goes back to the lists and into the record, the name is rebuilt and the voicings are
// scheduled. A name typed by hand is replaced here. With keepOmissions the unchecked degree boxes
// become omissions; without it there are none.
void ChordDiagramDialog::updateName(bool keepOmissions)
{
    if (syncing)
        return;
    edited = true;
    cleared = false;
    chords::Definition d = definition();
    const int T = d.type;
    const int X = d.extension;
    auto in = [](int value, std::initializer_list<int> set) {
        return std::find(set.begin(), set.end(), value) != set.end();
    };
    // Types from 12 up take no extension and nothing that depends on one; 14 alone keeps an
    // altered fifth.
    if (T >= 12) {
        d.extension = d.tonality = d.ninth = d.eleventh = 0;
        if (T != 14)
            d.fifth = 0;
        d.add = false;
    } else if (X == 0) {
        // Without an extension there is nothing for the tonality, the alterations of the ninth and
        // eleventh, or "add" to act on.
        d.tonality = d.ninth = d.eleventh = 0;
        d.add = false;
    } else if (in(T, {3, 7, 8, 9, 10, 11})) {
        // These types accept an extension only as an added tone, so "add" is forced on and the
        // lower degrees cannot be altered.
        d.add = true;
        d.ninth = d.eleventh = 0;
    } else if (X == 1 && in(T, {1, 2, 5, 6})) {
        d.ninth = d.eleventh = 0;
        d.add = false;
    } else if (X == 1) {
        d.ninth = d.eleventh = 0;
    } else if (X == 2) {
        // An "11" can alter its ninth but not its eleventh, and with "add" not even the ninth. For
        // example, extension 2 with ninth 1 keeps it until "add" is checked, which resets it to 0.
        d.eleventh = 0;
        if (d.add)
            d.ninth = 0;
    } else if (X == 3 && d.add) {
        d.ninth = d.eleventh = 0;
    }
    // The lists show the corrected values, so definition() reads the same spelling back when the
    // timer fires.
    setRow(extensionList, d.extension);
    setRow(tonalityList, d.tonality);
    setRow(fifthList, d.fifth);
    setRow(ninthList, d.ninth);
    setRow(eleventhList, d.eleventh);
    {
        const QSignalBlocker block(addBox);
        addBox->setChecked(d.add);
    }
    // The enabled states follow the normalised spelling: a "dim" keeps no
    // extension, so its tonality is off too.
    const bool plainType = in(T, {0, 1, 2, 4, 5, 6});
    const int Xn = d.extension;
    extensionList->setEnabled(T < 12);
    tonalityList->setEnabled(Xn > 0);
    fifthList->setEnabled(T != 12 && T != 13);
    ninthList->setEnabled((Xn == 2 || Xn == 3) && !d.add);
    eleventhList->setEnabled(Xn == 3 && !d.add);
    addBox->setEnabled(Xn > 0 && plainType);
    // The boxes still hold the user's choice at this point. showDegrees below rewrites them from
    // d, so they must be read first.
    for (size_t i = 0; i < 7; ++i)
        d.omissions[i] = keepOmissions && !degreeBoxes[i]->isChecked();
    chords::writeDefinition(chord, d);
    showDegrees(d);
    setChordName(chords::name(d));
    voicingTimer.start(kVoicingDelayMs);
}

// Cuts the name to 22 characters and copies it back from the field, so the field and the record
// agree. The blocker keeps onNameEdited from marking the dialog edited for a name set by code.
void ChordDiagramDialog::setChordName(const QString& text)
{
    {
        const QSignalBlocker block(nameEdit);
        nameEdit->setText(text.left(kNameLength));
    }
    chord["name"] = nameEdit->text().toStdString();
}

// A typed name changes neither spelling nor frets, so just the preview is refreshed. It lasts
// until the next call of updateName builds a new name.
void ChordDiagramDialog::onNameEdited(const QString& text)
{
    chord["name"] = text.toStdString();
    markDialogEdited();
    // "show" is set on a copy because the check box holds that choice; the record gets it in
    // currentEffect.
    Json shown = chord;
    shown["show"] = fingeringBox->isChecked();
    preview->chord = std::move(shown);
    preview->update();
}

void ChordDiagramDialog::setSharp(bool sharp)
{
    // Stored before updateName runs, because definition() takes the sharp flag from the record.
    chord["sharp"] = sharp;
    // The texts change while the selected rows stay. The loop ends before row 12, so "User" keeps
    // its label.
    for (int i = 0; i < 12; ++i) {
        rootList->item(i)->setText(tavlo::notes::name(i, sharp));
        bassCombo->setItemText(i, tavlo::notes::name(i, sharp));
    }
    updateName(true);
}

void ChordDiagramDialog::onRootChanged(int row)
{
    if (syncing)
        return;
    const bool user = row == kUserRoot;
    // Leaving "User" enables all of these at first; updateName at the end then disables those that
    // the spelling does not allow, so this order matters.
    for (QWidget* control : std::initializer_list<QWidget*>{qualityList, extensionList, tonalityList, fifthList,
                                                            ninthList, eleventhList, addBox, bassCombo,
                                                            inversionCombo})
        control->setEnabled(!user);
    // A user chord has no spelling to compute from, so a pending refresh is dropped and the
    // voicings are emptied. The name and the current diagram stay as they are.
    if (user) {
        voicingTimer.stop();
        voicings.clear();
        {
            const QSignalBlocker block(solutionList);
            solutionList->clear();
        }
        voicingCounter->setText(QStringLiteral("0/0"));
        omissionsHint->hide();
        return;
    }
    {
        // The bass follows the new root. Without the blocker the combo would run updateName(true)
        // first, ahead of the call below that drops the omissions.
        const QSignalBlocker block(bassCombo);
        bassCombo->setCurrentIndex(std::clamp(row, 0, 11));
    }
    updateName(false);
}

void ChordDiagramDialog::onBassDegreeChosen(int index)
{
    if (syncing)
        return;
    const chords::Definition d = definition();
    const chords::Intervals v = chords::intervals(d);
    // Collects the pitch classes of the degrees the chord has, in degree order. With tones 0, 4
    // and 7, index 1 picks 4, and index 4 lies past the end and picks the last, 7.
    std::vector<int> tones;
    for (int interval : v)
        if (interval >= 0)
            tones.push_back(wrap12(d.root + interval));
    if (tones.empty())
        return;
    // The combo's own signal carries this on to updateName(true); choosing the bass already shown
    // changes nothing.
    bassCombo->setCurrentIndex(tones[size_t(std::clamp(index, 0, int(tones.size()) - 1))]);
}

// --- Voicings and names -----------------------------------------------------------

void ChordDiagramDialog::refreshVoicings()
{
    // With the "User" root, definition() would report a real note, so no voicings are computed.
    if (rootList->currentRow() == kUserRoot)
        return;
    const chords::Definition shown = definition();
    chords::Definition sounding = shown;
    // The dialog shows names shifted by nameShift against the sounding pitch. With a shift of 2, a
    // chord shown with root 2 is searched with root 0; refreshAlternativeNames adds the shift
    // back.
    sounding.root = wrap12(shown.root - nameShift);
    sounding.bass = wrap12(shown.bass - nameShift);
    // checkedId() is -1 when no mode is checked, which the clamp turns into the first mode.
    voicings = chords::voicings(sounding, tuning, capo, std::clamp(modeGroup->checkedId(), 0, 2), fretCount);
    const std::string name = nameEdit->text().toStdString();
    // The search used the shifted spelling, so the shown one is written over it; otherwise picking
    // a voicing would change the chord's root.
    for (Json& voicing : voicings)
        chords::writeDefinition(voicing, shown);

    // The blocker covers the clearing, the filling and the selection of row 0, so showVoicing does
    // not run and a refresh alone does not mark the dialog edited.
    const QSignalBlocker block(solutionList);
    solutionList->clear();
    for (const Json& voicing : voicings) {
        Json named = voicing;
        named["name"] = name;
        auto* item = new QListWidgetItem(solutionList);
        item->setData(Qt::UserRole, compactText(named));
    }
    voicingCounter->setText(QStringLiteral("%1/%2").arg(voicings.empty() ? 0 : 1).arg(voicings.size()));

    // The hint appears when the chord has more distinct notes than there are strings: seven pitch
    // classes on six strings cannot all sound, so some degrees have to be omitted.
    const chords::Intervals v = chords::intervals(shown);
    std::set<int> classes;
    for (size_t i = 0; i < 7; ++i)
        if (v[i] >= 0 && !shown.omissions[i])
            classes.insert(wrap12(shown.root + v[i]));
    omissionsHint->setVisible(int(classes.size()) > n);

    // Only the diagram members are taken over; the spelling in the record stays. If no voicing is
    // found, the previous diagram remains.
    if (!voicings.empty()) {
        Json& first = voicings.front();
        first["name"] = name;
        for (const char* key : {"strings", "fingerings", "barres", "firstFret"})
            chord[key] = first[key];
        solutionList->setCurrentRow(0);
        syncDiagramControls();
    }
}

void ChordDiagramDialog::showVoicing(int row)
{
    // Row -1 means the list has no current row.
    if (row < 0 || size_t(row) >= voicings.size())
        return;
    voicingCounter->setText(QStringLiteral("%1/%2").arg(row + 1).arg(voicings.size()));
    Json copy = voicings[size_t(row)];
    copy["name"] = nameEdit->text().toStdString();
    // The voicing carries the spelling already shown, so the spelling lists need no update.
    applyChord(copy, false);
}

// Replaces the whole record with a stored or computed one. The strings are fitted to n before the
// diagram controls are synchronised, because those index by string.
void ChordDiagramDialog::applyChord(const Json& source, bool syncNames)
{
    if (!source.is_object())
        return;
    // The former state is restored rather than set to false, so a call made during another
    // synchronisation does not end it. The restoring comes before markDialogEdited, which does
    // nothing while syncing.
    const bool wasSyncing = syncing;
    syncing = true;
    chord = overBlank(source, n);
    normaliseStrings(chord);
    if (syncNames)
        syncNameControls();
    setChordName(chords::chordText(source, "name"));
    // The flag comes from `source`, since overBlank has set it to true in `chord`.
    useDiagramBox->setChecked(chords::chordBool(source, "newFormat", false));
    fingeringBox->setChecked(chords::chordBool(source, "show", true));
    syncDiagramControls();
    syncing = wasSyncing;
    markDialogEdited();
}

void ChordDiagramDialog::onChordItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    const Json record = parseObject(item->data(Qt::UserRole).toString());
    if (record.is_object())
        applyChord(record, true);
}

// Finds other names for the current frets by trying spellings: 12 roots, each with 12 types in 21
// variants and 3 types in one, make 3060 candidates. One is listed when its pitch classes are
// exactly those that sound. This runs on each syncDiagramControls, so tryCandidate should stay
// cheap.
void ChordDiagramDialog::refreshAlternativeNames()
{
    const QSignalBlocker block(alternativeList);
    alternativeList->clear();
    if (tuning.empty())
        return;
    const std::vector<int> frets = chords::chordFrets(chord);
    std::uint32_t sounding = 0;
    int lowest = 1 << 20;
    for (size_t i = 0; i < frets.size() && i < tuning.size(); ++i) {
        if (frets[i] < 0)
            continue;
        const int pitch = frets[i] + capo + tuning[i] + nameShift;
        // One bit per pitch class, so octaves and doubled notes fall together: pitches 60, 64, 67
        // and 72 set bits 0, 4 and 7, which is 145.
        sounding |= 1u << wrap12(pitch);
        lowest = std::min(lowest, pitch);
    }
    if (sounding == 0)
        return;
    const bool sharp = chords::chordBool(chord, "sharp", true);
    std::set<QString> texts;
    auto tryCandidate = [&](chords::Definition candidate) {
        const chords::Intervals v = chords::intervals(candidate);
        // Index 2 is the fifth. A fingering may leave it out, so it is marked omitted, except for
        // types 9 and 11 or an altered fifth. Frets sounding only 0 and 4 thus still match a chord
        // of 0, 4 and 7.
        if (!(sounding >> wrap12(candidate.root + v[2]) & 1u)) {
            if (candidate.type == 9 || candidate.type == 11 || candidate.fifth != 0)
                return;
            candidate.omissions[2] = true;
        }
        std::uint32_t classes = 0;
        for (size_t i = 0; i < 7; ++i)
            if (v[i] >= 0 && !candidate.omissions[i])
                classes |= 1u << wrap12(candidate.root + v[i]);
        // Equality works both ways: the candidate may neither lack a sounding note nor contain one
        // that does not sound.
        if (classes != sounding)
            return;
        // The listed name leaves out the bass, while the record below keeps the candidate's real
        // one.
        chords::Definition unbassed = candidate;
        unbassed.bass = unbassed.root;
        const QString text = chords::name(unbassed);
        // Different candidates can produce the same text; the first one found is listed.
        if (!texts.insert(text).second)
            return;
        // The copy keeps the current frets, barres and fingerings, so choosing an alternative name
        // leaves the diagram as it is.
        Json record = chord;
        chords::writeDefinition(record, candidate);
        record["name"] = text.toStdString();
        auto* item = new QListWidgetItem(text, alternativeList);
        item->setData(Qt::UserRole, compactText(record));
    };
    for (int r = 0; r < 12; ++r)
        for (int t = 0; t < 15; ++t) {
            chords::Definition candidate;
            candidate.root = r;
            candidate.type = t;
            // The lowest sounding note is the bass for all candidates.
            candidate.bass = wrap12(lowest);
            candidate.sharp = sharp;
            // These types take no extension, so they are tried once without variants.
            if (t >= 12) {
                tryCandidate(candidate);
                continue;
            }
            for (int x = 0; x <= 3; ++x)
                for (int a = 0; a <= 2; ++a)
                    for (int add = 0; add <= (x > 0 ? 1 : 0); ++add) {
                        candidate.extension = x;
                        candidate.fifth = a;
                        candidate.add = add == 1;
                        tryCandidate(candidate);
                    }
        }
}

// --- Listen, Use diagram, Clear and the result ----------------------------------------

void ChordDiagramDialog::onListenClicked()
{
    std::vector<int> pitches;
    const std::vector<int> frets = chords::chordFrets(chord);
    // Muted strings and pitches above 127 are left out. nameShift plays no part here, because it
    // concerns the written name and not the sound.
    for (size_t i = 0; i < frets.size() && i < tuning.size(); ++i)
        if (frets[i] >= 0 && frets[i] + capo + tuning[i] <= 127)
            pitches.push_back(frets[i] + capo + tuning[i]);
    // The callback may be unset. If nothing sounds, it still receives an empty list.
    if (audition)
        audition(pitches);
}

void ChordDiagramDialog::onUseDiagramClicked()
{
    markDialogEdited();
}

void ChordDiagramDialog::onClearClicked()
{
    // Both flags are set directly, because markDialogEdited would reset `cleared` and the result
    // would be the chord instead of null.
    cleared = true;
    edited = true;
    accept();
}

// Gives one of three results: null after Clear, a record with just the name when the diagram is
// not used, or the full record. addToLibrary and updateLibraryEntry store this same result.
Json ChordDiagramDialog::currentEffect() const
{
    if (cleared)
        return nullptr;
    if (!useDiagramBox->isChecked())
        return chords::nameOnlyChord(nameEdit->text(), stringCount());
    Json result = chord;
    // These values are read from the controls; the fingering check box in particular does not
    // write its state to the record when clicked.
    result["name"] = nameEdit->text().toStdString();
    result["firstFret"] = firstFretSpin->value();
    result["show"] = fingeringBox->isChecked();
    result["newFormat"] = true;
    return result;
}

void ChordDiagramDialog::accept()
{
    // A spelling changed within the last 80 ms has its name in the record but not yet its frets.
    // Without this, a quick OK would return the new name with the old diagram.
    if (voicingTimer.isActive()) {
        voicingTimer.stop();
        refreshVoicings();
    }
    EffectDialogBase::accept();
    // The library is written here and not when it is changed, so Cancel drops its additions,
    // removals and moves.
    saveLibrary();
}

// --- The diagram editor -------------------------------------------------------------

void ChordDiagramDialog::syncDiagramControls()
{
    // Brings the diagram's controls and the preview in line with the record; every edit of the
    // frets, barres or fingerings ends here. The blockers matter because the spin boxes would
    // otherwise write their values back and call this method again.
    const std::vector<int> frets = chords::chordFrets(chord);
    for (int i = 0; i < n; ++i) {
        const QSignalBlocker block(stringSpins[size_t(i)]);
        stringSpins[size_t(i)]->setValue(size_t(i) < frets.size() ? frets[size_t(i)] : -1);
        const int finger = chords::chordFinger(chord, size_t(i));
        // The finger number indexes "T1234": 0 gives T and 2 gives "2". Anything outside 0..4
        // shows a dot.
        fingerButtons[size_t(i)]->setText(finger >= 0 && finger <= 4 ? QStringLiteral("T1234").mid(finger, 1)
                                                                     : QStringLiteral("\u00b7"));
    }
    Json shown = chord;
    shown["show"] = fingeringBox->isChecked();
    preview->chord = std::move(shown);
    preview->showFingers = fingeringBox->isChecked();
    preview->update();
    // A stored first fret of 0, as nameOnlyChord writes it, is shown as 1.
    const int firstFret = std::max(1, chords::chordInt(chord, "firstFret", 1));
    const auto barres = chord.find("barres");
    // Box r stands for fret firstFret + r: with a first fret of 5, a barre at fret 7 ticks the
    // third box. A barre outside these five frets has no box but stays in the record.
    for (int r = 0; r < 5; ++r) {
        bool present = false;
        if (barres != chord.end() && barres->is_array())
            for (const Json& barre : *barres)
                present = present || barreFret(barre) == r + firstFret;
        const QSignalBlocker block(barreBoxes[size_t(r)]);
        barreBoxes[size_t(r)]->setChecked(present);
    }
    {
        const QSignalBlocker block(firstFretSpin);
        firstFretSpin->setValue(std::min(firstFret, 99));
    }
    refreshAlternativeNames();
}

void ChordDiagramDialog::onStringClicked(int string, int fret)
{
    if (string < 0 || string >= n)
        return;
    const std::vector<int> frets = chords::chordFrets(chord);
    // Clicking the fret a string already has mutes it: a string at 3 clicked at 3 becomes -1,
    // clicked at 5 it becomes 5. The limit check below lets -1 through, since no maximum is below
    // 0.
    const int next = frets[size_t(string)] == fret ? -1 : fret;
    if (next > stringSpins[size_t(string)]->maximum())
        return;
    chord["strings"][size_t(string)] = next;
    chords::completeDiagram(chord);
    markDialogEdited();
    syncDiagramControls();
}

void ChordDiagramDialog::onStringsDragged(int fromString, int toString, int fret)
{
    // A drag may run in either direction and past the outer strings; the range is ordered and cut
    // to 0..n - 1.
    const int low = std::max(0, std::min(fromString, toString));
    const int high = std::min(n - 1, std::max(fromString, toString));
    // A string that cannot reach the fret keeps its old value while the others are set.
    for (int i = low; i <= high; ++i)
        if (fret <= stringSpins[size_t(i)]->maximum())
            chord["strings"][size_t(i)] = fret;
    chords::completeDiagram(chord);
    markDialogEdited();
    syncDiagramControls();
}

void ChordDiagramDialog::chooseFingering(int string, const QPoint& globalPosition)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ChordFingeringMenu"));
    // The numbers are the stored fingering values: -2 for none, 0 for the thumb and 1 to 4 for the
    // fingers. Closing the menu without a choice leaves the fingering alone.
    const std::pair<const char*, int> choices[] = {{"None", -2}, {"T", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}};
    for (const auto& [text, value] : choices)
        menu.addAction(QString::fromLatin1(text))->setData(value);
    const QAction* chosen = menu.exec(globalPosition);
    if (chosen)
        setFingering(string, chosen->data().toInt());
}

void ChordDiagramDialog::setFingering(int string, int value)
{
    if (string < 0 || string >= kMaxStrings)
        return;
    Json& fingerings = chord["fingerings"];
    if (!fingerings.is_array())
        fingerings = Json::array();
    // The array is filled up to seven entries whatever the string count, so the index below is
    // within it; the bounds check above uses the same seven.
    while (fingerings.size() <= 6)
        fingerings.push_back(chords::enumeration("Fingering", -2));
    fingerings[size_t(string)] = chords::enumeration("Fingering", value);
    markDialogEdited();
    syncDiagramControls();
}

void ChordDiagramDialog::onFingerButtonClicked(int string)
{
    QToolButton* button = fingerButtons[size_t(string)];
    chooseFingering(string, button->mapToGlobal(QPoint(0, button->height())));
}

void ChordDiagramDialog::editBarre(int row, bool checked)
{
    // The row counts from the first displayed fret: row 2 with a first fret of 5 is fret 7.
    const int fret = firstFretSpin->value() + row;
    // Any barre at this fret is removed first. Unchecking ends there, and checking adds a fresh
    // one, so a fret does not get two.
    Json kept = Json::array();
    if (const auto barres = chord.find("barres"); barres != chord.end() && barres->is_array())
        for (const Json& barre : *barres)
            if (barreFret(barre) != fret)
                kept.push_back(barre);
    if (checked) {
        const std::vector<int> frets = chords::chordFrets(chord);
        int first = -1;
        int last = -1;
        // The barre spans from the first to the last string fretted at or above it. For fret 1 and
        // frets 1, 1, 2, 3, 3, 1, first is 0 and last is 5, stored one-based as start 6 and end 1.
        for (int i = 0; i < int(frets.size()); ++i)
            if (frets[size_t(i)] >= fret) {
                if (first < 0)
                    first = i;
                last = i;
            }
        // A barre needs two different strings, and there can be at most five. If it is refused,
        // syncDiagramControls unticks the box again.
        if (first >= 0 && first < last && kept.size() < 5)
            kept.push_back(Json{{"$type", "Barre"}, {"fret", fret}, {"start", last + 1}, {"end", first + 1}});
    }
    chord["barres"] = std::move(kept);
    markDialogEdited();
    syncDiagramControls();
}

// --- The library ----------------------------------------------------------------------

void ChordDiagramDialog::loadLibrary()
{
    // With an empty path the dialog works with a library that lasts as long as it is open;
    // saveLibrary skips the same case.
    if (!settingsPath.isEmpty()) {
        const QSettings settings(settingsPath, QSettings::IniFormat);
        const QString text = settings.value(QLatin1String(kLibraryKey), QStringLiteral("[]")).toString();
        const Json stored = Json::parse(text.toStdString(), nullptr, false);
        if (stored.is_array())
            for (const Json& entry : stored) {
                if (!entry.is_object())
                    continue;
                // Chords for another string count cannot be shown here. They are set aside so that
                // saveLibrary writes them back instead of losing them.
                const auto strings = entry.find("strings");
                if (strings != entry.end() && strings->is_array() && int(strings->size()) == n)
                    library.push_back(entry);
                else
                    otherLibraryEntries.push_back(entry);
            }
    }
    refreshLibrary();
}

void ChordDiagramDialog::saveLibrary() const
{
    if (settingsPath.isEmpty())
        return;
    // The entries set aside come first, followed by this string count's chords in the order the
    // user gave them.
    Json all = otherLibraryEntries;
    for (const Json& entry : library)
        all.push_back(entry);
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(QLatin1String(kLibraryKey), compactText(all));
    settings.sync();
}

void ChordDiagramDialog::refreshLibrary()
{
    // The row is read before clearing, which would lose it. After removing the last of five
    // entries, row 4 is clamped to 3; with nothing selected, -1 becomes 0.
    const int row = libraryList->currentRow();
    const QSignalBlocker block(libraryList);
    libraryList->clear();
    for (const Json& entry : library) {
        auto* item = new QListWidgetItem(chords::chordText(entry, "name"), libraryList);
        item->setData(Qt::UserRole, compactText(entry));
    }
    if (libraryList->count() > 0)
        libraryList->setCurrentRow(std::clamp(row, 0, libraryList->count() - 1));
}

// Stores the chord as OK would return it, so without "Use diagram" the entry holds just the name.
// Changing the library does not mark the dialog edited.
void ChordDiagramDialog::addToLibrary()
{
    Json entry = currentEffect();
    if (!entry.is_object())
        return;
    library.push_back(std::move(entry));
    refreshLibrary();
    libraryList->setCurrentRow(libraryList->count() - 1);
}

void ChordDiagramDialog::removeFromLibrary()
{
    // The list shows `library` row for row, so the current row is also the index into it.
    const int r = libraryList->currentRow();
    if (r < 0 || size_t(r) >= library.size())
        return;
    library.erase(library.begin() + r);
    refreshLibrary();
}

void ChordDiagramDialog::updateLibraryEntry()
{
    const int r = libraryList->currentRow();
    if (r < 0 || size_t(r) >= library.size())
        return;
    Json entry = currentEffect();
    if (!entry.is_object())
        return;
    library[size_t(r)] = std::move(entry);
    refreshLibrary();
}

void ChordDiagramDialog::moveLibraryEntry(int step)
{
    const int r = libraryList->currentRow();
    const int other = r + step;
    if (r < 0 || other < 0 || size_t(r) >= library.size() || size_t(other) >= library.size())
        return;
    std::swap(library[size_t(r)], library[size_t(other)]);
    refreshLibrary();
    // The selection follows the moved entry, so repeated clicks carry the same chord further.
    libraryList->setCurrentRow(other);
}
