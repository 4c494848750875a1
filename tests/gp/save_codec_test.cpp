// Save checks, verification and GP5 forms through the real GP5 writer and
// comparing decode, on small documents.

#include "gp/barwriter.h"
#include "gp/checks.h"
#include "gp/gp.h"
#include "gp/gp5forms.h"
#include "gp/save.h"
#include "gp/verify.h"

#include "save_fixtures.h"
#include "model/access.h"
#include "document_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

using tavlo::Json;
using namespace tavlo::test;
namespace gp = tavlo::gp;

namespace {

template <class F>
std::string failure(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The first beat holds string 3 before string 1 on purpose. Reading back and comparing put notes
// in string order, so the note that note0 returns has index 1 there.
Json leadDocument()
{
    Json doc = document({track("Lead", {64, 59, 55, 50, 45, 40}, 2), track("Bass", {43, 38, 33, 28}, 2)});
    beatAt(doc, 0, 0, 0, 0)["notes"] = Json::array({note(3, 5), note(1, 0)});
    beatAt(doc, 1, 1, 0, 2)["notes"] = Json::array({note(4, 3)});
    return doc;
}

Json& note0(Json& doc)
{
    return beatAt(doc, 0, 0, 0, 0)["notes"][0]; // string 3
}

TEST(SaveCodec, EncodeRunsTheChecks)
{
    Json doc = leadDocument();
    const QByteArray bytes = gp::encode(doc);
    // The first byte holds the length of the version text, so the 24 characters start at offset 1.
    EXPECT_EQ(bytes.mid(1, 24), "FICHIER GUITAR PRO v5.10");
    note0(doc)["value"] = 100;
    // rfind with position 0 returns 0 only when the message starts with this text, so the rest of
    // the message is left to the table tests.
    EXPECT_EQ(failure([&] { gp::encode(doc); }).rfind("Track 1 (Lead), bar 1, voice 1, beat 1, string 3: fret 100", 0),
              0u);
    doc = leadDocument();
    beatAt(doc, 0, 0, 0, 0)["notes"].push_back(note(3, 1));
    EXPECT_EQ(failure([&] { gp::encode(doc); }).rfind("Track 1 (Lead), bar 1, voice 1, beat 1: multiple notes", 0),
              0u);
    // The document itself is never changed by an encode.
    doc = leadDocument();
    // Saving gives such a harmonic its pitch and octave, so an encode that worked on the caller's
    // document would show up here.
    note0(doc)["effect"]["harmonic"] = gp::defaultObject("ArtificialHarmonic");
    const Json before = doc;
    gp::encode(doc);
    EXPECT_EQ(doc, before);
}

TEST(SaveCodec, VelocityIsReportedWithItsPlace)
{
    QTemporaryDir dir;
    Json doc = leadDocument();
    // A single note keeps index 0 in the reported path. With the second note of leadDocument it
    // would be index 1.
    beatAt(doc, 0, 0, 0, 0)["notes"] = Json::array({note(3, 5)});
    note0(doc)["velocity"] = 100;
    Json problem;
    const std::string message = failure([&] {
        gp::saveFile(doc, dir.filePath("out.gp5"), {}, &problem, false, 1, false);
    });
    // The pitch and structure checks pass. The loss appears only when the encoded bytes are
    // decoded and compared: velocity 100 comes back as 95.
    EXPECT_EQ(message, "Unable to save GP5 file. The saved data did not match the current score.\n\nLocation: Track 1 "
                       "(Lead), bar 1, voice 1, beat 1, string 3\nProperty: note velocity\nIn the editor: 100\nAfter "
                       "GP5 encoding: 95\n\nThe destination file was not changed. Your unsaved edits are still in "
                       "the editor.");
    EXPECT_EQ(problem, Json({{"message", message},
                             {"path", "/tracks/0/measures/0/voices/0/beats/0/notes/0/velocity"},
                             {"track", 0},
                             {"bar", 0},
                             {"voice", 0},
                             {"beat", 0},
                             {"string", 3}}));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.gp5")));
}

// An empty location means that the bytes must verify; otherwise the four texts are the parts of
// the expected message.
struct VerifyCase {
    const char* name;
    std::function<void(Json& doc)> edit;
    std::string location = {}; // "" when the bytes are equivalent
    std::string property = {};
    std::string before = {};
    std::string after = {};
};

TEST(SaveCodec, VerificationTable)
{
    const std::vector<VerifyCase> cases = {
        {"unchanged", [](Json&) {}, ""},
        {"notes in another string order", [](Json& d) { std::swap(note0(d), beatAt(d, 0, 0, 0, 0)["notes"][1]); },
         ""},
        {"slides in another order",
         [](Json& d) {
             note0(d)["effect"]["slides"] = {{{"$enum", "SlideType"}, {"value", -1}},
                                             {{"$enum", "SlideType"}, {"value", 2}}};
         },
         ""},
        {"another source version", [](Json& d) { d["song"]["versionTuple"] = {4, 0, 6}; }, ""},
        {"channels equal modulo 16",
         [](Json& d) {
             // 18 counts as 2 and 35 as 3 when channels are compared, as both lie in 0..63.
             tavlo::trackRecord(d, 1)["channel"]["channel"] = 18;
             tavlo::trackRecord(d, 1)["channel"]["effectChannel"] = 35;
         },
         ""},
        {"values in their GP5 forms",
         [](Json& d) {
             // The verifier is handed the song as edited, without these conversions, and must
             // still accept what the writer made of them.
             tavlo::trackRecord(d, 0)["clefTranspose"] = nullptr;
             beatAt(d, 0, 0, 0, 1)["effect"]["mixTableChange"] = gp::defaultObject("MixTableChange");
             beatAt(d, 0, 0, 0, 1)["effect"]["mixTableChange"]["_gpifOffset"] = 0.4;
             note0(d)["effect"]["harmonic"] = gp::defaultObject("ArtificialHarmonic");
         },
         ""},
        {"duration",
         [](Json& d) {
             beatAt(d, 1, 1, 0, 1)["duration"]["value"] = 3;
             restart(d["song"]);
         },
         "Track 2 (Bass), bar 2, voice 1, beat 2", "written note duration", "3", "2"},
        {"fret",
         [](Json& d) {
             // On a pitched track fret 120 on string 3 would give 55 + 120 = 175 and be refused
             // before anything is encoded. As percussion it passes the pitch check, so the
             // comparison gets to find the loss.
             tavlo::trackRecord(d, 0)["isPercussionTrack"] = true;
             note0(d)["value"] = 120;
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 3", "fret / drum pitch", "120", "0"},
        {"header field", [](Json& d) { d["song"]["measureHeaders"][1]["number"] = 7; }, "bar 2", "number", "7", "2"},
        {"song field",
         [](Json& d) {
             // The version is left out of the comparison, so the difference reported is the tempo
             // flag, not the changed version.
             d["song"]["versionTuple"] = {5, 0, 0};
             d["song"]["hideTempo"] = true;
         },
         "Song settings", "hide tempo", "true", "false"},
        {"long value",
         [](Json& d) { note0(d)["remark"] = std::string(300, 'r'); },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 3", "remark", std::string("\"") + std::string(176, 'r') + "...",
         "(not present)"},
        {"slide GP5 cannot store",
         [](Json& d) { note0(d)["effect"]["slides"] = {{{"$enum", "SlideType"}, {"value", 5}}}; },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 3", "slide effects",
         "{\"$enum\":\"SlideType\",\"value\":5}", "(not present)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json doc = leadDocument();
        c.edit(doc);
        // Encoding must succeed even for the cases that fail later: the writer accepts these
        // values, and only the decoded result shows what was lost.
        const QByteArray bytes = gp::encodeChecked(doc, nullptr);
        gp::SaveVerification quiet{doc.at("song"), Json(), std::string(), nullptr};
        // With false as last argument a difference is returned as false; with true, below, the
        // same difference is thrown with its message.
        EXPECT_EQ(gp::verifySavedBytes(quiet, bytes, false), c.location.empty());
        Json problem = Json::object();
        gp::SaveVerification reporting{doc.at("song"), Json(), std::string(), &problem};
        const std::string message = failure([&] { gp::verifySavedBytes(reporting, bytes, true); });
        if (c.location.empty()) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(problem, Json::object());
            // Hash and version are results of a successful verification. The version is that of
            // the encoded file, even where the song names another.
            EXPECT_EQ(reporting.sha256,
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString());
            EXPECT_EQ(reporting.version, Json::array({5, 1, 0}));
            EXPECT_EQ(quiet.sha256, reporting.sha256);
        } else {
            EXPECT_EQ(message,
                      "Unable to save GP5 file. The saved data did not match the current score.\n\nLocation: " +
                          c.location + "\nProperty: " + c.property + "\nIn the editor: " + c.before +
                          "\nAfter GP5 encoding: " + c.after +
                          "\n\nThe destination file was not changed. Your unsaved edits are still in the editor.");
            EXPECT_EQ(problem.value("message", ""), message);
            // After a mismatch the hash stays empty, so a caller cannot take these bytes for
            // verified ones.
            EXPECT_TRUE(quiet.sha256.empty());
        }
    }
}

TEST(SaveCodec, OversizedBytesAreRefused)
{
    Json doc = leadDocument();
    gp::SaveVerification v{doc.at("song"), Json(), std::string(), nullptr};
    // 128 * 1024 * 1024 + 1, one byte over the limit. This throws although the last argument is
    // false, unlike a mismatch.
    QByteArray huge(134217729, '\0');
    EXPECT_EQ(failure([&] { gp::verifySavedBytes(v, huge, false); }), "Score exceeds 128 MB limit");
}

struct RefusalCase {
    const char* name;
    std::function<void(Json& doc)> edit;
    std::string message;
    // A string of -1 stands for a fault of the beat. An empty object stands for a refusal without
    // a place.
    Json record;
};

TEST(SaveCodec, WriterRefusalsAreLocated)
{
    // These two strings hide the fixture functions note() and beat() inside this test, so the
    // cases edit existing notes and beats or copy them.
    const std::string note = ". Correct this note before saving. The destination file was not changed.";
    const std::string beat = ". Correct this beat before saving. The destination file was not changed.";
    auto effect = [](const char* type) { return gp::defaultObject(type); };
    const std::vector<RefusalCase> cases = {
        {"trill fret 200",
         [&](Json& d) {
             note0(d)["effect"]["trill"] = effect("TrillEffect");
             note0(d)["effect"]["trill"]["fret"] = 200;
             note0(d)["effect"]["trill"]["duration"]["value"] = 16;
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 3: GP5 integer is outside the format range" + note,
         {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 3}}},
        {"tuplet enters 4", [](Json& d) { beatAt(d, 0, 0, 0, 1)["duration"]["tuplet"]["enters"] = 4; },
         "Track 1 (Lead), bar 1, voice 1, beat 2: Unsupported tuplet" + beat,
         {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 1}, {"string", -1}}},
        {"duration 256 in a later bar",
         [](Json& d) {
             // Copies a complete beat into the second voice first, so that the duration set next
             // is the only thing wrong with it.
             beatAt(d, 1, 1, 1, 0) = beatAt(d, 1, 1, 0, 0);
             beatAt(d, 1, 1, 1, 0)["duration"]["value"] = 256;
         },
         "Track 2 (Bass), bar 2, voice 2, beat 1: Invalid note duration" + beat,
         {{"track", 1}, {"bar", 1}, {"voice", 1}, {"beat", 0}, {"string", -1}}},
        {"grace duration 0",
         [&](Json& d) {
             // Index 1 in the list is the note on string 1. The place is given by string number,
             // not by position in the list.
             beatAt(d, 0, 0, 0, 0)["notes"][1]["effect"]["grace"] = effect("GraceEffect");
             beatAt(d, 0, 0, 0, 0)["notes"][1]["effect"]["grace"]["duration"] = 0;
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: Invalid grace duration" + note,
         {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 1}}},
        {"live grace note with fret -1",
         [&](Json& d) {
             // A grace note marked dead may store -1 and is saved with fret 0, as a later test
             // shows. This one is not dead, so the value is refused.
             note0(d)["effect"]["grace"] = effect("GraceEffect");
             note0(d)["effect"]["grace"]["fret"] = -1;
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 3: GP5 integer is outside the format range" + note,
         {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 3}}},
        {"tremolo picking 4",
         [&](Json& d) {
             beatAt(d, 1, 1, 0, 2)["notes"][0]["effect"]["tremoloPicking"] = effect("TremoloPickingEffect");
         },
         "Track 2 (Bass), bar 2, voice 1, beat 3, string 4: Invalid tremolo picking" + note,
         {{"track", 1}, {"bar", 1}, {"voice", 0}, {"beat", 2}, {"string", 4}}},
        {"beat failure before a note failure",
         [&](Json& d) {
             // Both the stroke and the velocity of a note in the same beat are out of range. The
             // beat's own fault is reported, with string -1.
             beatAt(d, 0, 0, 0, 0)["effect"]["stroke"] = {{"$type", "BeatStroke"},
                                                          {"direction", {{"$enum", "BeatStrokeDirection"}, {"value", 1}}},
                                                          {"value", -4}};
             note0(d)["velocity"] = 5000;
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1: GP5 integer is outside the format range" + beat,
         {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", -1}}},
        {"bar order: earlier bar of a later track first",
         [&](Json& d) {
             // Going track by track would meet track 1, bar 2 first. The fault reported is the
             // first in file order, where bar 1 of all tracks comes before bar 2, and that must
             // hold for the worker threads as well.
             beatAt(d, 1, 0, 0, 3)["duration"]["value"] = 256;
             beatAt(d, 0, 1, 0, 0)["duration"]["value"] = 256;
         },
         "Track 2 (Bass), bar 1, voice 1, beat 4: Invalid note duration" + beat,
         {{"track", 1}, {"bar", 0}, {"voice", 0}, {"beat", 3}, {"string", -1}}},
        {"bar order: an unlocated fault of an earlier bar first",
         [](Json& d) {
             const Json quarter = beatAt(d, 1, 0, 0, 0);
             Json& beats = tavlo::measureRecord(d, 1, 0)["voices"][1]["beats"];
             beats = Json::array();
             // 4097 beats break the limit on the beat count, which is not tied to one beat and so
             // leaves the record empty. It must still win over the fault in bar 2, which does have
             // a place.
             for (int i = 0; i < 4097; ++i)
                 beats.push_back(quarter);
             beatAt(d, 0, 1, 0, 0)["duration"]["value"] = 256;
         },
         "Guitar Pro count exceeds limit", Json::object()},
        {"track values stay unlocated", [](Json& d) { tavlo::trackRecord(d, 1)["name"] = std::string(41, 'n'); },
         "GP5 string would be truncated", Json::object()},
    };
    // Bars coded in file order on one thread, and track by track on workers.
    struct Restore {
        // The thread setting outlives this test, so the destructor puts it back to 0 even when the
        // test body is left early.
        ~Restore() { gp::detail::setBarWriterThreads(0); }
    } restore;
    for (const auto& c : cases)
        for (const int threads : {1, 0}) {
            SCOPED_TRACE(c.name + std::string(threads == 1 ? ", one thread" : ", by track"));
            gp::detail::setBarWriterThreads(threads);
            Json doc = leadDocument();
            c.edit(doc);
            Json problem = Json::object();
            EXPECT_EQ(failure([&] { gp::encodeChecked(doc, &problem); }), c.message);
            EXPECT_EQ(problem, c.record);
            QTemporaryDir dir;
            // Starts as null, unlike the record above, so the refusals without a place show that
            // saveFile itself turns it into an empty object.
            Json saveProblem;
            EXPECT_EQ(failure([&] { gp::saveFile(doc, dir.filePath("x.gp5"), {}, &saveProblem, false, 1, false); }),
                      c.message);
            EXPECT_EQ(saveProblem, c.record);
            EXPECT_FALSE(QFile::exists(dir.filePath("x.gp5")));
        }
}

TEST(SaveCodec, AuthoredGp4ValuesSaveInTheirGp5Forms)
{
    QTemporaryDir dir;
    Json doc = leadDocument();
    doc["song"]["versionTuple"] = {4, 0, 0};
    doc["sourceVersion"] = "FICHIER GUITAR PRO v4.00";
    Json grace = gp::defaultObject("GraceEffect");
    // Dead, so the fret of -1 is accepted and comes back as 0.
    grace["isDead"] = true;
    grace["fret"] = -1;
    note0(doc)["effect"]["grace"] = grace;
    Json& bass = tavlo::trackRecord(doc, 1);
    Json& lead = tavlo::trackRecord(doc, 0);
    bass["clefTranspose"] = bass["clefTransposeSecondary"] = lead["clefTranspose"] = nullptr;
    beatAt(doc, 1, 1, 0, 2)["notes"][0]["effect"]["harmonic"] = gp::defaultObject("ArtificialHarmonic");
    Json change = gp::defaultObject("MixTableChange");
    change["_gpifOffset"] = 0;
    beatAt(doc, 0, 0, 0, 2)["effect"]["mixTableChange"] = change;
    // The object assigned above was copied, so changing it here for the second beat leaves the
    // first at offset 0.
    change["_gpifOffset"] = 0.4;
    change["volume"] = {{"$type", "MixTableItem"}, {"value", 8}, {"duration", 0}, {"allTracks", false}};
    beatAt(doc, 0, 1, 0, 3)["effect"]["mixTableChange"] = change;
    const Json before = doc;

    Json problem;
    const QString out = dir.filePath("out.gp5");
    const Json result = gp::saveFile(doc, out, {}, &problem, false, 1, false);
    EXPECT_EQ(result["verified"], true);
    EXPECT_EQ(result["method"], "native-gp5-writer");
    // A successful save replaces the null record with an empty object.
    EXPECT_EQ(problem, Json::object());
    EXPECT_EQ(doc, before);

    const Json back = gp::readFile(out);
    const Json& tracks = tavlo::test::songTracks(back);
    EXPECT_EQ(tracks[0]["clefTranspose"], 0);
    // A missing transposition is filled in per track: 12 for Bass, 0 for Lead.
    EXPECT_EQ(tracks[1]["clefTranspose"], 12);
    EXPECT_EQ(tracks[1]["clefTransposeSecondary"], 12);
    // Index 1, as the notes come back in string order and this one is on string 3.
    const Json& backGrace = tracks[0]["measures"][0]["voices"][0]["beats"][0]["notes"][1]["effect"]["grace"];
    EXPECT_EQ(backGrace["fret"], 0);
    EXPECT_EQ(backGrace["isDead"], true);
    // The pitch is stored without its octave: 31 mod 12 = 7.
    const Json& harmonic = tracks[1]["measures"][1]["voices"][0]["beats"][2]["notes"][0]["effect"]["harmonic"];
    // E1 (28) + fret 3 = G
    EXPECT_EQ(harmonic["pitch"]["value"], 7);
    EXPECT_EQ(harmonic["octave"], Json({{"$enum", "Octave"}, {"value", 1}}));
    for (const Json* c : {&tracks[0]["measures"][0]["voices"][0]["beats"][2]["effect"]["mixTableChange"],
                          &tracks[0]["measures"][1]["voices"][0]["beats"][3]["effect"]["mixTableChange"]}) {
        // The offset is dropped in saving, whether it was 0 or 0.4, and the wah that the change
        // left at its default is read back with value -1.
        EXPECT_FALSE(c->contains("_gpifOffset"));
        EXPECT_EQ((*c)["wah"], Json({{"$type", "WahEffect"}, {"value", -1}, {"display", false}}));
    }
    Json expected = doc["song"];
    // Converts the copy in place. The authored song still has the null transpositions and the
    // offsets, which the file does not hold.
    gp::gp5FormSong(expected);
    EXPECT_EQ(gp::normaliseForCompare(back["song"]), gp::normaliseForCompare(expected));
}

TEST(SaveCodec, SavedScoreIsSavedAgainAfterItsFileWasDeleted)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("song.gp5");
    Json doc = leadDocument();
    const Json first = gp::saveFile(doc, file, {}, nullptr, true, 3, false);
    // Puts the document in the state it has after a save: it names the hash and version of a file
    // that is about to disappear.
    doc["sourceSha256"] = first["sha256"];
    doc["song"]["versionTuple"] = first["version"];
    // An assertion, because the second save would prove nothing with the file still there.
    ASSERT_TRUE(QFile::remove(file));
    Json problem;
    const Json again = gp::saveFile(doc, file, file, &problem, true, 3, false);
    EXPECT_EQ(again["method"], "native-gp5-writer");
    // The content did not change, so a fresh encode has to give the same bytes.
    EXPECT_EQ(again["sha256"], first["sha256"]);
    EXPECT_EQ(problem, Json::object());
    // Hidden entries are listed too, so a leftover temporary file would fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"song.gp5"});
}

TEST(SaveCodec, MalformedDocumentsChangeNothing)
{
    // Covers missing parts, wrong types, a bar missing from one track, text that is not valid
    // UTF-8 and a bad field outside the song. Any std::exception will do; what counts is that
    // nothing was changed.
    const std::vector<std::function<void(Json&)>> breakages = {
        [](Json& d) { d.erase("song"); },
        [](Json& d) { tavlo::test::songTracks(d) = 3; },
        [](Json& d) { note0(d)["value"] = "five"; },
        [](Json& d) { beatAt(d, 0, 0, 0, 1).erase("notes"); },
        [](Json& d) { beatAt(d, 0, 0, 0, 1)["duration"] = nullptr; },
        [](Json& d) { d["song"]["measureHeaders"][1]["timeSignature"]["numerator"] = 0; },
        [](Json& d) { tavlo::trackRecord(d, 1)["measures"].erase(1); },
        [](Json& d) { d["song"]["title"] = std::string("\xff\xfe"); },
        [](Json& d) { d["sourceSha256"] = 5; },
    };
    for (std::size_t i = 0; i < breakages.size(); ++i) {
        // The cases have no names, so a failure shows only its index in the list above.
        SCOPED_TRACE(i);
        QTemporaryDir dir;
        const QString target = dir.filePath("x.gp5");
        // An existing target makes a partial or premature write visible: its content must still be
        // "old" after the refusal.
        ASSERT_TRUE(writeBytes(target, "old"));
        Json doc = leadDocument();
        breakages[i](doc);
        const Json before = doc;
        EXPECT_THROW(gp::saveFile(doc, target, target, nullptr, true, 3, true), std::exception);
        EXPECT_EQ(doc, before);
        EXPECT_EQ(fileBytes(target), "old");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"x.gp5"});
    }
}

TEST(SaveCodec, SavesRunConcurrently)
{
    QTemporaryDir dir;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<std::string> results(6);
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        // The index is copied because the loop goes on changing it. The rest is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            Json doc = leadDocument();
            doc["song"]["title"] = "Take " + std::to_string(i);
            if (i % 2)
                note0(doc)["velocity"] = 100; // refused by the verification
            Json problem;
            try {
                // The last argument is true for takes 0 and 3, so it is tried both with a save
                // that succeeds and with one that is refused.
                results[static_cast<std::size_t>(i)] =
                    gp::saveFile(doc, dir.filePath(QString("take%1.gp5").arg(i)), {}, &problem, true, 3, i % 3 == 0)
                        .at("method")
                        .get<std::string>();
            } catch (const std::exception&) {
                // An exception leaving a thread would end the whole process, so the refusal is
                // turned into a result that the main thread compares after the join.
                results[static_cast<std::size_t>(i)] = problem.value("path", "");
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)],
                  i % 2 ? "/tracks/0/measures/0/voices/0/beats/0/notes/1/velocity" : "native-gp5-writer")
            << i;
}

