#pragma once

// Browsing the scale library: a root, a scale, its notes as buttons and on a
// two-octave keyboard, and the run up and down to listen to. The dialog
// changes nothing in the score; it reports through its four callbacks.

#include "model/json.h"

#include <QDialog>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavlo::dialogs {

// Two octaves from middle C (MIDI 60..83) with the notes of a scale marked.
class ScaleKeyboard : public QWidget {
    Q_OBJECT

public:
    static constexpr int keyCount = 24;
    static constexpr int firstNote = 60;

    explicit ScaleKeyboard(QWidget* parent = nullptr);

    // Marked root (pitch class 0..11) and offsets above it.
    int root = 0;
    std::vector<int> semitones;
    // Receives the MIDI note of a pressed key.
    std::function<void(int note)> onNoteClicked;

    static bool isBlack(int key);
    // The area of key 0..23 on a keyboard of this size.
    static QRectF keyRect(int key, QSizeF size);
    // The key at a point, black keys before white ones; -1 outside every key.
    static int keyAt(QPointF point, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class Scales : public QDialog {
    Q_OBJECT

public:
    // The track record is the opener's context; the dialog does not read it.
    Scales(const Json& track, QWidget* parent);
    ~Scales() override;

    // Root held to 0..11, scale to the library; a negative scale clears.
    void select(int root, int scale);
    void clearSelection();
    // Brings buttons, keyboard and Listen in line with the selection, then
    // calls onScaleChanged (and restarts a running Listen).
    void refresh();
    // The scale up from the root, the root an octave up, and back down.
    QList<int> listenNotes() const;
    // The root row, 0 when none is current.
    int currentRoot() const;
    // Stops the audition, then closes.
    void done(int result) override;

    QListWidget* rootList = nullptr;
    QTreeWidget* scaleTree = nullptr;
    int scaleIndex = -1;
    ScaleKeyboard* keyboard = nullptr;
    std::array<QToolButton*, 12> degreeButtons{};
    QPushButton* listenButton = nullptr;
    QPushButton* detectButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* closeButton = nullptr;

    std::function<void()> onScaleChanged;
    std::function<void()> onDetect;
    std::function<void(QList<int> notes)> onPlayNotes;
    std::function<void()> onStopNotes;

private:
    void onRootRowChanged(int row);
    void onScaleItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onListenToggled(bool checked);
    void onDetectClicked();
    void onDegreeClicked(QToolButton* button);
    void onGroupExpanded(QTreeWidgetItem* item);
    void onGroupCollapsed(QTreeWidgetItem* item);
};

}  // namespace tavlo::dialogs
