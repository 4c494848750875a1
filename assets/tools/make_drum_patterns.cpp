// Writes the factory drum pattern library, drum-patterns.dat: one drum track
// of one-bar 4/4 grooves, each bar named by its section marker, saved as a
// verified Guitar Pro 5 file.
//
//   make_drum_patterns <output file>
//
// Notes are General MIDI drum notes on the drum pads' preferred strings:
// crash 1, ride 2, hi-hat 3, toms 4, snare 5, bass drum 6.

#include "gp/save.h"
#include "model/defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

using tavlo::Json;

namespace {

// Drum notes and their strings.
enum : int {
    Kick = 36, SideStick = 37, Snare = 38, ClosedHat = 42, PedalHat = 44, OpenHat = 46, LowFloorTom = 41,
    HighFloorTom = 43, LowMidTom = 47, HighTom = 50, Crash = 49, Ride = 51, RideBell = 53,
};

// Kick has no case of its own: it takes string 6 through the default, as would a note added to the
// enum without a case here.
int stringOf(int note)
{
    switch (note) {
    case Crash:
        return 1;
    case Ride:
    case RideBell:
        return 2;
    case ClosedHat:
    case PedalHat:
    case OpenHat:
        return 3;
    case LowFloorTom:
    case HighFloorTom:
    case LowMidTom:
    case HighTom:
        return 4;
    case SideStick:
    case Snare:
        return 5;
    default:
        return 6;
    }
}

// One groove: `steps` equal beats filling the bar (8 eighths, 16 sixteenths
// or 12 eighth triplets), each with its drum notes.
struct Groove {
    // Becomes the title of the bar's section marker.
    const char* name;
    // Has to divide 3840, the ticks of a bar, without remainder, and has to be a count that
    // duration() can express.
    int steps;
    // Steps count from 0. A step at or beyond `steps` matches no beat and is silently dropped.
    std::vector<std::pair<int, std::vector<int>>> hits;  // note, steps it plays on
};

// Lists the steps from `from` up to but not including `steps`: every(8, 1, 2) gives 1, 3, 5, 7.
// `by` has to be positive, or the loop does not end.
std::vector<int> every(int steps, int from = 0, int by = 1)
{
    std::vector<int> out;
    for (int s = from; s < steps; s += by)
        out.push_back(s);
    return out;
}

// Built once, on the first call. The order here is the order of the bars in the saved file. Drums
// that share a string, such as the closed and open hi-hat, are kept on different steps within a
// groove, so no beat asks one string for two notes.
const std::vector<Groove>& grooves()
{
    static const std::vector<Groove> list = {
        {"Rock 8ths", 8, {{ClosedHat, every(8)}, {Kick, {0, 4, 5}}, {Snare, {2, 6}}}},
        {"Rock 16ths", 16, {{ClosedHat, every(16)}, {Kick, {0, 8, 10}}, {Snare, {4, 12}}}},
        {"Rock Half-Time", 8, {{ClosedHat, every(8)}, {Kick, {0, 3}}, {Snare, {4}}}},
        {"Rock Ride", 8, {{Ride, every(8)}, {Kick, {0, 4, 5}}, {Snare, {2, 6}}}},
        {"Rock Tom Fill", 16,
         {{Snare, {0, 1, 2, 3}}, {HighTom, {4, 5, 6, 7}}, {LowMidTom, {8, 9, 10, 11}}, {HighFloorTom, {12, 13}},
          {LowFloorTom, {14, 15}}, {Kick, {0, 4, 8, 12}}}},
        {"Rock Crash Downbeat", 8, {{Crash, {0}}, {ClosedHat, every(8, 1)}, {Kick, {0, 4}}, {Snare, {2, 6}}}},
        {"Rock Open Hat", 8, {{ClosedHat, {0, 1, 2, 3, 4, 5, 6}}, {OpenHat, {7}}, {Kick, {0, 3, 4}}, {Snare, {2, 6}}}},
        {"Rock Double Bass", 16, {{Crash, {0}}, {ClosedHat, every(16, 2, 2)}, {Kick, every(16)}, {Snare, {4, 12}}}},
        {"Pop Four on the Floor", 8, {{ClosedHat, every(8)}, {Kick, {0, 2, 4, 6}}, {Snare, {2, 6}}}},
        {"Pop Disco", 8, {{ClosedHat, every(8, 0, 2)}, {OpenHat, every(8, 1, 2)}, {Kick, {0, 2, 4, 6}}, {Snare, {2, 6}}}},
        {"Pop Ballad", 8, {{ClosedHat, every(8)}, {Kick, {0, 5}}, {SideStick, {2, 6}}}},
        {"Pop Funk 16ths", 16, {{ClosedHat, every(16)}, {Kick, {0, 3, 10}}, {Snare, {4, 7, 12}}}},
        {"Pop Reggae One Drop", 8, {{ClosedHat, every(8)}, {Kick, {4}}, {SideStick, {4}}}},
        {"Pop Dance 16ths", 16,
         {{ClosedHat, {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15}}, {OpenHat, {2, 6, 10, 14}}, {Kick, {0, 4, 8, 12}},
          {Snare, {4, 12}}}},
        {"Pop Motown", 8, {{ClosedHat, every(8)}, {Kick, {0, 2, 4, 6}}, {Snare, {0, 2, 4, 6}}}},
        {"Pop Ride Bell", 8, {{RideBell, every(8, 0, 2)}, {Ride, every(8, 1, 2)}, {Kick, {0, 3, 4}}, {Snare, {2, 6}}}},
        {"Shuffle", 12, {{ClosedHat, {0, 2, 3, 5, 6, 8, 9, 11}}, {Kick, {0, 6}}, {Snare, {3, 9}}}},
        {"Shuffle Half-Time", 12, {{ClosedHat, {0, 2, 3, 5, 6, 8, 9, 11}}, {Kick, {0, 11}}, {Snare, {6}}}},
        {"Shuffle Blues Ride", 12, {{Ride, {0, 2, 3, 5, 6, 8, 9, 11}}, {Kick, {0, 3, 6, 9}}, {Snare, {3, 9}}}},
        {"Jazz Swing Ride", 12, {{Ride, {0, 3, 5, 6, 9, 11}}, {PedalHat, {3, 9}}, {Kick, {0}}}},
        {"Jazz Two Feel", 12, {{Ride, {0, 3, 5, 6, 9, 11}}, {PedalHat, {3, 9}}, {Kick, {0, 6}}}},
        {"Bossa Nova", 16,
         {{ClosedHat, every(16, 0, 2)}, {SideStick, {0, 3, 6, 10, 12}}, {Kick, {0, 3, 4, 7, 8, 11, 12, 15}}}},
    };
    return list;
}

// Twelve steps are written as eighths with three in the time of two: a plain eighth is 480 ticks,
// and 480 * 2 / 3 = 320 = 3840 / 12. For 8 and 16 the step count is itself the note value.
Json duration(int steps)
{
    Json d = tavlo::gp::defaultObject("Duration");
    d["value"] = steps == 12 ? 8 : steps;
    d["isDotted"] = false;
    d["tuplet"]["enters"] = steps == 12 ? 3 : 1;
    d["tuplet"]["times"] = steps == 12 ? 2 : 1;
    return d;
}

// barStart is the bar's absolute tick and has to equal the start in the header with the same
// index, since beats carry absolute positions.
Json grooveMeasure(const Groove& groove, int index, long barStart)
{
    Json measure = tavlo::gp::defaultObject("Measure");
    measure["headerIndex"] = index;
    Json beats = Json::array();
    // Exact for the counts in use: 480 ticks for 8 steps, 320 for 12, 240 for 16.
    const long stepTicks = 3840 / groove.steps;
    // Each step becomes a beat, with or without notes, so the beats always add up to a full bar.
    for (int step = 0; step < groove.steps; ++step) {
        Json beat = tavlo::gp::defaultObject("Beat");
        beat["duration"] = duration(groove.steps);
        beat["start"] = barStart + step * stepTicks;
        Json notes = Json::array();
        for (const auto& [drum, when] : groove.hits)
            for (int s : when)
                if (s == step) {
                    Json note = tavlo::gp::defaultObject("Note");
                    // The drum number is stored as the note's value, while the string only says
                    // where the note is written.
                    note["string"] = stringOf(drum);
                    note["value"] = drum;
                    note["type"]["value"] = 1;
                    note["velocity"] = 95;
                    notes.push_back(std::move(note));
                }
        // Has to come before the move on the next line, which leaves `notes` without its content.
        beat["status"]["value"] = notes.empty() ? 2 : 1;
        beat["notes"] = std::move(notes);
        beats.push_back(std::move(beat));
    }
    measure["voices"][0]["beats"] = std::move(beats);
    // The other voices keep their default beats, whose start knows nothing of this bar, so they
    // are moved to its beginning.
    for (size_t v = 1; v < measure["voices"].size(); ++v)
        for (Json& beat : measure["voices"][v]["beats"])
            beat["start"] = barStart;
    return measure;
}

// Builds the whole score in memory from copies of the model defaults, so a field not set here
// keeps its default. A missing default makes at() throw, which main reports.
Json libraryDocument()
{
    const Json& defaults = tavlo::gp::parsedModelDefaults();
    Json song = defaults.at("Song");
    Json& pageSetup = song["pageSetup"];
    // The defaults hold this as an object with a "value"; the song gets the bare number instead.
    pageSetup["headerAndFooter"] = pageSetup.at("headerAndFooter").at("value").get<int>();
    song["title"] = "Drum Patterns";
    song["versionTuple"] = Json::array({5, 1, 0});
    song["masterEffect"]["volume"] = 100;

    Json track = defaults.at("Track");
    track["name"] = "Drums";
    track["isPercussionTrack"] = true;
    // Channels count from 0, so 9 is MIDI channel 10, the percussion channel of General MIDI.
    track["channel"]["channel"] = 9;
    track["channel"]["effectChannel"] = 9;
    track["channel"]["instrument"] = 0;
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;
    Json strings = Json::array();
    // The numbers 1 to 6 are those stringOf returns. With each string's own pitch at 0, a note's
    // value is the drum number without any shift.
    for (int s = 1; s <= 6; ++s) {
        Json string = defaults.at("GuitarString");
        string["number"] = s;
        string["value"] = 0;
        strings.push_back(std::move(string));
    }
    track["strings"] = std::move(strings);

    Json headers = Json::array();
    Json measures = Json::array();
    // The first bar starts at tick 960 and each further one 3840 later: 960, 4800, 8640.
    long start = 960;
    int index = 0;
    for (const Groove& groove : grooves()) {
        Json header = defaults.at("MeasureHeader");
        header["number"] = index + 1;
        header["start"] = start;
        Json marker = tavlo::gp::defaultObject("Marker");
        marker["title"] = groove.name;
        header["marker"] = std::move(marker);
        headers.push_back(std::move(header));
        // The measure gets the same index and start as the header just added, before both are
        // advanced; that keeps the two arrays in step.
        measures.push_back(grooveMeasure(groove, index, start));
        start += 3840;
        ++index;
    }
    song["measureHeaders"] = std::move(headers);
    track["measures"] = std::move(measures);
    // The track is moved into the song only now, after its measures are in place.
    song["tracks"] = Json::array({std::move(track)});

    Json document = Json::object();
    document["schema"] = "tavlo.score";
    document["schemaVersion"] = 2;
    document["sourceVersion"] = "FICHIER GUITAR PRO v5.10";
    document["song"] = std::move(song);
    return document;
}

}  // namespace

// Exits with 0 on success, 1 when building, saving or copying fails, and 2 for a wrong argument
// count.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_drum_patterns <output file>\n");
        return 2;
    }
    try {
        // The file is saved here first, so an exception while saving leaves an existing target as
        // it was. The folder and its contents are deleted when the try block is left.
        QTemporaryDir folder;
        if (!folder.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        const QString saved = folder.filePath(QStringLiteral("drum-patterns.gp5"));
        Json problem;
        tavlo::gp::saveFile(libraryDocument(), saved, QString(), &problem, false, 1, false);
        const QString target = QString::fromLocal8Bit(argv[1]);
        // The result is not checked here, because a folder that could not be made shows up as a
        // failed copy below.
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so an earlier file has to go first or the copy would
        // fail on each repeated run.
        QFile::remove(target);
        if (!QFile::copy(saved, target))
            throw std::runtime_error("cannot write " + target.toStdString());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_drum_patterns: %s\n", error.what());
        return 1;
    }
    return 0;
}
