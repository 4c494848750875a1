#pragma once

#include <QString>
#include <QUndoCommand>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

// One undoable change of the score: apply(true) does it (first time and
// every redo), apply(false) reverts it. `cost` estimates the bytes it holds.
class ScoreEditCommand : public QUndoCommand {
public:
    template <typename F>
    ScoreEditCommand(const QString& text, F&& function, size_t bytes)
        : QUndoCommand(text)
        , apply(std::forward<F>(function))
        , cost(std::uint64_t(bytes) + 128)
    {
    }

    // A command whose recorded cost is exactly the given bytes, with no
    // overhead added.
    struct ExactCost {
        std::uint64_t bytes = 0;
    };
    template <typename F>
    ScoreEditCommand(const QString& text, F&& function, ExactCost exact)
        : QUndoCommand(text)
        , apply(std::forward<F>(function))
        , cost(exact.bytes)
    {
    }

    void undo() override { apply(false); }
    void redo() override { apply(true); }

    std::function<void(bool redo)> apply;
    std::uint64_t cost = 0;
};

// The linear edit history: entries [0, index) can be undone, [index, count)
// redone. Old entries are dropped beyond the step limit, and beyond the
// memory budget as long as more than two applied entries remain.
class MemoryUndoStack {
public:
    static constexpr std::uint64_t mebibyte = std::uint64_t(1) << 20;

    MemoryUndoStack() = default;
    MemoryUndoStack(const MemoryUndoStack&) = delete;
    MemoryUndoStack& operator=(const MemoryUndoStack&) = delete;
    ~MemoryUndoStack();

    // Takes ownership and applies the command. When applying throws, the
    // command is deleted, the history is unchanged and the exception passes on.
    void push(ScoreEditCommand* command);
    void undo();
    void redo();

    // Step limit clamped to 0..10000 (0: none), budget to 1..2048 MiB.
    void setLimits(int stepLimit, int budgetMiB);
    void clear();
    void setClean() { clean = applied; }

    int index() const { return applied; }
    int count() const { return int(entries.size()); }
    int cleanIndex() const { return clean; }
    bool isClean() const { return clean == applied; }
    bool canUndo() const { return applied > 0; }
    bool canRedo() const { return applied < count(); }
    std::uint64_t usedBytes() const { return used; }
    std::uint64_t budgetBytes() const { return budget; }
    int stepLimit() const { return steps; }
    const ScoreEditCommand* command(int i) const { return entries.at(size_t(i)).command.get(); }
    // The menu text of Edit > Undo (redo false) or Redo: "&Undo Insert Bar",
    // the step's name (without its mnemonic) after the verb; the verb alone
    // when there is no step or the step has no name.
    QString actionText(bool redo) const;

    // While held (a background task reads the score) no step is applied,
    // undone or redone: push() drops its command unapplied.
    void setHeld(bool on) { held = on; }

    // Called after every change of the history.
    std::function<void()> changed;

private:
    struct Entry {
        std::unique_ptr<ScoreEditCommand> command;
        std::uint64_t cost = 0;
    };

    void trim();
    void notify();

    std::deque<Entry> entries;
    std::uint64_t used = 0;
    std::uint64_t budget = 256 * mebibyte;
    int applied = 0;
    int clean = 0;
    int steps = 0;
    bool held = false;
};
