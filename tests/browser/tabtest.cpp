/*
 * Builds bare song JSON and runs the converter on it, so that a test states just the members it is
 * about. notesBeat makes the beats that voiceBar wraps in a single voice, barsTrack lines up such
 * bars under "measures", and convertOne or convertError hands tracks to songsterr::convert.
 * Fixtures come from disk instead. A global environment sees to the Qt application object before
 * the first test runs.
 */
#include "tabtest.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The converter reads the General MIDI names from the program's assets
// folder, which QCoreApplication locates.
struct CoreApplication : ::testing::Environment {
    void SetUp() override
    {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must outlast SetUp.
        static int argc = 1;
        static char name[] = "browser_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};

// GoogleTest takes ownership of the environment; this initialiser registers it, and SetUp runs
// later, from the test run.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreApplication);

}  // namespace

namespace tavlo::test {

Json tabFixture(const QString& name)
{
    QFile file(QStringLiteral(TAVLO_TAB_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return Json::parse(file.readAll().toStdString());
}

std::string convertError(const Json& meta, const std::vector<Json>& tracks)
{
    try {
        songsterr::convert(meta, tracks);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

Json voiceBar(std::initializer_list<Json> beats)
{
    Json voice = Json::object();
    voice["beats"] = Json::array();
    for (const Json& b : beats)
        voice["beats"].push_back(b);
    Json bar = Json::object();
    bar["voices"] = Json::array({voice});
    return bar;
}

Json barsTrack(std::initializer_list<Json> bars)
{
    Json track = Json::object();
    track["measures"] = Json::array();
    for (const Json& b : bars)
        track["measures"].push_back(b);
    return track;
}

Json notesBeat(int type, std::initializer_list<int> strings)
{
    Json beat = Json::object();
    beat["type"] = type;
    beat["notes"] = Json::array();
    for (int s : strings) {
        Json note = Json::object();
        note["string"] = s;
        note["fret"] = 0;
        beat["notes"].push_back(note);
    }
    return beat;
}

Json convertOne(const Json& track)
{
    return songsterr::convert(Json::object(), {track});
}

}  // namespace tavlo::test
