/*
 * Offers a bar, voice and track scope and a dialog that writes one value per string into the notes
 * inside it. Selector embeds a Range, hides its track list and leaves just the current track
 * ticked, so the scope code still works on list rows. On accept it starts again from the input
 * song, lets applySelectorValues write whole bars, and then puts back the beats outside the
 * selection when that box is ticked. The row index of the track list is the track index
 * throughout, and entry 0 of the string vectors belongs to string 1.
 */
#include "dialogs/selector.h"

#include "dialogs/builders.h"
#include "model/access.h"
#include "shell/assets.h"
#include "shell/icons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo::dialogs {

namespace {

int headerCount(const Json& song)
{
    const auto headers = song.find("measureHeaders");
    return headers != song.end() && headers->is_array() ? int(headers->size()) : 0;
}

// Gives null for a value that is not an object, a missing key and a member of another type alike,
// so callers need a single test before they walk on.
const Json* arrayMember(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

Json* arrayMember(Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// The beats of one voice of one bar, or null where the song has none.
Json* voiceBeats(Json& song, int track, int bar, int voice)
{
    // Each level is checked before the next is entered, so a bar with fewer voices or a track with
    // fewer bars gives null and is passed over. The pointer leads into the song itself: writing
    // through it changes that song.
    Json* tracks = arrayMember(song, "tracks");
    if (!tracks || track < 0 || size_t(track) >= tracks->size())
        return nullptr;
    Json* measures = arrayMember((*tracks)[size_t(track)], "measures");
    if (!measures || bar < 0 || size_t(bar) >= measures->size())
        return nullptr;
    Json* voices = arrayMember((*measures)[size_t(bar)], "voices");
    if (!voices || voice < 0 || size_t(voice) >= voices->size())
        return nullptr;
    return arrayMember((*voices)[size_t(voice)], "beats");
}

struct KeyTable {
    const char* objectName;
    const char* title;
    const char* header;
};

// A key other than the first two gets the dynamics texts; "velocity" takes this way.
KeyTable keyTable(const QString& key)
{
    if (key == QLatin1String("letRing"))
        return {"LetRingDialog", "Let Ring Setup", "Let Ring"};
    if (key == QLatin1String("palmMute"))
        return {"PalmMuteDialog", "Palm Mute Setup", "Palm Mute"};
    return {"DynamicOptionsDialog", "Dynamics Setup", "Dynamic value"};
}

}  // namespace

// Proposes the bars from the cursor to the end of the song, with the cursor's track ticked. The
// bar arguments count from 0 and the spin boxes from 1, hence the + 1.
Range::Range(const Json& song, int currentTrack, int currentBar, QWidget* parent) : QGroupBox(parent)
{
    setTitle(QStringLiteral("Apply to"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const int bars = headerCount(song);
    firstBar = makeSpinBox("FirstBar", 1, bars, currentBar + 1);
    lastBar = makeSpinBox("LastBar", 1, bars, bars);
    voices = new QComboBox;
    voices->setObjectName(QStringLiteral("VoiceScope"));
    voices->addItems({QStringLiteral("Both voices"), QStringLiteral("Voice 1"), QStringLiteral("Voice 2")});
    form->addRow(QStringLiteral("From bar"), firstBar);
    form->addRow(QStringLiteral("To bar"), lastBar);
    form->addRow(QStringLiteral("Voices"), voices);
    layout->addLayout(form);

    tracks = new QListWidget;
    tracks->setObjectName(QStringLiteral("TrackScope"));
    tracks->setMaximumHeight(140);
    if (const Json* list = arrayMember(song, "tracks")) {
        for (size_t t = 0; t < list->size(); ++t) {
            // A name of another kind is the caller's error: the type error leaves here.
            const std::string name = (*list)[t].at("name").get<std::string>();
            // Giving the list as parent appends the item, so row t stands for track t. The writing
            // code depends on that and never reads the number in the text.
            auto* item = new QListWidgetItem(QString::number(t + 1) + QStringLiteral(". ") + QString::fromStdString(name),
                                             tracks);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(int(t) == currentTrack ? Qt::Checked : Qt::Unchecked);
        }
    }
    layout->addWidget(tracks);
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("All tracks"));
    auto* none = new QPushButton(QStringLiteral("No tracks"));
    // Captures this and looks up the rows on each click. The two handlers below hold copies of it,
    // so they keep working after the constructor returns.
    auto setAll = [this](Qt::CheckState state) {
        for (int i = 0; i < tracks->count(); ++i)
            tracks->item(i)->setCheckState(state);
    };
    connect(all, &QPushButton::clicked, this, [setAll] { setAll(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [setAll] { setAll(Qt::Unchecked); });
    buttons->addWidget(all);
    buttons->addWidget(none);
    layout->addLayout(buttons);
    keepRangeOrdered(firstBar, lastBar);
}

// The result starts as a copy of the song, so reading it before OK gives unchanged music.
Selector::Selector(const Json& song, int track, int bar, const QString& key, QWidget* parent)
    : QDialog(parent), input(song), noteKey(key), resultSong(song)
{
    const KeyTable names = keyTable(key);
    setObjectName(QString::fromLatin1(names.objectName));
    setWindowTitle(QString::fromLatin1(names.title));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    range = new Range(song, track, bar, this);
    // Range proposes the cursor bar as the start; here the proposal is the whole song.
    range->firstBar->setValue(1);
    // Hidden, but still read: its ticks decide which tracks are written. The buttons are hidden
    // along with it because they would change those ticks out of sight.
    range->tracks->hide();
    for (QPushButton* button : range->findChildren<QPushButton*>())
        button->hide();
    range->setTitle(QStringLiteral("Bar Range"));
    layout->addWidget(range);

    useSelection = new QCheckBox(QStringLiteral("Selection"));
    useSelection->setObjectName(QStringLiteral("UseSelection"));
    // Stays off until the opener has set the selection bounds and enables it. The handler below
    // reads the bounds at the moment of ticking, so they have to be set before that.
    useSelection->setEnabled(false);
    connect(useSelection, &QCheckBox::toggled, this, [this](bool on) {
        range->firstBar->setEnabled(!on);
        range->lastBar->setEnabled(!on);
        if (on) {
            range->lastBar->setValue(selectionLastBar + 1);
            range->firstBar->setValue(selectionFirstBar + 1);
        }
    });
    layout->addWidget(useSelection);

    auto* group = new QGroupBox(QStringLiteral("Strings to affect"));
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    grid->addWidget(new QLabel(QStringLiteral("String")), 0, 0);
    grid->addWidget(new QLabel(QString::fromLatin1(names.header)), 0, 2);

    // Without a valid track or string list the count stays 0. No rows appear then, and accept()
    // refuses since nothing can be ticked.
    int stringCount = 0;
    if (const Json* tracks = arrayMember(song, "tracks"); tracks && track >= 0 && size_t(track) < tracks->size()) {
        if (const Json* list = arrayMember((*tracks)[size_t(track)], "strings"))
            stringCount = int(list->size());
    }
    const bool velocity = key == QLatin1String("velocity");
    static const char* const dynamics[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
    const QString icons = assetsDirectory() + QStringLiteral("icons/Note_");
    for (int i = 1; i <= stringCount; ++i) {
        auto* box = new QCheckBox(QString::number(i));
        box->setObjectName(QStringLiteral("AffectedString_%1").arg(i));
        // Grid row 0 holds the headings, so string i sits in row i.
        grid->addWidget(box, i, 0);
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setMinimumWidth(70);
        grid->addWidget(line, i, 1);

        // The combo box is never shown; it holds the value of the string while the buttons beside
        // it are what the user sees. It is in no layout, so the group is given as its parent to
        // own it.
        auto* combo = new QComboBox(group);
        combo->setObjectName(QStringLiteral("StringValue_%1").arg(i));
        if (velocity) {
            // The eight steps are spread evenly up to 127: "ppp" (k = 0) is 15, "f" (k = 5) is 16
            // * 5 + 15 = 95 and "fff" (k = 7) is 127.
            for (int k = 0; k < 8; ++k)
                combo->addItem(QString::fromLatin1(dynamics[k]), 16 * k + 15);
            // Index 5 is "f", that is 95.
            combo->setCurrentIndex(5);
        } else {
            combo->addItem(QStringLiteral("Yes"), true);
            combo->addItem(QStringLiteral("No"), false);
            combo->setCurrentIndex(0);
        }
        combo->setEnabled(false);
        combo->hide();

        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(1);
        auto* buttons = new QButtonGroup(row);
        for (int k = 0; k < combo->count(); ++k) {
            QAbstractButton* button = nullptr;
            if (velocity) {
                auto* tool = new QToolButton;
                tool->setCheckable(true);
                tool->setIcon(theme::themedIcon(icons + combo->itemText(k) + QStringLiteral(".png")));
                tool->setIconSize(QSize(20, 20));
                tool->setToolTip(combo->itemText(k));
                tool->setAccessibleName(combo->itemText(k));
                tool->setMinimumWidth(25);
                button = tool;
            } else {
                button = new QRadioButton(combo->itemText(k));
            }
            // The button id equals the combo index, which lets the two connections below pass it
            // on without a lookup.
            buttons->addButton(button, k);
            button->setChecked(k == combo->currentIndex());
            rowLayout->addWidget(button);
        }
        row->setEnabled(false);
        grid->addWidget(row, i, 2);
        connect(box, &QCheckBox::toggled, this, [combo, row](bool on) {
            combo->setEnabled(on);
            row->setEnabled(on);
        });
        // Together with the next connection this keeps buttons and combo in step both ways. It
        // does not run in circles: idClicked comes from clicks alone, not from setChecked, and
        // choosing the current index again emits nothing.
        connect(buttons, &QButtonGroup::idClicked, combo, [combo](int k) { combo->setCurrentIndex(k); });
        connect(combo, &QComboBox::currentIndexChanged, buttons, [buttons](int k) {
            if (QAbstractButton* button = buttons->button(k))
                button->setChecked(true);
        });
        // Filled in string order, so string i is found at index i - 1 in both vectors.
        strings.push_back(box);
        values.push_back(combo);
    }
    layout->addWidget(group);
    error = makeWrappedLabel(QString());
    error->setObjectName(QStringLiteral("DialogError"));
    layout->addWidget(error);
    addButtonBox(this, layout);
    // Ties the dialog to its size hint: it grows when the error text appears, and the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Selector::accept()
{
    // Also true for an empty list, so a track without strings ends here as well.
    if (std::none_of(strings.begin(), strings.end(), [](const QCheckBox* box) { return box->isChecked(); })) {
        error->setText(QStringLiteral("Select at least one string."));
        return;
    }
    // Starts from the untouched input each time, so values from an earlier accept cannot linger in
    // the result.
    resultSong = input;
    applySelectorValues(*range, resultSong, *this);
    // The values were written to whole bars, but a selection may begin or end inside one. Beats
    // that start outside the ticks are therefore taken back from the input. With ticks 1920 to
    // 2880, beats at 1920 and 2880 keep the new values, while those at 960 and 3840 are restored.
    if (useSelection->isChecked()) {
        for (int t = 0; t < range->tracks->count(); ++t) {
            if (range->tracks->item(t)->checkState() != Qt::Checked)
                continue;
            for (int bar = selectionFirstBar; bar <= selectionLastBar; ++bar) {
                for (int voice = 0; voice < 2; ++voice) {
                    // Writing values touches notes and neither adds nor removes beats, so index k
                    // means the same beat in both songs.
                    Json* beats = voiceBeats(resultSong, t, bar, voice);
                    const Json* original = voiceBeats(input, t, bar, voice);
                    if (!beats || !original)
                        continue;
                    for (size_t k = 0; k < beats->size() && k < original->size(); ++k) {
                        const std::int64_t start = numberAsInt((*beats)[k], "start", 0);
                        // Both ends belong to the selection. The whole beat is copied back, which
                        // undoes the change on all its strings at once.
                        if (start < selectionFirstTick || start > selectionLastTick)
                            (*beats)[k] = (*original)[k];
                    }
                }
            }
        }
    }
    QDialog::accept();
}

// Visits ticked tracks, then bars, voices, beats and notes, and changes the given song in place.
// Places the song does not have are skipped, so bars with a missing voice are no error.
void applySelectorValues(const Range& scope, Json& song, const Selector& dialog)
{
    const bool velocity = dialog.key() == QLatin1String("velocity");
    const std::string key = dialog.key().toStdString();
    const int voiceChoice = scope.voices->currentIndex();
    const auto& boxes = dialog.affectedStrings();
    const auto& combos = dialog.stringValues();
    // The per-string values, read once: null where the string is not ticked.
    std::vector<Json> chosen(boxes.size());
    for (size_t s = 0; s < boxes.size(); ++s) {
        if (!boxes[s]->isChecked())
            continue;
        // The JSON type matters: velocities are stored as numbers, the other two properties as
        // true or false. "No" is thus a written false and differs from null, which means the
        // string is left alone.
        chosen[s] = velocity ? Json(combos[s]->currentData().toInt()) : Json(combos[s]->currentData().toBool());
    }
    // From 1-based bars to 0-based indexes, both inclusive: bars 3 to 5 become 2 to 4.
    const int first = scope.firstBar->value() - 1;
    const int last = scope.lastBar->value() - 1;
    for (int t = 0; t < scope.tracks->count(); ++t) {
        if (scope.tracks->item(t)->checkState() != Qt::Checked)
            continue;
        for (int bar = first; bar <= last; ++bar) {
            for (int voice = 0; voice < 2; ++voice) {
                // The choice is 0 for both voices, 1 for the first and 2 for the second, while
                // voice counts from 0. Choice 2 skips voice 0, choice 1 skips voice 1.
                if ((voice == 0 && voiceChoice == 2) || (voice == 1 && voiceChoice == 1))
                    continue;
                Json* beats = voiceBeats(song, t, bar, voice);
                if (!beats)
                    continue;
                for (Json& beat : *beats) {
                    Json* notes = arrayMember(beat, "notes");
                    if (!notes)
                        continue;
                    for (Json& note : *notes) {
                        // Strings count from 1, so a note on string 3 takes chosen[2]. The bounds
                        // are tested before the lookup, as a note may name a string for which the
                        // dialog has no row.
                        const int s = intField(note, "string", 0);
                        if (s < 1 || size_t(s) > boxes.size() || chosen[size_t(s - 1)].is_null())
                            continue;
                        // Velocity belongs to the note itself, the other properties to its
                        // "effect" object, which is created when the note has none.
                        if (velocity)
                            note["velocity"] = chosen[size_t(s - 1)];
                        else
                            note["effect"][key] = chosen[size_t(s - 1)];
                    }
                }
            }
        }
    }
}

bool anyRowChecked(const Range& range)
{
    // The state is read as a number from the item data, so a row that has no check state counts as
    // unchecked.
    for (int i = 0; i < range.tracks->count(); ++i)
        if (range.tracks->item(i)->data(Qt::CheckStateRole).toInt() == Qt::Checked)
            return true;
    return false;
}

void enableOkWhenAnyChecked(const Range& range, QWidget* ok)
{
    // Set once directly, because itemChanged reports later changes and not the state the list
    // already has.
    ok->setEnabled(anyRowChecked(range));
    // The range is captured by reference. Its list sends the signal and is destroyed together with
    // it, so the handler does not run after the range is gone; with ok as context the connection
    // also ends when the button goes.
    QObject::connect(range.tracks, &QListWidget::itemChanged, ok,
                     [&range, ok](QListWidgetItem*) { ok->setEnabled(anyRowChecked(range)); });
}

}  // namespace tavlo::dialogs
