// The drum pattern library functions: naming, the validity rule, damaged
// files, installing the factory file, and the shipped factory library.

#include "edit/clipboardedit.h"
#include "edit_documents.h"
#include "gp/gp.h"
#include "model/reader.h"
#include "panes/drumpatterns.h"
#include "panes/percussionpads.h"
#include "model/access.h"
#include "document_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Compared word for word with the exception text, so a change of wording has to be made in both
// places.
const char* ruleText = "Drum Patterns.gp5 must contain exactly one drum track with at least one bar. "
                       "Keep other tracks in a separate score.";

// Builds the smallest library the rule accepts: each bar of the first track holds one whole-note
// beat with a single note. Passing more than one track gives a document that must be refused,
// although all its tracks are percussion. The timeline is rebuilt last, once the beats are in
// place.
Json drumLibrary(int bars, int tracks = 1)
{
    Json document = documentWith(bars, tracks);
    for (Json& track : tavlo::test::songTracks(document))
        track["isPercussionTrack"] = true;
    for (int b = 0; b < bars; ++b) {
        Json& beats = beatsOf(document, 0, b);
        beats = Json::array({beat(duration(1), 1, {note(6, 36)})});
    }
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// The bar index counts from 0 and its header must already exist. Starting from the default object
// fills in the marker's other fields.
void setMarker(Json& document, int bar, const std::string& title)
{
    Json marker = tavlo::gp::defaultObject("Marker");
    marker["title"] = title;
    document["song"]["measureHeaders"][size_t(bar)]["marker"] = std::move(marker);
}

// Opening for writing truncates, so a second call with the same name replaces the file. The data
// is flushed when the QFile goes out of scope, before the caller gets to read the path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Turns an exception into its message so that the wording can be compared; a run without one gives
// "no failure".
std::string failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

// A file that cannot be opened reads as empty, so an empty result does not prove that the file
// exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString shippedLibrary()
{
    return QStringLiteral(TAVLO_BUILT_ASSETS "/drum-patterns.dat");
}

}  // namespace

TEST(DrumPatternLibrary, NamesComeFromTrimmedMarkersElseTheBarNumber)
{
    QTemporaryDir dir;
    Json document = drumLibrary(4);
    // A marker of blanks counts as no name and " Groove " loses its blanks. The number is the
    // bar's position, not a count of unnamed bars, so the bar after "Groove" is "Pattern 4".
    setMarker(document, 1, "   ");
    setMarker(document, 2, " Groove ");
    const QString path = write(dir, QStringLiteral("Drum Patterns.gp5"), tavlo::gp::encode(document));
    const tavlo::DrumPatternList list = tavlo::listDrumPatterns(path);
    EXPECT_EQ(list.names, (QStringList{"Pattern 1", "Pattern 2", "Groove", "Pattern 4"}));
    ASSERT_TRUE(list.measures.is_array());
    EXPECT_EQ(list.measures.size(), 4u);
}

TEST(DrumPatternLibrary, TheRuleRefusesOtherScoresAndDamagedFilesThrow)
{
    QTemporaryDir dir;
    Json guitarTrack = drumLibrary(2);
    tavlo::trackRecord(guitarTrack, 0)["isPercussionTrack"] = false;
    struct Case {
        const char* what;
        Json document;
    } files[] = {{"two tracks", drumLibrary(2, 2)}, {"a guitar track", guitarTrack}};
    for (const Case& c : files) {
        const QString path = write(dir, QStringLiteral("lib.gp5"), tavlo::gp::encode(c.document));
        EXPECT_EQ(failure([&] { tavlo::listDrumPatterns(path); }), ruleText) << c.what;
    }
    // These two cases go straight to the check without being encoded to a file. A missing
    // percussion flag must be refused just like a false one.
    Json noBars = drumLibrary(1);
    tavlo::trackRecord(noBars, 0)["measures"] = Json::array();
    EXPECT_EQ(failure([&] { tavlo::drumPatternMeasures(noBars); }), ruleText);
    Json noFlag = drumLibrary(1);
    tavlo::trackRecord(noFlag, 0).erase("isPercussionTrack");
    EXPECT_EQ(failure([&] { tavlo::drumPatternMeasures(noFlag); }), ruleText);

    QByteArray damaged = tavlo::gp::encode(drumLibrary(3));
    // Half a file must fail to read, but the exact message is left open, so the test only asks for
    // some failure. The same goes for a file that is not there.
    damaged.truncate(damaged.size() / 2);
    const QString cut = write(dir, QStringLiteral("cut.gp5"), damaged);
    EXPECT_NE(failure([&] { tavlo::listDrumPatterns(cut); }), "no failure");
    EXPECT_NE(failure([&] { tavlo::listDrumPatterns(dir.filePath(QStringLiteral("missing.gp5"))); }), "no failure");
}

