#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace tavlo {

// The program's command line: help, version, "preferences", the positional
// "score", "dark", "capture <path>" and "track <index>", registered in this
// order (the order of the help text).
struct CommandLine {
    CommandLine();

    // The first positional argument (further ones are ignored), or empty.
    QString score() const;
    // "track" as a track index: text that is no base-10 int gives 0.
    int trackIndex() const;

    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption preferences{QStringLiteral("preferences"), QStringLiteral("Open Preferences on startup")};
    QCommandLineOption dark{QStringLiteral("dark"), QStringLiteral("Use dark mode")};
    QCommandLineOption capture{QStringLiteral("capture"), QStringLiteral("Save a verification screenshot and exit"),
                               QStringLiteral("path")};
    QCommandLineOption track{QStringLiteral("track"), QStringLiteral("Select zero-based track index"),
                             QStringLiteral("index"), QStringLiteral("0")};
};

// Answers the command lines that need no window before the GUI application
// exists, so that they work without a display:
// - "--help" and "--version" print to standard output and give 0;
// - "--help-all" prints the help with the Qt options too (through a GUI
//   application on the "offscreen" platform, which opens no display) and
//   gives 0;
// - an unknown option, a missing option value or a "track" that is no track
//   index prints the error and the usage to standard error and gives 1.
// Returns nothing for every other command line. The options Qt's GUI
// application takes itself ("-platform xcb", "-style=Fusion", "-reverse")
// are left out of the check (see withoutQtOptions).
std::optional<int> answerWithoutWindow(int argc, char** argv);

// The arguments less the options that Qt's GUI application takes itself,
// with their values: everything after a "--" is kept as it is.
QStringList withoutQtOptions(const QStringList& arguments);

// A base-10 int, or 0 when the text does not convert or lies outside int.
int trackIndexFromText(const QString& text);

// Whether the text names a track index: a base-10 int of at least 0.
bool isTrackIndexText(const QString& text);

// The command line's message for a bad option value, as the parser words its
// own errors: "<application>: Invalid value '<value>' for option '<name>'."
QString badOptionValueMessage(const QString& option, const QString& value);

}  // namespace tavlo
