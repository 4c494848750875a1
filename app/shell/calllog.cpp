/*
 * Keeps the log and its observer in function-local statics, made on first use and handed out by
 * reference, so callers can clear or replace them. Only the recording flag is atomic; the list and
 * the observer have no lock.
 */
#include "shell/calllog.h"

#include <atomic>

namespace tavlo {

namespace {

std::atomic<bool> recording{false};

}  // namespace

QStringList& callLog()
{
    static QStringList log;
    return log;
}

std::function<void(const QString& entry)>& callObserver()
{
    static std::function<void(const QString& entry)> observer;
    return observer;
}

void setCallLogRecording(bool on)
{
    recording.store(on, std::memory_order_relaxed);
}

bool callLogRecording()
{
    return recording.load(std::memory_order_relaxed);
}

void recordCall(const QString& name, const QStringList& arguments)
{
    if (!callLogRecording())
        return;
    const QString entry = name + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')');
    callLog().append(entry);
    // The entry is already stored here, so it stays in the log when the observer throws.
    if (callObserver())
        callObserver()(entry);
}

}  // namespace tavlo
