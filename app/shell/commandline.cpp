#include "shell/commandline.h"

#include <QCoreApplication>
#include <QStringList>

namespace tavlo {

CommandLine::CommandLine()
    : help(parser.addHelpOption())
    , version(parser.addVersionOption())
{
    parser.addOption(preferences);
    parser.addPositionalArgument(QStringLiteral("score"), QStringLiteral("Guitar Pro 3/4/5/6/7/8 score"));
    parser.addOption(dark);
    parser.addOption(capture);
    parser.addOption(track);
}

QString CommandLine::score() const
{
    const QStringList positional = parser.positionalArguments();
    return positional.isEmpty() ? QString() : positional.first();
}

int CommandLine::trackIndex() const
{
    return trackIndexFromText(parser.value(track));
}

int trackIndexFromText(const QString& text)
{
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    return ok ? index : 0;
}

bool isTrackIndexText(const QString& text)
{
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    return ok && index >= 0;
}

QString badOptionValueMessage(const QString& option, const QString& value)
{
    return QStringLiteral("%1: Invalid value '%2' for option '%3'.")
        .arg(QCoreApplication::applicationName(), value, option);
}

}  // namespace tavlo
