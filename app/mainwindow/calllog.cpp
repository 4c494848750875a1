/*
 * Keeps one list, created on first use and handed out by reference, so callers can read and clear
 * it.
 */
#include "mainwindow/calllog.h"

namespace tavlo {

QStringList& callLog()
{
    static QStringList log;
    return log;
}

void recordCall(const QString& name, const QStringList& arguments)
{
    callLog().append(name + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

}  // namespace tavlo
