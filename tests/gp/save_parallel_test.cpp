// The save's verification with its bars checked on worker threads gives the
// one-thread verification's answer for every byte sequence: the same bytes
// accepted, the same faults found and reported at the same place.

#include "gp/barverify.h"
#include "gp/barwriter.h"
#include "gp/checks.h"
#include "gp/gp.h"
#include "gp/save.h"
#include "gp/verify.h"

#include "save_fixtures.h"
#include "model/access.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using tavlo::Json;
using namespace tavlo::test;
namespace gp = tavlo::gp;

namespace {

constexpr int kTracks = 4;
constexpr int kBars = 6;

// Four tracks of six bars, a note in every beat; the third track ties the
// first beat of every bar to the last note of the bar before, and the
// fourth holds fret 17 once (bar 5, beat 2), every other fret below 12.
Json fixtureDocument()
{
    Json doc = notesInEveryBeat(kTracks, kBars, [](int t, int m, int k) { return (t * 7 + m * 3 + k) % 12; });
    for (int m = 1; m < kBars; ++m) {
        const Json& before = beatAt(doc, 2, m - 1, 0, 3)["notes"][0];
        Json tie = note(before["string"].get<int>(), before["value"].get<int>());
        tie["type"]["value"] = 2;
        beatAt(doc, 2, m, 0, 0)["notes"] = Json::array({tie});
    }
    beatAt(doc, 3, 4, 0, 1)["notes"][0]["value"] = 17;
    return doc;
}

// What a verification of the bytes gave: the quiet answer (or its error),
// the reporting form's message and problem record.
struct Outcome {
    std::string quiet;
    std::string message;
    Json problem;
    std::string sha256;
};

Outcome verifyOnce(const Json& song, const QByteArray& bytes)
{
    Outcome out;
    try {
        gp::SaveVerification quiet{song, Json(), std::string(), nullptr};
        out.quiet = gp::verifySavedBytes(quiet, bytes, false) ? "accepted" : "differs";
    } catch (const std::exception& e) {
        out.quiet = e.what();
    }
    out.problem = Json::object();
    gp::SaveVerification reporting{song, Json(), std::string(), &out.problem};
    try {
        gp::verifySavedBytes(reporting, bytes, true);
    } catch (const std::exception& e) {
        out.message = e.what();
    }
    out.sha256 = reporting.sha256;
    return out;
}

// The outcome with the bar offsets as guide and worker threads, and the
// outcome of the one-thread check.
std::pair<Outcome, Outcome> verifyBothWays(const Json& song, const QByteArray& bytes,
                                           const std::vector<qint64>& starts)
{
    gp::detail::setBarWriterThreads(0);
    gp::rememberBarStarts(bytes, starts);
    Outcome parallel = verifyOnce(song, bytes);
    gp::detail::setBarWriterThreads(1);
    Outcome serial = verifyOnce(song, bytes);
    gp::detail::setBarWriterThreads(0);
    return {std::move(parallel), std::move(serial)};
}

void expectSameOutcome(const Outcome& parallel, const Outcome& serial)
{
    EXPECT_EQ(parallel.quiet, serial.quiet);
    EXPECT_EQ(parallel.message, serial.message);
    EXPECT_EQ(parallel.problem, serial.problem);
    EXPECT_EQ(parallel.sha256, serial.sha256);
}

std::size_t chunk(int m, int t)
{
    return static_cast<std::size_t>(m) * kTracks + static_cast<std::size_t>(t);
}

qint64 chunkEnd(const QByteArray& bytes, const std::vector<qint64>& starts, std::size_t i)
{
    return i + 1 < starts.size() ? starts[i + 1] : bytes.size();
}

// Moves the offsets of the bars after chunk i by delta, as a writer that
// wrote those bytes would have recorded them.
void shiftAfter(std::vector<qint64>& starts, std::size_t i, qint64 delta)
{
    for (std::size_t j = i + 1; j < starts.size(); ++j)
        starts[j] += delta;
}

struct Encoded {
    Json doc;
    QByteArray bytes;
    std::vector<qint64> starts;
};

Encoded encodedFixture()
{
    Encoded e{fixtureDocument(), {}, {}};
    e.bytes = gp::encodeChecked(e.doc, nullptr);
    const std::vector<qint64>* starts = gp::rememberedBarStarts(e.bytes);
    if (starts)
        e.starts = *starts;
    return e;
}

std::string location(const std::string& message)
{
    const auto at = message.find("Location: ");
    if (at == std::string::npos)
        return {};
    return message.substr(at + 10, message.find('\n', at) - at - 10);
}

TEST(SaveParallelVerify, IntactBytesAreAcceptedWhateverTheOffsets)
{
    const Encoded e = encodedFixture();
    ASSERT_EQ(e.starts.size(), static_cast<std::size_t>(kTracks * kBars));
    const std::string sha = QCryptographicHash::hash(e.bytes, QCryptographicHash::Sha256).toHex().toStdString();
    struct Case {
        const char* name;
        std::function<void(std::vector<qint64>&)> edit;
    };
    const std::vector<Case> cases = {
        {"the writer's offsets", [](std::vector<qint64>&) {}},
        {"all one byte late", [](std::vector<qint64>& s) { shiftAfter(s, 0, 1), ++s[0]; }},
        {"one bar's offset one byte early", [](std::vector<qint64>& s) { --s[chunk(3, 2)]; }},
        {"two bars' offsets swapped", [](std::vector<qint64>& s) { std::swap(s[chunk(1, 0)], s[chunk(4, 3)]); }},
        {"one offset missing", [](std::vector<qint64>& s) { s.pop_back(); }},
        {"none", [](std::vector<qint64>& s) { s.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qint64> starts = e.starts;
        c.edit(starts);
        const auto [parallel, serial] = verifyBothWays(e.doc.at("song"), e.bytes, starts);
        EXPECT_EQ(parallel.quiet, "accepted");
        EXPECT_EQ(parallel.message, "");
        EXPECT_EQ(parallel.problem, Json::object());
        EXPECT_EQ(parallel.sha256, sha);
        expectSameOutcome(parallel, serial);
    }
}

TEST(SaveParallelVerify, CorruptedBytesAreFoundAtTheSamePlace)
{
    const Encoded e = encodedFixture();
    ASSERT_EQ(e.starts.size(), static_cast<std::size_t>(kTracks * kBars));
    struct Case {
        const char* name;
        std::function<void(QByteArray&, std::vector<qint64>&)> corrupt;
        std::string location; // "" where only the sameness is checked
    };
    const std::vector<Case> cases = {
        {"a fret byte changed in a bar of the last track",
         [](QByteArray& b, std::vector<qint64>& s) {
             const std::size_t i = chunk(4, 3);
             const QByteArray bar = b.mid(s[i], chunkEnd(b, s, i) - s[i]);
             ASSERT_EQ(bar.count(char(17)), 1);
             b[s[i] + bar.indexOf(char(17))] = char(18);
         },
         "Track 4 (T4), bar 5, voice 1, beat 2, string 6"},
        {"a bar of a late track one byte short",
         [](QByteArray& b, std::vector<qint64>& s) {
             const std::size_t i = chunk(2, 3);
             b.remove(chunkEnd(b, s, i) - 1, 1);
             shiftAfter(s, i, -1);
         },
         ""},
        {"a bar of a late track one byte long",
         [](QByteArray& b, std::vector<qint64>& s) {
             const std::size_t i = chunk(2, 2);
             b.insert(chunkEnd(b, s, i), char(0));
             shiftAfter(s, i, 1);
         },
         ""},
        {"a bar's beat count one less",
         [](QByteArray& b, std::vector<qint64>& s) { b[s[chunk(3, 2)]] = char(3); }, ""},
        {"a byte after the last bar", [](QByteArray& b, std::vector<qint64>&) { b.append(char(0)); },
         "End of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = e.bytes;
        bytes.detach();
        std::vector<qint64> starts = e.starts;
        c.corrupt(bytes, starts);
        if (::testing::Test::HasFatalFailure())
            return;
        const auto [parallel, serial] = verifyBothWays(e.doc.at("song"), bytes, starts);
        EXPECT_NE(parallel.quiet, "accepted");
        EXPECT_NE(parallel.message, "");
        EXPECT_EQ(parallel.sha256, "");
        expectSameOutcome(parallel, serial);
        if (!c.location.empty()) {
            EXPECT_EQ(location(parallel.message), c.location) << parallel.message;
        }
    }
}

TEST(SaveParallelVerify, DifferencesAreReportedAtTheSamePlace)
{
    const Encoded e = encodedFixture();
    ASSERT_EQ(e.starts.size(), static_cast<std::size_t>(kTracks * kBars));
    struct Case {
        const char* name;
        std::function<void(Json&)> edit; // the document the bytes are checked against
        std::string location;
        std::string property;
    };
    const std::vector<Case> cases = {
        {"a fret in the first bar", [](Json& d) { beatAt(d, 0, 0, 0, 0)["notes"][0]["value"] = 9; },
         "Track 1 (T1), bar 1, voice 1, beat 1, string 1", "fret / drum pitch"},
        {"a fret in the last bar", [](Json& d) { beatAt(d, 3, kBars - 1, 0, 3)["notes"][0]["value"] = 11; },
         "Track 4 (T4), bar 6, voice 1, beat 4, string 3", "fret / drum pitch"},
        {"a tie at the start of a bar holding another fret than the note it continues",
         [](Json& d) { beatAt(d, 2, 3, 0, 0)["notes"][0]["value"] = 3; },
         "Track 3 (T3), bar 4, voice 1, beat 1, string 6", "fret / drum pitch"},
        {"differences in two bars: the one of the lower track",
         [](Json& d) {
             beatAt(d, 0, 4, 0, 2)["notes"][0]["value"] = 10;
             beatAt(d, 3, 1, 0, 1)["notes"][0]["value"] = 10;
         },
         "Track 1 (T1), bar 5, voice 1, beat 3, string 1", "fret / drum pitch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json expected = e.doc;
        c.edit(expected);
        const auto [parallel, serial] = verifyBothWays(expected.at("song"), e.bytes, e.starts);
        EXPECT_EQ(parallel.quiet, "differs");
        expectSameOutcome(parallel, serial);
        EXPECT_EQ(location(parallel.message), c.location) << parallel.message;
        EXPECT_NE(parallel.message.find("\nProperty: " + c.property + "\n"), std::string::npos) << parallel.message;
        EXPECT_EQ(parallel.problem.value("message", ""), parallel.message);
    }
}

} // namespace

namespace {

// A tie continues the fret of the note before it, which may lie in the bar
// before a run of bars checked on its own: bytes whose tie frets only agree
// with the document when that fret is guessed wrong are still refused.
TEST(SaveParallelVerify, TieFretsComeFromTheBarBeforeARun)
{
    for (int b = 2; b < kBars; ++b) {
        SCOPED_TRACE("tie into bar " + std::to_string(b + 1));
        Json written = fixtureDocument();
        const Json& last = beatAt(written, 2, b - 2, 0, 3)["notes"][0];
        const int string = last["string"].get<int>();
        const int fret = last["value"].get<int>();
        const int other = (fret + 1) % 12;
        Json tie = note(string, other);
        tie["type"]["value"] = 2;
        // Bar b-1 holds one whole note, a tie storing the other fret; bar b
        // begins with a tie of it at that fret.
        Json whole = beat({tie});
        whole["duration"]["value"] = 1;
        tavlo::measureRecord(written, 2, b - 1)["voices"][0]["beats"] = Json::array({whole});
        beatAt(written, 2, b, 0, 0)["notes"] = Json::array({tie});
        restart(written["song"]);
        const QByteArray bytes = gp::encodeChecked(written, nullptr);
        const std::vector<qint64>* starts = gp::rememberedBarStarts(bytes);
        ASSERT_NE(starts, nullptr);
        const std::vector<qint64> offsets = *starts;
        // The document's whole note continues the fret before it, as the
        // bytes decode; its tie in bar b does not.
        Json expected = written;
        tavlo::beatRecord(expected, 2, b - 1, 0, 0)["notes"][0]["value"] = fret;
        const auto [parallel, serial] = verifyBothWays(expected.at("song"), bytes, offsets);
        EXPECT_EQ(parallel.quiet, "differs");
        expectSameOutcome(parallel, serial);
        EXPECT_EQ(location(parallel.message),
                  "Track 3 (T3), bar " + std::to_string(b + 1) + ", voice 1, beat 1, string " + std::to_string(string))
            << parallel.message;
    }
}

} // namespace

namespace {

// The pitches and the structure are checked while the bytes are coded; a
// score with several faults is still refused for the one the checks in
// their order meet first: a pitch, then the structure, then what the writer
// cannot code.
TEST(SaveParallelVerify, RefusalsKeepTheirOrderWhileCheckedTogether)
{
    const auto pitch = [](Json& d) { beatAt(d, 0, 0, 0, 0)["notes"] = Json::array({note(1, 70)}); };
    const auto strings = [](Json& d) { beatAt(d, 2, 3, 0, 2)["notes"] = Json::array({note(1, 0), note(1, 2)}); };
    const auto tuplet = [](Json& d) { beatAt(d, 3, 1, 0, 1)["duration"]["tuplet"]["enters"] = 4; };
    struct Case {
        const char* name;
        std::vector<std::function<void(Json&)>> faults;
        std::string messageStart;
    };
    const std::vector<Case> cases = {
        {"a pitch, two notes on a string and a tuplet", {tuplet, strings, pitch},
         "Track 1 (T1), bar 1, voice 1, beat 1, string 1: fret 70"},
        {"two notes on a string and a tuplet", {tuplet, strings},
         "Track 3 (T3), bar 4, voice 1, beat 3: multiple notes on string 1"},
        {"a tuplet", {tuplet}, "Track 4 (T4), bar 2, voice 1, beat 2: Unsupported tuplet"},
    };
    QTemporaryDir dir;
    const QString target = dir.filePath("faults.gp5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json doc = fixtureDocument();
        for (const auto& fault : c.faults)
            fault(doc);
        std::vector<std::pair<std::string, Json>> outcomes;
        for (int threads : {0, 1}) {
            gp::detail::setBarWriterThreads(threads);
            Json problem = Json::object();
            std::string message;
            try {
                gp::saveFile(doc, target, {}, &problem, false, 1, false);
            } catch (const std::exception& e) {
                message = e.what();
            }
            outcomes.emplace_back(message, problem);
        }
        gp::detail::setBarWriterThreads(0);
        EXPECT_EQ(outcomes[0].first.rfind(c.messageStart, 0), 0u) << outcomes[0].first;
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

} // namespace

// The comparing decode reads each bar into the beat and note records of a bar
// it has compared before, and the writer copies each bar over the one it
// wrote before. A value left over from that bar would make bytes without it
// compare equal to a document that has it, give a difference where there is
// none, or be written into the next bar.
TEST(SaveParallelVerify, BarsReadIntoEarlierRecordsKeepNoneOfTheirValues)
{
    struct Case {
        const char* name;
        std::function<void(Json& beat, Json& note)> add;
    };
    const std::vector<Case> cases = {
        {"staccato", [](Json&, Json& n) { n["effect"]["staccato"] = true; }},
        {"palm mute", [](Json&, Json& n) { n["effect"]["palmMute"] = true; }},
        {"ghost note", [](Json&, Json& n) { n["effect"]["ghostNote"] = true; }},
        {"loud velocity", [](Json&, Json& n) { n["velocity"] = 127; }},
        {"natural harmonic", [](Json&, Json& n) { n["effect"]["harmonic"] = gp::defaultObject("NaturalHarmonic"); }},
        {"slide", [](Json&, Json& n) { n["effect"]["slides"] = Json::array({{{"$enum", "SlideType"}, {"value", 1}}}); }},
        {"left-hand finger", [](Json&, Json& n) { n["effect"]["leftHandFinger"]["value"] = 2; }},
        {"swapped accidentals", [](Json&, Json& n) { n["swapAccidentals"] = true; }},
        {"beat text", [](Json& b, Json&) { b["text"] = "riff"; }},
        {"fade in", [](Json& b, Json&) { b["effect"]["fadeIn"] = true; }},
        {"break beam", [](Json& b, Json&) { b["display"]["breakBeam"] = true; }},
    };
    // Every note and beat of every bar has the value, except those of bar 4
    // of track 2, which is read into records that held it.
    constexpr int kPlainTrack = 1;
    constexpr int kPlainBar = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json full = fixtureDocument();
        for (int t = 0; t < kTracks; ++t)
            for (int m = 0; m < kBars; ++m)
                for (int k = 0; k < 4; ++k) {
                    Json& b = beatAt(full, t, m, 0, k);
                    for (Json& n : b["notes"])
                        c.add(b, n);
                }
        Json plain = full;
        Json& plainBar = tavlo::measureRecord(plain, kPlainTrack, kPlainBar);
        plainBar = tavlo::measureRecord(fixtureDocument(), kPlainTrack, kPlainBar);

        // The writer, too, codes each bar from a copy over the bar before.
        gp::detail::setBarWriterThreads(1);
        const QByteArray oneThread = gp::encodeChecked(plain, nullptr);
        gp::detail::setBarWriterThreads(0);
        const QByteArray bytes = gp::encodeChecked(plain, nullptr);
        EXPECT_EQ(bytes, oneThread);
        const std::vector<qint64>* remembered = gp::rememberedBarStarts(bytes);
        ASSERT_NE(remembered, nullptr);
        const std::vector<qint64> starts = *remembered;

        // The bytes of the plain bar against the document that has the value there.
        const auto [parallel, serial] = verifyBothWays(full.at("song"), bytes, starts);
        EXPECT_EQ(parallel.quiet, "differs");
        EXPECT_EQ(location(parallel.message).rfind("Track 2 (T2), bar 4", 0), 0u) << parallel.message;
        expectSameOutcome(parallel, serial);

        // The same bytes against their own document.
        const auto [own, ownSerial] = verifyBothWays(plain.at("song"), bytes, starts);
        EXPECT_EQ(own.quiet, "accepted");
        EXPECT_EQ(own.message, "");
        expectSameOutcome(own, ownSerial);
    }
}
