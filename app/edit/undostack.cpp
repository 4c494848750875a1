#include "edit/undostack.h"

#include <algorithm>

MemoryUndoStack::~MemoryUndoStack() = default;

void MemoryUndoStack::notify()
{
    if (changed)
        changed();
}

void MemoryUndoStack::push(ScoreEditCommand* command)
{
    std::unique_ptr<ScoreEditCommand> owned(command);
    owned->redo();

    while (count() > applied) {
        used -= entries.back().cost;
        entries.pop_back();
    }
    if (clean > applied)
        clean = -1;

    const std::uint64_t cost = owned->cost;
    used += cost;
    entries.push_back(Entry{std::move(owned), cost});
    ++applied;
    trim();
    notify();
}

void MemoryUndoStack::undo()
{
    if (applied < 1)
        return;
    entries[size_t(applied - 1)].command->undo();
    --applied;
    notify();
}

void MemoryUndoStack::redo()
{
    if (applied >= count())
        return;
    entries[size_t(applied)].command->redo();
    ++applied;
    trim();
    notify();
}

void MemoryUndoStack::setLimits(int stepLimit, int budgetMiB)
{
    const std::uint64_t newBudget = std::uint64_t(std::clamp(budgetMiB, 1, 2048)) * mebibyte;
    const int newSteps = std::clamp(stepLimit, 0, 10000);
    if (newBudget == budget && newSteps == steps)
        return;
    budget = newBudget;
    steps = newSteps;
    trim();
    notify();
}

void MemoryUndoStack::clear()
{
    entries.clear();
    used = 0;
    applied = 0;
    clean = 0;
    notify();
}

void MemoryUndoStack::trim()
{
    while ((steps > 0 && applied > steps) || (used > budget && applied > 2)) {
        used -= entries.front().cost;
        entries.pop_front();
        --applied;
        if (clean >= 0)
            --clean;
    }
}
