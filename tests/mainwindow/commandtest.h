#pragma once

// Helpers of the command tests: small score documents and a main window
// built from the shipped interface with such a score installed.

#include "call_log.h"
#include "windowtest.h"
#include "document_builders.h"

#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/access.h"

#include <QAction>

#include <memory>
#include <ostream>
#include <string>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tavlo::test {

inline Json& measureOf(Json& doc, int track, int bar)
{
    return tavlo::measureRecord(doc, track, bar);
}

inline Json& beatsOf(Json& doc, int track, int bar, int voice = 0)
{
    return measureOf(doc, track, bar)["voices"][size_t(voice)]["beats"];
}

// The settings of the command tests: no output device, no MIDI input, no
// reopening, no update check.
inline QByteArray commandSettings(const QByteArray& more = QByteArray())
{
    return "ReopenLastFile=false\n[MIDIInput]\nEnabled=false\n" + more;
}

struct CommandWindow {
    explicit CommandWindow(const QByteArray& more = QByteArray(), WindowServices services = {})
        : settings(commandSettings(more))
    {
        application();
        window = std::make_unique<MainWindow>(settings.path, nullptr, std::move(services));
        tavlo::test::recordCalls();
    }

    void install(const Json& document)
    {
        window->installScore(std::make_shared<Score>(Reader::fromDocument(Json(document))), true, 0);
        tavlo::test::recordCalls();
    }

    // Triggers the action of `id` as a menu would.
    void trigger(const char* id)
    {
        QAction* action = window->actionRegistry.action(QLatin1String(id));
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
    }

    QAction* action(const char* id) const { return window->actionRegistry.action(QLatin1String(id)); }

    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

}  // namespace tavlo::test
