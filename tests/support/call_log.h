#pragma once

// The call log records only while a test has switched it on. A test that
// reads the log calls recordCalls() first: the log is emptied and records
// until the running test ends.

#include "shell/calllog.h"

#include <gtest/gtest.h>

namespace tavlo::test {

inline void recordCalls()
{
    struct SwitchOffAtTestEnd : ::testing::EmptyTestEventListener {
        void OnTestEnd(const ::testing::TestInfo&) override
        {
            tavlo::setCallLogRecording(false);
            tavlo::callLog().clear();
        }
    };
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new SwitchOffAtTestEnd);
        return true;
    }();
    (void)listening;
    tavlo::callLog().clear();
    tavlo::setCallLogRecording(true);
}

}  // namespace tavlo::test
