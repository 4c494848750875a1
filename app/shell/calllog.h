#pragma once

// One process-wide log of calls into the handlers that tests watch. Each
// entry reads "name(arg, arg)". The log records only while a test has
// switched it on; in the program it stays off and empty.

#include <QString>
#include <QStringList>

#include <functional>

namespace tavlo {

QStringList& callLog();
// Appends the entry and tells the observer, only while recording is on.
void recordCall(const QString& name, const QStringList& arguments = {});

// Switches recording on or off (off at start). Switching leaves the log as
// it is.
void setCallLogRecording(bool on);
bool callLogRecording();

// Called with each entry right after it is logged; a test may throw from it
// to fail the handler that logged the call. Empty by default.
std::function<void(const QString& entry)>& callObserver();

}  // namespace tavlo
