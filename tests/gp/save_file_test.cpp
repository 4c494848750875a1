// The file mechanics of a save (change checks, atomic replace, backups and
// links), driven through a stand-in codec whose "GP5 file" is a GP5 header
// followed by the song as JSON text.

#include "gp/save.h"
#include "gp/savehook.h"
#include "gp/verify.h"

#include "save_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <stdexcept>

using tavlo::Json;
using namespace tavlo::test;
namespace gpd = tavlo::gp::detail;

namespace {

// 31 bytes: one byte holding 24, the 24 characters of the version text and 6 zero bytes. The zeros
// are added as a sized QByteArray, because a string literal converted to QByteArray ends at its
// first zero byte.
const QByteArray kHeader = QByteArray("\x18") + QByteArray("FICHIER GUITAR PRO v5.10") + QByteArray(6, '\0');

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Only the song goes into the bytes. Other members of the document, such as sourceSha256, can
// change without changing the file, which is what lets opened() add the hash afterwards.
QByteArray standInBytes(const Json& doc)
{
    return kHeader + QByteArray::fromStdString(doc.at("song").dump());
}

// Replaces reading, encoding and verifying while the real code does the file work. The two
// counters let a test show that a step was not run at all; verification is not counted.
struct StandInCodec {
    int reads = 0;
    int encodes = 0;

    // The lambdas hold a pointer to this codec, so it has to outlive the steps it returns. Each
    // call gives new steps, but they all add to the same counters.
    gpd::SaveSteps steps()
    {
        gpd::SaveSteps s;
        // Counted before the file is opened, so a failed attempt counts as well and a count of 0
        // means that nothing was tried.
        s.readWhole = [this](const QString& path) {
            ++reads;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error("Could not open score: " + f.errorString().toStdString());
            return f.readAll();
        };
        // The problem argument is ignored here, so whatever a test finds in it after a save was
        // put there by the save code.
        s.encode = [this](const Json& doc, Json*, const std::function<bool(int, int)>*) {
            ++encodes;
            return standInBytes(doc);
        };
        // Decodes the song from byte 31 on and compares it with the expected one. A difference
        // throws when report is set and otherwise just returns false, so the caller can ask
        // whether bytes match without treating a mismatch as an error. Bytes that are not valid
        // JSON after the header throw in either case.
        s.verify = [](tavlo::gp::SaveVerification& v, const QByteArray& bytes, bool report) {
            const Json song = Json::parse(bytes.mid(kHeader.size()).toStdString());
            if (song != v.song) {
                if (report)
                    throw std::runtime_error("stand-in verification failed");
                return false;
            }
            // Filled in only on a match. The hash and the version 5, 1, 0 are what later appear in
            // the save result.
            v.sha256 = sha(bytes).toStdString();
            v.version = {5, 1, 0};
            return true;
        };
        return s;
    }
};

// GoogleTest builds a new fixture for each test, so the folder starts empty, the counters start at
// 0 and the document is the unedited one with a single track.
class SaveFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    StandInCodec codec;
    Json doc = document({track("Lead")});

    QString path(const QString& name) const { return dir.filePath(name); }

    // The defaults describe the plainest save: no source file, no backup. Tests that need altered
    // steps or another folder call saveFileWith themselves.
    Json save(const Json& d, const QString& target, const QString& source = {}, bool makeBackup = false,
              int count = 1, bool inFolder = false, Json* problem = nullptr)
    {
        return gpd::saveFileWith(codec.steps(), d, target, source, problem, makeBackup, count, inFolder);
    }

