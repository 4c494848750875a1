#include "shell/commandline.h"
#include "shell/version.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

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

std::optional<int> answerWithoutWindow(int argc, char** argv)
{
    const bool ownApplication = QCoreApplication::instance() == nullptr;
    std::optional<QCoreApplication> core;
    if (ownApplication)
        core.emplace(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVLO_VERSION));
    CommandLine commandLine;
    // Options of the GUI application ("-platform", "-style") are unknown
    // here; only the two answers matter, so parse errors are ignored.
    (void)commandLine.parser.parse(QCoreApplication::arguments());
    QString text;
    if (commandLine.parser.isSet(commandLine.help) || commandLine.parser.optionNames().contains(QStringLiteral("help-all")))
        text = commandLine.parser.helpText();
    else if (commandLine.parser.isSet(commandLine.version))
        text = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
               + QLatin1Char('\n');
    if (text.isEmpty())
        return std::nullopt;
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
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
