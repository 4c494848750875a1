/*
 * Lets the user pick a tonic and mode and writes them as a two-number array into a copy of a bar
 * header. A key is a count from -7 (flats) to 7 (sharps), and it sits as item data in the tonic
 * combo, whose visible names depend on the mode. Changes to either control end in the preview's
 * setKey(), which repaints the staff from keyPreviewPaths(). The header given to the constructor
 * stays untouched in input, and result() differs from it only after accept().
 */
#include "dialogs/keysignaturedialog.h"

#include "dialogs/builders.h"
#include "view/glyphs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo {

namespace {

// Staff geometry of the preview, in its scaled units.
constexpr double staffSpace = 5.858267784118652;
constexpr double clefSize = 24.377952575683594;
// Three staff spaces down, the second line from the bottom, on which the treble clef sits.
constexpr double trebleClefY = 17.574803352355957;

// Index i names key i - 7 in both tables, so index 7 is C major here and A minor below. The tonic
// combo has the same order.
const char16_t* const majorNames[15] = {u"C\u266D", u"G\u266D", u"D\u266D", u"A\u266D", u"E\u266D",
                                        u"B\u266D", u"F",       u"C",       u"G",       u"D",
                                        u"A",       u"E",       u"B",       u"F\u266F", u"C\u266F"};
const char16_t* const minorNames[15] = {u"A\u266D", u"E\u266D", u"B\u266D", u"F",       u"C",
                                        u"G",       u"D",       u"A",       u"E",       u"B",
                                        u"F\u266F", u"C\u266F", u"G\u266F", u"D\u266F", u"A\u266F"};

// Key and mode of a header's "keySignature" "value"; {0, 0} where missing.
std::pair<int, int> storedKey(const Json& header)
{
    int key = 0;
    int mode = 0;
    if (!header.is_object())
        return {key, mode};
    const auto signature = header.find("keySignature");
    if (signature == header.end() || !signature->is_object())
        return {key, mode};
    const auto value = signature->find("value");
    if (value == signature->end() || !value->is_array())
        return {key, mode};
    // Clamping happens in long long, before the cast, so that huge stored numbers cannot overflow
    // int. Each element is read separately: [3] gives key 3 and mode 0.
    if (value->size() > 0 && (*value)[0].is_number_integer())
        key = int(std::clamp<long long>((*value)[0].get<long long>(), -1000, 1000));
    if (value->size() > 1 && (*value)[1].is_number_integer())
        mode = int(std::clamp<long long>((*value)[1].get<long long>(), -1000000, 1000000));
    return {key, mode};
}

}  // namespace

KeyPreviewPaths keyPreviewPaths(const QString& musicFontFamily, int key, bool bassClef)
{
    KeyPreviewPaths paths;
    paths.clef = glyphPath(musicFontFamily, QChar(bassClef ? u';' : u':'), clefSize);
    // The bass clef is placed one staff space down, on the second line from the top. The
    // accidentals start at x = 29 to leave room for the clef.
    paths.clef.translate(3, bassClef ? staffSpace : trebleClefY);
    paths.accidentals = keySignaturePath(musicFontFamily, 0, key, bassClef);
    paths.accidentals.translate(29, 0);
    return paths;
}

KeySignaturePreview::KeySignaturePreview(const QString& musicFontFamily, bool bassClef, QWidget* parent)
    : QWidget(parent), family(musicFontFamily), bass(bassClef)
{
}

void KeySignaturePreview::setKey(int key)
{
    // Skips the repaint when nothing changes. shownKey starts at 0, so setting 0 first has no
    // effect.
    if (key == shownKey)
        return;
    shownKey = key;
    update();
}

void KeySignaturePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    // One pixel less in each direction, as drawRect() with a thin pen would otherwise put the
    // right and bottom edges outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.save();
    // The offset is in widget pixels because it comes before the scale. Staff lines then run from
    // x = 12 to 12 + 103 * 1.6 = 176.8, inside the 190 pixels the dialog gives the preview.
    painter.translate(12, 28);
    painter.scale(1.6, 1.6);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (int i = 0; i < 5; ++i)
        painter.drawLine(QPointF(0, i * staffSpace), QPointF(103, i * staffSpace));
    painter.setPen(Qt::NoPen);
    const QBrush ink = palette().brush(QPalette::Text);
    const KeyPreviewPaths paths = keyPreviewPaths(family, shownKey, bass);
    painter.fillPath(paths.clef, ink);
    painter.fillPath(paths.accidentals, ink);
    painter.restore();
}

