// Whole files: version texts, song-level layout, bars, limits, the comparing
// decode, and the entry points on files.

#include "codec_fixtures.h"
#include "corpus.h"
#include "peak_memory.h"
#include "score_generator.h"

#include "gp/barwriter.h"
#include "gp/gp.h"
#include "gp/modern/modern.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/access.h"
#include "document_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>
#include <set>

using namespace tavlo;
using namespace tavlo::gp;
using namespace tavlo::gp::test;

namespace {

Json smallDocument(int tracks = 1, int bars = 2, int beats = 4, int notes = 2)
{
    return tavlo::bench::generateScore({tracks, bars, beats, notes});
}

Json withoutHash(Json doc)
{
    doc.erase("sourceSha256");
    return doc;
}

Json& song(Json& doc)
{
    return doc["song"];
}

// The bytes of a file with n 127/1 bars on one track (empty voices).
QByteArray longBars(int n)
{
    Json doc = smallDocument(1, n, 0, 0);
    for (Json& h : song(doc)["measureHeaders"]) {
        h["timeSignature"]["numerator"] = 127;
        h["timeSignature"]["denominator"]["value"] = 1;
    }
    return encode(doc);
}

TEST(CodecSong, VersionTexts)
{
    Json doc = smallDocument();
    struct Case {
        Json tuple;
        const char* text;
    };
    for (const Case& c : {Case{Json(), "FICHIER GUITAR PRO v5.10"}, Case{Json::array({5, 1, 0}), "FICHIER GUITAR PRO v5.10"},
                          Case{Json::array({5, 0, 0}), "FICHIER GUITAR PRO v5.00"},
                          Case{Json::array({4, 0, 6}), "FICHIER GUITAR PRO v5.10"}}) {
        song(doc)["versionTuple"] = c.tuple;
        const QByteArray b = encode(doc);
        EXPECT_EQ(b.left(31), fixedText(c.text, 30));
        const Json back = decode(b);
        EXPECT_EQ(back["sourceVersion"], c.text);
    }
    // Length byte 25 covers one character too many.
    QByteArray b = encode(doc);
    b[0] = 25;
    EXPECT_EQ(thrownMessage([&] { decode(b); }), "Unsupported Guitar Pro version");
    // Filler after the text is ignored.
    b = encode(doc);
    b[30] = 'X';
    EXPECT_NO_THROW(decode(b));
    b = fixedText("FICHIER GUITAR PRO v6.00", 30) + QByteArray(100, '\0');
    EXPECT_EQ(thrownMessage([&] { decode(b); }), "Unsupported Guitar Pro version");
}

TEST(CodecSong, Gp500AndGp510Differ)
{
    Json doc = smallDocument();
    song(doc)["masterEffect"]["volume"] = 90;
    song(doc)["hideTempo"] = true;
    song(doc)["versionTuple"] = Json::array({5, 0, 0});
    const Json v500 = decode(encode(doc));
    song(doc)["versionTuple"] = Json::array({5, 1, 0});
    const Json v510 = decode(encode(doc));
    EXPECT_EQ(v510["song"]["masterEffect"]["volume"], 90);
    EXPECT_EQ(v500["song"]["masterEffect"]["volume"], 0); // not stored in GP5.00
    EXPECT_EQ(v510["song"]["hideTempo"], true);
    EXPECT_EQ(v500["song"]["hideTempo"], false);
    EXPECT_EQ(v500["song"]["versionTuple"], Json::array({5, 0, 0}));
    EXPECT_EQ(v510["song"]["versionTuple"], Json::array({5, 1, 0}));
}

TEST(CodecSong, EncodingRefusals)
{
    struct Case {
        std::function<void(Json&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](Json& d) { d["song"]["clipboard"] = defaultObject("Clipboard"); }, "Clipboard scores cannot be saved as GP5"},
        {[](Json& d) { d["schemaVersion"] = 1; }, "Unsupported score model"},
        {[](Json& d) { d.erase("schema"); }, "Unsupported score model"},
        {[](Json& d) { d["song"]["pageSetup"]["copyright"] = "one line"; }, "GP5 copyright needs two lines"},
        {[](Json& d) { d["song"]["title"] = "\xF0\x9F\x8E\xB8"; }, "GP5 text cannot represent this character (Windows-1252)"},
        {[](Json& d) { tavlo::trackRecord(d, 0)["channel"]["volume"] = 1024; }, "GP5 integer is outside the format range"},
        {[](Json& d) { d["song"]["measureHeaders"][0]["timeSignature"]["numerator"] = 0; }, "Invalid time signature"},
        {[](Json& d) { tavlo::beatRecord(d, 0, 0, 0, 0)["duration"]["value"] = 0; },
         "Invalid note duration"},
        {[](Json& d) { tavlo::test::songTracks(d) = Json::array(); }, "Invalid score dimensions"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Json doc = smallDocument();
        cases[i].change(doc);
        // The codec's own refusals (a save adds located checks in front of them).
        EXPECT_EQ(thrownMessage([&] { encodeDocument(doc); }), cases[i].error) << i;
    }
    // 100,000 bars and 11 tracks are too many bars in all; the counts are
    // checked before any header or bar is looked at.
    Json big = smallDocument(1, 1, 0, 0);
    Json track = song(big)["tracks"][0];
    track["measures"] = Json::array();
    song(big)["measureHeaders"] = Json::array();
    song(big)["measureHeaders"].get_ref<Json::array_t&>().resize(100000);
    song(big)["tracks"] = Json::array();
    for (int t = 0; t < 11; ++t)
        song(big)["tracks"].push_back(track);
    EXPECT_EQ(thrownMessage([&] { encodeDocument(big); }), "Invalid score dimensions");
}

TEST(CodecSong, ChannelVolumeAndScoreSize)
{
    Json doc = smallDocument();
    song(doc)["tracks"][0]["channel"]["volume"] = 127;
    song(doc)["tracks"][0]["channel"]["balance"] = 104;
    for (int percent : {29, 57, 58, 113, 100}) {
        song(doc)["pageSetup"]["scoreSizeProportion"] = percent / 100.0;
        const Json back = decode(encode(doc));
        EXPECT_EQ(back["song"]["pageSetup"]["scoreSizeProportion"], percent / 100.0) << percent;
        EXPECT_EQ(tavlo::trackRecord(back, 0)["channel"]["volume"], 120);
        EXPECT_EQ(tavlo::trackRecord(back, 0)["channel"]["balance"], 104);
    }
}

TEST(CodecSong, DirectionsAndRepeats)
{
    Json doc = smallDocument(1, 3, 1, 1);
    Json fine = defaultObject("DirectionSign");
    fine["name"] = "Fine";
    Json daCapo = defaultObject("DirectionSign");
    daCapo["name"] = "Da Capo al Fine";
    song(doc)["measureHeaders"][1]["direction"] = fine;
    song(doc)["measureHeaders"][2]["fromDirection"] = daCapo;
    song(doc)["measureHeaders"][0]["isRepeatOpen"] = true;
    song(doc)["measureHeaders"][1]["repeatClose"] = 2;
    const QByteArray b = encode(doc);
    const Json back = decode(b);
    EXPECT_EQ(back["song"]["measureHeaders"][1]["direction"], fine);
    EXPECT_EQ(back["song"]["measureHeaders"][2]["fromDirection"], daCapo);
    EXPECT_EQ(back["song"]["measureHeaders"][1]["repeatClose"], 2);

    // The direction table: Fine is its fifth entry; point it past the last bar, or at nothing.
    QByteArray table;
    for (int i = 0; i < 19; ++i)
        table += le16(i == 4 ? 2 : i == 8 ? 3 : -1);
    const auto at = b.indexOf(table);
    ASSERT_GT(at, 0);
    struct Case {
        int fine;
        std::string error;
    };
    for (const Case& c : {Case{4, "Direction points outside score"}, Case{0, ""}, Case{-1, ""}, Case{3, ""}}) {
        QByteArray patched = b;
        patched.replace(at + 8, 2, le16(c.fine));
        Json d;
        const std::string msg = thrownMessage([&] { d = decode(patched); });
        EXPECT_EQ(msg, c.error.empty() ? "(no exception)" : c.error) << c.fine;
        if (c.error.empty()) {
            EXPECT_TRUE(d["song"]["measureHeaders"][1]["direction"].is_null());
        }
    }
}

TEST(CodecSong, EmptyBeatMergesWithTheNextOne)
{
    Json doc = smallDocument(1, 1, 2, 1);
    Json& beats = song(doc)["tracks"][0]["measures"][0]["voices"][0]["beats"];
    beats[0]["status"]["value"] = 0;
    beats[0]["notes"][0]["string"] = 3;
    beats[1]["notes"][0]["string"] = 2;
    beats[1]["text"] = "kept";
    Json trailing = beats[0];
    beats.push_back(trailing); // a trailing empty beat stays
    const Json back = decode(encode(doc));
    const Json& read = tavlo::measureRecord(back, 0, 0)["voices"][0]["beats"];
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]["text"], "kept");
    EXPECT_EQ(read[0]["status"]["value"], 1);
    ASSERT_EQ(read[0]["notes"].size(), 2u);
    EXPECT_EQ(read[0]["notes"][0]["string"], 2); // sorted by string
    EXPECT_EQ(read[0]["notes"][1]["string"], 3);
    EXPECT_EQ(read[1]["status"]["value"], 0);
    EXPECT_EQ(read[1]["start"], 960 + 960);
}

