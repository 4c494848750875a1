// The typed score a read builds while it decodes each beat and note is the
// one the Reader gives from the decoded document: value for value, and with
// the same refusal, for every corpus file, for damaged bytes and for values
// that decode but that the Reader refuses.

#include "gp/barwriter.h"
#include "gp/gp.h"
#include "model/access.h"
#include "model/reader.h"

#include "codec_fixtures.h"
#include "corpus.h"
#include "score_generator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using tavlo::Json;
using tavlo::Score;
namespace gp = tavlo::gp;

namespace {

// A read's outcome: "read" with its score, or the error text.
struct Outcome {
    std::string result;
    Score score;
};

// The read of a file on the calling thread, which types each bar as it
// decodes it.
Outcome directRead(const QString& path)
{
    Outcome o;
    gp::detail::setBarWriterThreads(1);
    try {
        o.score = gp::readScore(path);
        o.result = "read";
    } catch (const std::exception& e) {
        o.result = e.what();
    }
    gp::detail::setBarWriterThreads(0);
    return o;
}

// The decoded document read by the Reader.
Outcome documentRead(const QByteArray& bytes)
{
    Outcome o;
    try {
        o.score = tavlo::Reader::fromDocument(gp::decode(bytes));
        o.result = "read";
    } catch (const std::exception& e) {
        o.result = e.what();
    }
    return o;
}

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("score.gp5"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Both reads of the bytes at `path` agree; the outcome.
std::string expectSameTypedScore(const QString& path, const QByteArray& bytes, const std::string& what)
{
    const Outcome direct = directRead(path);
    const Outcome viaDocument = documentRead(bytes);
    EXPECT_EQ(direct.result, viaDocument.result) << what;
    if (direct.result == "read" && viaDocument.result == "read") {
        EXPECT_EQ(direct.score.barCount, viaDocument.score.barCount) << what;
        EXPECT_TRUE(direct.score.tracks == viaDocument.score.tracks) << what << ": typed bars differ";
    }
    return viaDocument.result;
}

Json& beatOf(Json& doc, int track, int bar, int voice, int beat)
{
    return tavlo::beatRecord(doc, track, bar, voice, beat);
}

} // namespace

TEST(TypedRead, CorpusFilesTypeAsTheirDocuments)
{
    TAVLO_REQUIRE_CORPUS();
    int files = 0;
    for (const char* folder : {"gp3", "gp4", "gp5"}) {
        for (const auto& file : tavlo::test::corpusFiles(folder)) {
            const QString path = QString::fromStdString(file.string());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.string();
            expectSameTypedScore(path, f.readAll(), file.string());
            ++files;
        }
    }
    EXPECT_GT(files, 60);
}

// Values the file can hold and the decode takes but the Reader refuses, each
// in the beat or note where it matters; and beats that merge on reading (an
// empty beat followed by one at the same tick), whose notes are typed with
// the beat they merge into.
TEST(TypedRead, RefusedValuesAndMergedBeatsAsTheDocument)
{
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* outcome; // "read" or the refusal
    };
    const auto note = [](Json& doc, int bar, int beat, int n) -> Json& {
        return beatOf(doc, 0, bar, 0, beat).at("notes").at(static_cast<std::size_t>(n));
    };
    const auto emptyFirstBeat = [](Json& doc) { beatOf(doc, 0, 1, 0, 0)["status"]["value"] = 0; };
    const Case cases[] = {
        {"plain", [](Json&) {}, "read"},
        {"note type", [&](Json& d) { note(d, 1, 1, 0)["type"]["value"] = 5; }, "Score value out of bounds"},
        {"left finger", [&](Json& d) { note(d, 2, 0, 1)["effect"]["leftHandFinger"]["value"] = 9; },
         "Score value out of bounds"},
        {"sound duration", [&](Json& d) { note(d, 1, 2, 0)["durationPercent"] = 2000.0; },
         "Invalid note sound duration"},
        {"second note of a refused beat", [&](Json& d) {
             beatOf(d, 0, 1, 0, 2)["effect"]["slapEffect"]["value"] = 7;
             note(d, 1, 2, 1)["durationPercent"] = 2000.0;
         }, "Score value out of bounds"},
        {"first of two refused notes", [&](Json& d) {
             note(d, 1, 2, 0)["durationPercent"] = 2000.0;
             note(d, 1, 2, 1)["type"]["value"] = 5;
         }, "Invalid note sound duration"},
        {"later bar's note", [&](Json& d) { note(d, 3, 3, 1)["type"]["value"] = 5; }, "Score value out of bounds"},
        {"mix-table tempo", [](Json& d) {
             Json mix = gp::defaultRecord("MixTableChange");
             mix["tempo"] = gp::defaultRecord("MixTableItem");
             mix["tempo"]["value"] = 2000;
             beatOf(d, 0, 2, 0, 1)["effect"]["mixTableChange"] = mix;
         }, "Score value out of bounds"},
        {"merged beats", emptyFirstBeat, "read"},
        {"merged beat's own octave", [&](Json& d) {
             emptyFirstBeat(d);
             beatOf(d, 0, 1, 0, 1)["octave"]["value"] = 2;
         }, "read"},
        {"refused note of a merged empty beat", [&](Json& d) {
             emptyFirstBeat(d);
             note(d, 1, 0, 1)["type"]["value"] = 5;
         }, "Score value out of bounds"},
        {"merged notes refused in string order", [&](Json& d) {
             emptyFirstBeat(d);
             note(d, 1, 0, 1)["durationPercent"] = 2000.0; // string 2 of the empty beat
             note(d, 1, 1, 0)["type"]["value"] = 5;        // string 1 of the beat after it
         }, "Score value out of bounds"},
        {"refused field of a beat merged away", [&](Json& d) {
             emptyFirstBeat(d);
             beatOf(d, 0, 1, 0, 0)["effect"]["slapEffect"]["value"] = 7;
         }, "read"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        Json doc = tavlo::bench::generateScore({2, 4, 4, 2, 4, -1, 2, 3});
        c.change(doc);
        QByteArray bytes;
        try {
            bytes = gp::encode(doc);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": not written: " << e.what();
            continue;
        }
        const QString path = writeFile(dir, bytes);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(expectSameTypedScore(path, bytes, c.name), c.outcome) << c.name;
    }
}

TEST(TypedRead, DamagedBytesAreRefusedAsTheirDocuments)
{
    // Seeded changes of one to four bytes in the bars of a score with chords,
    // texts, bends, let-ring notes and mix-table changes. (A damaged track
    // is refused by the typed song before any bar is decoded.)
    Json doc = tavlo::bench::generateScore({3, 16, 4, 2, 4, -1, 3, 5, 7});
    beatOf(doc, 0, 2, 0, 1)["text"] = "Intro";
    beatOf(doc, 1, 5, 0, 0)["effect"]["chord"] = gp::chordAsGp5Reads(gp::defaultRecord("Chord"), 6);
    const QByteArray clean = gp::encode(doc);
    QTemporaryDir dir;
    std::mt19937 random(20261229);
    const qsizetype from = clean.size() * 2 / 5;
    int refusedByReader = 0;
    for (int i = 0; i < 150; ++i) {
        const QByteArray damaged = tavlo::gp::test::seededDamage(clean, from, random);
        const QString path = writeFile(dir, damaged);
        ASSERT_FALSE(path.isEmpty());
        const std::string outcome = expectSameTypedScore(path, damaged, "case " + std::to_string(i));
        bool decodes = true;
        try {
            (void)gp::decode(damaged);
        } catch (const std::exception&) {
            decodes = false;
        }
        refusedByReader += decodes && outcome != "read" ? 1 : 0;
    }
    EXPECT_GT(refusedByReader, 5); // the table reaches the Reader's refusals
}
