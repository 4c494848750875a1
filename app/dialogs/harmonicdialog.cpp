/*
 * Edits an artificial, tapped, pinch or semi harmonic. Two hidden widgets hold the state that
 * counts: typeCombo the type and tapFretSpin the right-hand fret. The visible radios and the
 * right-hand combo are kept in step with them by signals in both directions. currentEffect() reads
 * typeCombo, tapFretSpin and the pitch and octave combos, and lays the values over the record that
 * was passed in. When the type has changed, it first drops the fields that belonged to the old
 * one.
 */
#include "dialogs/harmonicdialog.h"

#include "model/access.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using tavlo::Json;

namespace {

// Record names by harmonic type.
constexpr const char* recordNames[] = {"", "NaturalHarmonic", "ArtificialHarmonic", "TappedHarmonic",
                                       "PinchHarmonic", "SemiHarmonic"};

QFrame* panel(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

}  // namespace

HarmonicDialog::HarmonicDialog(const Json& harmonic, QWidget* parent, int maxFret, int tapFretDefault, int pitch,
                               int noteFret)
    : EffectDialogBase(harmonic, QStringLiteral("HarmonicDialog"), QStringLiteral("Artificial Harmonic"), parent)
{
    addEnableBox();
    enableBox->hide();
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(18);

    // Without a stored type the choice is 4, the pinch harmonic. Lower types, such as 1 for a
    // natural harmonic, are raised to 2 because the list starts there.
    const int type = std::max(tavlo::intField(harmonic, "type", 4), 2);
    const QStringList shortNames{QStringLiteral("A.H."), QStringLiteral("T.H."), QStringLiteral("P.H."),
                                 QStringLiteral("S.H.")};
    const QStringList longNames{QStringLiteral("Artificial Harmonic"), QStringLiteral("Tapped Harmonic"),
                                QStringLiteral("Pinch Harmonic"), QStringLiteral("Semi Harmonic")};
    typeCombo = tavlo::dialogs::makeChoiceCombo(QStringLiteral("HarmonicType"), shortNames, {2, 3, 4, 5}, type);
    typeCombo->setParent(this);
    typeCombo->hide();

    // Natural note at or just below each pitch class, so the default accidental is 0 or 1 and
    // never a flat. Pitch 61 gives class 1, natural 0 and accidental 1, which is C sharp.
    static constexpr int naturals[12] = {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11};
    // The second modulo keeps negative pitches in range: -1 becomes 11.
    const int pc = ((pitch % 12) + 12) % 12;
    int just = naturals[pc];
    int accidental = pc - just;
    if (harmonic.is_object()) {
        const auto found = harmonic.find("pitch");
        const Json none;
        const Json& pitchClass = found != harmonic.end() ? *found : none;
        // Each stored part replaces its default separately; a missing part keeps the value derived
        // from the fretted note.
        just = tavlo::intField(pitchClass, "just", just);
        accidental = tavlo::intField(pitchClass, "accidental", accidental);
    }
    const QStringList pitchTexts{
        QStringLiteral("C"),       QStringLiteral("C\u266F"), QStringLiteral("D\u266D"), QStringLiteral("D"),
        QStringLiteral("D\u266F"), QStringLiteral("E\u266D"), QStringLiteral("E"),       QStringLiteral("F"),
        QStringLiteral("F\u266F"), QStringLiteral("G\u266D"), QStringLiteral("G"),       QStringLiteral("G\u266F"),
        QStringLiteral("A\u266D"), QStringLiteral("A"),       QStringLiteral("A\u266F"), QStringLiteral("B\u266D"),
        QStringLiteral("B")};
    // Each entry is 3 * natural + accidental + 1, with the accidental from -1 to 1. D flat is 3 *
    // 2 - 1 + 1 = 6 and D is 7. The order must match pitchTexts, and currentEffect() undoes the
    // same formula.
    const QList<int> pitchData{1, 2, 6, 7, 8, 12, 13, 16, 17, 21, 22, 23, 27, 28, 29, 33, 34};
    pitchCombo = tavlo::dialogs::makeChoiceCombo(QStringLiteral("HarmonicPitch"), pitchTexts, pitchData,
                                                 3 * just + accidental + 1);
    pitchCombo->setAccessibleName(QStringLiteral("Harmonic note"));

    // A new harmonic starts at 8va, but an existing record without an octave reads as Loco.
    int octave = 1;
    if (harmonic.is_object()) {
        const auto found = harmonic.find("octave");
        octave = found != harmonic.end() ? tavlo::intField(*found, "value", 0) : 0;
    }
    octaveCombo = tavlo::dialogs::makeChoiceCombo(
        QStringLiteral("HarmonicOctave"), {QStringLiteral("Loco"), QStringLiteral("8va"), QStringLiteral("15ma")},
        {0, 1, 2}, octave);

    tapFretSpin = new QSpinBox(this);
    tapFretSpin->setObjectName(QStringLiteral("HarmonicTapFret"));
    tapFretSpin->setRange(0, maxFret);
    // The range has to be set before the value, since the spin box clamps to the range it has at
    // that moment.
    tapFretSpin->setValue(tavlo::intField(harmonic, "fret", tapFretDefault));
    tapFretSpin->hide();

    auto* box = new QGroupBox(QStringLiteral(" Select a type of Artificial Harmonic "), this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(18, 12, 18, 12);
    boxLayout->setSpacing(7);
    auto* group = new QButtonGroup(box);
    QComboBox* rightHand = nullptr;
    for (int index = 0; index < 4; ++index) {
        auto* row = new QHBoxLayout;
        auto* radio = new QRadioButton(typeCombo->itemText(index) + QStringLiteral("    ") + longNames[index], box);
        radio->setObjectName(QStringLiteral("HarmonicRadio%1").arg(index + 2));
        radio->setMinimumWidth(48);
        // Group ids are combo rows 0 to 3, while the object names use the type numbers 2 to 5.
        group->addButton(radio, index);
        radio->setChecked(index == typeCombo->currentIndex());
        row->addWidget(radio);
        row->addStretch();
        boxLayout->addLayout(row);
        if (index == 0) {
            QFrame* frame = panel(box);
            auto* frameLayout = new QHBoxLayout(frame);
            frameLayout->setContentsMargins(14, 9, 14, 9);
            // Moves the combo, created earlier, into the frame under the first radio.
            pitchCombo->setParent(frame);
            pitchCombo->setMinimumWidth(84);
            octaveCombo->setParent(frame);
            octaveCombo->setMinimumWidth(92);
            frameLayout->addWidget(pitchCombo);
            frameLayout->addWidget(octaveCombo);
            frameLayout->addStretch();
            boxLayout->addWidget(frame);
        } else if (index == 1) {
            QFrame* frame = panel(box);
            auto* frameLayout = new QHBoxLayout(frame);
            frameLayout->setContentsMargins(14, 9, 14, 9);
            auto* left = new QLabel(QStringLiteral("Left Hand : %1").arg(noteFret), frame);
            left->setObjectName(QStringLiteral("HarmonicLeftHand"));
            frameLayout->addWidget(left);
            frameLayout->addSpacing(10);
            frameLayout->addWidget(new QLabel(QStringLiteral("Right Hand :"), frame));
            rightHand = new QComboBox(frame);
            rightHand->setObjectName(QStringLiteral("HarmonicRightHand"));
            for (int f = 0; f <= maxFret; ++f)
                rightHand->addItem(QString::number(f), f);
            // Row f holds fret f, so the fret serves directly as the row index here and in both
            // connections below.
            rightHand->setCurrentIndex(tapFretSpin->value());
            frameLayout->addWidget(rightHand);
            boxLayout->addWidget(frame);
            // The pair of connections cannot loop, because each widget signals only when its value
            // really changes.
            connect(rightHand, &QComboBox::currentIndexChanged, tapFretSpin,
                    [this](int index) { tapFretSpin->setValue(index); });
            connect(tapFretSpin, &QSpinBox::valueChanged, rightHand,
                    [rightHand](int value) { rightHand->setCurrentIndex(value); });
        }
    }
    layout->addWidget(box);
    // idClicked comes from user clicks only, so checking a radio from the combo side does not come
    // back through here.
    connect(group, &QButtonGroup::idClicked, typeCombo, [this](int id) { typeCombo->setCurrentIndex(id); });
    connect(typeCombo, &QComboBox::currentIndexChanged, group,
            [group](int index) { tavlo::checkGroupButton(group, index); });

    const auto markChange = [this] { markEdited(); };
    connect(typeCombo, &QComboBox::currentIndexChanged, this, markChange);
    connect(pitchCombo, &QComboBox::currentIndexChanged, this, markChange);
    connect(octaveCombo, &QComboBox::currentIndexChanged, this, markChange);
    connect(tapFretSpin, &QSpinBox::valueChanged, this, markChange);

    // Pitch and octave apply to type 2 only, the right-hand fret to type 3 only. The lambda copies
    // rightHand, so it must be created after the loop has set that pointer.
    const auto enableForType = [this, rightHand] {
        const int t = typeCombo->currentData().toInt();
        pitchCombo->setEnabled(t == 2);
        octaveCombo->setEnabled(t == 2);
        tapFretSpin->setEnabled(t == 3);
        rightHand->setEnabled(t == 3);
    };
    connect(typeCombo, &QComboBox::currentIndexChanged, this, enableForType);
    // The initial type was set before the connection existed, so the first state is applied by
    // hand.
    enableForType();

    setMinimumWidth(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    addEffectButtonRow();
}

Json HarmonicDialog::currentEffect() const
{
    const int t = typeCombo->currentData().toInt();
    // Beyond keeping such a record as it is, this guards the index into recordNames, which ends at
    // 5.
    if (t < 0 || t > 5)
        return effect;
    Json record = effect.is_object() ? effect : Json::object();
    const auto type = record.find("type");
    // Must be worked out before "type" is overwritten below. A missing or non-integer type counts
    // as changed, and the order of the tests keeps get() away from other kinds of value.
    const bool changed = type == record.end() || !type->is_number_integer() || type->get<long long>() != t;
    record["$type"] = recordNames[t];
    record["type"] = t;
    // Going from tapped to artificial, for example, removes the old "fret". With the type
    // unchanged the fields stay, including those of pinch and semi records, which get nothing
    // written below.
    if (changed) {
        record.erase("pitch");
        record.erase("octave");
        record.erase("fret");
    }
    if (t == 2) {
        const int d = pitchCombo->currentData().toInt();
        const auto found = record.find("pitch");
        // An existing pitch object is reused so that its other fields survive.
        Json pitch = found != record.end() && found->is_object() ? *found : Json::object();
        // Undoes the code from the constructor: 6 gives natural 2 and accidental -1, so "value"
        // becomes 1 and "intonation" flat. Naturals are written as "sharp".
        const int just = d / 3;
        const int accidental = d % 3 - 1;
        pitch["$type"] = "PitchClass";
        pitch["just"] = just;
        pitch["accidental"] = accidental;
        pitch["value"] = just + accidental;
        pitch["intonation"] = accidental == -1 ? "flat" : "sharp";
        record["pitch"] = std::move(pitch);
        tavlo::dialogs::setEnumField(record, "octave", "Octave", octaveCombo->currentData().toInt());
    } else if (t == 3) {
        record["fret"] = tapFretSpin->value();
    }
    return record;
}