    // Returns the exception text, or "(saved)" when nothing was thrown, so an unwanted success
    // shows up as an ordinary mismatch of strings.
    std::string saveError(const Json& d, const QString& target, const QString& source = {}, bool makeBackup = false,
                          int count = 1, bool inFolder = false)
    {
        try {
            save(d, target, source, makeBackup, count, inFolder);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(saved)";
    }

    // A file opened from disk: the document carries the hash of its bytes.
    Json opened(const QString& file, const Json& d)
    {
        // The hash is taken from the very bytes that were written, so the file counts as unchanged
        // until a test touches it.
        const QByteArray bytes = standInBytes(d);
        EXPECT_TRUE(writeBytes(file, bytes));
        Json o = d;
        o["sourceSha256"] = sha(bytes).toStdString();
        return o;
    }

    // Hidden and system entries are listed too. On Unix the system filter is what makes QDir
    // report dangling links, and temporary files left by a save would show up here as well.
    QStringList entries(const QString& folder = {}) const
    {
        return QDir(folder.isEmpty() ? dir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(SaveFile, ResultDescribesTheWrittenFile)
{
    // A leftover entry, to show that a successful save clears what an earlier one reported.
    Json problem = {{"stale", true}};
    const QString target = path("new.gp5");
    const Json result = save(doc, target, {}, true, 3, false, &problem);
    const QByteArray written = fileBytes(target);
    EXPECT_EQ(written, standInBytes(doc));
    // The whole object is compared, so an additional or absent member fails as well as a wrong
    // value.
    EXPECT_EQ(result, Json({{"sha256", sha(written).toStdString()},
                            {"version", {5, 1, 0}},
                            {"verified", true},
                            {"method", "native-gp5-writer"},
                            {"bytes", written.size()}}));
    EXPECT_EQ(problem, Json::object());
    // A new target gets no backup, whatever the settings.
    EXPECT_EQ(entries(), QStringList{"new.gp5"});
}

TEST_F(SaveFile, SuffixIsCheckedAfterPitches)
{
    // The suffix is accepted in upper case.
    EXPECT_EQ(save(doc, path("upper.GP5"))["method"], "native-gp5-writer");

    Json high = doc;
    beatAt(high, 0, 0, 0, 0)["notes"].push_back(note(1, 70));
    // This save has two faults, a fret of 70 and a .gp4 target. Getting the message about the fret
    // shows which check comes first.
    const std::string pitch = saveError(high, path("x.gp4"));
    // rfind with position 0 tests for a prefix, so the wording after the fret number is left open.
    EXPECT_EQ(pitch.rfind("Track 1 (Lead), bar 1, voice 1, beat 1, string 1: fret 70", 0), 0u) << pitch;

    const QString source = path("source.gp5");
    const Json o = opened(source, doc);
    // The save to upper.GP5 above has already been counted, so the counters go back to 0 before
    // the refused saves.
    codec.reads = codec.encodes = 0;
    // Only the last suffix counts, and it has to match exactly apart from case: "x.gp5.bak" ends
    // in bak, and "x.gp5 " has a space after it.
    for (const char* name : {"x.gp4", "x.gp5.bak", "x", "x.gp5 "})
        EXPECT_EQ(saveError(o, path(name), path(name)), "Scores can only be saved as .gp5 files") << name;
    // The refusal comes before any file is read or any song encoded.
    EXPECT_EQ(codec.reads + codec.encodes, 0);
    EXPECT_EQ(entries(), (QStringList{"source.gp5", "upper.GP5"}));
}

TEST_F(SaveFile, UnchangedScoreWritesItsOriginalBytes)
{
    const QString file = path("song.gp5");
    const Json o = opened(file, doc);
    const QByteArray original = fileBytes(file);

    Json result = save(o, file, file, true, 3);
    EXPECT_EQ(result["method"], "original-bytes");
    EXPECT_EQ(result["sha256"], o["sourceSha256"]);
    // The content came from the file on disk and the writer was not used at all.
    EXPECT_EQ(codec.encodes, 0);
    EXPECT_EQ(fileBytes(file), original);
    EXPECT_EQ(entries(), QStringList{"song.gp5"}); // no backup of identical content

    // Save As with the unchanged source reuses its bytes too.
    result = save(o, path("copy.gp5"), file);
    EXPECT_EQ(result["method"], "original-bytes");
    EXPECT_EQ(fileBytes(path("copy.gp5")), original);

    // An edited score is encoded afresh.
    Json edited = o;
    // The stored hash still matches the file after this edit. Only comparing the song with the
    // file's content shows that the old bytes no longer fit.
    edited["song"]["title"] = "Edited";
    result = save(edited, file, file);
    EXPECT_EQ(result["method"], "native-gp5-writer");
    EXPECT_EQ(fileBytes(file), standInBytes(edited));
}

TEST_F(SaveFile, ScoreChangedOnDiskIsNotOverwritten)
{
    const QString file = path("song.gp5");
    const Json o = opened(file, doc);
    QByteArray changed = fileBytes(file) + "x";
    ASSERT_TRUE(writeBytes(file, changed));

    // Backups are on, but the refusal comes first: the changed file stays as it is and no .bak
    // appears beside it.
    EXPECT_EQ(saveError(o, file, file, true, 3), "The opened score changed on disk. Reopen it or use Save As.");
    EXPECT_EQ(fileBytes(file), changed);
    EXPECT_EQ(entries(), QStringList{"song.gp5"});

    // Save As ignores the changed source and encodes the document.
    EXPECT_EQ(save(o, path("other.gp5"), file)["method"], "native-gp5-writer");
    EXPECT_EQ(fileBytes(file), changed);
}

// The document carries a hash, but there is no file left to compare it with, so this is not
// treated as a change on disk. There is nothing to back up either, and the read count shows that
// the absent file was not opened through the codec.
TEST_F(SaveFile, SamePathSaveOfDeletedFileEncodesAfresh)
{
    const QString file = path("song.gp5");
    const Json o = opened(file, doc);
    ASSERT_TRUE(QFile::remove(file));
    const Json result = save(o, file, file, true, 3);
    EXPECT_EQ(result["method"], "native-gp5-writer");
    EXPECT_EQ(fileBytes(file), standInBytes(o));
    EXPECT_EQ(entries(), QStringList{"song.gp5"});
    EXPECT_EQ(codec.reads, 0);
}

TEST_F(SaveFile, TargetThatCannotBeCreated)
{
    // Only the fixed start of the message is compared, because the reason after it comes from the
    // system. The size check makes sure that some reason follows.
    const std::string missing = saveError(doc, path("no/such/folder/x.gp5"));
    EXPECT_EQ(missing.rfind("Could not prepare GP5 save: ", 0), 0u) << missing;
    EXPECT_GT(missing.size(), std::string("Could not prepare GP5 save: ").size());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.gp5"));
    // A folder already has the target's name. The save must neither replace it nor leave a file
    // inside it or beside it.
    const std::string folder = saveError(doc, path("folder.gp5"));
    EXPECT_EQ(folder.rfind("Could not prepare GP5 save: ", 0), 0u) << folder;
    EXPECT_EQ(entries(), QStringList{"folder.gp5"});
    EXPECT_TRUE(entries(path("folder.gp5")).isEmpty());
}

TEST_F(SaveFile, FailedVerificationWritesNothing)
{
    const QString file = path("song.gp5");
    ASSERT_TRUE(writeBytes(file, "before"));
    gpd::SaveSteps steps = codec.steps();
    // Encodes a song with a different title, so verification finds a difference and throws.
    steps.encode = [](const Json& d, Json*, const std::function<bool(int, int)>*) {
        Json other = d;
        other["song"]["title"] = "lost";
        return standInBytes(other);
    };
    EXPECT_THROW(gpd::saveFileWith(steps, doc, file, {}, nullptr, true, 3, false), std::runtime_error);
    // Verification runs before the target is touched: its old bytes remain, and although backups
    // are on, the folder gains neither a .bak nor a temporary file.
    EXPECT_EQ(fileBytes(file), "before");
    EXPECT_EQ(entries(), QStringList{"song.gp5"});
}

// --- backups ---

struct RotationCase {
    const char* name;
    // Passed on as it stands, including values outside the usable range: 0 behaves as 1 and 25 as
    // 10.
    int count;
    bool inFolder;
    std::map<QString, QByteArray> before; // backup files present before the save (suffix -> content)
    std::map<QString, QByteArray> after;  // every backup file after it
};

// "T" is the target before the save and B1, B2 and so on are older backups. With a count of 3 and
// B1 and B2 present, B2 moves to .bak.3, B1 to .bak.2 and T to .bak. If slot 2 is empty, B1 fills
// it and B3 stays in slot 3. With all 3 slots full, B3 is dropped, while a file in slot 4 lies
// beyond the count and is left alone.
TEST_F(SaveFile, BackupRotationTable)
{
    const std::vector<RotationCase> cases = {
        {"first backup", 3, false, {}, {{".bak", "T"}}},
        {"count 3 shifts two", 3, false, {{".bak", "B1"}, {".bak.2", "B2"}},
         {{".bak", "T"}, {".bak.2", "B1"}, {".bak.3", "B2"}}},
        {"gap at slot 2 stops the shift", 3, false, {{".bak", "B1"}, {".bak.3", "B3"}},
         {{".bak", "T"}, {".bak.2", "B1"}, {".bak.3", "B3"}}},
        {"full slots drop the oldest, stale slot 4 survives", 3, false,
         {{".bak", "B1"}, {".bak.2", "B2"}, {".bak.3", "B3"}, {".bak.4", "B4"}},
         {{".bak", "T"}, {".bak.2", "B1"}, {".bak.3", "B2"}, {".bak.4", "B4"}}},
        {"count 0 acts as 1", 0, false, {{".bak", "B1"}}, {{".bak", "T"}}},
        {"count 1 keeps an older slot 2", 1, false, {{".bak", "B1"}, {".bak.2", "B2"}},
         {{".bak", "T"}, {".bak.2", "B2"}}},
        {"count 25 acts as 10", 25, false,
         {{".bak", "B1"}, {".bak.2", "B2"}, {".bak.3", "B3"}, {".bak.4", "B4"}, {".bak.5", "B5"},
          {".bak.6", "B6"}, {".bak.7", "B7"}, {".bak.8", "B8"}, {".bak.9", "B9"}, {".bak.10", "B10"},
          {".bak.11", "B11"}},
         {{".bak", "T"}, {".bak.2", "B1"}, {".bak.3", "B2"}, {".bak.4", "B3"}, {".bak.5", "B4"},
          {".bak.6", "B5"}, {".bak.7", "B6"}, {".bak.8", "B7"}, {".bak.9", "B8"}, {".bak.10", "B9"},
          {".bak.11", "B11"}}},
        {"missing Backups folder is created", 3, true, {}, {{".bak", "T"}}},
        {"Backups folder rotates", 3, true, {{".bak", "B1"}, {".bak.2", "B2"}},
         {{".bak", "T"}, {".bak.2", "B1"}, {".bak.3", "B2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString target = folder.filePath("song.gp5");
        const QString backups = c.inFolder ? folder.filePath("Backups") : folder.path();
        // The folder is made beforehand only when it has to hold older backups, so the case
        // without any shows that the save creates it.
        if (c.inFolder && !c.before.empty()) {
            ASSERT_TRUE(QDir(folder.path()).mkdir("Backups"));
        }
        // "T" is not a score, which does not matter: a backup copies the target's bytes as they
        // are.
        ASSERT_TRUE(writeBytes(target, "T"));
        for (const auto& [suffix, content] : c.before)
            ASSERT_TRUE(writeBytes(backups + "/song.gp5" + suffix, content));

        const Json result = gpd::saveFileWith(codec.steps(), doc, target, {}, nullptr, true, c.count, c.inFolder);
        EXPECT_EQ(result["method"], "native-gp5-writer");
        EXPECT_EQ(fileBytes(target), standInBytes(doc));

        std::map<QString, QByteArray> after;
        // "song.gp5" has 8 characters, so mid(8) leaves just the suffix: "song.gp5.bak.2" becomes
        // ".bak.2", the form of the keys in the table.
        for (const QString& name : QDir(backups).entryList(QDir::Files | QDir::Hidden))
            if (name.startsWith("song.gp5.bak"))
                after[name.mid(8)] = fileBytes(backups + "/" + name);
        EXPECT_EQ(after, c.after);
        // With the folder option on, no backup may land beside the score as well.
        if (c.inFolder) {
            EXPECT_FALSE(QFile::exists(folder.filePath("song.gp5.bak")));
        }
    }
}

// The file being replaced is also the opened one, so the copy put in .bak must be the content the
// document was opened from, while the target receives the edited song.
TEST_F(SaveFile, BackupOfSameFileIsHashChecked)
{
    const QString file = path("song.gp5");
    const Json o = opened(file, doc);
    const QByteArray original = fileBytes(file);
    Json edited = o;
    edited["song"]["title"] = "Edited";
    EXPECT_EQ(save(edited, file, file, true, 2)["method"], "native-gp5-writer");
    EXPECT_EQ(fileBytes(file + ".bak"), original);
    EXPECT_EQ(fileBytes(file), standInBytes(edited));
}

struct LinkCase {
    const char* name;
    int count;
    bool inFolder;
    // Prepares the obstacle before the save. The first argument is the score's folder, the second
    // a separate folder in which nothing may change.
    std::function<void(const QString& dir, const QString& elsewhere)> plant;
    std::string message;
};

TEST_F(SaveFile, LinksAndFoldersAreRefusedTable)
{
    const std::string rotate = "Cannot rotate automatic backups through links or folders.";
    const std::string folderMessage = "Could not open the Backups folder beside the score.";
    // QFile::link takes what the link points to first and the path of the link second.
    auto link = [](const QString& to, const QString& at) { ASSERT_TRUE(QFile::link(to, at)); };
    // The dangling link needs a case of its own because QFile::exists returns false for one, so a
    // check for existence alone would take the path as free. The remaining cases put a link or a
    // folder in a slot the rotation has to move or fill, or put something other than a real folder
    // at Backups.
    const std::vector<LinkCase> cases = {
        {"link at .bak", 3, false,
         [&](const QString& d, const QString& e) { link(e + "/victim", d + "/song.gp5.bak"); },
         "Automatic backup path is a symbolic link."},
        {"dangling link at .bak", 1, false,
         [&](const QString& d, const QString& e) { link(e + "/nothing", d + "/song.gp5.bak"); },
         "Automatic backup path is a symbolic link."},
        {"folder at .bak.2", 3, false,
         [](const QString& d, const QString&) {
             // B1 occupies .bak, so the save has to shift it into slot 2, where the folder stands.
             writeBytes(d + "/song.gp5.bak", "B1");
             QDir(d).mkdir("song.gp5.bak.2");
         },
         rotate},
        {"link at .bak.2", 3, false,
         [&](const QString& d, const QString& e) {
             writeBytes(d + "/song.gp5.bak", "B1");
             link(e + "/victim", d + "/song.gp5.bak.2");
         },
         rotate},
        {"link at the slot being filled", 3, false,
         [&](const QString& d, const QString& e) {
             writeBytes(d + "/song.gp5.bak", "B1");
             // With B1 and B2 in place and a count of 3, B2 would move to slot 3. The link waits
             // there, and writing through it would overwrite the victim file.
             writeBytes(d + "/song.gp5.bak.2", "B2");
             link(e + "/victim", d + "/song.gp5.bak.3");
         },
         rotate},
        {"folder at the slot being filled", 2, false,
         [](const QString& d, const QString&) {
             // Here the count of 2 makes slot 2 the last one, so the folder stands exactly where
             // B1 would have to go.
             writeBytes(d + "/song.gp5.bak", "B1");
             QDir(d).mkdir("song.gp5.bak.2");
         },
         rotate},
        {"Backups links to another folder", 3, true,
         [&](const QString& d, const QString& e) { link(e, d + "/Backups"); }, folderMessage},
        {"Backups is a file", 3, true,
         [](const QString& d, const QString&) { writeBytes(d + "/Backups", "not a folder"); }, folderMessage},
        {"Backups is a dangling link", 3, true,
         [&](const QString& d, const QString& e) { link(e + "/gone", d + "/Backups"); }, folderMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString target = folder.filePath("song.gp5");
        ASSERT_TRUE(writeBytes(target, "T"));
        ASSERT_TRUE(writeBytes(elsewhere.filePath("victim"), "victim"));
        c.plant(folder.path(), elsewhere.path());
        // Taken after planting, so the obstacle itself belongs to the expected listing.
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                                 QDir::NoDotAndDotDot);
        try {
            gpd::saveFileWith(codec.steps(), doc, target, {}, nullptr, true, c.count, c.inFolder);
            ADD_FAILURE() << "saved";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // The refusal comes before any change: the score keeps its old bytes although its new
        // content could be encoded, and no slot has been moved.
        EXPECT_EQ(fileBytes(target), "T");
        EXPECT_EQ(fileBytes(elsewhere.filePath("victim")), "victim");
        // Would also show a file created through a dangling link, such as "nothing" or "gone".
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"victim"});
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                QDir::NoDotAndDotDot),
                  before);
    }
}

// --- another program changing the target during the save ---

class HookGuard {
public:
    // The hook is shared by all saves of the process, so a test that left it set would disturb the
    // tests after it.
    explicit HookGuard(gpd::SaveTestHook hook) { gpd::setSaveTestHook(std::move(hook)); }
    ~HookGuard() { gpd::setSaveTestHook({}); }
};

// Each change is tried at two moments, before the existing file is read again and after its first
// 65536 bytes, and on two paths, with and without a backup being copied. In all four cases the
// save has to stop and leave the other program's version in place.
TEST_F(SaveFile, ChangeDuringTheSaveTable)
{
    struct Case {
        const char* name;
        gpd::SaveStage stage;
        qint64 after; // bytes read back at that stage
        bool append;  // append a byte, else rewrite with other bytes of the same size
        bool makeBackup;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"rewritten before the re-read", gpd::SaveStage::NewBytesWritten, 0, false, false,
         "The destination changed on disk. Reopen it or use Save As."},
        {"grown during the re-read", gpd::SaveStage::ExistingChunkRead, 65536, true, false,
         "The destination changed during saving. Reopen it or use Save As."},
        {"rewritten before the backup copy", gpd::SaveStage::NewBytesWritten, 0, false, true,
         "The destination changed on disk. Reopen it or use Save As."},
        {"grown during the backup copy", gpd::SaveStage::ExistingChunkRead, 65536, true, true,
         "The destination changed during saving. Reopen it or use Save As."},
    };
    Json big = doc;
    big["song"]["notice"] = Json::array();
    // 1200 lines of 120 characters make 144000 characters, more than the 131072 of two chunks, so
    // there is still something to read after the first chunk.
    for (int i = 0; i < 1200; ++i)
        big["song"]["notice"].push_back(std::string(120, 'a' + i % 26));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath("song.gp5");
        const Json o = opened(file, big);
        ASSERT_GT(fileBytes(file).size(), 2 * 65536);
        QByteArray theirs;
        int calls = 0;
        HookGuard guard([&](gpd::SaveStage stage, qint64 done) {
            // calls goes up only when stage and byte count both match, since || stops at the first
            // true part. The first match makes the change; a second one returns here but still
            // raises the count, which the check for exactly 1 would report.
            if (stage != c.stage || done != c.after || calls++)
                return;
            theirs = fileBytes(file);
            // An appended byte makes the file grow. The other change overwrites byte 200, which
            // lies in the song text after the 31 header bytes, and keeps the size, so only the
            // content can reveal it.
            if (c.append)
                theirs += "!";
            else
                theirs[200] = 'Z';
            ASSERT_TRUE(writeBytes(file, theirs));
        });
        // Unchanged for the re-read case, edited for the backup case.
        Json saved = o;
        // Without the edit the new content would equal the old one and no backup would be made, so
        // the backup copy would never be reached.
        if (c.makeBackup)
            saved["song"]["title"] = "Edited";
        try {
            gpd::saveFileWith(codec.steps(), saved, file, file, nullptr, c.makeBackup, 3, false);
            ADD_FAILURE() << "saved";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(calls, 1);
        // Neither the new score nor the older bytes may replace what the other program wrote.
        EXPECT_EQ(fileBytes(file), theirs);
        // No temporary file and no partly copied .bak may be left behind after the refusal.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"song.gp5"});
    }
}

} // namespace
