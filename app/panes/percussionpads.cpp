/*
 * Implements a grid of drum pads that enter single notes or, in pattern mode, paste patterns from
 * a paged list. PercussionPads holds the mode, the page and the settings path, and copies the mode
 * flags to its pads, which paint themselves from them. A press goes through onPadClicked(), which
 * edits the pad or calls one of the callbacks set from outside. Code that changes patternNames or
 * percussionTrack has to call setPatternPage() or the update methods, as labels and enabled states
 * are computed there and not while painting.
 */
#include "panes/percussionpads.h"

#include "theory/notes.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QSpinBox>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo {

PadDefault defaultPad(int index)
{
    static constexpr PadDefault table[PercussionPads::padCount] = {
        {41, 4}, {43, 4}, {45, 4}, {47, 4}, {48, 4}, {50, 4}, {51, 2}, {53, 2},
        {36, 6}, {38, 5}, {42, 3}, {46, 3}, {49, 1}, {57, 1}, {52, 1}, {55, 1},
    };
    // An index out of range gets the nearest pad's default: -1 is read as 0.
    return table[std::clamp(index, 0, PercussionPads::padCount - 1)];
}

QString plainToolTip(const QString& text)
{
    // A tooltip that looks like rich text would be rendered as such, so that text is escaped and
    // wrapped to show its characters literally. Other text is returned unchanged.
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping comes before the line breaks are inserted, or the inserted breaks would be escaped
    // too. They are needed because rich text folds a newline into a space.
    return QStringLiteral("<qt>") + text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
        + QStringLiteral("</qt>");
}

// Breaks a pattern name into at most two lines of the given width: the first as the layout wraps
// it, the second with the whole rest, shortened by an ellipsis if needed. Runs of white space,
// newlines included, become one space first, so the newline in the result is the one added here.
QString padPatternText(const QString& text, const QFont& font, double width)
{
    const QString simple = text.simplified();
    if (simple.isEmpty())
        return simple;
    QTextLayout layout(simple, font);
    QTextOption option;
    // Breaks between words where possible, but inside a word that is wider than the pad.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    // One line is enough: its end tells where the first line stops, and the rest is left to the
    // elision.
    const int end = line.textStart() + line.textLength();
    layout.endLayout();
    const QString first = simple.left(end).trimmed();
    const QString rest = simple.mid(end).trimmed();
    if (rest.isEmpty())
        return first;
    return first + QLatin1Char('\n') + QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
}

}  // namespace tavlo

namespace {

constexpr int padWidth = 76;
constexpr int padHeight = 52;
constexpr double padCornerRadius = 7.0;
constexpr double faceCornerRadius = 5.0;

QString noteKey(int index)
{
    return QStringLiteral("Percussion/Pad%1/Note").arg(index);
}

QString stringKey(int index)
{
    return QStringLiteral("Percussion/Pad%1/String").arg(index);
}

}  // namespace

