// Every GP3/GP4/GP5 file of the shared corpus, through every entry point.

#include "corpus.h"

#include "gp/gp.h"
#include "gp/stream.h"
#include "model/reader.h"

#include <QCryptographicHash>
#include <QFile>

#include <map>
#include <sstream>

using namespace tavlo;
using namespace tavlo::gp;

namespace {

// Reads the GP3, GP4 and GP5 files of the corpus and holds the results against stored figures,
// against each other and against a re-encoding. Expected figures come from reference.jsonl, keyed
// by folder and file name, so relativeName must produce exactly the keys that references() stores.
// The path list from classicFiles drives the first two tests, while the re-encoding test takes the
// gp5 folder alone. Each test runs TAVLO_REQUIRE_CORPUS before it touches a corpus path.
struct Reference {
    std::string title;
    int tempo = 0;
    std::size_t bars = 0;
    std::size_t tracks = 0;
    std::size_t notes = 0;
    std::size_t graceNotes = 0;
};

const std::map<std::string, Reference>& references()
{
    // Parsed on the first call and shared from then on, so the file is read only once a test has
    // got past its corpus check. The at() lookups throw on a missing key, so an incomplete record
    // fails loudly instead of leaving zeros to compare against.
    static const std::map<std::string, Reference> refs = [] {
        std::map<std::string, Reference> out;
        std::istringstream in(tavlo::test::readText(tavlo::test::corpusDir() / "reference.jsonl"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty())
                continue;
            const Json j = Json::parse(line);
            Reference r;
            r.title = j.at("title").get<std::string>();
            r.tempo = j.at("tempo").get<int>();
            r.bars = j.at("bars").get<std::size_t>();
            r.tracks = j.at("tracks").get<std::size_t>();
            r.notes = j.at("notes").get<std::size_t>();
            r.graceNotes = j.at("graceNotes").get<std::size_t>();
            // A file named on two lines keeps the figures of the later one.
            out[j.at("file").get<std::string>()] = r;
        }
        return out;
    }();
    return refs;
}

std::vector<std::filesystem::path> classicFiles()
{
    std::vector<std::filesystem::path> out;
    for (const char* folder : {"gp3", "gp4", "gp5"})
        for (const auto& p : tavlo::test::corpusFiles(folder))
            out.push_back(p);
    return out;
}

QByteArray fileBytes(const std::filesystem::path& p)
{
    QFile f(QString::fromStdString(p.string()));
    // EXPECT, because a fatal ASSERT can't be used in a function that returns a value. If the open
    // fails, the test is marked failed and goes on with empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Joins with a plain slash on every platform: a path ending in gp5, then a.gp5, gives "gp5/a.gp5".
std::string relativeName(const std::filesystem::path& p)
{
    return p.parent_path().filename().string() + "/" + p.filename().string();
}

// Overwrites both outputs. A grace-carrying note counts in both totals: five notes, two of them
// with a grace, give 5 and 2.
void countNotes(const Json& song, std::size_t& notes, std::size_t& grace)
{
    notes = grace = 0;
    for (const Json& t : song.at("tracks"))
        for (const Json& m : t.at("measures"))
            for (const Json& v : m.at("voices"))
                for (const Json& b : v.at("beats"))
                    for (const Json& n : b.at("notes")) {
                        ++notes;
                        if (!n.at("effect").at("grace").is_null())
                            ++grace;
                    }
}

// Works on its own copy, so the caller's decoded document keeps its flags for later comparisons.
Json withoutForceChannels(Json doc)
{
    for (Json& t : doc.at("song").at("tracks"))
        t.at("settings").at("forceChannels") = false;
    return doc;
}

// The size checks must come first, since they guard the indexing into b. A failed ASSERT here
// leaves only this helper; the calling test carries on.
void expectSameBars(const Score& a, const Score& b, const std::string& name)
{
    ASSERT_EQ(a.tracks.size(), b.tracks.size()) << name;
    for (std::size_t t = 0; t < a.tracks.size(); ++t) {
        ASSERT_EQ(a.tracks[t].bars.size(), b.tracks[t].bars.size()) << name << " track " << t;
        for (std::size_t m = 0; m < a.tracks[t].bars.size(); ++m)
            ASSERT_TRUE(a.tracks[t].bars[m] == b.tracks[t].bars[m]) << name << " track " << t << " bar " << m;
    }
}

TEST(CodecCorpus, EveryClassicFileMatchesTheReference)
{
    TAVLO_REQUIRE_CORPUS();
    const auto files = classicFiles();
    EXPECT_EQ(files.size(), 94u);
    std::size_t checked = 0;
    for (const auto& path : files) {
        const std::string name = relativeName(path);
        SCOPED_TRACE(name);
        auto ref = references().find(name);
        // Guards the dereferences of ref below; a corpus file without a reference record ends the
        // whole test here.
        ASSERT_NE(ref, references().end());
        Score score;
        ASSERT_NO_THROW(score = readScore(QString::fromStdString(path.string())));
        const Json& song = score.document.at("song");
        EXPECT_EQ(song.at("tracks").size(), ref->second.tracks);
        EXPECT_EQ(song.at("measureHeaders").size(), ref->second.bars);
        EXPECT_EQ(song.at("title").get<std::string>(), ref->second.title);
        EXPECT_EQ(song.at("tempo").get<int>(), ref->second.tempo);
        std::size_t notes = 0, grace = 0;
        countNotes(song, notes, grace);
        EXPECT_EQ(notes, ref->second.notes);
        EXPECT_EQ(grace, ref->second.graceNotes);
        ++checked;
    }
    EXPECT_EQ(checked, 94u);
}

TEST(CodecCorpus, EntryPointsAgree)
{
    TAVLO_REQUIRE_CORPUS();
    for (const auto& path : classicFiles()) {
        const std::string name = relativeName(path);
        SCOPED_TRACE(name);
        const QString qpath = QString::fromStdString(path.string());
        const QByteArray bytes = fileBytes(path);
        const Json decoded = decode(bytes);
        EXPECT_EQ(decoded, readFile(qpath));
        Score score = readScore(qpath);
        // readScore's document must equal the plain decode except that forceChannels is false on
        // every track.
        EXPECT_EQ(score.document, withoutForceChannels(decoded));
        EXPECT_EQ(decoded.at("sourceSha256").get<std::string>(),
                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString());
        const std::string version = decoded.at("sourceVersion").get<std::string>();
        const Json tuple = decoded.at("song").at("versionTuple");
        const std::map<std::string, Json> tuples = {
            {"FICHIER GUITAR PRO v3.00", Json::array({3, 0, 0})}, {"FICHIER GUITAR PRO v4.00", Json::array({4, 0, 0})},
            {"FICHIER GUITAR PRO v4.06", Json::array({4, 0, 6})}, {"FICHIER GUITAR PRO v5.00", Json::array({5, 0, 0})},
            {"FICHIER GUITAR PRO v5.10", Json::array({5, 1, 0})}};
        // Makes an unlisted version fail with its name, before at() would throw.
        ASSERT_EQ(tuples.count(version), 1u) << version;
        EXPECT_EQ(tuple, tuples.at(version));
        // Built from the document with its forceChannels untouched, so the bars must match whether
        // or not that flag was cleared.
        const Score whole = Reader::fromDocument(decoded);
        expectSameBars(score, whole, name);
        EXPECT_EQ(score.title, whole.title);
        EXPECT_EQ(score.tempo, whole.tempo);
        EXPECT_EQ(score.barCount, whole.barCount);
    }
}

TEST(CodecCorpus, Gp5FilesAreAFixpointOfEncoding)
{
    TAVLO_REQUIRE_CORPUS();
    const auto files = tavlo::test::corpusFiles("gp5");
    ASSERT_EQ(files.size(), 53u);
    for (const auto& path : files) {
        const std::string name = relativeName(path);
        SCOPED_TRACE(name);
        const Json d = decode(fileBytes(path));
        QByteArray once;
        ASSERT_NO_THROW(once = encode(d));
        Json again = decode(once);
        Json expected = d;
        // The digest is of the bytes decoded, and the re-encoded bytes may differ from the corpus
        // file's, so it is left out on both sides.
        again.erase("sourceSha256");
        expected.erase("sourceSha256");
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole documents; the
        // patch below is cut to 800 characters.
        EXPECT_TRUE(again == expected);
        if (again != expected) {
            // Show the first difference.
            const auto patch = Json::diff(expected, again);
            ADD_FAILURE() << patch.dump().substr(0, 800);
        }
        // The first encoding need not reproduce the corpus file byte for byte, but its own output
        // must survive another round unchanged.
        EXPECT_EQ(encode(decode(once)), once);
    }
}

} // namespace