TEST(CodecSong, Gp4AlternativeEndingsKeepOnlyTheNewOnes)
{
    ClassicFile f;
    f.major = 4;
    f.headers = {bytes({0x07, 4, 4}), bytes({0x10, 1}), bytes({0x10, 2}), bytes({0x10, 3}), bytes({0x04}),
                 bytes({0x10, 2})};
    const Json doc = decode(f.build());
    const Json& h = doc["song"]["measureHeaders"];
    ASSERT_EQ(h.size(), 6u);
    const int expected[6] = {0, 1, 2, 4, 0, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(h[i]["repeatAlternative"], expected[i]) << i;
    EXPECT_EQ(doc["song"]["versionTuple"], Json::array({4, 0, 0}));
}

TEST(CodecSong, Gp3Specifics)
{
    ClassicFile f;
    f.major = 3;
    f.tripletFeel = 1;
    f.storedChannel = 10;
    f.headers = {bytes({0x03, 4, 4})};
    // one beat with one note, string 1 fret 3
    f.bars = {le32(1) + bytes({0x00, 0x00, 0x40, 0x20, 0x01, 0x03})};
    const Json doc = decode(f.build());
    const Json& s = doc["song"];
    EXPECT_EQ(s["music"], s["words"]);
    EXPECT_EQ(s["pageSetup"]["headerAndFooter"], 511);
    EXPECT_EQ(s["measureHeaders"][0]["tripletFeel"]["value"], 1);
    EXPECT_EQ(s["tracks"][0]["isPercussionTrack"], true);
    const Json& voices = s["tracks"][0]["measures"][0]["voices"];
    EXPECT_EQ(voices[0]["beats"].size(), 1u);
    EXPECT_EQ(voices[1]["beats"].size(), 0u);
    EXPECT_EQ(voices[0]["beats"][0]["notes"][0]["value"], 3);
}

TEST(CodecSong, TheLastLineBreakMayBeMissing)
{
    const Json doc = smallDocument(2, 2, 1, 1);
    const QByteArray b = encode(doc);
    EXPECT_EQ(withoutHash(decode(b.left(b.size() - 1))), withoutHash(decode(b)));
    // Ending after the second voice of another bar is a truncation: the last
    // bar of the second track is 18 bytes (voice of one beat with one note,
    // empty voice, line break); cut there and before the first track's line break.
    const qsizetype cut = b.size() - 18 - 1;
    EXPECT_EQ(thrownMessage([&] { decode(b.left(cut)); }), "Truncated Guitar Pro file at byte " + std::to_string(cut));
}

TEST(CodecSong, TimelineLimitCountsTheEndOfTheLastBar)
{
    // 127/1 bars last 487,680 ticks: 4,403 of them end below 2^31, 4,404 do not.
    const QByteArray ok = longBars(4403);
    const Json doc = decode(ok);
    EXPECT_EQ(doc["song"]["measureHeaders"].size(), 4403u);
    EXPECT_EQ(doc["song"]["measureHeaders"][4402]["start"], 960 + std::int64_t(4402) * 487680);

    Json tooLong = doc;
    song(tooLong)["measureHeaders"].push_back(song(tooLong)["measureHeaders"][4402]);
    song(tooLong)["tracks"][0]["measures"].push_back(song(tooLong)["tracks"][0]["measures"][4402]);
    EXPECT_EQ(thrownMessage([&] { encodeDocument(tooLong); }), "Score timeline exceeds limit");

    // The same bytes with one more header and one more bar.
    QByteArray b = ok;
    const auto counts = b.indexOf(le32(4403) + le32(1));
    ASSERT_GT(counts, 0);
    b.replace(counts, 4, le32(4404));
    const auto track = b.indexOf(fixedText("Track 1", 40));
    ASSERT_GT(track, 0);
    b.insert(track - 2, bytes({0, 0, 0, 0})); // reserved, flags, reserved, triplet feel
    b += le32(0) + le32(0) + bytes({0});
    EXPECT_EQ(thrownMessage([&] { decode(b); }), "Score timeline exceeds limit");
}

// A file whose bars hold only status-0 beats without notes (6 bytes each).
QByteArray emptyBeats(int bars, int beatsPerVoice)
{
    Json doc = smallDocument(1, bars, 0, 0);
    QByteArray b = encode(doc);
    b.chop(bars * 21); // the empty bars: per voice a count of 1 and one 6-byte empty beat, then the line break
    const QByteArray beat = bytes({0x40, 0, 0, 0, 0, 0});
    QByteArray voice = le32(beatsPerVoice);
    for (int i = 0; i < beatsPerVoice; ++i)
        voice += beat;
    for (int m = 0; m < bars; ++m)
        b += voice + voice + bytes({0});
    return b;
}

TEST(CodecSong, EmptyBeatsMergeAndCount)
{
    const Json doc = decode(emptyBeats(3, 50));
    for (const Json& m : tavlo::trackRecord(doc, 0)["measures"])
        for (const Json& v : m["voices"])
            EXPECT_EQ(v["beats"].size(), 1u);
    // The beat limit counts every stored beat, merged or not.
    GpStream s = GpStream::reader(emptyBeats(3, 50));
    s.beatCount = 2000000 - 300;
    Json sng = defaultObject("Song");
    EXPECT_NO_THROW(s.song(sng, nullptr, nullptr, nullptr));
    GpStream over = GpStream::reader(emptyBeats(3, 50));
    over.beatCount = 2000000 - 299;
    Json sng2 = defaultObject("Song");
    EXPECT_EQ(thrownMessage([&] { over.song(sng2, nullptr, nullptr, nullptr); }), "Beat limit exceeded");
}

TEST(CodecSong, TwoMillionAndOneEmptyBeats)
{
    // 245 bars x 2 voices x 4,096 beats = 2,007,040 beats: the limit is hit
    // while the document stays small, and merged beats cost no new records.
    const QByteArray file = emptyBeats(245, 4096);
    tavlo::test::resetPeakMemory();
    EXPECT_EQ(thrownMessage([&] { decode(file); }), "Beat limit exceeded");
    if (tavlo::test::peakMemoryCounts) {
        EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
    }
}

// A score file written from a generated document, in a folder of its own.
QString writtenScore(const QTemporaryDir& dir, const char* name, const Json& doc)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(encode(doc)) < 0)
        return QString();
    return path;
}

