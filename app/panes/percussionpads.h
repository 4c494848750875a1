#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QFont;
class QToolButton;

// One drum pad: a General MIDI drum note and the tablature string it prefers
// (note 0..127, string 1..16). In pattern mode it shows a pattern name.
class PercussionPad : public QAbstractButton {
public:
    explicit PercussionPad(QWidget* parent = nullptr);

    bool editMode = false;     // draw the "Edit: note / String n" caption
    bool lit = false;          // the pad's note sounds at the shown tick
    bool patternMode = false;  // the text is a pattern name
    int note = 36;
    int string = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The widget of the "Drum Machine" toolbar: sixteen pads in two rows of
// eight, the Patterns, Edit and page buttons. It reports through its
// callbacks (each may be unset) and never edits a score itself. The pads'
// notes and strings persist under "Percussion/Pad<index>/Note" and
// ".../String" (zero-based index) in the settings file.
class PercussionPads : public QWidget {
public:
    static constexpr int padCount = 16;

    PercussionPads(QString settingsPath, QWidget* parent = nullptr);

    void setPatternPage(int first);
    void updatePadLabel(int index);
    void togglePatternMode();
    void editPad(int index);
    void onPadClicked(int index);
    void onEditModeToggled(bool on);
    void onEditModeClicked();

    // Pad i's enabled state from the mode, the track kind and the page.
    void updatePadsEnabled();

    QString settingsPath;
    std::array<PercussionPad*, padCount> pads{};
    bool editMode = false;
    std::function<void(int note, int string)> onPadHit;
    std::function<void(int index)> onPastePattern;
    std::function<void()> onOpenPatternEditor;
    std::function<void()> onRefreshPatterns;
    QToolButton* patternsButton = nullptr;
    QToolButton* editButton = nullptr;
    QToolButton* previousButton = nullptr;
    QToolButton* nextButton = nullptr;
    int pageStart = 0;
    bool percussionTrack = false;
    bool patternMode = false;
    QStringList patternNames;
};

namespace tavlo {

// The default note and string of pad `index` (0..15).
struct PadDefault {
    int note;
    int string;
};
PadDefault defaultPad(int index);

// A tooltip that shows `text` literally: text that Qt would take for rich
// text is escaped inside a rich-text wrapper.
QString plainToolTip(const QString& text);

// The pattern-mode text of a pad: whitespace simplified, the first line what
// fits `width` in `font`, the rest elided on a second line.
QString padPatternText(const QString& text, const QFont& font, double width);

}  // namespace tavlo
