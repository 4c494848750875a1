#pragma once

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QTableWidget;

namespace tavlo {

// The readable name of a command in the shortcuts editor.
QString commandDisplayName(QAction* action);

namespace dialogs {

// A one-combination shortcut field in which a keypad digit differs from the
// same digit on the main keyboard.
class DistinctKeypadShortcutEdit : public QKeySequenceEdit {
    Q_OBJECT

public:
    using QKeySequenceEdit::QKeySequenceEdit;
    ~DistinctKeypadShortcutEdit() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Every command of the window with its one shortcut; refuses to finish while
// a changed shortcut collides with another command's.
class Shortcuts : public QDialog {
    Q_OBJECT

public:
    Shortcuts(const QHash<QString, QAction*>& actionTable, QWidget* parent = nullptr);
    ~Shortcuts() override;

    void accept() override;

    void populate();
    void applyFilter(const QString& text);
    void restoreDefaults(bool onlyVisible);
    // Checks for conflicts and fills `edits`; false on a conflict.
    bool collectShortcuts();

    QList<QAction*> actions;
    QTableWidget* table = nullptr;
    QLabel* errorLabel = nullptr;
    bool populated = false;
    bool modified = false;
    bool valid = true;
    QHash<QString, QKeySequence> edits;
    std::function<void()> onChanged;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QKeySequenceEdit* editAt(int row) const;
};

}  // namespace dialogs
}  // namespace tavlo