KeySignatureDialog::KeySignatureDialog(const Json& header, QWidget* parent, const QString& musicFontFamily,
                                       bool bassClef)
    : QDialog(parent), input(header), resultHeader(header)
{
    setObjectName(QStringLiteral("KeySignatureDialog"));
    setWindowTitle(QStringLiteral("Key Signature"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    layout->addLayout(columns);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    preview = new KeySignaturePreview(musicFontFamily, bassClef, this);
    preview->setObjectName(QStringLiteral("KeyPreview"));
    preview->setFixedSize(190, 104);
    left->addWidget(preview);
    tonic = new QComboBox;
    tonic->setObjectName(QStringLiteral("KeyTonic"));
    tonic->setAccessibleName(QStringLiteral("Tonic note"));
    tonic->setFixedWidth(preview->width());
    // Items get only their key here; updateTonicNames() later sets texts on these fifteen existing
    // rows.
    for (int key = -7; key <= 7; ++key)
        tonic->addItem(QString(), key);
    left->addWidget(tonic);
    left->addStretch();
    columns->addLayout(left);

    const auto [key, modeNumber] = storedKey(header);
    // A stored key outside the list shows as the nearest end, so 9 selects 7.
    tonic->setCurrentIndex(tonic->findData(std::clamp(key, -7, 7)));

    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    auto* modeBox = new QGroupBox(QStringLiteral("Mode"));
    modeBox->setObjectName(QStringLiteral("KeyMode"));
    auto* modeColumn = new QVBoxLayout(modeBox);
    mode = new QButtonGroup(this);
    auto* major = new QRadioButton(QStringLiteral("Major"));
    major->setObjectName(QStringLiteral("KeyMajor"));
    auto* minor = new QRadioButton(QStringLiteral("Minor"));
    minor->setObjectName(QStringLiteral("KeyMinor"));
    mode->addButton(major, 0);
    mode->addButton(minor, 1);
    modeColumn->addWidget(major);
    modeColumn->addWidget(minor);
    major->setChecked(modeNumber == 0);
    minor->setChecked(modeNumber == 1);
    // Keeps an unfamiliar mode selectable. Mode 2 adds a radio "Imported (2)" with id 2, which
    // accept() stores again if it stays checked.
    if (modeNumber != 0 && modeNumber != 1) {
        auto* imported = new QRadioButton(QStringLiteral("Imported (%1)").arg(modeNumber));
        mode->addButton(imported, modeNumber);
        modeColumn->addWidget(imported);
        imported->setChecked(true);
    }
    right->addWidget(modeBox);
    applyToGroup = barDialogs::addApplyToGroup(right, this, QStringLiteral("KeyExtent"));
    right->addStretch();
    columns->addLayout(right);

    connect(tonic, &QComboBox::currentIndexChanged, this,
            [this] { preview->setKey(tonic->currentData().toInt()); });
    connect(mode, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // The button being switched off signals too; only the newly checked one matters.
        if (!checked)
            return;
        // Switching mode keeps the tonic's name, not its signature. The name must be read before
        // the items are renamed. A major (key 3) becomes A minor (key 0). C flat has no minor
        // entry, so the row stays and shows A flat minor, still key -7.
        const QString remembered = tonic->currentText();
        updateTonicNames();
        const int same = tonic->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (same >= 0)
            tonic->setCurrentIndex(same);
        preview->setKey(tonic->currentData().toInt());
    });

    barDialogs::addDialogButtons(this, layout);
    updateTonicNames();
    preview->setKey(tonic->currentData().toInt());
    preview->update();
    // Comes last because the size hint depends on the finished layout and the tonic names.
    setFixedSize(sizeHint());
}

void KeySignatureDialog::updateTonicNames()
{
    // Only mode 1 uses minor names; imported modes show the major ones.
    const char16_t* const* names = mode->checkedId() == 1 ? minorNames : majorNames;
    for (int i = 0; i < 15; ++i)
        tonic->setItemText(i, QString::fromUtf16(names[i]));
}

void KeySignatureDialog::accept()
{
    // Starts from input, so other header fields are carried over. The value becomes a list of at
    // least two entries, and entries after the second are kept. E flat minor is stored as [-6, 1].
    resultHeader = input;
    Json& value = resultHeader["keySignature"]["value"];
    if (!value.is_array())
        value = Json::array({0, 0});
    while (value.size() < 2)
        value.push_back(0);
    value[0] = tonic->currentData().toInt();
    value[1] = mode->checkedId();
    QDialog::accept();
}

}  // namespace tavlo
