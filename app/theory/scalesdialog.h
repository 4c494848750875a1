#pragma once

// The scales dialog of the keyboard and fretboard panes. Its scale list is
// not built yet: the dialog keeps the root row and scale index it was set
// to, runs its callbacks when asked, and a test can replace its exec.

#include "model/json.h"

#include <QDialog>
#include <QList>

#include <functional>

namespace tavlo::dialogs {

class Scales : public QDialog {
    Q_OBJECT

public:
    Scales(const Json& track, QWidget* parent);
    ~Scales() override;

    // Selects that root row (0..11) and scale item.
    void select(int root, int scale);
    int currentRoot() const { return root; }
    int currentScale() const { return scale; }

    std::function<void()> apply;
    std::function<void()> detect;
    std::function<void(const QList<int>& notes)> listen;
    std::function<void()> stop;

    // Replaces the modal run (tests); null runs the dialog.
    static std::function<int(Scales&)> execHook;
    static int execCount;
    int exec() override;
    // Closing stops a sounding scale.
    void done(int result) override;

    Json track;

private:
    int root = 0;
    int scale = 0;
};

}  // namespace tavlo::dialogs
