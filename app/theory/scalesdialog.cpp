/*
 * Keeps a clamped root and scale index behind a placeholder dialog, and lets callbacks step in
 * when it runs and when it closes.
 */
#include "theory/scalesdialog.h"

#include "dialogs/builders.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo::dialogs {

std::function<int(Scales&)> Scales::execHook;
int Scales::execCount = 0;

Scales::Scales(const Json& trackRecord, QWidget* parent)
    : QDialog(parent)
    , track(trackRecord)
{
    setObjectName(QStringLiteral("ScalesDialog"));
    setWindowTitle(QStringLiteral("Scales"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The scale library is not available yet."), this));
    addButtonBox(this, layout);
}

Scales::~Scales() = default;

void Scales::done(int result)
{
    // Runs before the base class ends the dialog, for accept and reject alike.
    if (stop)
        stop();
    QDialog::done(result);
}

void Scales::select(int newRoot, int newScale)
{
    // Out-of-range input is clamped, not refused: root 14 becomes 11, scale -3 becomes 0.
    root = std::clamp(newRoot, 0, 11);
    scale = std::max(0, newScale);
}

int Scales::exec()
{
    // Counted before the hook is tested, so replaced runs count too.
    ++execCount;
    if (execHook)
        return execHook(*this);
    return QDialog::exec();
}

}  // namespace tavlo::dialogs