// The one-thread read for the duration of a test: it reports progress after
// every batch of bars, in file order.
struct OneThreadRead {
    OneThreadRead() { tavlo::gp::detail::setBarWriterThreads(1); }
    ~OneThreadRead() { tavlo::gp::detail::setBarWriterThreads(0); }
};

TEST(CodecSong, ReadProgressCountsTheBarsAndChangesNothing)
{
    const OneThreadRead oneThread;
    // {tracks, bars}: batches of 128 / tracks bars, the last one shorter.
    const struct {
        int tracks;
        int bars;
        std::vector<int> reported;
    } cases[] = {
        {1, 300, {128, 256, 300}},
        {40, 7, {3, 6, 7}},
        {200, 2, {1, 2}},
        {1, 1, {1}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = writtenScore(dir, "progress.gp5", smallDocument(c.tracks, c.bars, 2, 1));
        ASSERT_FALSE(path.isEmpty());
        std::vector<int> reported;
        const Score score = readScore(path, [&](int read, int count) {
            EXPECT_EQ(count, c.bars);
            reported.push_back(read);
            return true;
        });
        EXPECT_EQ(reported, c.reported) << c.tracks << " x " << c.bars;
        EXPECT_TRUE(score == readScore(path)) << c.tracks << " x " << c.bars;
    }
}

TEST(CodecSong, ReadProgressCancelsTheRead)
{
    const OneThreadRead oneThread;
    QTemporaryDir dir;
    const QString path = writtenScore(dir, "cancel.gp5", smallDocument(2, 400, 2, 1));
    ASSERT_FALSE(path.isEmpty());
    // Cancelled at the first report, at a later one and at the last one.
    for (int stopAt : {1, 3, 7}) {
        int calls = 0;
        EXPECT_THROW(readScore(path, [&](int, int) { return ++calls < stopAt; }), ReadCancelled) << stopAt;
        EXPECT_EQ(calls, stopAt);
    }
    EXPECT_EQ(thrownMessage([&] { readScore(path, [](int, int) { return false; }); }),
              "Reading the score was cancelled");
    // An empty function reads as readScore does.
    EXPECT_TRUE(readScore(path, ReadProgress()) == readScore(path));
}

TEST(CodecSong, ReadProgressOfModernFiles)
{
    TAVLO_REQUIRE_CORPUS();
    const QString path = QString::fromStdString((tavlo::test::corpusDir() / "gpx" / "serenade.gpx").string());
    if (!QFile::exists(path))
        GTEST_SKIP() << "gpx/serenade.gpx not in the corpus";
    const Score plain = readScore(path);
    // On one thread and on workers: (0, 0) before and after the file is
    // unpacked, rising reports while the tracks are built, then the bar count
    // once the score is complete.
    for (const int threads : {1, 0}) {
        SCOPED_TRACE(threads == 1 ? "one thread" : "workers");
        tavlo::gp::detail::setBarWriterThreads(threads);
        std::vector<std::pair<int, int>> reported;
        const Score score = readScore(path, [&](int read, int count) {
            reported.emplace_back(read, count);
            return true;
        });
        ASSERT_GE(reported.size(), 2u);
        EXPECT_EQ(reported[0], std::make_pair(0, 0));
        EXPECT_EQ(reported[1], std::make_pair(0, 0));
        while (!reported.empty() && reported.front() == std::make_pair(0, 0))
            reported.erase(reported.begin());
        ASSERT_GE(reported.size(), threads == 1 ? 3u : 2u);
        EXPECT_EQ(reported.back(), std::make_pair(score.barCount, score.barCount));
        for (std::size_t i = 0; i + 1 < reported.size(); ++i) {
            EXPECT_EQ(reported[i].second, score.barCount);
            EXPECT_LT(reported[i].first, score.barCount);
            if (i > 0)
                EXPECT_GT(reported[i].first, reported[i - 1].first);
        }
        EXPECT_TRUE(score == plain);

        // Cancelled before the file is unpacked, after it, at the first
        // report of the tracks and at the last one (how many reports come
        // from workers depends on which runs the reading thread builds itself).
        for (const int stopAt : {1, 2, 3}) {
            int calls = 0;
            EXPECT_THROW(readScore(path, [&](int, int) { return ++calls < stopAt; }), ReadCancelled) << stopAt;
            EXPECT_EQ(calls, stopAt);
        }
        EXPECT_THROW(readScore(path, [](int read, int count) { return read < count; }), ReadCancelled);
        // A progress function that throws ends the read with its error.
        EXPECT_EQ(thrownMessage([&] {
                      readScore(path, [](int read, int) -> bool {
                          if (read > 0)
                              throw std::runtime_error("progress failed");
                          return true;
                      });
                  }),
                  "progress failed");
    }
    tavlo::gp::detail::setBarWriterThreads(0);
}

TEST(CodecSong, TypedScoreRefusalsFollowTheBatchOrder)
{
    // Two tracks, so one batch of 64 bars: within a batch the lowest track's
    // first refused bar is reported, whatever bar came first in the file, and
    // a decoding failure later in the batch comes before any typed refusal.
    Json doc = smallDocument(2, 3, 2, 1);
    Json& tracks = song(doc)["tracks"];
    const auto noteOf = [&](int track, int bar) -> Json& {
        return tracks[track]["measures"][bar]["voices"][0]["beats"][0]["notes"][0];
    };
    noteOf(1, 0)["durationPercent"] = 2000.0; // refused: "Invalid note sound duration"
    const QByteArray oneTrack = encode(doc);
    noteOf(0, 2)["velocity"] = 143;           // refused: out of bounds
    const QByteArray twoTracks = encode(doc);

    const struct {
        const char* name;
        QByteArray bytes;
        std::string message;
    } cases[] = {
        {"second track only", oneTrack, "Invalid note sound duration"},
        {"first track at a later bar", twoTracks, "Score value out of bounds"},
        {"cut in the last bar", twoTracks.left(twoTracks.size() - 20), ""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath("refused.gp5");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const std::string message = thrownMessage([&] { readScore(path); });
        if (c.message.empty())
            EXPECT_EQ(message.rfind("Truncated Guitar Pro file at byte ", 0), 0u) << c.name << ": " << message;
        else
            EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(CodecSong, TypedScoreIsBuiltInBatches)
{
    // 40 tracks: typed bars are built every 3 measures and at the last one.
    const Json doc = smallDocument(40, 7, 2, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("forty.gp5");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encode(doc));
    f.close();
    const Score score = readScore(path);
    const Score whole = Reader::fromDocument(readFile(path));
    ASSERT_EQ(score.tracks.size(), 40u);
    for (std::size_t t = 0; t < 40; ++t) {
        ASSERT_EQ(score.tracks[t].bars.size(), 7u);
        EXPECT_TRUE(score.tracks[t] == whole.tracks[t]) << t;
    }
    // Two beats of the first voice and the empty beat that stands for the empty second voice.
    EXPECT_EQ(score.tracks[9].bars[0].beats.size(), 3u);
}

TEST(CodecSong, ComparingDecode)
{
    TAVLO_REQUIRE_CORPUS();
    QFile f(QString::fromStdString((tavlo::test::corpusDir() / "gp5" / "canon.gp5").string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Json doc = decode(bytes);
    auto verify = [&](const Json& expected) {
        GpStream s = GpStream::reader(bytes);
        Json fresh = defaultObject("Song");
        return s.song(fresh, nullptr, &expected, nullptr);
    };
    const Json same = verify(doc["song"]);
    ASSERT_TRUE(same.is_object());
    EXPECT_EQ(same["sourceSha256"], doc["sourceSha256"]);
    EXPECT_TRUE(tavlo::trackRecord(same, 0)["measures"].empty());

    Json changed = doc["song"];
    Json* note = nullptr;
    for (Json& m : changed["tracks"][0]["measures"])
        for (Json& b : m["voices"][0]["beats"])
            if (!note && b["notes"].size() >= 2)
                note = &b;
    ASSERT_NE(note, nullptr);
    Json& beat = *note;
    // Another string order is no difference.
    std::swap(beat["notes"][0], beat["notes"][1]);
    EXPECT_TRUE(verify(changed).is_object());
    beat["notes"][0]["velocity"] = 100;
    EXPECT_TRUE(verify(changed).is_null());

    // A difference before the bars, and a track with a bar too few.
    Json title = doc["song"];
    title["title"] = "Other";
    EXPECT_TRUE(verify(title).is_null());
    Json shortTrack = doc["song"];
    shortTrack["tracks"][1]["measures"].erase(0);
    EXPECT_TRUE(verify(shortTrack).is_null());
    // Channels that agree modulo 16 and another version are no difference.
    Json mapped = doc["song"];
    mapped["versionTuple"] = Json::array({5, 0, 0});
    mapped["tracks"][0]["channel"]["channel"] = mapped["tracks"][0]["channel"]["channel"].get<int>() + 16;
    EXPECT_TRUE(verify(mapped).is_object());
}

// ---------------------------------------------------------------- files

TEST(CodecFiles, SizeLimitAndErrors)
{
    QTemporaryDir dir;
    auto sparse = [&](const char* name, qint64 size) {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return p;
    };
    const QString limit = sparse("limit.gp5", 134217728);
    EXPECT_EQ(thrownMessage([&] { readFile(limit); }), "Unsupported Guitar Pro version");
    QFile::remove(limit);
    const QString over = sparse("over.gp5", 134217729);
    EXPECT_EQ(thrownMessage([&] { readWholeFile(over); }), "Score exceeds 128 MB limit");
    EXPECT_EQ(thrownMessage([&] { readScore(over); }), "Score exceeds 128 MB limit");
    QFile::remove(over);

    const QString empty = sparse("empty.gp5", 0);
    EXPECT_EQ(thrownMessage([&] { readScore(empty); }), "Truncated Guitar Pro file at byte 0");
    EXPECT_EQ(thrownMessage([&] { decode(QByteArray()); }), "Truncated Guitar Pro file at byte 0");

    const std::string missing = thrownMessage([&] { readScore(dir.filePath("missing.gp5")); });
    EXPECT_EQ(missing.rfind("Could not open score: ", 0), 0u) << missing;
    EXPECT_GT(missing.size(), std::string("Could not open score: ").size());

    // A link to a device that never ends is read up to the limit only.
    const QString zero = dir.filePath("zero.gp5");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    EXPECT_EQ(thrownMessage([&] { readWholeFile(zero); }), "Score exceeds 128 MB limit");
}

TEST(CodecFiles, AReadErrorAfterOpeningIsReported)
{
    // This process's memory at address 0 opens but answers every read with
    // an I/O error: nothing half-read is decoded.
    QTemporaryDir dir;
    const QString unreadable = dir.filePath("unreadable.gp5");
    ASSERT_TRUE(QFile::link("/proc/self/mem", unreadable));
    QFile probe(unreadable);
    if (!probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    probe.close();
    EXPECT_EQ(thrownMessage([&] { readWholeFile(unreadable); }), "Could not read complete score");
    EXPECT_EQ(thrownMessage([&] { readScore(unreadable); }), "Could not read complete score");
    EXPECT_EQ(thrownMessage([&] { readFile(unreadable); }), "Could not read complete score");
}

TEST(CodecFiles, ModernBytesGoToTheModernImporter)
{
    QTemporaryDir dir;
    for (const char* head : {"PK", "BCFS", "BCFZ"}) {
        const QByteArray bytes = QByteArray(head) + QByteArray(64, '\x01');
        EXPECT_TRUE(isModernFormat(bytes));
        const std::string expected = thrownMessage([&] { decodeModern(bytes); });
        EXPECT_EQ(thrownMessage([&] { decode(bytes); }), expected) << head;
        const QString p = dir.filePath(QString::fromLatin1(head) + ".gp");
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_EQ(thrownMessage([&] { readScore(p); }), expected) << head;
        EXPECT_NE(expected, "Unsupported Guitar Pro version");
    }
    EXPECT_FALSE(isModernFormat("P"));
    EXPECT_FALSE(isModernFormat("BCF"));
}

// ---------------------------------------------------------------- damaged files

struct Prefix {
    std::string folder, file;
};

void PrintTo(const Prefix& p, std::ostream* os)
{
    *os << p.folder << "/" << p.file;
}

TEST(CodecDamage, EveryPrefixIsATruncation)
{
    TAVLO_REQUIRE_CORPUS();
    for (const Prefix& p : {Prefix{"gp3", "accentuations.gp3"}, Prefix{"gp4", "accentuations.gp4"},
                            Prefix{"gp5", "accentuations.gp5"}}) {
        const std::string data = tavlo::test::readText(tavlo::test::corpusDir() / p.folder / p.file);
        const QByteArray bytes(data.data(), qsizetype(data.size()));
        GpStream whole = GpStream::reader(bytes);
        Json sng = defaultObject("Song");
        whole.song(sng, nullptr, nullptr, nullptr);
        const qint64 consumed = whole.position;
        ASSERT_GT(consumed, 100);
        for (qint64 n = 0; n < consumed; ++n) {
            const std::string msg = thrownMessage([&] { decode(bytes.left(n)); });
            const std::string truncated = "Truncated Guitar Pro file at byte ";
            if (msg.rfind(truncated, 0) == 0) {
                const long long at = std::stoll(msg.substr(truncated.size()));
                EXPECT_LE(at, n) << p.file << " prefix " << n;
                EXPECT_GT(at + 8, n) << p.file << " prefix " << n;
            } else if (!(p.folder == "gp5" && n == consumed - 1 && msg == "(no exception)")) {
                EXPECT_TRUE(msg == "Truncated reserved data" || msg == "Truncated score string")
                    << p.file << " prefix " << n << ": " << msg;
            }
        }
    }
}

// A message of the codec's failure table (a truncation names its byte).
bool codecFailure(const std::string& message)
{
    static const std::set<std::string> table = {
        "Beat limit exceeded", "Direction points outside score", "First bar needs a time signature",
        "Guitar Pro count exceeds limit", "Invalid MIDI channel", "Invalid Windows-1252 text in score",
        "Invalid chord barre count", "Invalid duration", "Invalid floating point value", "Invalid grace duration",
        "Invalid harmonic type", "Invalid note duration", "Invalid note string", "Invalid packed string length",
        "Invalid repeat alternative", "Invalid reserved length", "Invalid score dimensions",
        "Invalid score string length", "Invalid time signature", "Invalid track list", "Invalid tremolo picking",
        "Invalid trill period", "Note limit exceeded", "Score string exceeds limit", "Score timeline exceeds limit",
        "Track has no strings", "Truncated reserved data", "Truncated score string", "Unsupported Guitar Pro version",
        "Unsupported tuplet"};
    // A count changed into more bars than the file's bytes explain.
    if (message.rfind("The file would build a score of at least ", 0) == 0)
        return message.find(" bytes, far more than its size explains.") != std::string::npos;
    const std::string truncated = "Truncated Guitar Pro file at byte ";
    if (message.rfind(truncated, 0) == 0)
        return message.size() > truncated.size() &&
               message.find_first_not_of("0123456789", truncated.size()) == std::string::npos;
    return table.count(message) == 1;
}

// One corpus file per case, so that the three run side by side.
class CodecMutations : public ::testing::TestWithParam<Prefix> {};

TEST_P(CodecMutations, SeededMutationsFailCleanly)
{
    TAVLO_REQUIRE_CORPUS();
    const Prefix& p = GetParam();
    std::mt19937 rng(20261221);
    const std::string data = tavlo::test::readText(tavlo::test::corpusDir() / p.folder / p.file);
    const QByteArray bytes(data.data(), qsizetype(data.size()));
    int documents = 0;
    for (int i = 0; i < 2000; ++i) {
        QByteArray m = bytes;
        const auto at = std::uniform_int_distribution<qsizetype>(0, m.size() - 1)(rng);
        m[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        // Either a document that a fresh decode of the same bytes repeats, or
        // one of the codec's own messages.
        Json d;
        const std::string msg = thrownMessage([&] { d = decode(m); });
        if (msg == "(no exception)") {
            ++documents;
            EXPECT_EQ(decode(m), d) << p.file << " byte " << at;
            continue;
        }
        EXPECT_TRUE(codecFailure(msg)) << p.file << " byte " << at << ": " << msg;
    }
    EXPECT_GT(documents, 0) << p.file;
    EXPECT_LT(documents, 2000) << p.file;
}

INSTANTIATE_TEST_SUITE_P(CodecDamage, CodecMutations,
                         ::testing::Values(Prefix{"gp3", "accentuations.gp3"}, Prefix{"gp4", "accentuations.gp4"},
                                           Prefix{"gp5", "accentuations.gp5"}),
                         [](const ::testing::TestParamInfo<Prefix>& info) { return info.param.folder; });

} // namespace