// A tied note continues the note on its string in the previous beat of its
// voice, or in the last beat of the previous bar, or the last note on its
// string earlier in its bar or else in the bar before, when the beats between
// hold other strings only. With no such note (a rest or an empty bar before
// it, or one two bars back) it stays a tie at the fret it stores.
TEST(SaveCodec, TiesReadTheFretOfTheNoteJustBefore)
{
    const Json n5 = note(2, 5);
    // Stores 12 while the note to continue has fret 5, so the fret read back tells whether the tie
    // found it.
    Json tie = note(2, 12);
    tie["type"]["value"] = 2;
    Json rest = beat();
    rest["status"]["value"] = 2;
    const Json other = beat({note(3, 7)});
    struct Case {
        const char* name;
        std::vector<std::vector<Json>> bars; // voice 1 of each bar; an empty list is an empty bar
        // Both count from 0, as do the bar and beat arguments of beatRecord.
        int bar, beat;                       // where the tie is
        int fret;                            // read back for the tie, which stores 12
        int type;                            // 2 tie, 1 plain note
    };
    // The type is 2 in every case: a tie that finds no note stays a tie, so the fret is what tells
    // the cases apart.
    const std::vector<Case> cases = {
        {"the note just before", {{beat({n5}), beat({tie}), rest, rest}}, 0, 1, 5, 2},
        {"the note at the end of the previous bar", {{rest, rest, rest, beat({n5})}, {beat({tie}), rest, rest, rest}}, 1, 0, 5, 2},
        {"a rest between", {{beat({n5}), rest, beat({tie}), rest}}, 0, 2, 12, 2},
        {"the beat before on another string", {{beat({n5}), beat({note(3, 7)}), beat({tie}), rest}}, 0, 2, 5, 2},
        {"an empty bar between", {{rest, rest, rest, beat({n5})}, {}, {beat({tie}), rest, rest, rest}}, 2, 0, 12, 2},
        {"an earlier note of the bar before", {{beat({n5}), other, other, other}, {beat({tie}), rest, rest, rest}}, 1, 0, 5, 2},
        {"later in its bar, a note of the bar before", {{beat({n5}), other, other, other}, {other, beat({tie}), rest, rest}},
         1, 1, 5, 2},
        {"a rest after it in the bar before", {{beat({n5}), rest, other, other}, {beat({tie}), rest, rest, rest}}, 1, 0, 12, 2},
        {"a rest before it in its bar", {{beat({n5}), other, other, other}, {rest, beat({tie}), rest, rest}}, 1, 1, 12, 2},
        {"two bars back", {{beat({n5}), other, other, other}, {other, other, other, other}, {beat({tie}), rest, rest, rest}},
         2, 0, 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One measure per listed bar, so that the loop below finds a place for each.
        Json t = track("Guitar", {64, 59, 55, 50, 45, 40}, int(c.bars.size()));
        Json doc = document({t});
        Json& measures = tavlo::trackRecord(doc, 0)["measures"];
        for (std::size_t m = 0; m < c.bars.size(); ++m)
            measures[m]["voices"][0]["beats"] = Json(c.bars[m]);
        restart(doc["song"]);
        const Json back = gp::decode(gp::encode(doc));
        // The tie is the only note in its beat, so index 0 is enough.
        const Json& read = tavlo::beatRecord(back, 0, c.bar, 0, c.beat)["notes"][0];
        EXPECT_EQ(read["string"], 2);
        EXPECT_EQ(read["value"], c.fret);
        EXPECT_EQ(read["type"]["value"], c.type);
        // The score as read saves, its check reading the ties the same way.
        QTemporaryDir dir;
        Json problem = Json::object();
        EXPECT_EQ(gp::saveFile(back, dir.filePath("ties.gp5"), {}, &problem, false, 1, false)["verified"], true);
    }
}

// A tie with nothing before it on its string, as an editor can leave one
// after a rest, saves (the save's check reads it as the tie it wrote) and
// reopens as the tie it was, at the fret it holds.
TEST(SaveCodec, ATieAfterARestSavesAndReopensAsATie)
{
    Json tie = note(2, 7);
    tie["type"]["value"] = 2;
    Json rest = beat();
    rest["status"]["value"] = 2;
    Json doc = document({track("Guitar")});
    // The note and the tie have the same fret, so the value alone would not show where it came
    // from. The type checked at the end shows that the tie was neither turned into a plain note
    // nor dropped.
    tavlo::measureRecord(doc, 0, 0)["voices"][0]["beats"] = Json::array({beat({note(2, 7)}), rest, beat({tie}), rest});
    restart(doc["song"]);
    QTemporaryDir dir;
    const QString out = dir.filePath("tie.gp5");
    Json problem = Json::object();
    const Json result = gp::saveFile(doc, out, {}, &problem, false, 1, false);
    EXPECT_EQ(result["verified"], true);
    EXPECT_EQ(problem, Json::object());
    const Json back = gp::readFile(out);
    const Json& read = tavlo::beatRecord(back, 0, 0, 0, 2)["notes"][0];
    EXPECT_EQ(read["value"], 7);
    EXPECT_EQ(read["type"]["value"], 2);
}

TEST(SaveCodec, NormaliseForCompare)
{
    Json song = leadDocument()["song"];
    song["versionTuple"] = {3, 0, 0};
    // Port 2 is within 1..4, so channel 20 is reduced to 20 mod 16 = 4. Both conditions, port and
    // channel range, must hold for a channel to be changed.
    song["tracks"][1]["port"] = 2;
    song["tracks"][1]["channel"]["channel"] = 20;
    song["tracks"][1]["channel"]["effectChannel"] = 64; // outside 0..63: kept
    song["tracks"][0]["port"] = 5;
    song["tracks"][0]["channel"]["channel"] = 20; // port outside 1..4: kept
    const Json n = gp::normaliseForCompare(song);
    EXPECT_FALSE(n.contains("versionTuple"));
    EXPECT_EQ(n["tracks"][1]["channel"]["channel"], 4);
    EXPECT_EQ(n["tracks"][1]["channel"]["effectChannel"], 64);
    EXPECT_EQ(n["tracks"][0]["channel"]["channel"], 20);
    const Json& notes = n["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"];
    // Stored as string 3, then string 1; sorting here is what makes the order of notes irrelevant
    // to the verification.
    EXPECT_EQ(notes[0]["string"], 1);
    EXPECT_EQ(notes[1]["string"], 3);
    EXPECT_EQ(n["tracks"][0]["clefTranspose"], 0);
    // Anything but an object is refused, so a malformed song cannot pass as equal to another.
    EXPECT_THROW(gp::normaliseForCompare(Json::array()), Json::type_error);
}

} // namespace
