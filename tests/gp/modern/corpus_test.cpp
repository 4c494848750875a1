// Every GPX, GP7 and GP8 file of the shared corpus against the reference.
#include "messages.h"
#include "corpus.h"

#include "gp/modern/modern.h"
#include "model/reader.h"

#include <QCryptographicHash>
#include <QFile>

#include "gp/modern/gpx.h"
#include "zipfixture.h"
#ifdef TAVLO_HAVE_CODEC
#include "gp/gp.h"
#include "gp/save.h"
#endif

#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace {

using tavlo::Json;

// Expected values for one corpus file. An empty title is legal here and stands for a file without
// one, which the decoder must report as "Untitled".
struct Reference {
    std::string title, artist;
    long long tempo = 0, bars = 0, tracks = 0, notes = 0;
};

// Reads one JSON object per line and keys it by its "file" field, for example "gp7/notes.gp". A
// line lacking a field throws from at(). If the file can't be opened the map stays empty, so the
// lookups in the tests fail. When a name occurs twice, the later line wins.
std::map<std::string, Reference> references()
{
    std::map<std::string, Reference> out;
    std::ifstream in(tavlo::test::corpusDir() / "reference.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        const auto j = nlohmann::json::parse(line);
        // Positional: the values must follow the declaration order of Reference. Swapping two of
        // the numbers would still compile.
        out[j.at("file").get<std::string>()] = {j.at("title"), j.at("artist"), j.at("tempo"), j.at("bars"),
                                                j.at("tracks"), j.at("notes")};
    }
    return out;
}

