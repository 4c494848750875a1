/*
 * Checks MemoryUndoStack: applying, undoing and redoing commands, the saved position, trimming by
 * steps and bytes, failures, holding, and the menu texts. Recorder supplies commands that log each
 * call and count their own deletion, so a test can compare what ran with index(), count() and the
 * change notifications. A command's function and its deletion both reach back into the Recorder,
 * which is therefore declared before the stack and outlives it.
 */
#include "edit/undostack.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Commands that record what they did into a shared log and count deletions.
struct Recorder {
    // Holds "+name" for an apply or redo and "-name" for an undo, in the order of the calls.
    std::vector<std::string> log;
    int deleted = 0;
    int changes = 0;

    // Makes a command for push() to take over. The byte count is only a claimed size; nothing of
    // that size is allocated.
    ScoreEditCommand* command(const std::string& name, size_t bytes)
    {
        // Its destructor is the deletion signal.
        struct Probe {
            Recorder* recorder;
            ~Probe() { ++recorder->deleted; }
        };
        // Shared, because the function object may be copied: all copies hold one probe, so the
        // count rises once, when the last copy is gone. The local pointer ends with this call and
        // leaves the command as holder.
        std::shared_ptr<Probe> probe(new Probe{this});
        return new ScoreEditCommand(QString::fromStdString(name),
                                    [this, name, probe](bool redo) { log.push_back((redo ? "+" : "-") + name); },
                                    bytes);
    }
};

}  // namespace

// A held history applies nothing: a push drops its command unapplied,
// undo and redo do nothing, and once released it works as before.
TEST(MemoryUndoStack, HeldHistoryAppliesNothing)
{
    Recorder r;
    MemoryUndoStack stack;
    stack.changed = [&r] { ++r.changes; };
    stack.push(r.command("a", 10));
    stack.push(r.command("b", 10));
    stack.undo();
    stack.setHeld(true);
    // Deleted at once without being applied, so "+c" is missing from the log. The redo entry "b"
    // is not dropped either, as it would be by a normal push.
    stack.push(r.command("c", 10));
    stack.undo();
    stack.redo();
    EXPECT_EQ(r.log, (std::vector<std::string>{"+a", "+b", "-b"}));
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(stack.count(), 2) << "the redo tail stays";
    // Two pushes and one undo; the three calls made while held notify nobody.
    EXPECT_EQ(r.changes, 3);
    stack.setHeld(false);
    stack.redo();
    stack.push(r.command("d", 10));
    EXPECT_EQ(r.log, (std::vector<std::string>{"+a", "+b", "-b", "+b", "+d"}));
    EXPECT_EQ(stack.index(), 3);
}

TEST(MemoryUndoStack, PushUndoRedoAndTheRedoTail)
{
    Recorder r;
    {
        MemoryUndoStack stack;
        stack.changed = [&r] { ++r.changes; };
        stack.push(r.command("a", 10));
        stack.push(r.command("b", 20));
        EXPECT_EQ(stack.index(), 2);
        // Each command counts 128 bytes on top of its claimed size: 138 + 148 = 286.
        EXPECT_EQ(stack.usedBytes(), 10u + 128 + 20 + 128);
        stack.undo();
        stack.undo();
        stack.undo();  // nothing left
        EXPECT_EQ(stack.index(), 0);
        // A new history counts as saved at index 0, so undoing everything returns to the clean
        // state.
        EXPECT_TRUE(stack.isClean());
        stack.redo();
        stack.push(r.command("c", 30));  // drops "b"
        stack.redo();                    // nothing to redo
        EXPECT_EQ(r.log, (std::vector<std::string>{"+a", "+b", "-b", "-a", "+a", "+c"}));
        EXPECT_EQ(stack.count(), 2);
        EXPECT_EQ(r.deleted, 1);
        EXPECT_EQ(stack.usedBytes(), 10u + 128 + 30 + 128);
        // Three pushes, two undos and one redo make six. The third undo and the last redo found
        // nothing to do.
        EXPECT_EQ(r.changes, 6);  // pushes, undos and redos that did something
        EXPECT_EQ(stack.command(1)->text(), "c");
    }
    // Leaving the scope deletes "a" and "c", in addition to "b", which was dropped earlier.
    EXPECT_EQ(r.deleted, 3);
}

