// Every GP3/GP4/GP5 file of the shared corpus, saved as GP5 and reopened.

#include "corpus.h"

#include "gp/barwriter.h"
#include "gp/gp.h"
#include "gp/gp5forms.h"
#include "gp/save.h"
#include "gp/savehook.h"
#include "gp/verify.h"

#include "save_fixtures.h"
#include "model/access.h"
#include "document_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

using tavlo::Json;
using namespace tavlo::test;
namespace gp = tavlo::gp;

namespace {

// Expected size of one corpus file. The tests hold these numbers against the score reopened from
// the saved GP5, so music lost on reading and music lost on writing both show up here.
struct Reference {
    std::size_t tracks = 0;
    std::size_t bars = 0;
    std::size_t notes = 0;
};

// The list is parsed on the first call and kept for the rest of the run. Keys are folder and file
// name together, such as "gp5/canon.gp5", and a lookup has to be spelled the same way. If two
// lines name the same file, the later one wins.
const std::map<std::string, Reference>& references()
{
    static const std::map<std::string, Reference> refs = [] {
        std::map<std::string, Reference> out;
        std::istringstream in(readText(corpusDir() / "reference.jsonl"));
        std::string line;
        while (std::getline(in, line)) {
            // Json::parse throws on empty text, so a blank line has to be skipped before it gets
            // there.
            if (line.empty())
                continue;
            const Json j = Json::parse(line);
            // at() throws when a key is absent, so an incomplete line stops the loading instead of
            // leaving counts of zero.
            out[j.at("file").get<std::string>()] = {j.at("tracks").get<std::size_t>(), j.at("bars").get<std::size_t>(),
                                                    j.at("notes").get<std::size_t>()};
        }
        return out;
    }();
    return refs;
}

QString qpath(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// Lower-case hex, the text form in which the save result and the document's sourceSha256 hold
// their hashes, so the strings compare directly.
std::string sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Takes the song object, not the whole document. Notes are summed over every voice, so a bar with
// 3 notes in one voice and 2 in another adds 5.
std::size_t noteCount(const Json& song)
{
    std::size_t n = 0;
    for (const Json& t : song.at("tracks"))
        for (const Json& m : t.at("measures"))
            for (const Json& v : m.at("voices"))
                for (const Json& b : v.at("beats"))
                    n += b.at("notes").size();
    return n;
}

// A copy of a corpus file in the folder, opened as the program opens it.
Json openCopy(const QTemporaryDir& dir, const std::string& relative, QString* copy)
{
    *copy = dir.filePath(QString::fromStdString(std::filesystem::path(relative).filename().string()));
    // Saving over the copy leaves the corpus itself untouched. QFile::copy does not overwrite, so
    // the folder must not already hold a file of that name. The check is an EXPECT because ASSERT
    // macros need a function that returns void.
    EXPECT_TRUE(QFile::copy(qpath(corpusDir() / relative), *copy));
    return gp::readScore(*copy).document;
}

// The source path is left empty, so each score goes through the writer even when it was read from
// a GP5 file. The result is then checked three ways: the reported hash and size against the bytes
// on disk, the counts against the reference list, and the whole song against the one that was
// saved.
TEST(SaveCorpus, EveryFileSavesVerifiedAndReopensWithTheSameMusic)
{
    TAVLO_REQUIRE_CORPUS();
    // Counted so that the check after the loops fails when a corpus folder comes back empty or
    // short; otherwise the loops would simply pass with nothing tested.
    int files = 0;
    for (const char* folder : {"gp3", "gp4", "gp5"}) {
        for (const auto& file : corpusFiles(folder)) {
            const std::string relative = std::string(folder) + "/" + file.filename().string();
            SCOPED_TRACE(relative);
            ++files;
            // A new folder for each file makes out.gp5 a new target every time, and it is removed
            // at the end of the iteration.
            QTemporaryDir dir;
            QString copy;
            const Json doc = openCopy(dir, relative, &copy);
            const QString out = dir.filePath("out.gp5");
            // Starts as an array on purpose: the later comparison with an empty object then shows
            // that a successful save resets it. Had it started as an object, an untouched value
            // would pass too.
            Json problem = Json::array();
            Json result;
            // An exception is recorded against this file and the loop goes on, so one score that
            // cannot be saved does not hide the results of the rest.
            try {
                result = gp::saveFile(doc, out, {}, &problem, false, 1, false);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            const QByteArray written = fileBytes(out);
            EXPECT_EQ(result["verified"], true);
            EXPECT_EQ(result["method"], "native-gp5-writer");
            EXPECT_EQ(result["bytes"], written.size());
            EXPECT_EQ(result["sha256"], sha(written));
            EXPECT_EQ(problem, Json::object());

            const Json back = gp::readScore(out).document;
            // A corpus file without an entry in the reference list makes at() throw, which fails
            // the test.
            const Reference& ref = references().at(relative);
            EXPECT_EQ(tavlo::test::songTracks(back).size(), ref.tracks);
            EXPECT_EQ(back["song"]["measureHeaders"].size(), ref.bars);
            EXPECT_EQ(noteCount(back["song"]), ref.notes);
            // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both complete
            // songs on a mismatch.
            EXPECT_TRUE(gp::normaliseForCompare(back["song"]) == gp::normaliseForCompare(doc["song"]));
        }
    }
    EXPECT_EQ(files, 94);
}

// The tracks coded on worker threads and interleaved bar by bar give the
// bytes of the writer that codes every bar in file order on one thread.
TEST(SaveCorpus, TracksCodedInParallelGiveTheOneThreadBytes)
{
    TAVLO_REQUIRE_CORPUS();
    // The thread setting outlives the test, so it is put back to 0 by a destructor, which also
    // runs when readFile throws in the middle of the loop.
    struct Restore {
        ~Restore() { gp::detail::setBarWriterThreads(0); }
    } restore;
    int multiTrack = 0;
    for (const char* folder : {"gp3", "gp4", "gp5", "gpx"}) {
        for (const auto& file : corpusFiles(folder)) {
            SCOPED_TRACE(std::string(folder) + "/" + file.filename().string());
            const Json doc = gp::readFile(qpath(file));
            QByteArray written[3];
            // The one-thread run comes first because written[0] is what the other two runs are
            // compared with.
            const int threads[3] = {1, 2, 0};
            for (int i = 0; i < 3; ++i) {
                gp::detail::setBarWriterThreads(threads[i]);
                // A score the writer refuses still takes part: the exception text stands in for
                // its bytes, so each thread setting has to refuse it with the same message.
                try {
                    written[i] = gp::encode(doc);
                } catch (const std::exception& e) {
                    written[i] = QByteArray("refused: ") + e.what();
                }
            }
            // Hashes are compared instead of the bytes, so a mismatch prints two short strings and
            // not two files.
            EXPECT_EQ(sha(written[1]), sha(written[0]));
            EXPECT_EQ(sha(written[2]), sha(written[0]));
            // A score with one track has nothing to interleave. Only scores with more tracks count
            // here, and the check after the loops asks for more than 10 of them.
            multiTrack += tavlo::test::songTracks(doc).size() > 1 ? 1 : 0;
        }
    }
    EXPECT_GT(multiTrack, 10);
}

// Covers both ways to reuse the bytes of an opened file: saving over it and saving under another
// name with the opened file as the source.
TEST(SaveCorpus, UnchangedGp5FilesAreWrittenBackByteIdentical)
{
    TAVLO_REQUIRE_CORPUS();
    for (const auto& file : corpusFiles("gp5")) {
        const std::string relative = "gp5/" + file.filename().string();
        SCOPED_TRACE(relative);
        QTemporaryDir dir;
        QString copy;
        const Json doc = openCopy(dir, relative, &copy);
        const QByteArray original = fileBytes(copy);
        try {
            // Backups are switched on with a count of 3, yet no .bak may appear, since the new
            // content is identical to the old.
            const Json over = gp::saveFile(doc, copy, copy, nullptr, true, 3, false);
            EXPECT_EQ(over["method"], "original-bytes");
            EXPECT_EQ(over["sha256"], doc["sourceSha256"]);
            EXPECT_EQ(fileBytes(copy), original);
            EXPECT_FALSE(QFile::exists(copy + ".bak"));

            // Works because the save before it left the copy as it was: its hash still matches the
            // document's sourceSha256, so its bytes can be used again.
            const QString other = dir.filePath("other.gp5");
            EXPECT_EQ(gp::saveFile(doc, other, copy, nullptr, false, 1, false)["method"], "original-bytes");
            EXPECT_EQ(fileBytes(other), original);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The source of the first save is unchanged, but it is a GP3 file and the target is GP5, so its
// bytes cannot be reused and the song is encoded. Once the document describes the new file, the
// next save reuses that file's bytes.
TEST(SaveCorpus, Gp3SavedAsGp5IsThenWrittenBackUnchanged)
{
    TAVLO_REQUIRE_CORPUS();
    QTemporaryDir dir;
    QString copy;
    Json doc = openCopy(dir, "gp3/effects.gp3", &copy);
    const QString out = dir.filePath("effects.gp5");
    const Json first = gp::saveFile(doc, out, copy, nullptr, true, 3, false);
    EXPECT_EQ(first["method"], "native-gp5-writer");
    // What the program's save flow stores after a successful save.
    doc["sourceSha256"] = first["sha256"];
    // Hash and version now both belong to the GP5 file. With the GP3 file's hash still in place,
    // the next save would find that out.gp5 does not match the document, the situation
    // OpenedScoreChangedOnDisk shows being refused.
    doc["song"]["versionTuple"] = first["version"];
    const QByteArray bytes = fileBytes(out);
    // Source and target are now the same path, as when a user saves again after the first save.
    const Json second = gp::saveFile(doc, out, out, nullptr, true, 3, false);
    EXPECT_EQ(second["method"], "original-bytes");
    EXPECT_EQ(second["sha256"], first["sha256"]);
    EXPECT_EQ(fileBytes(out), bytes);
    EXPECT_FALSE(QFile::exists(out + ".bak"));
}

TEST(SaveCorpus, OpenedScoreChangedOnDisk)
{
    TAVLO_REQUIRE_CORPUS();
    QTemporaryDir dir;
    QString copy;
    const Json doc = openCopy(dir, "gp5/canon.gp5", &copy);
    // One extra byte at the end is enough, because the document recognises its file by the hash of
    // all the bytes.
    const QByteArray changed = fileBytes(copy) + '\0';
    ASSERT_TRUE(writeBytes(copy, changed));
    try {
        gp::saveFile(doc, copy, copy, nullptr, true, 3, false);
        // Reached only when the save returns normally, so a save that wrongly succeeds is
        // reported.
        ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The opened score changed on disk. Reopen it or use Save As.");
    }
    EXPECT_EQ(fileBytes(copy), changed);
    // Under another name nothing of the changed file is overwritten, so the save goes through. The
    // method shows that the document was encoded and the changed bytes were not copied.
    const Json result = gp::saveFile(doc, dir.filePath("new.gp5"), copy, nullptr, true, 3, false);
    EXPECT_EQ(result["method"], "native-gp5-writer");
}

// Every voice of every bar of a decoded GP5 file holds at least one beat:
// a voice record with a beat count of 0 is the only way to read none.
void expectEveryVoiceHoldsABeat(const Json& song)
{
    // Loops by index so that the message can name the place counted from 1: t = 0, m = 4, v = 1 is
    // reported as track 1, bar 5, voice 2.
    for (std::size_t t = 0; t < song["tracks"].size(); ++t) {
        const Json& measures = song["tracks"][t]["measures"];
        for (std::size_t m = 0; m < measures.size(); ++m)
            for (std::size_t v = 0; v < measures[m]["voices"].size(); ++v)
                EXPECT_FALSE(measures[m]["voices"][v]["beats"].empty())
                    << "track " << t + 1 << ", bar " << m + 1 << ", voice " << v + 1 << " was written without a beat";
    }
}

// Imported scores, whose bars often fill only one voice, save as GP5 files
// whose every voice holds a beat, as real GP5 files do.
TEST(SaveCorpus, ImportedScoresSaveWithABeatInEveryVoice)
{
    TAVLO_REQUIRE_CORPUS();
    int files = 0;
    int withEmptyVoices = 0;
    std::vector<std::string> aligned;
    for (const char* folder : {"gpx", "gp7", "gp8"}) {
        for (const auto& file : corpusFiles(folder)) {
            const std::string relative = std::string(folder) + "/" + file.filename().string();
            SCOPED_TRACE(relative);
            ++files;
            QTemporaryDir dir;
            QString copy;
            Json doc = openCopy(dir, relative, &copy);
            // A tempo change inside a beat is saved on that beat.
            bool between = false;
            bool emptyVoice = false;
            for (const Json& t : tavlo::test::songTracks(doc))
                for (const Json& m : t["measures"])
                    for (const Json& v : m["voices"]) {
                        // Has to be looked up in the opened document, since in the saved file each
                        // voice holds a beat.
                        emptyVoice = emptyVoice || v["beats"].empty();
                        for (const Json& b : v["beats"])
                            if (const Json& mix = b["effect"]["mixTableChange"];
                                mix.is_object() && mix.contains("_gpifOffset"))
                                between = true;
                    }
            if (between)
                aligned.push_back(relative);
            // Counts files, not voices: a score with 30 empty voices adds 1. The test needs more
            // than 40 such files, or it would say little about filling empty voices.
            withEmptyVoices += emptyVoice ? 1 : 0;
            const QString out = dir.filePath("out.gp5");
            Json problem = Json::object();
            try {
                const Json result = gp::saveFile(doc, out, {}, &problem, false, 1, false);
                EXPECT_EQ(result["verified"], true);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            const Json back = gp::readFile(out);
            expectEveryVoiceHoldsABeat(back["song"]);
            // A voice that was empty in the document comes back with a beat, so this holds only
            // because normaliseForCompare makes the two forms equal.
            EXPECT_TRUE(gp::normaliseForCompare(back["song"]) == gp::normaliseForCompare(doc["song"]));
        }
    }
    EXPECT_EQ(files, 86);
    EXPECT_GT(withEmptyVoices, 40) << "the imports should hold empty voices";
    // An exact list: another corpus file with a tempo change inside a beat fails here until it is
    // added.
    EXPECT_EQ(aligned, (std::vector<std::string>{"gp8/beat-tempo-change.gp"}));
}

// A bar emptied in the middle of a score (as Insert Bar leaves one) saves,
// verifies and reads back as a bar whose voices each hold one empty beat.
TEST(SaveCorpus, AnEmptyBarInTheMiddleSavesAndReadsBack)
{
    TAVLO_REQUIRE_CORPUS();
    QTemporaryDir dir;
    QString copy;
    Json doc = openCopy(dir, "gp5/canon.gp5", &copy);
    // Index 1 is bar 2. It is emptied in every track and every voice, so no part of the bar keeps
    // a beat.
    for (Json& t : tavlo::test::songTracks(doc))
        for (Json& v : t["measures"][1]["voices"])
            v["beats"] = Json::array();
    const QString out = dir.filePath("out.gp5");
    Json problem = Json::object();
    // The opened file is passed as the source, but the edited song no longer matches it, so the
    // writer has to be used.
    const Json result = gp::saveFile(doc, out, copy, &problem, false, 1, false);
    EXPECT_EQ(result["method"], "native-gp5-writer");
    EXPECT_EQ(result["verified"], true);
    EXPECT_EQ(problem, Json::object());
    const Json back = gp::readFile(out);
    expectEveryVoiceHoldsABeat(back["song"]);
    // The beat written into an empty voice has to begin where its bar begins, so each one is
    // compared with the start of the bar's header.
    const Json& start = back["song"]["measureHeaders"][1]["start"];
    for (const Json& t : tavlo::test::songTracks(back)) {
        for (const Json& v : t["measures"][1]["voices"]) {
            ASSERT_EQ(v["beats"].size(), 1u);
            EXPECT_EQ(v["beats"][0]["status"]["value"], 0);
            EXPECT_TRUE(v["beats"][0]["notes"].empty());
            EXPECT_EQ(v["beats"][0]["start"], start);
        }
    }
    EXPECT_TRUE(gp::normaliseForCompare(back["song"]) == gp::normaliseForCompare(doc["song"]));
    // Saved again from what was read back, the bytes are the same.
    EXPECT_EQ(gp::encode(back), fileBytes(out));
}

// A simile mark of a GP7 file (bar 2 repeats bar 1, bars 5 and 6 repeat
// bars 3 and 4) is not kept: the bar opens as the empty bar the file stores
// and saves as one, with one empty beat in each voice.
TEST(SaveCorpus, SimileBarsSaveAsEmptyBars)
{
    TAVLO_REQUIRE_CORPUS();
    QTemporaryDir dir;
    QString copy;
    const Json doc = openCopy(dir, "gp7/simile-mark.gp", &copy);
    const Json& measures = tavlo::trackRecord(doc, 0)["measures"];
    // The indexes count from 0, so 1, 4 and 5 are bars 2, 5 and 6.
    for (int bar : {1, 4, 5})
        for (const Json& v : measures[bar]["voices"])
            EXPECT_TRUE(v["beats"].empty()) << "bar " << bar + 1;
    // Bar 1 does hold beats, which rules out that the other bars are empty only because the track
    // was not read.
    EXPECT_FALSE(measures[0]["voices"][0]["beats"].empty());
    const QString out = dir.filePath("out.gp5");
    EXPECT_EQ(gp::saveFile(doc, out, {}, nullptr, false, 1, false)["verified"], true);
    const Json back = gp::readFile(out);
    for (int bar : {1, 4, 5})
        for (const Json& v : tavlo::measureRecord(back, 0, bar)["voices"]) {
            // ASSERT, since the next line reads element 0 and must not run on an empty array.
            ASSERT_EQ(v["beats"].size(), 1u) << "bar " << bar + 1;
            EXPECT_EQ(v["beats"][0]["status"]["value"], 0);
        }
    EXPECT_TRUE(gp::normaliseForCompare(back["song"]) == gp::normaliseForCompare(doc["song"]));
}

// Sets a hook for one scope and clears it on leaving, also when an exception passes through. The
// hook may capture local variables by reference, so declare the guard after them: it is then
// destroyed first, and no later save can call into variables that are gone.
class HookGuard {
public:
    explicit HookGuard(gp::detail::SaveTestHook hook) { gp::detail::setSaveTestHook(std::move(hook)); }
    ~HookGuard() { gp::detail::setSaveTestHook({}); }
};

TEST(SaveCorpus, AnotherProgramChangesTheTargetDuringTheSave)
{
    TAVLO_REQUIRE_CORPUS();
    struct Case {
        // The hook acts only when both the stage and the number of bytes done match, which fixes
        // the exact moment of the change.
        gp::detail::SaveStage stage;
        qint64 after;
        std::function<void(QByteArray&)> change;
        const char* message;
    };
    // The first case flips one bit at byte 1000 before any byte is read again, so the size stays
    // the same. The second appends 4 bytes once 65536 have been read, so the file grows under the
    // reader. The two moments give different messages.
    const std::vector<Case> cases = {
        {gp::detail::SaveStage::NewBytesWritten, 0, [](QByteArray& b) { b[1000] = static_cast<char>(b[1000] ^ 1); },
         "The destination changed on disk. Reopen it or use Save As."},
        {gp::detail::SaveStage::ExistingChunkRead, 65536, [](QByteArray& b) { b += "more"; },
         "The destination changed during saving. Reopen it or use Save As."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        QTemporaryDir dir;
        QString copy;
        const Json doc = openCopy(dir, "gp5/canon.gp5", &copy);
        // The cases depend on this size: after the first 65536 bytes another 62327 are still to be
        // read, so the second change falls in the middle of the reading.
        ASSERT_EQ(QFileInfo(copy).size(), 127863);
        QByteArray theirs;
        HookGuard guard([&](gp::detail::SaveStage stage, qint64 done) {
            // A non-empty theirs means the change was already made. Later calls with the same
            // stage and count then leave the file alone.
            if (stage != c.stage || done != c.after || !theirs.isEmpty())
                return;
            theirs = fileBytes(copy);
            c.change(theirs);
            ASSERT_TRUE(writeBytes(copy, theirs));
        });
        try {
            gp::saveFile(doc, copy, copy, nullptr, false, 1, false);
            ADD_FAILURE() << "saved";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Shows that the hook really fired; without it a stage that is never reached could go
        // unnoticed.
        EXPECT_FALSE(theirs.isEmpty());
        // The other program's bytes must still be there: a refused save may not replace them.
        EXPECT_EQ(fileBytes(copy), theirs);
    }
}

// Values read from GP3 files in forms GP5 stores differently.
TEST(SaveCorpus, Gp3ValuesReopenInTheirGp5Forms)
{
    TAVLO_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        // Collects the values of interest of a song (editor's or reopened).
        std::function<std::vector<Json>(const Json& song)> values;
        // Whether a value is in the GP3 form the rule changes.
        std::function<bool(const Json& value)> gp3Form;
    };
    // Builds a collector for one effect member. Values come out in track, bar, voice and beat
    // order with nulls left out, so the lists before and after the save can be compared position
    // by position.
    auto beatValues = [](const char* member) {
        return [member](const Json& song) {
            std::vector<Json> out;
            for (const Json& t : song["tracks"])
                for (const Json& m : t["measures"])
                    for (const Json& v : m["voices"])
                        for (const Json& b : v["beats"])
                            if (!b["effect"][member].is_null())
                                out.push_back(b["effect"][member]);
            return out;
        };
    };
    // The same walk one level deeper, because harmonics belong to notes and not to beats.
    auto harmonics = [](const Json& song) {
        std::vector<Json> out;
        for (const Json& t : song["tracks"])
            for (const Json& m : t["measures"])
                for (const Json& v : m["voices"])
                    for (const Json& b : v["beats"])
                        for (const Json& n : b["notes"])
                            if (!n["effect"]["harmonic"].is_null())
                                out.push_back(n["effect"]["harmonic"]);
        return out;
    };
    const std::vector<Case> cases = {
        {"gp3/effects.gp3", beatValues("mixTableChange"), [](const Json& c) { return c["wah"].is_null(); }},
        {"gp3/pg-Chords.gp3", beatValues("chord"),
         [](const Json& c) { return c["newFormat"] == true && c["fingerings"].size() < 7 && c["show"].is_null(); }},
        {"gp3/pg-Effects.gp3", beatValues("chord"), [](const Json& c) { return c["newFormat"] == false; }},
        {"gp3/harmonics.gp3", harmonics,
         [](const Json& h) { return h["type"] == 2 && h["pitch"].is_null() && h["octave"].is_null(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        QString copy;
        const Json doc = openCopy(dir, c.file, &copy);
        const auto before = c.values(doc["song"]);
        // The file must hold such values, and the next check asks that at least one is in the GP3
        // form. Otherwise the final check would pass with nothing converted.
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), c.gp3Form));
        const QString out = dir.filePath("out.gp5");
        gp::saveFile(doc, out, copy, nullptr, false, 1, false);
        // gp5FormSong changes the song it is given, so it works on a copy. The save before it
        // received the document as read, which leaves the conversion to the save itself.
        Json formed = doc["song"];
        gp::gp5FormSong(formed);
        const auto expected = c.values(formed);
        const auto after = c.values(gp::readFile(out)["song"]);
        EXPECT_EQ(after, expected);
        EXPECT_FALSE(std::any_of(after.begin(), after.end(), c.gp3Form));
    }
}

} // namespace
