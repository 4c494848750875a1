#include "programrun.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using tavlo::test::ProgramResult;
using tavlo::test::ProgramRunner;

// A score that never arrives (a FIFO nobody writes): the capture gives up
// after 30 s with exit code 2, and the process does not wait for the read.
TEST(ProgramLong, CaptureOfAStuckReadEndsWithTwo)
{
    ProgramRunner runner;
    const QString fifo = runner.path(QStringLiteral("stuck.gp5"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString out = runner.path(QStringLiteral("out.png"));
    const ProgramResult r = runner.run({QStringLiteral("--capture"), out, fifo}, 35000);
    // Nothing may stay blocked on the FIFO.
    const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    ASSERT_TRUE(r.finished) << "still running after " << r.elapsedMs << " ms";
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_GE(r.elapsedMs, 30000);
    EXPECT_TRUE(r.err.contains(QStringLiteral("30000 ms"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}
