/*
 * Works out what a command line asks for and, where no window is needed, prints the answer and
 * gives the exit code. answerWithoutWindow makes a short-lived QCoreApplication when none exists;
 * answerArguments then drops Qt's own options, parses the rest with a fresh CommandLine and takes
 * the first case that applies: help, a parse error, version, a bad track. The help with Qt's
 * options waits until that application object is gone, because printHelpAll makes a GUI one.
 */
#include "shell/commandline.h"
#include "shell/version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace tavlo {

// The help and version options come out of calls on `parser`, so `parser` must stay declared
// before them: members are initialised in declaration order.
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

// Needs a parse first, as trackIndex does: the parser has no positional arguments or option values
// until then.
QString CommandLine::score() const
{
    const QStringList positional = parser.positionalArguments();
    return positional.isEmpty() ? QString() : positional.first();
}

// Without the option the default "0" is converted. A negative number passes through as it is;
// isTrackIndexText is what turns it down.
int CommandLine::trackIndex() const
{
    return trackIndexFromText(parser.value(track));
}

namespace {

// Qt's own options: those that take a value (also written "-name=value")
// and the plain switches.
const QStringList& qtValueOptions()
{
    // Spelt without dashes, because withoutQtOptions strips one or two of them before the lookup.
    static const QStringList names{
        QStringLiteral("platform"),    QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),      QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("session"),           QStringLiteral("display"),
        QStringLiteral("geometry"),    QStringLiteral("title"),              QStringLiteral("icon"),
        QStringLiteral("name"),        QStringLiteral("visual"),             QStringLiteral("style"),
        QStringLiteral("stylesheet"),  QStringLiteral("dialogs"),            QStringLiteral("fontengine"),
        QStringLiteral("qmljsdebugger")};
    return names;
}

const QStringList& qtSwitches()
{
    static const QStringList names{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                   QStringLiteral("sync"),    QStringLiteral("testability")};
    return names;
}

void printTo(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Prints the help with Qt's own options and ends the process with 0, as
// the parser's "--help-all" does. The GUI application that knows those
// options is made on the "offscreen" platform: no display is opened.
[[noreturn]] void printHelpAll(const char* program)
{
    // The application object keeps using the argument count and array, so these writable buffers,
    // `arguments` and `count` must outlive `gui`. The count of 4 leaves out the closing null.
    QByteArray name(program ? program : "tavloguitar");
    QByteArray platformOption("-platform");
    QByteArray platform("offscreen");
    QByteArray helpAll("--help-all");
    char* arguments[] = {name.data(), platformOption.data(), platform.data(), helpAll.data(), nullptr};
    int count = 4;
    QGuiApplication gui(count, arguments);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVLO_VERSION));
    CommandLine commandLine;
    commandLine.parser.process(gui);  // prints and exits
    std::exit(0);
}

}  // namespace

// {"app", "-platform", "xcb", "-style=Fusion", "--dark", "a.gp"} becomes {"app", "--dark",
// "a.gp"}: "-platform" also skips "xcb", while "-style=Fusion" carries its value and skips nothing
// more.
QStringList withoutQtOptions(const QStringList& arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Index 0 is the program name and is kept whatever it looks like.
        if (i == 0 || argument == QLatin1String("--")) {
            if (i != 0) {
                kept += arguments.mid(i);
                break;
            }
            kept << argument;
            continue;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            kept << argument;
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool inlineValue = equals >= 0;
        if (inlineValue)
            name.truncate(equals);
        if (qtValueOptions().contains(name)) {
            if (!inlineValue)
                ++i;  // its value
            continue;
        }
        // A switch written with a value, such as "-sync=1", is not taken as Qt's and stays for the
        // parser to judge.
        if (!inlineValue && qtSwitches().contains(name))
            continue;
        kept << argument;
    }
    return kept;
}

namespace {

// An empty `code` means the program should go on and open its window. `helpAll` hands the printing
// back to the caller, which can do it once the core application is destroyed.
struct Answer {
    std::optional<int> code;
    bool helpAll = false;
};

// The answer to the application's arguments (an application object exists).
Answer answerArguments()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVLO_VERSION));
    CommandLine commandLine;
    // parse only reports failure, whereas process would print and end the program itself, leaving
    // no exit code to return.
    const bool parsed = commandLine.parser.parse(withoutQtOptions(QCoreApplication::arguments()));
    // Help comes first, also beside a bad option.
    if (commandLine.parser.optionNames().contains(QStringLiteral("help-all")))
        return {std::nullopt, true};
    if (commandLine.parser.isSet(commandLine.help)) {
        printTo(stdout, commandLine.parser.helpText());
        return {0};
    }
    const QString usage = QStringLiteral("\n\n") + commandLine.parser.helpText();
    if (!parsed) {
        printTo(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + commandLine.parser.errorText() + usage);
        return {1};
    }
    if (commandLine.parser.isSet(commandLine.version)) {
        printTo(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                            + QLatin1Char('\n'));
        return {0};
    }
    const QString track = commandLine.parser.value(commandLine.track);
    if (commandLine.parser.isSet(commandLine.track) && !isTrackIndexText(track)) {
        printTo(stderr, badOptionValueMessage(QStringLiteral("track"), track) + usage);
        return {1};
    }
    return {};
}

}  // namespace

std::optional<int> answerWithoutWindow(int argc, char** argv)
{
    Answer answer;
    // Only one application object may exist at a time. The block below destroys `core` at its end,
    // before printHelpAll constructs its own.
    const bool ownApplication = QCoreApplication::instance() == nullptr;
    if (ownApplication) {
        QCoreApplication core(argc, argv);
        answer = answerArguments();
    } else {
        answer = answerArguments();
    }
    if (answer.helpAll) {
        // Qt's options are known only to a GUI application; one that exists
        // already cannot be replaced, so it gets the plain help.
        if (ownApplication)
            printHelpAll(argc > 0 ? argv[0] : nullptr);
        CommandLine commandLine;
        printTo(stdout, commandLine.parser.helpText());
        return 0;
    }
    return answer.code;
}

int trackIndexFromText(const QString& text)
{
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    return ok ? index : 0;
}

// "2" passes; "-1", "x" and "2147483648", which is one too large for int, do not.
bool isTrackIndexText(const QString& text)
{
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    return ok && index >= 0;
}

QString badOptionValueMessage(const QString& option, const QString& value)
{
    // One arg call with all three texts fills the places in a single pass, so a "%3" typed inside
    // the value is not replaced in turn.
    return QStringLiteral("%1: Invalid value '%2' for option '%3'.")
        .arg(QCoreApplication::applicationName(), value, option);
}

}  // namespace tavlo
