/*
 * Presents the scale library as a root list, a tree of scales, note buttons and a drawn keyboard,
 * all fed from one selection. The root comes from the list's current row and the scale from
 * scaleIndex, an index into scales::library(). User changes arrive through the list and tree
 * signals, program changes through select and clearSelection, and these paths meet in refresh,
 * which updates the widgets and reports outward. Sound is requested only through the callbacks,
 * which are tested before each call and so may stay unset.
 */
#include "dialogs/scalesdialog.h"

#include "dialogs/trackbuilders.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "theory/notes.h"
#include "theory/scales.h"

#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace tavlo::dialogs {

namespace {

// Black keys are a little over half as wide as white ones and reach down
// to 61% of the keyboard's height.
constexpr double blackWidth = 0.62;
constexpr double blackHeight = 0.61;
// Two octaves of seven white keys. This has to agree with the 24 keys of keyCount, because keyRect
// divides the width by it.
constexpr int whiteKeys = 14;

// Where the widgets sit, in pixels.
constexpr QSize dialogSize(343, 269);
constexpr QRect rootGeometry(7, 8, 26, 160);
constexpr QRect treeGeometry(35, 8, 301, 134);
constexpr QRect keyboardGeometry(8, 177, 327, 49);
// The note buttons fill the strip between the tree, which ends at y 142, and the keyboard, which
// starts at 177. Twelve buttons of 23 pixels end at x 312, inside the 343 pixel dialog.
constexpr int degreeLeft = 36;
constexpr int degreeTop = 145;
constexpr QSize degreeSize(23, 22);

QIcon folderIcon(const QWidget* widget, bool open)
{
    return theme::flatIcon(widget->style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon),
                           theme::NeutralTone);
}

// Whether key k is a scale note; isRoot tells whether it is the root.
bool marked(const ScaleKeyboard& keyboard, int key, bool& isRoot)
{
    // The key minus the root can be negative and % keeps the sign, hence the second wrap. Key 0
    // with root 9 gives -9, then 3, so it is marked if the scale holds offset 3.
    const int offset = ((key - keyboard.root) % 12 + 12) % 12;
    isRoot = offset == 0;
    return std::find(keyboard.semitones.begin(), keyboard.semitones.end(), offset) != keyboard.semitones.end();
}

}  // namespace

ScaleKeyboard::ScaleKeyboard(QWidget* parent)
    : QWidget(parent)
{
}

bool ScaleKeyboard::isBlack(int key)
{
    return tavlo::notes::isBlackKey(key);
}

// White keys sit side by side, and a black key is centred on the border between its two white
// neighbours. Key 1 has one white key before it, so with white width u it spans 0.69u to 1.31u.
QRectF ScaleKeyboard::keyRect(int key, QSizeF size)
{
    const double u = size.width() / whiteKeys;
    int whitesBefore = 0;
    for (int k = 0; k < key; ++k)
        whitesBefore += isBlack(k) ? 0 : 1;
    if (isBlack(key))
        return QRectF(whitesBefore * u - blackWidth / 2 * u, 0, blackWidth * u, blackHeight * size.height());
    return QRectF(whitesBefore * u, 0, u, size.height());
}

int ScaleKeyboard::keyAt(QPointF point, QSizeF size)
{
    // Black keys overlap the upper part of the white ones, so they are tested first; otherwise a
    // press on a black key would find the white key beneath it.
    for (bool black : {true, false})
        for (int k = 0; k < keyCount; ++k)
            if (isBlack(k) == black && keyRect(k, size).contains(point))
                return k;
    return -1;
}

void ScaleKeyboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    const QSizeF area = size();
    const auto drawKey = [&](int k) {
        const QRectF key = keyRect(k, area);
        QLinearGradient gradient(key.topLeft(), key.bottomLeft());
        if (isBlack(k)) {
            gradient.setColorAt(0, QColor(55, 55, 55));
            gradient.setColorAt(0.4, QColor(12, 12, 12));
            gradient.setColorAt(1, QColor(65, 65, 65));
        } else {
            gradient.setColorAt(0, QColor(230, 230, 228));
            gradient.setColorAt(0.4, Qt::white);
            gradient.setColorAt(1, QColor(226, 226, 224));
        }
        painter.setPen(Qt::black);
        painter.setBrush(gradient);
        // The half pixel inset centres the one pixel outline on whole pixels, which keeps it sharp
        // without antialiasing.
        painter.drawRect(QRectF(key.x() + 0.5, 0.5, key.width() - 1, key.height() - 1));
    };
    const auto drawMark = [&](int k) {
        bool isRoot = false;
        if (!marked(*this, k, isRoot))
            return;
        const QRectF key = keyRect(k, area);
        painter.setPen(QPen(QColor(220, 0, 0), 1, Qt::SolidLine));
        painter.setBrush(isRoot ? QBrush(QColor(235, 0, 0)) : QBrush(Qt::NoBrush));
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The dot is centred 7 pixels above the key's lower end. On a white key that lies below
        // the black keys at the dialog's keyboard size, so the black keys painted later do not
        // cover it.
        painter.drawEllipse(QRectF(key.x() + key.width() / 2 - 2.5, key.height() - 7 - 2.5, 5, 5));
        painter.setRenderHint(QPainter::Antialiasing, false);
    };
    // White keys go first so that the black ones are painted over them, the reverse of the search
    // order in keyAt.
    for (bool black : {false, true})
        for (int k = 0; k < keyCount; ++k)
            if (isBlack(k) == black) {
                drawKey(k);
                drawMark(k);
            }
}

void ScaleKeyboard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Uses the same size as paintEvent, so the key hit is the key drawn. Key 0 reports MIDI note
    // 60, and a press outside the keys reports nothing.
    const int key = keyAt(event->position(), size());
    if (key >= 0 && onNoteClicked)
        onNoteClicked(firstNote + key);
}