// EXPECT rather than ASSERT, because GoogleTest's fatal checks need a function returning void. A
// file that can't be opened is recorded as a failure, and the caller goes on with an empty array.
QByteArray fileBytes(const std::filesystem::path& p)
{
    QFile f(QString::fromStdString(p.string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << p;
    return f.readAll();
}

// Adds up the note lists of all voices, not just the first. at() throws when a level is absent, so
// a malformed song ends in an exception instead of a low count.
long long noteCount(const Json& song)
{
    long long n = 0;
    for (const Json& track : song.at("tracks"))
        for (const Json& measure : track.at("measures"))
            for (const Json& voice : measure.at("voices"))
                for (const Json& beat : voice.at("beats"))
                    n += (long long)beat.at("notes").size();
    return n;
}

TEST(ModernCorpus, EveryFileMatchesTheReference)
{
    TAVLO_REQUIRE_CORPUS();
    const auto refs = references();
    int files = 0;
    for (const char* folder : {"gpx", "gp7", "gp8"}) {
        for (const auto& path : tavlo::test::corpusFiles(folder)) {
            // Must have the same form as the "file" field of the reference: folder, slash, file
            // name with its extension.
            const std::string key = std::string(folder) + "/" + path.filename().string();
            SCOPED_TRACE(key);
            const QByteArray bytes = fileBytes(path);
            Json doc;
            // A file that won't decode is recorded and skipped, so the rest are still checked. It
            // also misses the count below, which makes the total at the end fail too.
            try {
                doc = tavlo::gp::decodeModern(bytes);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "decode failed: " << e.what();
                continue;
            }
            ++files;
            const auto ref = refs.find(key);
            // The lines below dereference ref, so a key without a reference has to stop here.
            // ASSERT leaves the whole test, not just this turn of the loop.
            ASSERT_NE(ref, refs.end());
            const Json& song = doc.at("song");
            EXPECT_EQ((long long)song.at("measureHeaders").size(), ref->second.bars);
            EXPECT_EQ((long long)song.at("tracks").size(), ref->second.tracks);
            EXPECT_EQ(noteCount(song), ref->second.notes);
            EXPECT_EQ(song.at("artist").get<std::string>(), ref->second.artist);
            EXPECT_EQ(song.at("tempo").get<long long>(), ref->second.tempo);
            EXPECT_EQ(song.at("title").get<std::string>(),
                      ref->second.title.empty() ? std::string("Untitled") : ref->second.title);
            // The document carries the SHA-256 of the whole input as lower-case hex, taken over
            // the same bytes that were handed to the decoder.
            EXPECT_EQ(doc.at("sourceSha256").get<std::string>(),
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString());
            // Wrapped in std::string because comparing two char pointers would compare addresses,
            // not text.
            if (std::string(folder) == "gpx") {
                EXPECT_EQ(doc.at("sourceVersion"), "Guitar Pro 6");
            }
            // Fails in both directions: these two files must carry notices, and the others must
            // lack the key altogether, so an empty list would fail as well.
            const bool noticesExpected = key == "gp7/fermata.gp" || key == "gp8/bank-change.gp";
            EXPECT_EQ(doc.contains("importNotices"), noticesExpected) << doc.value("importNotices", Json()).dump();
            try {
                // Called for its exceptions alone; the result is dropped. It shows that what the
                // decoder writes is a document the reader accepts.
                tavlo::Reader::fromDocument(doc);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "reader refused: " << e.what();
            }
        }
    }
    // Without a total, an empty or shortened corpus folder would pass unnoticed. Adding a file to
    // one of the three folders means raising this number and the one in
    // ReadScoreOpensEveryModernFile.
    EXPECT_EQ(files, 86);
}

using tavlo::test::messageOf;

QByteArray corpusBytes(const char* name)
{
    return fileBytes(tavlo::test::corpusDir() / name);
}

TEST(ModernCorpus, VersionsAndIrregularTitles)
{
    TAVLO_REQUIRE_CORPUS();
    EXPECT_EQ(tavlo::gp::decodeModern(corpusBytes("gp7/notes.gp")).at("sourceVersion"), "Guitar Pro 7");
    EXPECT_EQ(tavlo::gp::decodeModern(corpusBytes("gp8/canon-audio-track.gp")).at("sourceVersion"),
              "Guitar Pro 8.1.3");
    const Json faulty = tavlo::gp::decodeModern(corpusBytes("gp8/faulty.gp"));
    EXPECT_EQ(faulty.at("song").at("title"), "Marooned");
    EXPECT_EQ(faulty.at("song").at("artist"), "David Gilmour");
    EXPECT_EQ(faulty.at("song").at("tempo"), 72);
}

// Whammy-bar points of every beat that has them, in score order.
std::vector<std::vector<std::pair<int, int>>> whammyPoints(const Json& document)
{
    std::vector<std::vector<std::pair<int, int>>> out;
    for (const Json& track : document.at("song").at("tracks"))
        for (const Json& measure : track.at("measures"))
            for (const Json& voice : measure.at("voices"))
                for (const Json& beat : voice.at("beats")) {
                    // The key has to be present on every beat, holding null where there is no bar
                    // movement; a missing key throws.
                    const Json& bar = beat.at("effect").at("tremoloBar");
                    if (bar.is_null())
                        continue;
                    EXPECT_EQ(bar.at("type").at("value"), 6);
                    // The reference stays valid only until out grows again. The loop below appends
                    // to points and not to out.
                    auto& points = out.emplace_back();
                    for (const Json& p : bar.at("points"))
                        points.emplace_back(p.at("position").get<int>(), p.at("value").get<int>());
                }
    return out;
}

TEST(ModernCorpus, WhammyDipsOfEveryVersionAreRead)
{
    TAVLO_REQUIRE_CORPUS();
    using Points = std::vector<std::pair<int, int>>;
    // Both files are held to one expected list, so the two formats must yield the same points in
    // the same beat order.
    const auto gp7 = whammyPoints(tavlo::gp::decodeModern(corpusBytes("gp7/tremolo.gp")));
    const auto gpx = whammyPoints(tavlo::gp::decodeModern(corpusBytes("gpx/tremolo.gpx")));
    // Pairs are position and value. The first entry starts at 0, is down to -4 at position 6 and
    // is back at 0 by position 12.
    const std::vector<Points> expected = {
        {{0, 0}, {6, -4}, {12, 0}},
        {{0, -4}, {12, 0}},
        {{0, 0}, {6, -4}, {12, -4}},
        {{0, -4}, {3, -12}, {6, -12}, {9, 0}},
    };
    EXPECT_EQ(gp7, expected);
    EXPECT_EQ(gpx, expected);
    const auto advanced = whammyPoints(tavlo::gp::decodeModern(corpusBytes("gp7/whammy-advanced.gp")));
    EXPECT_EQ(advanced.size(), 16u);
    const auto faulty = whammyPoints(tavlo::gp::decodeModern(corpusBytes("gp8/faulty.gp")));
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(faulty, (std::vector<Points>{{{0, 0}, {12, -4}}, {{0, 0}, {12, -4}}, {{0, 0}, {6, -4}, {12, 0}}}));
}

// Whether decoding the BCFZ stream meets a final literal run longer than
// what is left of the declared size (read independently of the importer).
bool endsWithOverlongRun(const QByteArray& file)
{
    // Reading starts at bit 64, which is byte 8: four bytes of magic and four of declared size
    // come first. The file must therefore hold at least eight bytes.
    tavlo::gp::gpx::Bits bits{&file, 64};
    const auto* u = reinterpret_cast<const unsigned char*>(file.constData());
    // Little-endian size: bytes 00 01 00 00 give 256. Each byte is widened to 64 bits before the
    // shift, so a high top byte can't turn the result negative.
    const std::int64_t declared = std::int64_t(u[4]) | std::int64_t(u[5]) << 8 | std::int64_t(u[6]) << 16 |
                                  std::int64_t(u[7]) << 24;
    // Counts the bytes that unpacking would have produced. The bytes themselves aren't kept, since
    // only the lengths decide the answer.
    std::int64_t size = 0;
    try {
        while (size < declared) {
            // A 0 bit opens a literal run: a two-bit count, so 0 to 3, then that many bytes. A 1
            // bit opens a copy: a four-bit width, then an offset and a length of that width each.
            if (bits.read(1) == 0) {
                const int n = bits.read(2, true);
                // With 100 bytes declared and 98 produced, a run of 3 exceeds the 2 left and is
                // reported; a run of 2 would fill the size exactly and end the loop.
                if (n > declared - size)
                    return true;
                for (int k = 0; k < n; ++k, ++size)
                    bits.read(8);
            } else {
                const int w = bits.read(4);
                const int offset = bits.read(w, true);
                const int length = bits.read(w, true);
                // A copy yields no more than its offset: offset 4 with length 10 adds 4 bytes. A
                // copy that passes the declared size just ends the loop and isn't reported.
                size += std::min(offset, length);
            }
        }
    } catch (const tavlo::gp::gpx::EndOfBits&) {
    }
    // Reached when the declared size is met without an overlong run, and also when the bits run
    // out first.
    return false;
}

TEST(ModernCorpus, GpxFilesAreCompressedContainers)
{
    TAVLO_REQUIRE_CORPUS();
    std::set<std::string> overlong;
    int compressed = 0;
    for (const auto& path : tavlo::test::corpusFiles("gpx")) {
        const QByteArray bytes = fileBytes(path);
        if (bytes.startsWith("BCFZ"))
            ++compressed;
        if (endsWithOverlongRun(bytes))
            overlong.insert(path.stem().string());
    }
    EXPECT_EQ(compressed, 24);
    // Compared as an exact set, so a file that gains or loses the overlong run shows up by name.
    // These files also pass through the decoder in EveryFileMatchesTheReference, which is how the
    // importer's handling of such runs is tested.
    EXPECT_EQ(overlong, (std::set<std::string>{"accentuations", "file-system-compressed", "grace", "repeat-close-multi",
                                               "strings", "tuplets", "vibrato"}));

    // The same file system stored plain gives the same document.
    const QByteArray file = corpusBytes("gpx/file-system-compressed.gpx");
    Json fromCompressed = tavlo::gp::decodeModern(file);
    // filesystem() gives the unpacked content, and the BCFS magic put in front of it makes it a
    // plain container that the decoder takes directly.
    Json fromPlain = tavlo::gp::decodeModern(QByteArray("BCFS") + tavlo::gp::gpx::filesystem(file));
    // The hash covers the input bytes, so it must differ between the two forms. It is then removed
    // from both documents so that everything else can be compared at once.
    EXPECT_NE(fromCompressed.at("sourceSha256"), fromPlain.at("sourceSha256"));
    fromCompressed.erase("sourceSha256");
    fromPlain.erase("sourceSha256");
    EXPECT_EQ(fromCompressed, fromPlain);
}

TEST(ModernCorpus, DamagedFilesFailCleanly)
{
    TAVLO_REQUIRE_CORPUS();
    const QByteArray gpx = corpusBytes("gpx/serenade.gpx");
    EXPECT_EQ(messageOf([&] { tavlo::gp::decodeModern(gpx.left(gpx.size() / 2)); }), "Truncated GPX compressed data");
    for (const char* name : {"gp7/chords.gp", "gp8/canon-audio-track.gp"}) {
        SCOPED_TRACE(name);
        const QByteArray zip = corpusBytes(name);
        // A ZIP archive keeps its central directory at the end, so the first half alone can't be
        // opened as an archive. The error is thus about the archive, not about the score inside.
        EXPECT_EQ(messageOf([&] { tavlo::gp::decodeModern(zip.left(zip.size() / 2)); }), "Could not read GP archive");
        QByteArray flipped = zip;
        const auto [at, length] = tavlo::test::compressedData(zip, "Content/score.gpif");
        // With an empty entry, the byte flipped below would lie outside the score's data.
        ASSERT_GT(length, 0);
        // XOR with a nonzero value always changes the byte. For data at 40 with length 100 it is
        // byte 90, in the middle of the packed score. The archive's directory stays whole, so the
        // error must come from the entry itself.
        flipped[at + length / 2] = char(flipped[at + length / 2] ^ 0x5a);
        EXPECT_EQ(messageOf([&] { tavlo::gp::decodeModern(flipped); }), "The compressed GPIF score is damaged");
    }
}

TEST(ModernCorpus, ImportsRunSideBySide)
{
    TAVLO_REQUIRE_CORPUS();
    const QByteArray a = corpusBytes("gpx/serenade.gpx");
    const QByteArray b = corpusBytes("gp8/canon-audio-track.gp");
    // Decoding one at a time first gives the results to compare with. It also makes a file that
    // fails by itself throw here, within the test; an exception leaving a thread function would
    // end the process.
    const Json expectA = tavlo::gp::decodeModern(a);
    const Json expectB = tavlo::gp::decodeModern(b);
    Json gotA, gotB;
    std::thread first([&] { gotA = tavlo::gp::decodeModern(a); });
    std::thread second([&] { gotB = tavlo::gp::decodeModern(b); });
    // Both joins must come before the comparisons, which read what the threads write. Each thread
    // writes a result of its own, so no lock is needed.
    first.join();
    second.join();
    EXPECT_EQ(gotA, expectA);
    EXPECT_EQ(gotB, expectB);
}

#ifdef TAVLO_HAVE_CODEC

// The sizes that must survive reading and saving. The defaulted comparison takes in all three
// fields, so EXPECT_EQ can check them in one step.
struct Counts {
    std::size_t bars = 0, tracks = 0;
    long long notes = 0;
    bool operator==(const Counts&) const = default;
};

Counts countsOf(const tavlo::Score& score)
{
    const Json& song = score.document.at("song");
    return {song.at("measureHeaders").size(), song.at("tracks").size(), noteCount(song)};
}

// Stops at the first beat whose change lies inside the beat instead of on its start.
bool hasGpifOffset(const Json& song)
{
    for (const Json& track : song.at("tracks"))
        for (const Json& measure : track.at("measures"))
            for (const Json& voice : measure.at("voices"))
                for (const Json& beat : voice.at("beats")) {
                    const Json& change = beat.at("effect").at("mixTableChange");
                    // value() throws on anything but an object, so the type test has to come
                    // first. A change without an offset counts as 0, on the beat.
                    if (change.is_object() && change.value("_gpifOffset", 0) != 0)
                        return true;
                }
    return false;
}

TEST(ModernCorpus, ReadScoreOpensEveryModernFile)
{
    TAVLO_REQUIRE_CORPUS();
    const auto refs = references();
    int files = 0;
    for (const char* folder : {"gpx", "gp7", "gp8"})
        for (const auto& path : tavlo::test::corpusFiles(folder)) {
            const std::string key = std::string(folder) + "/" + path.filename().string();
            SCOPED_TRACE(key);
            try {
                const tavlo::Score score = tavlo::gp::readScore(QString::fromStdString(path.string()));
                // at() throws for a key without a reference, and the handler below turns that into
                // a failure for this file while the loop goes on.
                const Reference& ref = refs.at(key);
                EXPECT_EQ(countsOf(score), (Counts{std::size_t(ref.bars), std::size_t(ref.tracks), ref.notes}));
                ++files;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    EXPECT_EQ(files, 86);
}

TEST(ModernCorpus, ImportedScoresSaveAsGp5)
{
    TAVLO_REQUIRE_CORPUS();
    QTemporaryDir dir;
    std::set<std::string> between;
    for (const char* folder : {"gp7", "gp8"})
        for (const auto& path : tavlo::test::corpusFiles(folder)) {
            const std::string key = std::string(folder) + "/" + path.filename().string();
            SCOPED_TRACE(key);
            const tavlo::Score score = tavlo::gp::readScore(QString::fromStdString(path.string()));
            // Built from the stem alone, so files of the same name in gp7 and gp8 share a target.
            // That works because each save is read back before the next one begins.
            const QString target = dir.filePath(QString::fromStdString(path.stem().string()) + ".gp5");
            // saveFile gets a copy, so score still holds the imported state for the comparison
            // after the save.
            Json document = score.document;
            // A change inside its beat is saved on that beat.
            if (hasGpifOffset(document.at("song")))
                between.insert(key);
            Json problem;
            try {
                tavlo::gp::saveFile(document, target, QString(), &problem, false, 1, false);
                EXPECT_EQ(countsOf(tavlo::gp::readScore(target)), countsOf(score));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "save failed: " << e.what() << " " << problem.dump();
            }
        }
    // Names the files with a change inside a beat, so the save loop is known to have covered that
    // case.
    EXPECT_EQ(between, (std::set<std::string>{"gp8/beat-tempo-change.gp"}));
}

// Track, bar and beat count from 0, and the beat comes from voice 0. An index out of range, a
// negative one included, throws from at(). The result refers into song, which must outlive it.
const Json& beatAt(const Json& song, int track, int bar, int beat)
{
    return song.at("tracks").at(std::size_t(track)).at("measures").at(std::size_t(bar)).at("voices").at(0).at("beats").at(
        std::size_t(beat));
}

// The beats of a track's voice 0 holding an instrument (or tempo) change:
// bar, beat, value, offset inside the beat.
Json changesOf(const Json& song, int track, const char* item)
{
    // Starts as an array because a default Json is null, and null doesn't equal an empty list.
    Json out = Json::array();
    const Json& measures = song.at("tracks").at(std::size_t(track)).at("measures");
    // Indices count from 0 but go out counted from 1, so the first beat of the first bar is listed
    // as 1, 1.
    for (std::size_t m = 0; m < measures.size(); ++m) {
        const Json& beats = measures[m].at("voices").at(0).at("beats");
        for (std::size_t k = 0; k < beats.size(); ++k) {
            const Json& change = beats[k].at("effect").at("mixTableChange");
            if (change.is_object() && change.at(item).is_object())
                out.push_back(Json::array({m + 1, k + 1, change.at(item).at("value"), change.value("_gpifOffset", 0)}));
        }
    }
    return out;
}

// The GP8 file of a song and the GP5 file its editor wrote of it agree where
// GPIF stores the music its own way: a bend released after its middle, drum
// grace notes on strings of their own, an instrument change placed in
// quarter notes, tempo changes inside a bar whose voice runs past its time
// signature.
TEST(ModernCorpus, CanonReadsItsEffectsAsItsGp5File)
{
    TAVLO_REQUIRE_CORPUS();
    // Copied on purpose into a value: at() returns a reference into the temporary document, which
    // is gone after this statement.
    const Json modern = tavlo::gp::decodeModern(corpusBytes("gp8/canon-audio-track.gp")).at("song");
    const Json gp5 = tavlo::gp::decode(corpusBytes("gp5/canon.gp5")).at("song");
    // Bends and releases: track 1, bars 56, 100, 118 (beat 1) and 173 (beat 5).
    for (auto [bar, beat] : {std::pair{55, 0}, std::pair{99, 0}, std::pair{117, 0}, std::pair{172, 4}}) {
        SCOPED_TRACE("bar " + std::to_string(bar + 1));
        const Json& points = beatAt(modern, 0, bar, beat).at("notes").at(0).at("effect").at("bend").at("points");
        const Json& twin = beatAt(gp5, 0, bar, beat).at("notes").at(0).at("effect").at("bend").at("points");
        ASSERT_GE(points.size(), 3u);
        // Equal neighbours are allowed, so a bend may jump at one position, but the points may not
        // run backwards.
        for (std::size_t i = 1; i < points.size(); ++i)
            EXPECT_GE(points[i].at("position"), points[i - 1].at("position"));
        EXPECT_EQ(points.front().at("value"), twin.front().at("value"));
        EXPECT_EQ(points.back().at("value"), twin.back().at("value")) << "released as the GP5 file is";
        // The last point must lie beyond position 3, so a release squeezed into the start of the
        // bend fails even when its value is right.
        EXPECT_GT(points.back().at("position"), 3);
    }
    // Drum grace notes: track 5, bars 19 and 20, beat 3.
    for (int bar : {18, 19}) {
        SCOPED_TRACE("drums, bar " + std::to_string(bar + 1));
        // Lists string, value and grace fret for each note of beat 3, with null where a note has
        // no grace. Arrays compare in order, so the notes must also come in the same sequence.
        const auto graces = [&](const Json& song) {
            Json out = Json::array();
            for (const Json& n : beatAt(song, 4, bar, 2).at("notes"))
            {
                const Json& grace = n.at("effect").at("grace");
                out.push_back(Json::array({n.at("string"), n.at("value"), grace.is_null() ? Json() : grace.at("fret")}));
            }
            return out;
        };
        EXPECT_EQ(graces(modern), graces(gp5));
    }
    // The instrument changes of track 3, and the tempo changes of bars 219 to 222.
    EXPECT_EQ(changesOf(modern, 2, "instrument"), changesOf(gp5, 2, "instrument"));
    // A fixed value besides the comparison, since two empty lists would be equal: bar 180, beat 2,
    // value 48, on the beat itself.
    EXPECT_EQ(changesOf(modern, 2, "instrument").at(0), Json::array({180, 2, 48, 0}));
    EXPECT_EQ(changesOf(modern, 0, "tempo"), changesOf(gp5, 0, "tempo"));
}

// A tempo change inside a beat plays at its own moment, and a GP5 save,
// which places changes on beats only, writes it on the beat holding that
// moment instead of refusing the file.
TEST(ModernCorpus, ATempoChangeInsideABeatSavesOnItsBeat)
{
    TAVLO_REQUIRE_CORPUS();
    const Json doc = tavlo::gp::decodeModern(corpusBytes("gp8/beat-tempo-change.gp"));
    // Bar 2 is four quarters; its change at 0.6375 of the bar, tick 2448, is
    // 528 ticks into beat 3.
    const Json read = changesOf(doc.at("song"), 0, "tempo");
    // Entries are bar, beat, tempo and offset. A quarter is 960 ticks here, so 2448 less two
    // quarters leaves the 528 in [2, 3, 120, 528], the one entry not on its beat.
    EXPECT_EQ(read, Json::parse("[[1, 3, 60, 0], [2, 1, 100, 0], [2, 3, 120, 528], [3, 1, 121, 0], [3, 5, 120, 0],"
                                " [4, 1, 121, 0], [4, 4, 120, 0], [4, 6, 121, 0]]"));
    QTemporaryDir dir;
    const QString target = dir.filePath("tempo.gp5");
    Json problem = Json::object();
    EXPECT_EQ(tavlo::gp::saveFile(doc, target, QString(), &problem, false, 1, false).at("verified"), true);
    // What the GP5 file should hold: the same changes with offsets cleared, so [2, 3, 120, 528]
    // becomes [2, 3, 120, 0]. Bar, beat and tempo must stay as they were.
    Json onBeats = read;
    for (Json& change : onBeats)
        change[3] = 0;
    EXPECT_EQ(changesOf(tavlo::gp::readFile(target).at("song"), 0, "tempo"), onBeats);
}

// Chord diagrams of GPX and GP7 files keep their barres (a finger holding
// several strings at one fret) and a GP5 save writes them.
TEST(ModernCorpus, ChordDiagramsKeepTheirBarres)
{
    TAVLO_REQUIRE_CORPUS();
    // name, bar, beat, barre (fret, first string, last string) or none.
    const Json expected = Json::parse(R"([["C", 1, 1, null], ["Cm", 1, 2, null], ["C", 1, 3, [3, 1, 5]],
        ["Cm", 1, 4, [3, 1, 5]], ["D", 2, 1, [2, 1, 3]], ["Dm", 2, 2, null], ["D", 2, 3, [5, 1, 5]],
        ["Dm", 2, 4, [5, 1, 5]]])");
    QTemporaryDir dir;
    for (const char* name : {"gp7/chords.gp", "gpx/chords.gpx"}) {
        SCOPED_TRACE(name);
        const Json doc = tavlo::gp::decodeModern(corpusBytes(name));
        const QString target = dir.filePath("chords.gp5");
        tavlo::gp::saveFile(doc, target, QString(), nullptr, false, 1, false);
        const Json saved = tavlo::gp::readFile(target).at("song");
        // Runs the same check on the import and on the saved file read back, which tells a barre
        // lost in decoding from one lost in saving.
        for (const Json& song : {doc.at("song"), saved}) {
            Json got = Json::array();
            for (const Json& e : expected) {
                // The expected table counts bars and beats from 1 and beatAt from 0, so the row
                // "D", 2, 3 is looked up at bar 1, beat 2.
                const Json& chord = beatAt(song, 0, e[1].get<int>() - 1, e[2].get<int>() - 1).at("effect").at("chord");
                Json barre = nullptr;
                if (!chord.at("barres").empty()) {
                    EXPECT_EQ(chord.at("barres").size(), 1u);
                    const Json& b = chord.at("barres")[0];
                    // Same order as in the table: [5, 1, 5] is a barre at fret 5 from string 1 to
                    // string 5.
                    barre = Json::array({b.at("fret"), b.at("start"), b.at("end")});
                }
                // Bar and beat are copied from the expected row, so a mismatch can only come from
                // the name or the barre.
                got.push_back(Json::array({chord.at("name"), e[1], e[2], barre}));
            }
            EXPECT_EQ(got, expected);
        }
    }
}

#endif

} // namespace
