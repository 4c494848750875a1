#include "shell/calllog.h"

namespace tavlo {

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

void recordCall(const QString& name, const QStringList& arguments)
{
    const QString entry = name + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')');
    callLog().append(entry);
    if (callObserver())
        callObserver()(entry);
}

}  // namespace tavlo