Scales::Scales(const Json&, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ScalesDialog"));
    setWindowTitle(QStringLiteral("Scales"));
    setFixedSize(dialogSize);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    rootList = new QListWidget(this);
    rootList->setObjectName(QStringLiteral("ScaleRoot"));
    rootList->setGeometry(rootGeometry);
    rootList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rootList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& name : notes::sharpNames()) {
        auto* item = new QListWidgetItem(name, rootList);
        item->setSizeHint(QSize(0, 13));
    }

    scaleTree = new QTreeWidget(this);
    scaleTree->setObjectName(QStringLiteral("ScaleType"));
    scaleTree->setGeometry(treeGeometry);
    scaleTree->setHeaderHidden(true);
    scaleTree->setIndentation(16);
    scaleTree->setUniformRowHeights(true);
    scaleTree->setAnimated(false);
    scaleTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto& library = scales::library();
    for (const QString& group : scales::groupOrder()) {
        auto* groupItem = new QTreeWidgetItem(scaleTree, {group});
        // Group rows cannot be selected and carry no UserRole value. That missing value is how
        // select and onScaleItemChanged tell them from scales.
        groupItem->setFlags(groupItem->flags() & ~Qt::ItemIsSelectable);
        groupItem->setIcon(0, folderIcon(this, false));
        for (std::size_t i = 0; i < library.size(); ++i) {
            if (library[i].group != group)
                continue;
            auto* item = new QTreeWidgetItem(groupItem, {library[i].name});
            // Stores the position in the whole library, not within the group, since scaleIndex is
            // used directly as a library index.
            item->setData(0, Qt::UserRole, int(i));
        }
    }

    for (int k = 0; k < int(degreeButtons.size()); ++k) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("ScaleDegree_%1").arg(k + 1));
        button->setAutoRaise(true);
        button->setGeometry(QRect(QPoint(degreeLeft + degreeSize.width() * k, degreeTop), degreeSize));
        // The button keeps its place while its note changes with the selection, so the note is
        // looked up at click time from the property that refresh sets.
        connect(button, &QToolButton::clicked, this, [this, button] { onDegreeClicked(button); });
        degreeButtons[size_t(k)] = button;
    }

    listenButton = makeListenButton(this);
    listenButton->setObjectName(QStringLiteral("ScaleListen"));
    listenButton->setGeometry(8, 236, 75, 25);
    listenButton->setToolTip(QStringLiteral("Listen"));
    listenButton->setCheckable(true);
    connect(listenButton, &QPushButton::toggled, this, &Scales::onListenToggled);

    keyboard = new ScaleKeyboard(this);
    keyboard->setObjectName(QStringLiteral("ScaleKeyboard"));
    keyboard->setGeometry(keyboardGeometry);
    keyboard->setCursor(Qt::PointingHandCursor);
    // onPlayNotes is looked up on each press, so the opener can assign it after construction.
    keyboard->onNoteClicked = [this](int note) {
        if (onPlayNotes)
            onPlayNotes({note});
    };

    detectButton = new QPushButton(QStringLiteral("Detect"), this);
    detectButton->setObjectName(QStringLiteral("ScaleDetect"));
    detectButton->setGeometry(87, 236, 87, 25);
    detectButton->setIcon(theme::themedIcon(assetsDirectory() + QStringLiteral("icons/Tools_IntelligentScaleDetection.png")));
    detectButton->setIconSize(QSize(18, 18));
    connect(detectButton, &QPushButton::clicked, this, &Scales::onDetectClicked);

    clearButton = new QPushButton(QStringLiteral("Clear"), this);
    clearButton->setObjectName(QStringLiteral("ScaleClear"));
    clearButton->setGeometry(178, 236, 60, 25);
    connect(clearButton, &QPushButton::clicked, this, &Scales::clearSelection);

    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("ScaleClose"));
    closeButton->setGeometry(242, 236, 94, 25);
    // accept ends in done, so closing this way also stops the sound.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    connect(rootList, &QListWidget::currentRowChanged, this, &Scales::onRootRowChanged);
    connect(scaleTree, &QTreeWidget::currentItemChanged, this, &Scales::onScaleItemChanged);
    connect(scaleTree, &QTreeWidget::itemExpanded, this, &Scales::onGroupExpanded);
    connect(scaleTree, &QTreeWidget::itemCollapsed, this, &Scales::onGroupCollapsed);

    // Must come last: select runs refresh, which uses the buttons, the keyboard and Listen. No
    // callback is set yet, so this first selection is not reported to the opener.
    select(0, 0);
}

Scales::~Scales() = default;

int Scales::currentRoot() const
{
    return std::max(rootList->currentRow(), 0);
}

void Scales::refresh()
{
    const int root = currentRoot();
    const auto& library = scales::library();
    // No valid scale, either after clearSelection or because the library is empty. An empty offset
    // list leaves the keyboard without marks, whatever its root.
    if (scaleIndex < 0 || size_t(scaleIndex) >= library.size()) {
        for (QToolButton* button : degreeButtons)
            button->hide();
        keyboard->root = 0;
        keyboard->semitones.clear();
        keyboard->update();
        if (listenButton->isChecked())
            listenButton->setChecked(false);
        listenButton->setEnabled(false);
        if (onScaleChanged)
            onScaleChanged();
        return;
    }
    listenButton->setEnabled(true);
    const std::vector<int>& semitones = library[size_t(scaleIndex)].semitones;
    const QStringList names = notes::sharpNames();
    for (size_t i = 0; i < degreeButtons.size(); ++i) {
        QToolButton* button = degreeButtons[i];
        // A scale of seven notes shows the first seven buttons and hides the other five.
        button->setVisible(i < semitones.size());
        if (i >= semitones.size())
            continue;
        // Counts up from middle C: root 9 with offset 4 gives note 73, and 73 % 12 picks name 1.
        // The note itself may pass into the next octave.
        const int note = semitones[i] + root + 60;
        button->setText(names.value(note % 12));
        button->setProperty("MidiNote", note);
        button->setToolTip(QStringLiteral("Listen: %1").arg(button->text()));
    }
    keyboard->semitones = semitones;
    keyboard->root = root;
    keyboard->update();
    if (onScaleChanged)
        onScaleChanged();
    // A running audition follows the new selection. The new run is sent without a stop call before
    // it, so the receiver of onPlayNotes gets it while the old one may still be sounding.
    if (listenButton->isChecked() && onPlayNotes)
        onPlayNotes(listenNotes());
}