TEST(MemoryUndoStack, SavedStateLeavesWithTheRedoTail)
{
    Recorder r;
    MemoryUndoStack stack;
    stack.push(r.command("a", 0));
    stack.push(r.command("b", 0));
    stack.setClean();
    EXPECT_EQ(stack.cleanIndex(), 2);
    stack.undo();
    EXPECT_FALSE(stack.isClean());
    stack.redo();
    EXPECT_TRUE(stack.isClean());
    stack.undo();
    // Pushed at index 1, this drops "b" and with it the saved position 2, which can no longer be
    // reached. The clean index becomes -1.
    stack.push(r.command("c", 0));
    EXPECT_EQ(stack.cleanIndex(), -1);
    EXPECT_FALSE(stack.isClean());
}

TEST(MemoryUndoStack, TrimByStepsAndBytes)
{
    {
        SCOPED_TRACE("step limit 3 over 5 commands");
        Recorder r;
        MemoryUndoStack stack;
        stack.setLimits(3, 256);
        for (const char* name : {"1", "2", "3"})
            stack.push(r.command(name, 100));
        stack.setClean();
        stack.push(r.command("4", 100));
        stack.push(r.command("5", 100));
        EXPECT_EQ(stack.index(), 3);
        EXPECT_EQ(stack.count(), 3);
        EXPECT_EQ(r.deleted, 2);
        EXPECT_EQ(stack.command(0)->text(), "3");
        // Position 3 was marked as saved. Trimming two commands from the front shifts it to 1, so
        // the two undos below, from 3 to 1, arrive at it.
        EXPECT_EQ(stack.cleanIndex(), 1);
        EXPECT_EQ(stack.usedBytes(), 3u * 228);
        stack.undo();
        stack.undo();
        EXPECT_TRUE(stack.isClean());
    }
    {
        SCOPED_TRACE("budget below the bytes used");
        Recorder r;
        MemoryUndoStack stack;
        // 0 turns the step limit off, leaving a budget of 1 MiB.
        stack.setLimits(0, 1);
        const size_t big = 700 * 1024;
        for (const char* name : {"1", "2", "3", "4"})
            stack.push(r.command(name, big));
        // Two commands of 716800 bytes already exceed 1048576, yet the newest two are kept
        // regardless of the budget.
        EXPECT_EQ(stack.index(), 2);
        EXPECT_EQ(stack.count(), 2);
        EXPECT_GT(stack.usedBytes(), stack.budgetBytes());  // the last two stay, however large
        // The saved position was 0, before "1". It is lost once that command is trimmed.
        EXPECT_EQ(stack.cleanIndex(), -1);
        EXPECT_EQ(stack.command(0)->text(), "3");
    }
    {
        SCOPED_TRACE("lowering the limit trims at once");
        Recorder r;
        MemoryUndoStack stack;
        for (int i = 0; i < 6; ++i)
            stack.push(r.command(std::to_string(i), 0));
        stack.undo();
        int changes = 0;
        // Set after the pushes and the undo, so it counts only what changing the limits causes.
        stack.changed = [&changes] { ++changes; };
        stack.setLimits(2, 256);
        // Five commands were applied and one could be redone. Trimming to 2 removes three applied
        // ones and keeps the redo entry, with a single notification for all of it.
        EXPECT_EQ(stack.index(), 2);
        EXPECT_EQ(stack.count(), 3);  // the redo entry is not an applied one
        EXPECT_EQ(changes, 1);
        stack.setLimits(2, 256);
        EXPECT_EQ(changes, 1);
    }
}

