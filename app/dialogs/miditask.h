#pragma once

// A task on the global thread pool behind a small modal "Import MIDI" window
// with a busy bar and Cancel: reading a MIDI file and building its score.

#include <QDialog>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tavlo::dialogs {

// Runs `task` while the window is shown. Returns its result, nothing when
// the user cancels (the task then runs to its end unobserved, on its own
// copies), and throws std::runtime_error with the task's error text.
template <typename Task>
auto runMidiTask(QWidget* parent, const QString& label, Task task) -> std::optional<std::invoke_result_t<Task&>>
{
    using Result = std::invoke_result_t<Task&>;
    using Outcome = std::pair<std::optional<Result>, QString>;

    QDialog window(parent);
    window.setObjectName(QStringLiteral("MidiTaskDialog"));
    window.setWindowTitle(QStringLiteral("Import MIDI"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(label, &window));
    auto* busy = new QProgressBar(&window);
    busy->setRange(0, 0);
    layout->addWidget(busy);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &window);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);

    QFutureWatcher<Outcome> watcher;
    QObject::connect(&watcher, &QFutureWatcher<Outcome>::finished, &window, &QDialog::accept);
    QFuture<Outcome> future = QtConcurrent::run(QThreadPool::globalInstance(), [task = std::move(task)]() mutable {
        try {
            return Outcome{task(), QString()};
        } catch (const std::exception& error) {
            return Outcome{std::nullopt, QString::fromUtf8(error.what())};
        }
    });
    watcher.setFuture(future);

    if (!future.isFinished() && window.exec() != QDialog::Accepted)
        return std::nullopt;
    Outcome outcome = future.result();
    if (!outcome.first)
        throw std::runtime_error(outcome.second.toStdString());
    return std::move(outcome.first);
}

}  // namespace tavlo::dialogs
