#pragma once

// One process-wide log of the calls that reach handlers of subsystems not
// built yet. Each entry reads "name(arg, arg)"; tests clear and read it.

#include <QString>
#include <QStringList>

namespace tavlo {

QStringList& callLog();
void recordCall(const QString& name, const QStringList& arguments = {});

}  // namespace tavlo