// For offsets 0, 4, 7 on root 2 the run is 62, 66, 69, 74, 69, 66, 62. The upper root is added
// separately and so sounds once at the top. Without a valid scale the list is empty.
QList<int> Scales::listenNotes() const
{
    const auto& library = scales::library();
    if (scaleIndex < 0 || size_t(scaleIndex) >= library.size())
        return {};
    const int root = currentRoot();
    const std::vector<int>& semitones = library[size_t(scaleIndex)].semitones;
    QList<int> out;
    for (int s : semitones)
        out << s + root + 60;
    out << root + 72;
    for (auto it = semitones.rbegin(); it != semitones.rend(); ++it)
        out << *it + root + 60;
    return out;
}

void Scales::clearSelection()
{
    // With the signals blocked, changing the row cannot trigger a refresh while scaleIndex still
    // holds the old scale. The single refresh at the end sees the finished state.
    const QSignalBlocker rootBlock(rootList);
    const QSignalBlocker treeBlock(scaleTree);
    rootList->setCurrentRow(-1);
    scaleTree->setCurrentItem(nullptr);
    scaleIndex = -1;
    refresh();
}

void Scales::select(int root, int scale)
{
    if (scale < 0) {
        clearSelection();
        return;
    }
    const QSignalBlocker rootBlock(rootList);
    const QSignalBlocker treeBlock(scaleTree);
    rootList->setCurrentRow(std::clamp(root, 0, 11));
    // An index past the end selects the last scale. An empty library gives -1, which refresh
    // treats as no selection.
    scaleIndex = std::min(scale, int(scales::library().size()) - 1);
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(scaleTree); *it && !found; ++it) {
        const QVariant index = (*it)->data(0, Qt::UserRole);
        if (index.isValid() && index.toInt() == scaleIndex)
            found = *it;
    }
    if (found) {
        scaleTree->setCurrentItem(found);
        if (QTreeWidgetItem* group = found->parent()) {
            group->setExpanded(true);
            // The tree's signals are blocked: swap the icon here.
            onGroupExpanded(group);
        }
        scaleTree->scrollToItem(found);
    } else {
        // Without a matching row the tree shows no current item, but refresh still goes by
        // scaleIndex.
        scaleTree->setCurrentItem(nullptr);
    }
    refresh();
}

void Scales::done(int result)
{
    // Runs for accept and reject alike, before the base class hides the dialog, and whether or not
    // anything is playing.
    if (onStopNotes)
        onStopNotes();
    QDialog::done(result);
}

void Scales::onRootRowChanged(int)
{
    // With nothing current in the tree, as after clearSelection, a new root changes nothing shown
    // and is not reported.
    if (scaleTree->currentItem())
        refresh();
}

void Scales::onScaleItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    if (!current)
        return;
    const QVariant index = current->data(0, Qt::UserRole);
    // Moving onto a group row keeps the previous scale in force.
    if (!index.isValid())
        return;
    scaleIndex = index.toInt();
    refresh();
}

// Reached by the user's click and also when refresh unchecks the button after the scale is
// cleared.
void Scales::onListenToggled(bool checked)
{
    if (checked) {
        if (onPlayNotes)
            onPlayNotes(listenNotes());
    } else if (onStopNotes) {
        onStopNotes();
    }
}

void Scales::onDetectClicked()
{
    if (onDetect)
        onDetect();
}

void Scales::onDegreeClicked(QToolButton* button)
{
    if (onPlayNotes)
        onPlayNotes({button->property("MidiNote").toInt()});
}

// Connected to the tree's signal and also called directly by select.
void Scales::onGroupExpanded(QTreeWidgetItem* item)
{
    item->setIcon(0, folderIcon(this, true));
}

void Scales::onGroupCollapsed(QTreeWidgetItem* item)
{
    item->setIcon(0, folderIcon(this, false));
}

}  // namespace tavlo::dialogs
