/*
 * Covers drum maps from text file to exported notes: parsing "source=target" lines, loading a
 * whole folder, and applying a map to a sequence. The parsing tests write real files to a
 * temporary folder, while the applying tests use hand-made events. applyDrumMap changes the
 * sequence and trackMap in place; trackMap gives the score track behind each sequence track, and
 * that score track says whether the notes are percussion.
 */
#include "midifile/drummap.h"

#include "model/score.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using tavlo::midi::Event;
using tavlo::midi::packMessage;
using tavlo::midiExport::DrumMap;

namespace {

// Returns the full path because the error messages quote it. The file is closed on return, so it
// can be read straight away.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// An empty result means the file was read without an error. Other exception types are not caught
// and fail the test.
std::string readError(const QString& path)
{
    try {
        tavlo::midiExport::readDrumMap(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

// Only a note-on (0x9n) gets velocity 100; note-offs and controllers get 0. The last argument is
// port 1, chosen nonzero so that losing it while a key is rewritten would show.
Event noteEvent(int status, int key, int track, int tick = 0)
{
    Event event;
    event.tick = tick;
    event.message = packMessage(status, key, (status & 0xF0) == 0x90 ? 100 : 0, 1);
    event.track = track;
    return event;
}

// The shift binds tighter than the mask, so this reads the byte above the status and keeps its
// seven data bits.
int keyOf(const Event& event) { return int(event.message >> 8 & 0x7f); }

// Score track 0 is a drum kit, track 1 a guitar.
tavlo::Score drumAndGuitar()
{
    tavlo::Score score;
    score.tracks.resize(2);
    score.tracks[0].name = "Drums";
    score.tracks[0].isPercussion = true;
    score.tracks[1].name = "Guitar";
    return score;
}

// Fills target, mapped and count together, as the file reader does. Sources must be distinct keys
// from 0 to 127, since count goes up once per pair; keys not listed keep the defaults of DrumMap.
DrumMap mapOf(std::initializer_list<std::pair<int, int>> pairs)
{
    DrumMap map;
    for (auto [source, target] : pairs) {
        map.target[std::size_t(source)] = target;
        map.mapped[std::size_t(source)] = true;
        ++map.count;
    }
    return map;
}

}  // namespace

// Spaces around the numbers and empty lines are accepted. Keys without a line map to themselves
// but are not marked as mapped, so key 37 gives 37 and false; splitting off unmapped notes depends
// on that difference.
TEST(DrumMapFile, ReadsTrimmedPairsAndKeepsOtherNotes)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "Kit.txt", " 38 = 40 \n\n36=35\n");
    const DrumMap map = tavlo::midiExport::readDrumMap(path);
    EXPECT_EQ(map.name, "Kit.txt");
    EXPECT_EQ(map.count, 2);
    for (int key = 0; key < 128; ++key) {
        const int expected = key == 38 ? 40 : key == 36 ? 35 : key;
        EXPECT_EQ(map.target[std::size_t(key)], expected) << key;
        EXPECT_EQ(map.mapped[std::size_t(key)], key == 36 || key == 38) << key;
    }
}

// Line numbers count from one and include blank lines, so the third line of "\n  \n36\n" is the
// one named. A repeated source is an error even with the same target, both sides must be 0 to 127,
// and there is no comment syntax.
TEST(DrumMapFile, BadLinesNameTheirLine)
{
    struct Case {
        QByteArray content;
        int line;
    };
    const std::vector<Case> cases = {
        {"36=35\n36=35\n", 2}, {"36=35=1\n", 1}, {"36=\n", 1},     {"#36=35\n", 1}, {"128=1\n", 1},
        {"-1=5\n", 1},         {"1=128\n", 1},   {"\n  \n36\n", 3}, {"x=1\n", 1},    {"40=41\n\n36=a\n", 3},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = writeFile(dir, "Bad.txt", c.content);
        EXPECT_EQ(readError(path), QStringLiteral("%1:%2: invalid MIDI mapping").arg(path).arg(c.line).toStdString())
            << c.content.toStdString();
    }
}

TEST(DrumMapFile, UnreadableFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.txt");
    // A file that cannot be opened has its own message without a line number.
    EXPECT_EQ(readError(path), "Cannot open drum map: " + path.toStdString());
}

// Good maps and errors both come in file name order. The .md file and the folder named E.txt are
// passed over silently, and the messages are joined by a line break with none at the end.
TEST(DrumMapFolder, SkipsBadFilesAndCollectsTheirErrors)
{
    QTemporaryDir dir;
    writeFile(dir, "B.txt", "36=35\n");
    const QString bad1 = writeFile(dir, "A.txt", "36\n");
    const QString bad2 = writeFile(dir, "C.txt", "\n200=1\n");
    writeFile(dir, "D.txt", "38=40\n");
    writeFile(dir, "notes.md", "not a map\n");
    QDir(dir.path()).mkdir("E.txt");
    QString errors;
    const auto maps = tavlo::midiExport::loadDrumMaps(dir.path(), &errors);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].name, "B.txt");
    EXPECT_EQ(maps[1].name, "D.txt");
    EXPECT_EQ(errors, QStringLiteral("%1:1: invalid MIDI mapping\n%2:2: invalid MIDI mapping").arg(bad1, bad2));

    // The error text is optional, and a folder that does not exist counts as empty, not as an
    // error.
    EXPECT_EQ(tavlo::midiExport::loadDrumMaps(dir.path(), nullptr).size(), 2u);
    QString none;
    EXPECT_TRUE(tavlo::midiExport::loadDrumMaps(dir.filePath("absent"), &none).empty());
    EXPECT_TRUE(none.isEmpty());
}

