// Limits and history of the undo stack, and the byte estimate its costs use.

#include "edit/editing.h"
#include "edit/undostack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using tavlo::Json;

namespace {

// Feeds a memory-only undo stack with commands whose effect is empty, so that just their stated
// cost matters, and reads back the index, count, bytes and clean index. The expected totals charge
// each entry its own bytes plus 128. The limit tests push beyond a budget or step limit, the
// history tests mix push, undo, redo and a saved mark, and one test makes the steps throw. The
// last test pins the size estimate for JSON values as plain sums. Commands are passed as raw
// pointers and the stack takes them over, even when the push throws.
ScoreEditCommand* quiet(size_t bytes)
{
    return new ScoreEditCommand(QStringLiteral("step"), [](bool) {}, bytes);
}

constexpr std::uint64_t MiB = std::uint64_t(1) << 20;

}  // namespace

TEST(UndoLimits, BudgetKeepsTheLastTwoAppliedEntries)
{
    MemoryUndoStack stack;
    // Zero steps means no step limit, so the budget of 1 MiB alone decides here. One entry of 2
    // MiB + 128 bytes is already over it, yet two stay: after the fifth push the stack holds 2 *
    // 2097280 = 4194560 bytes.
    stack.setLimits(0, 1);
    for (int i = 1; i <= 5; ++i) {
        stack.push(quiet(2 * MiB));
        SCOPED_TRACE(i);
        EXPECT_EQ(stack.index(), std::min(i, 2));
        EXPECT_EQ(stack.count(), std::min(i, 2));
        EXPECT_EQ(stack.usedBytes(), std::uint64_t(std::min(i, 2)) * (2 * MiB + 128));
    }
}

TEST(UndoLimits, StepLimitOneDropsTheSavedState)
{
    MemoryUndoStack stack;
    // The step limit goes below the two entries that an exceeded budget would leave: with a limit
    // of one, a single entry remains.
    stack.setLimits(1, 256);
    for (int i = 0; i < 3; ++i)
        stack.push(quiet(0));
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.cleanIndex(), -1) << "the empty document left the history: modified until saved";
}

TEST(UndoLimits, ClampsAndUnchangedLimits)
{
    struct Case {
        int steps, mib;
        int wantSteps;
        std::uint64_t wantBudget;
    };
    // Steps are held to 0..10000 and the budget to 1..2048 MiB. 4096 MiB becomes 2048 MiB, one
    // byte more than a signed 32-bit int can hold. Each row differs from the defaults of 0 steps
    // and 256 MiB, otherwise the first call would report no change.
    const Case cases[] = {
        {20000, 0, 10000, 1048576},
        {-5, -1, 0, MiB},
        {0, 4096, 0, 2147483648ull},  // needs 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " / " + std::to_string(c.mib));
        MemoryUndoStack stack;
        EXPECT_EQ(stack.budgetBytes(), 268435456u);
        EXPECT_EQ(stack.stepLimit(), 0);
        for (int i = 0; i < 3; ++i)
            stack.push(quiet(0));
        int changes = 0;
        // Set after the pushes, so the counter sees the calls of setLimits alone.
        stack.changed = [&changes] { ++changes; };
        stack.setLimits(c.steps, c.mib);
        EXPECT_EQ(stack.stepLimit(), c.wantSteps);
        EXPECT_EQ(stack.budgetBytes(), c.wantBudget);
        EXPECT_EQ(changes, 1);
        stack.setLimits(c.steps, c.mib);
        EXPECT_EQ(changes, 1) << "the same limits again call nothing";
        // Three entries without bytes of their own cost 3 * 128 = 384, below the smallest budget,
        // so no limit in the table drops one.
        EXPECT_EQ(stack.count(), 3);
    }
}