TEST(MemoryUndoStack, LimitsAreClampedAndTheBudgetIsWide)
{
    struct Case {
        int steps, mib;
        int wantSteps;
        // 64 bits wide, because 2048 MiB is 2147483648 bytes, one more than a signed 32-bit
        // integer can hold.
        std::uint64_t wantBudget;
    };
    // Steps are held between 0 and 10000 and the budget between 1 and 2048 MiB. Thus -5 steps
    // become 0, and 5000 MiB become 2147483648 bytes.
    const Case cases[] = {
        {-5, 0, 0, 1u << 20},
        {20000, 5000, 10000, 2147483648ull},
        {7, 2048, 7, 2147483648ull},
        {0, 256, 0, 268435456ull},
    };
    for (const Case& c : cases) {
        MemoryUndoStack stack;
        stack.setLimits(c.steps, c.mib);
        EXPECT_EQ(stack.stepLimit(), c.wantSteps);
        EXPECT_EQ(stack.budgetBytes(), c.wantBudget);
    }

    // Near the largest budget the history is not cut to two steps.
    Recorder r;
    MemoryUndoStack stack;
    stack.setLimits(0, 2048);
    // Five claimed sizes of 400 MiB add up to 2000 MiB, just within the budget of 2048, so nothing
    // may be trimmed.
    for (int i = 0; i < 5; ++i)
        stack.push(r.command(std::to_string(i), size_t(400) << 20));
    EXPECT_EQ(stack.index(), 5);
}

TEST(MemoryUndoStack, FailingApplyLeavesTheHistory)
{
    Recorder r;
    MemoryUndoStack stack;
    stack.push(r.command("a", 0));
    int changes = 0;
    stack.changed = [&changes] { ++changes; };
    int calls = 0;
    // Throws on its first call, which is the apply made by push(). The exception must reach the
    // caller and the command must not enter the history.
    auto* failing = new ScoreEditCommand(
        "bad", [&calls](bool) { ++calls; throw std::runtime_error("no"); }, 0);
    EXPECT_THROW(stack.push(failing), std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(stack.count(), 1);
    // Only "a" is counted: no claimed bytes plus the fixed 128.
    EXPECT_EQ(stack.usedBytes(), 128u);
    EXPECT_EQ(changes, 0);

    // A command that fails on undo keeps its place.
    bool fail = false;
    // Succeeds when pushed and throws once the flag is set, so the failure comes on the way back.
    stack.push(new ScoreEditCommand(
        "flaky", [&fail](bool) { if (fail) throw std::runtime_error("later"); }, 0));
    fail = true;
    EXPECT_THROW(stack.undo(), std::runtime_error);
    // The index moves only after a successful undo, so the command is still the next one to take
    // back.
    EXPECT_EQ(stack.index(), 2);

    stack.clear();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(stack.usedBytes(), 0u);
    EXPECT_TRUE(stack.isClean());
    // Only "a" carries a probe; the other two commands were made without the Recorder.
    EXPECT_EQ(r.deleted, 1);
}

// Edit > Undo and Redo name the step they take back or bring again.
TEST(MemoryUndoStack, ActionTextsNameTheNextStep)
{
    Recorder r;
    MemoryUndoStack stack;
    EXPECT_EQ(stack.actionText(false), "&Undo");
    EXPECT_EQ(stack.actionText(true), "&Redo");
    // A single "&" marks the mnemonic and is removed from the text shown, since "&Undo" has its
    // own. A doubled one is kept as it is.
    stack.push(r.command("&Insert Bar", 10));  // named after its menu entry, mnemonic and all
    stack.push(r.command("Cut && Paste", 10)); // a doubled "&" is the character
    stack.push(r.command("", 10));
    // The undos are made before the comparison and add up from row to row, taking the index from 3
    // down to 0.
    struct Step {
        int undos;
        const char* undo;
        const char* redo;
    };
    // At index 2, "Cut && Paste" is next to undo and the unnamed command next to redo. An empty
    // name leaves the plain word, just as having no step does in the last row.
    const Step steps[] = {
        {0, "&Undo", "&Redo"},  // the unnamed step
        {1, "&Undo Cut && Paste", "&Redo"},
        {1, "&Undo Insert Bar", "&Redo Cut && Paste"},
        {1, "&Undo", "&Redo Insert Bar"},
    };
    for (const Step& step : steps) {
        for (int i = 0; i < step.undos; ++i)
            stack.undo();
        EXPECT_EQ(stack.actionText(false), step.undo) << stack.index();
        EXPECT_EQ(stack.actionText(true), step.redo) << stack.index();
    }
}