TEST(DrumMapFolder, ShippedMapsLoad)
{
    // The macro must be a string literal supplied by the build, since it is joined to the rest of
    // the path at compile time.
    const QString folder = QStringLiteral(TAVLO_TEST_SOURCE_DIR "/../assets/drums");
    const QStringList files = QDir(folder).entryList({"*.txt"}, QDir::Files);
    // Without this an empty listing would let the checks below pass on no files.
    ASSERT_FALSE(files.isEmpty());
    QString errors;
    const auto maps = tavlo::midiExport::loadDrumMaps(folder, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_EQ(maps.size(), std::size_t(files.size()));
    for (const DrumMap& map : maps) {
        EXPECT_GE(map.count, 1) << map.name.toStdString();
        // The dialog leaves a file of this name out of its combo, so a shipped map called that
        // could not be chosen.
        EXPECT_NE(QFileInfo(map.name).completeBaseName(), "General MIDI");
    }
}

TEST(DrumMapApply, RenumbersPercussionNotesOnly)
{
    const tavlo::Score score = drumAndGuitar();
    tavlo::midi::Sequence sequence;
    sequence.trackNames = {"Drums", "Guitar"};
    // The controller number equals the mapped key 36, so renumbering by data byte alone, without
    // looking at the message type, would change this event.
    Event control = noteEvent(0xB9, 36, 0);
    sequence.ownEvents = {noteEvent(0x99, 36, 0), noteEvent(0x89, 36, 0, 10), control,
                          noteEvent(0x90, 36, 1), noteEvent(0x80, 36, 1, 10), noteEvent(0x99, 42, 0)};
    std::vector<int> trackMap{0, 1};
    tavlo::midiExport::applyDrumMap(sequence, score, mapOf({{36, 35}}), trackMap, false);
    const std::vector<int> keys = {35, 35, 36, 36, 36, 42};
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keyOf(sequence.ownEvents[i]), keys[i]) << i;
    EXPECT_EQ(sequence.ownEvents[2], control);
    // Above the key lie the velocity and then the port, so the expected value is 100 + 256 = 356.
    EXPECT_EQ(sequence.ownEvents[0].message >> 16, (100u | 1u << 8)); // velocity and port stay
    EXPECT_EQ(sequence.trackNames.size(), 2u);
}

// Unmapped notes move to a new track per source track, not per key: 42 and 44 from track 0 share
// track 3, while 42 from track 2 goes to track 4. The new tracks are appended, so existing indexes
// stay valid, and note-offs follow their note-ons.
TEST(DrumMapApply, SplitUnmappedMakesOneTrackPerTrack)
{
    const tavlo::Score score = drumAndGuitar();
    tavlo::midi::Sequence sequence;
    // Sequence track 2 was split off the drum track at a program change.
    sequence.trackNames = {"Drums", "Guitar", "Drums (Program 2)"};
    sequence.ownEvents = {noteEvent(0x99, 42, 0),     noteEvent(0x99, 36, 0),     noteEvent(0x89, 42, 0, 5),
                          noteEvent(0x99, 44, 0, 6),  noteEvent(0x90, 42, 1, 7),  noteEvent(0x99, 42, 2, 8),
                          noteEvent(0x89, 42, 2, 9)};
    std::vector<int> trackMap{0, 1, 0};
    tavlo::midiExport::applyDrumMap(sequence, score, mapOf({{36, 35}}), trackMap, true);
    EXPECT_EQ(sequence.trackNames, (std::vector<std::string>{"Drums", "Guitar", "Drums (Program 2)", "Drums (Unmapped)",
                                                             "Drums (Program 2) (Unmapped)"}));
    // trackMap grows along with trackNames; both new tracks lead back to score track 0, the drum
    // kit.
    EXPECT_EQ(trackMap, (std::vector<int>{0, 1, 0, 0, 0}));
    const std::vector<int> tracks = {3, 0, 3, 3, 1, 4, 4};
    const std::vector<int> keys = {42, 35, 42, 44, 42, 42, 42};
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(sequence.ownEvents[i].track, tracks[i]) << i;
        EXPECT_EQ(keyOf(sequence.ownEvents[i]), keys[i]) << i;
    }
}

// A map with count 0 turns splitting off, so note 42 stays on its track although nothing maps it.
// With 42=44 every note is mapped, and no empty extra track is made.
TEST(DrumMapApply, EmptyMapOrMappedOnlyMakesNoTrack)
{
    const tavlo::Score score = drumAndGuitar();
    for (const DrumMap& map : {DrumMap{}, mapOf({{42, 44}})}) {
        tavlo::midi::Sequence sequence;
        sequence.trackNames = {"Drums"};
        sequence.ownEvents = {noteEvent(0x99, 42, 0), noteEvent(0x89, 42, 0, 4)};
        std::vector<int> trackMap{0};
        tavlo::midiExport::applyDrumMap(sequence, score, map, trackMap, true);
        EXPECT_EQ(sequence.trackNames.size(), 1u);
        EXPECT_EQ(trackMap.size(), 1u);
        for (const Event& event : sequence.ownEvents) {
            EXPECT_EQ(event.track, 0);
            EXPECT_EQ(keyOf(event), map.count ? 44 : 42);
        }
    }
}