TEST(DrumPatternLibrary, InstallingTheFactoryFileChecksItFirst)
{
    QTemporaryDir assets;
    QTemporaryDir home;
    const QString target = home.filePath(QStringLiteral("Drum Patterns.gp5"));
    // A missing factory file and an empty one give different messages, and neither attempt may
    // create the target.
    EXPECT_EQ(failure([&] { tavlo::installFactoryDrumPatterns(assets.path(), target, false); }),
              "Cannot open the factory drum patterns.");
    write(assets, QStringLiteral("drum-patterns.dat"), QByteArray());
    EXPECT_EQ(failure([&] { tavlo::installFactoryDrumPatterns(assets.path(), target, false); }),
              "Cannot read the factory drum patterns.");
    EXPECT_FALSE(QFile::exists(target));

    write(home, QStringLiteral("Drum Patterns.gp5"), "user bytes");
    // With overwriting allowed, a factory file that breaks the rule must still leave the user's
    // bytes alone. This holds only if the check comes before the target is touched.
    write(assets, QStringLiteral("drum-patterns.dat"), tavlo::gp::encode(drumLibrary(2, 2)));
    EXPECT_EQ(failure([&] { tavlo::installFactoryDrumPatterns(assets.path(), target, true); }), ruleText);
    EXPECT_EQ(readAll(target), QByteArray("user bytes"));

    const QByteArray good = tavlo::gp::encode(drumLibrary(3));
    write(assets, QStringLiteral("drum-patterns.dat"), good);
    // The last argument decides about an existing target: false keeps it, true replaces it. With
    // no target there, false installs the file as well.
    tavlo::installFactoryDrumPatterns(assets.path(), target, false);  // present: kept
    EXPECT_EQ(readAll(target), QByteArray("user bytes"));
    tavlo::installFactoryDrumPatterns(assets.path(), target, true);
    EXPECT_EQ(readAll(target), good);
    QFile::remove(target);
    tavlo::installFactoryDrumPatterns(assets.path(), target, false);
    EXPECT_EQ(readAll(target), good);
}

TEST(ShippedDrumPatterns, DecodeAndHoldOneFullBarGroovePerNamedBar)
{
    const QString path = shippedLibrary();
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    const Json document = tavlo::gp::decode(readAll(path));
    const Json& measures = tavlo::drumPatternMeasures(document);
    EXPECT_GE(measures.size(), 20u);
    const tavlo::DrumPatternList list = tavlo::listDrumPatterns(path);
    // A set drops duplicates, so equal sizes mean that every name is unique.
    EXPECT_EQ(QSet<QString>(list.names.begin(), list.names.end()).size(), list.names.size());
    for (const Json& header : document["song"]["measureHeaders"]) {
        ASSERT_TRUE(header.at("marker").is_object());
        EXPECT_FALSE(QString::fromStdString(header["marker"]["title"].get<std::string>()).trimmed().isEmpty());
    }

    const tavlo::Score score = tavlo::Reader::fromDocument(document);
    ASSERT_EQ(score.tracks.size(), 1u);
    const tavlo::Track& track = score.tracks[0];
    EXPECT_TRUE(track.isPercussion);
    for (const tavlo::Bar& bar : track.bars) {
        EXPECT_EQ(bar.numerator, 4);
        EXPECT_EQ(bar.denominator, 4);
        long filled = 0;
        for (const tavlo::Beat& beat : bar.beats) {
            // Only filled beats of the first voice count towards the length of the bar.
            if (beat.voice != 0 || beat.status == 0)
                continue;
            filled += beat.ticks;
            std::set<int> strings;
            for (const tavlo::Note& note : beat.notes) {
                EXPECT_GE(note.fret, 35);
                EXPECT_LE(note.fret, 81);
                EXPECT_GE(note.string, 1);
                EXPECT_LE(note.string, 6);
                // insert() reports false when the string is already in the set, which is started
                // afresh for each beat.
                EXPECT_TRUE(strings.insert(note.string).second) << "two notes on one string";
            }
        }
        // The ticks must add up exactly, so a groove may neither leave a gap nor overrun its bar.
        EXPECT_EQ(filled, bar.length) << bar.headerIndex;
    }
}

TEST(ShippedDrumPatterns, EveryPatternPastesIntoASixStringDrumTrackAndThePadsPage)
{
    const tavlo::DrumPatternList list = tavlo::listDrumPatterns(shippedLibrary());
    Json target = documentWith(3);
    tavlo::trackRecord(target, 0)["isPercussionTrack"] = true;
    for (int p = 0; p < int(list.names.size()); ++p) {
        // A pattern is a single bar, yet two measures are expected back from this range.
        const auto bars = tavlo::editing::patternMeasures(list.measures, p, target["song"], 0, 1, 2);
        EXPECT_EQ(bars.size(), 2u) << p;
    }
    Json narrow = target;
    Json& strings = tavlo::trackRecord(narrow, 0)["strings"];
    // Cuts a copy of the target to its first four strings. Pattern 0 must then be refused with a
    // message rather than lose notes.
    strings.erase(strings.begin() + 4, strings.end());
    EXPECT_EQ(failure([&] { tavlo::editing::patternMeasures(list.measures, 0, narrow["song"], 0, 0, 0); }),
              "The destination drum track has too few strings for this pattern.");

    QTemporaryDir dir;
    PercussionPads pads(dir.filePath(QStringLiteral("TavloGuitar.ini")));
    pads.percussionTrack = true;
    // Pattern mode gets its names through this callback, so it is set before the mode is switched
    // on.
    pads.onRefreshPatterns = [&] { pads.patternNames = list.names; };
    pads.togglePatternMode();
    EXPECT_FALSE(pads.nextButton->isHidden());
    // A page shows 16 pads, so one click moves the start to 16 and the first pad shows the
    // seventeenth name. The library therefore needs more than 16 patterns.
    pads.nextButton->click();
    EXPECT_EQ(pads.pageStart, 16);
    EXPECT_EQ(pads.pads[0]->text(), list.names[16]);
}
