// The call log kept for tests: off unless a test switches it on, so that the
// program appends nothing to it.

#include "call_log.h"

#include <gtest/gtest.h>

using tavlo::callLog;
using tavlo::recordCall;

TEST(CallLog, RecordsOnlyWhileSwitchedOn)
{
    // Every test starts with recording off, as the program does.
    EXPECT_FALSE(tavlo::callLogRecording());
    int observed = 0;
    tavlo::callObserver() = [&observed](const QString&) { ++observed; };
    callLog().clear();
    recordCall(QStringLiteral("moved"), {QStringLiteral("1"), QStringLiteral("2")});
    EXPECT_TRUE(callLog().isEmpty());
    EXPECT_EQ(observed, 0);

    tavlo::test::recordCalls();
    EXPECT_TRUE(tavlo::callLogRecording());
    recordCall(QStringLiteral("moved"), {QStringLiteral("1"), QStringLiteral("2")});
    recordCall(QStringLiteral("stopped"));
    EXPECT_EQ(callLog(), (QStringList{QStringLiteral("moved(1, 2)"), QStringLiteral("stopped()")}));
    EXPECT_EQ(observed, 2);

    // Switching off keeps what was logged and logs nothing more.
    tavlo::setCallLogRecording(false);
    recordCall(QStringLiteral("later"));
    EXPECT_EQ(callLog().size(), 2);
    EXPECT_EQ(observed, 2);
    tavlo::callObserver() = nullptr;
}

TEST(CallLog, ATestsRecordingEndsWithTheTest)
{
    tavlo::test::recordCalls();
    recordCall(QStringLiteral("first"));
    EXPECT_EQ(callLog(), QStringList{QStringLiteral("first()")});
}

TEST(CallLog, NextTestStartsSwitchedOffAndEmpty)
{
    EXPECT_FALSE(tavlo::callLogRecording());
    EXPECT_TRUE(callLog().isEmpty());
}