PercussionPad::PercussionPad(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(padWidth, padHeight);
    // A click on a pad leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void PercussionPad::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QPalette& pal = palette();
    QColor base = pal.color(group, QPalette::Button);
    QColor text = pal.color(group, QPalette::ButtonText);
    // A pressed or lit pad is red on a dark window (lightness below 128) and takes the highlight
    // colours on a light one.
    if (isDown() || lit) {
        if (pal.color(group, QPalette::Window).lightness() < 128) {
            base = QColor(185, 48, 48);
            text = QColor(255, 245, 245);
        } else {
            base = pal.color(group, QPalette::Highlight);
            text = pal.color(group, QPalette::HighlightedText);
        }
    }
    const int w = width();
    const int h = height();
    // On a pad of 76 by 52 this is 73 by 49, which leaves room at the bottom for the shadow drawn
    // one pixel lower.
    const QRectF outer(1, 1, w - 3, h - 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 75));
    p.drawRoundedRect(outer.translated(0, 1), padCornerRadius, padCornerRadius);

    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, base.lighter(145));
    body.setColorAt(1, base.darker(190));
    p.setBrush(body);
    p.setPen(QPen(base.darker(180), 1));
    p.drawRoundedRect(outer, padCornerRadius, padCornerRadius);

    // The face keeps 4 pixels to the body's edge, but 5 at the bottom, so a pressed face can sink
    // by one pixel and still lie inside the body.
    QRectF face(outer.x() + 4, outer.y() + 4, outer.width() - 8, outer.height() - 9);
    if (isDown())
        face.translate(0, 1);
    QLinearGradient faceFill(0, face.top(), 0, face.bottom());
    faceFill.setColorAt(0, base.lighter(112));
    faceFill.setColorAt(0.45, base);
    faceFill.setColorAt(1, base.darker(120));
    p.setBrush(faceFill);
    p.setPen(QPen(base.darker(140), 0.8));
    p.drawRoundedRect(face, faceCornerRadius, faceCornerRadius);

    p.setPen(text);
    QFont font = this->font();
    font.setPixelSize(9);
    p.setFont(font);
    // A pattern uses the whole face for its name and has no caption, hence the early return.
    if (patternMode) {
        const QRectF area(face.x() + 3, face.y() + 2, face.width() - 6, face.height() - 4);
        p.drawText(area, Qt::AlignCenter, tavlo::padPatternText(this->text(), font, area.width()));
        return;
    }
    // Ends 14 pixels short of the face's height, so a wrapped name stays clear of the caption
    // below.
    p.drawText(QRectF(face.x() + 3, face.y() + 2, face.width() - 6, face.height() - 14),
               Qt::AlignCenter | Qt::TextWordWrap, this->text());
    font.setPixelSize(8);
    p.setFont(font);
    const QString caption = editMode ? QStringLiteral("Edit: %1 / String %2").arg(note).arg(string)
                                     : QString::number(note);
    p.drawText(QRectF(face.x() + 2, face.y() + 2, face.width() - 4, face.height() - 4),
               Qt::AlignHCenter | Qt::AlignBottom, caption);
}