TEST(UndoHistory, PushAfterUndoDropsTheRedoEntries)
{
    MemoryUndoStack stack;
    stack.push(quiet(100));
    stack.push(quiet(1000));
    stack.push(quiet(10000));
    stack.setClean();  // saved at 3
    stack.undo();
    stack.undo();
    const std::uint64_t before = stack.usedBytes();
    // Two undos leave the index at 1, so this push drops entries 2 and 3. The total goes from
    // 11484 to (100 + 128) + (7 + 128) = 363, and the saved state 3 goes with the dropped entries.
    stack.push(quiet(7));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.index(), 2);
    EXPECT_EQ(stack.usedBytes(), before - (1000 + 128) - (10000 + 128) + (7 + 128));
    EXPECT_EQ(stack.cleanIndex(), -1);
}

TEST(UndoHistory, CleanAgainAfterUndoAndRedo)
{
    MemoryUndoStack stack;
    for (int i = 0; i < 3; ++i)
        stack.push(quiet(0));
    stack.setClean();
    stack.undo();
    EXPECT_FALSE(stack.isClean());
    stack.redo();
    EXPECT_TRUE(stack.isClean());
}

TEST(UndoHistory, FailingStepsKeepTheIndex)
{
    MemoryUndoStack stack;
    bool fail = false;
    int deleted = 0;
    struct Probe {
        explicit Probe(int* counter) : count(counter) {}
        ~Probe() { ++*count; }
        int* count;
    };
    auto probe = std::make_shared<Probe>(&deleted);
    stack.push(new ScoreEditCommand(
        QStringLiteral("flaky"),
        [&fail, probe](bool) {
            if (fail)
                throw std::runtime_error("patch does not apply");
        },
        0));
    // Leaves the command's lambda as the only owner, so the counter rises when the stack deletes
    // the command.
    probe.reset();
    fail = true;
    EXPECT_THROW(stack.undo(), std::runtime_error);
    EXPECT_EQ(stack.index(), 1);
    fail = false;
    stack.undo();
    fail = true;
    EXPECT_THROW(stack.redo(), std::runtime_error);
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(deleted, 0);

    // A first apply that throws deletes the command and leaves the stack.
    const std::uint64_t used = stack.usedBytes();
    EXPECT_THROW(stack.push(new ScoreEditCommand(
                     QStringLiteral("bad"), [probe2 = std::make_shared<Probe>(&deleted)](bool) {
                         throw std::runtime_error("refused");
                     },
                     0)),
                 std::runtime_error);
    EXPECT_EQ(deleted, 1);
    // The undone entry is still there to redo: a push that fails does not drop the redo entries.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(stack.usedBytes(), used);
}

TEST(JsonByteSize, ValuesOfEveryKind)
{
    using tavlo::editing::jsonByteSize;
    for (const char* text : {"null", "true", "42", "1.5", "[]", "{}", "-7", "18446744073709551615"})
        EXPECT_EQ(jsonByteSize(Json::parse(text)), 16u) << text;
    EXPECT_EQ(jsonByteSize(Json("abc")), 32u);
    EXPECT_EQ(jsonByteSize(Json("fifteen bytes!!")), 32u) << "15 bytes still fit the string itself";
    const Json forty(std::string(40, 'x'));
    // 16 for the value, then the capacity and one terminator. The capacity is read from the string
    // because the library may reserve more than 40.
    EXPECT_EQ(jsonByteSize(forty), forty.get_ref<const std::string&>().capacity() + 17);
    // 16 for the array and 32 for each element.
    EXPECT_EQ(jsonByteSize(Json::parse("[1,2]")), 80u);
    // 16 for the object, 56 for the member, 16 for the number and 2 for the key with its
    // terminator.
    EXPECT_EQ(jsonByteSize(Json::parse(R"({"a":1})")), 90u);
    // Nested: the object's members and the key lengths add up.
    EXPECT_EQ(jsonByteSize(Json::parse(R"({"ab":[true],"c":"x"})")), 2 * 56 + 16 + (32 + 16 + 3) + (32 + 2));
}
