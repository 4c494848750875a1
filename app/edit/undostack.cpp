/*
 * Keeps edit steps in one list in which the first `applied` entries are done and the rest can be
 * redone. `used` is the sum of the entries' costs, and `clean` is the `applied` value of the clean
 * state, or -1 once that state is out of reach. Push and redo trim the oldest steps to the limits
 * before notifying.
 */
#include "edit/undostack.h"

#include <algorithm>

MemoryUndoStack::~MemoryUndoStack() = default;

void MemoryUndoStack::notify()
{
    if (changed)
        changed();
}

// Takes ownership at once, so a step refused while held is destroyed without running. The step
// runs before the list changes, so one that throws leaves the list intact.
void MemoryUndoStack::push(ScoreEditCommand* command)
{
    std::unique_ptr<ScoreEditCommand> owned(command);
    if (held)
        return;
    owned->redo();

    while (count() > applied) {
        used -= entries.back().cost;
        entries.pop_back();
    }
    if (clean > applied)
        clean = -1;

    // The entry keeps its own copy, so removal subtracts exactly what was added.
    const std::uint64_t cost = owned->cost;
    used += cost;
    entries.push_back(Entry{std::move(owned), cost});
    ++applied;
    trim();
    notify();
}

QString MemoryUndoStack::actionText(bool redo) const
{
    QString text = redo ? QStringLiteral("&Redo") : QStringLiteral("&Undo");
    const int i = redo ? applied : applied - 1;
    if (i < 0 || i >= count())
        return text;
    // A step named after its menu entry may carry that entry's mnemonic
    // ("&Insert Bar"): drop it, keep a doubled "&&" as the character.
    const QString name = entries[size_t(i)].command->text().simplified();
    // "&Insert Bar" becomes "Insert Bar", giving "&Undo Insert Bar".
    QString plain;
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (name[k] != QLatin1Char('&'))
            plain += name[k];
        else if (k + 1 < name.size() && name[k + 1] == QLatin1Char('&'))
            plain += QLatin1Char('&'), ++k;
    }
    if (!plain.isEmpty())
        text += QLatin1Char(' ') + plain.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

void MemoryUndoStack::undo()
{
    if (held || applied < 1)
        return;
    entries[size_t(applied - 1)].command->undo();
    --applied;
    notify();
}

void MemoryUndoStack::redo()
{
    if (held || applied >= count())
        return;
    entries[size_t(applied)].command->redo();
    ++applied;
    // Limits lowered after an undo may first be exceeded here.
    trim();
    notify();
}

void MemoryUndoStack::setLimits(int stepLimit, int budgetMiB)
{
    const std::uint64_t newBudget = std::uint64_t(std::clamp(budgetMiB, 1, 2048)) * mebibyte;
    // A step limit of 0 means unlimited.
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

// Drops only done steps, oldest first. The budget spares the last two, however large; the step
// limit does not.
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