PercussionPads::PercussionPads(QString path, QWidget* parent)
    : QWidget(parent)
    , settingsPath(std::move(path))
{
    setObjectName(QStringLiteral("PercussionPads"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    row->addLayout(grid);
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    row->addLayout(column);
    row->addStretch();

    // The buttons share this helper, so none of them takes the keyboard focus.
    auto toolButton = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    patternsButton = toolButton("PercussionPatterns", QStringLiteral("Patterns"), QStringLiteral("Switch to drum patterns"));
    column->addWidget(patternsButton, 0, Qt::AlignLeft);
    editButton = toolButton("PercussionEditMode", QStringLiteral("Edit"), QStringLiteral("Edit individual drum pad assignments"));
    editButton->setCheckable(true);
    column->addWidget(editButton, 0, Qt::AlignLeft);
    column->addStretch();
    auto* pages = new QHBoxLayout();
    pages->setSpacing(2);
    previousButton = toolButton("PreviousPatterns", QStringLiteral("<"), QStringLiteral("Previous 16 patterns"));
    nextButton = toolButton("NextPatterns", QStringLiteral(">"), QStringLiteral("Next 16 patterns"));
    for (QToolButton* b : {previousButton, nextButton}) {
        b->setFixedSize(26, 24);
        b->hide();
        pages->addWidget(b);
    }
    pages->addStretch();
    column->addLayout(pages);

    // The page start is read at the time of the click. The sum may leave the list, as
    // setPatternPage() brings it back into range.
    connect(previousButton, &QToolButton::clicked, this, [this] { setPatternPage(pageStart - padCount); });
    connect(nextButton, &QToolButton::clicked, this, [this] { setPatternPage(pageStart + padCount); });
    connect(patternsButton, &QToolButton::clicked, this, [this] { togglePatternMode(); });
    // Both signals are needed: in note mode the button is checkable and toggled switches the
    // editing, while in pattern mode it is not checkable and only clicked arrives, which opens the
    // pattern editor.
    connect(editButton, &QToolButton::clicked, this, [this] { onEditModeClicked(); });
    connect(editButton, &QToolButton::toggled, this, [this](bool on) { onEditModeToggled(on); });

    QSettings settings(settingsPath, QSettings::IniFormat);
    for (int i = 0; i < padCount; ++i) {
        auto* pad = new PercussionPad(this);
        pad->setObjectName(QStringLiteral("PercussionPad_%1").arg(i));
        const tavlo::PadDefault d = tavlo::defaultPad(i);
        // Stored values are held to the valid range, so an edited settings file can't give a note
        // above 127 or a string below 1. A missing key falls back to the pad's default.
        pad->note = std::clamp(settings.value(noteKey(i), d.note).toInt(), 0, 127);
        pad->string = std::clamp(settings.value(stringKey(i), d.string).toInt(), 1, 16);
        // The pad has to be in the array, with its note and string set, before updatePadLabel()
        // looks it up by index.
        pads[size_t(i)] = pad;
        updatePadLabel(i);
        // Eight pads to a row: pad 11 goes to row 1, column 3.
        grid->addWidget(pad, i / 8, i % 8);
        connect(pad, &PercussionPad::clicked, this, [this, i] { onPadClicked(i); });
    }
    // Fixed after the pads are in the grid, because the size hint is computed from them. The
    // toolbar is later sized from this width and height.
    setFixedSize(sizeHint() + QSize(10, 0));
}

void PercussionPads::onEditModeToggled(bool on)
{
    // The pads keep a copy of the flag, since they draw the edit caption themselves, and are
    // repainted to show it.
    editMode = on;
    for (PercussionPad* pad : pads) {
        pad->editMode = on;
        pad->update();
    }
}

void PercussionPads::onEditModeClicked()
{
    // In note mode there is nothing to do here: the same click has already reached
    // onEditModeToggled().
    if (patternMode && onOpenPatternEditor)
        onOpenPatternEditor();
}

void PercussionPads::onPadClicked(int index)
{
    if (index < 0 || index >= padCount)
        return;
    // Editing comes first, so a press on a pad being edited enters no note. Pattern mode can't be
    // on at the same time, as togglePatternMode() ends the editing.
    if (editMode) {
        editPad(index);
    } else if (patternMode) {
        // Without a percussion track, or on a pad past the end of the list, a press does nothing.
        // The index passed on counts over the whole list, not within the page.
        if (percussionTrack && pageStart + index < patternNames.size() && onPastePattern)
            onPastePattern(pageStart + index);
    } else if (onPadHit) {
        onPadHit(pads[size_t(index)]->note, pads[size_t(index)]->string);
    }
}

void PercussionPads::togglePatternMode()
{
    patternMode = !patternMode;
    patternsButton->setText(patternMode ? QStringLiteral("Notes") : QStringLiteral("Patterns"));
    patternsButton->setToolTip(patternMode ? QStringLiteral("Switch to individual drum notes")
                                           : QStringLiteral("Switch to drum patterns"));
    // Unchecking has to come before the button stops being checkable: it emits toggled, and that
    // clears edit mode here and on the pads. On a button that isn't checkable, setChecked() has no
    // effect.
    editButton->setChecked(false);
    editButton->setCheckable(!patternMode);
    editButton->setToolTip(patternMode ? QStringLiteral("Open Drum Patterns.gp5 in a new window")
                                       : QStringLiteral("Edit individual drum pad assignments"));
    for (PercussionPad* pad : pads) {
        pad->patternMode = patternMode;
        // A pad lit in the old mode must not stay lit when it takes on another meaning.
        pad->lit = false;
    }
    // Asked for before the page is set, so that names the callback fills in at once are counted in
    // the paging.
    if (patternMode && onRefreshPatterns)
        onRefreshPatterns();
    // Runs in both directions: going back to notes also needs new labels, hidden page buttons and
    // enabled pads.
    setPatternPage(pageStart);
}

void PercussionPads::setPatternPage(int first)
{
    const int last = std::max(int(patternNames.size()) - 1, 0);
    // Integer division rounds down to the start of the last page. With 16 pads, 40 names give last
    // = 39 and maxStart = 32, so a request for 48 shows 32 and one for -16 shows 0. An empty list
    // gives 0.
    const int maxStart = last / padCount * padCount;
    pageStart = std::min(std::max(first, 0), maxStart);
    // The page buttons appear once the patterns need a second page: at 17 names with 16 pads, not
    // at 16.
    const bool paging = patternMode && last >= padCount;
    previousButton->setVisible(paging);
    nextButton->setVisible(paging);
    previousButton->setEnabled(pageStart > 0);
    nextButton->setEnabled(pageStart < maxStart);
    for (int i = 0; i < padCount; ++i)
        updatePadLabel(i);
    updatePadsEnabled();
}

void PercussionPads::updatePadsEnabled()
{
    // In note mode the pads are enabled whatever the track is; in pattern mode a pad needs a
    // percussion track and a pattern behind it.
    for (int i = 0; i < padCount; ++i)
        pads[size_t(i)]->setEnabled(!patternMode || (percussionTrack && pageStart + i < patternNames.size()));
}

void PercussionPads::updatePadLabel(int index)
{
    if (index < 0 || index >= padCount)
        return;
    PercussionPad* pad = pads[size_t(index)];
    if (patternMode) {
        // Position in the whole list. The tooltip shows k + 1 as the bar, so the first pattern is
        // bar 1.
        const int k = index + pageStart;
        const bool listed = k < patternNames.size();
        pad->setText(listed ? patternNames[k] : QString());
        pad->setToolTip(listed ? tavlo::plainToolTip(QStringLiteral("%1 (bar %2)").arg(patternNames[k]).arg(k + 1))
                               : QString());
    } else {
        const QString name = tavlo::notes::percussionName(pad->note);
        pad->setText(name);
        pad->setToolTip(QStringLiteral("%1 (MIDI %2)\nPreferred string: %3").arg(name).arg(pad->note).arg(pad->string));
    }
    // The pad paints its text as it is: an "&" in a pattern name ("R&B") is
    // no mnemonic, and must not take Alt+B from the menu bar.
    if (!pad->shortcut().isEmpty())
        pad->setShortcut(QKeySequence());
    // Needed even when the text is the same: note and string can change without changing it, and
    // the caption shows them.
    pad->update();
}

// Asks for a pad's sound and string in a modal dialog. The pad and the settings stay untouched
// unless the dialog is accepted.
void PercussionPads::editPad(int index)
{
    if (index < 0 || index >= padCount)
        return;
    PercussionPad* pad = pads[size_t(index)];
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PercussionPadEditor"));
    dialog.setWindowTitle(QStringLiteral("Edit Drum Pad"));
    auto* form = new QFormLayout(&dialog);
    auto* sound = new QComboBox(&dialog);
    sound->setObjectName(QStringLiteral("PercussionPadSound"));
    // Items are added in note order, so an item's index equals its note; setCurrentIndex() below
    // relies on that.
    for (int n = 0; n < 128; ++n)
        sound->addItem(QStringLiteral("%1 - %2").arg(n).arg(tavlo::notes::percussionName(n)), n);
    sound->setCurrentIndex(pad->note);
    sound->setMaxVisibleItems(16);
    form->addRow(QStringLiteral("Sound"), sound);
    auto* string = new QSpinBox(&dialog);
    string->setObjectName(QStringLiteral("PercussionPadString"));
    string->setRange(1, 16);
    string->setValue(pad->string);
    form->addRow(QStringLiteral("Preferred string"), string);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    pad->note = std::clamp(sound->currentData().toInt(), 0, 127);
    pad->string = string->value();
    // Renews name, tooltip and caption from the values just stored in the pad.
    updatePadLabel(index);
    // Writes this pad's two keys under the names the constructor reads, so the assignment is there
    // at the next start.
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(noteKey(index), pad->note);
    settings.setValue(stringKey(index), pad->string);
}
