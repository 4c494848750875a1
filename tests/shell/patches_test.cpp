/*
 * Tests patch files, which hold 128 program names, from parsing through the cache to the catalogue
 * and the import of new sets. parsePatchFile checks size and line count and throws a
 * runtime_error; loadPatchFile reads a file through a cache kept per thread; patchCatalogue merges
 * the shipped sets with those in the gpp folder beside the settings file; importPatchFile adds a
 * set to a catalogue and copies its file there. The small error helpers turn the exception into
 * its text, so success and failure can be compared as strings. The files lie in temporary folders,
 * apart from the shipped General MIDI set.
 */
#include "shell/patches.h"

#include "shelltest.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <thread>

using tavlo::test::patchText;
using tavlo::test::writeFile;

namespace {

// An empty result means that the bytes were accepted. Exceptions of other types are not caught and
// fail the test.
std::string parseError(const QByteArray& bytes)
{
    try {
        tavlo::parsePatchFile(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

QStringList names(const tavlo::PatchCatalogue& catalogue)
{
    QStringList out;
    for (const auto& entry : catalogue.entries)
        out << entry.name;
    return out;
}

// 128 lines "P <n>" padded with blanks to `width` characters, LF after each.
QByteArray longLines(int width)
{
    // With the line feed each line takes width + 1 bytes, so a width of 2047 gives 128 * 2048 =
    // 262144 bytes.
    QByteArray text;
    for (int i = 1; i <= 128; ++i)
        text += QByteArray("P " + QByteArray::number(i)).leftJustified(width, ' ') + "\n";
    return text;
}

std::string loadError(const QString& path)
{
    try {
        tavlo::loadPatchFile(QFileInfo(path));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

const std::string wrongCount =
    "A GP5 patch file must contain exactly 128 lines, one name per MIDI program.";

}  // namespace

TEST(PatchFile, LineCountsAndLineEnds)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        std::string error;
    };
    const Case cases[] = {
        {"final line break", patchText("P"), ""},
        {"no final line break", patchText("P").chopped(1), ""},
        {"two final line breaks", patchText("P") + "\n", wrongCount},
        {"127 lines", patchText("P").chopped(6), wrongCount},
        {"CR line ends", patchText("P", "\r"), ""},
        {"CR LF line ends", patchText("P", "\r\n"), ""},
        {"empty file", QByteArray(), wrongCount},
        {"one byte too large", QByteArray(tavlo::maxPatchFileBytes + 1, 'x'), "Patch file is too large."},
        {"128 long lines at the size limit", longLines(2047), ""},
        {"128 long lines one byte over", longLines(2047) + " ", "Patch file is too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseError(c.bytes), c.error);
        if (c.error.empty()) {
            // Pins the limit itself to 256 KiB, in the one case that fills it exactly.
            if (c.bytes.size() == tavlo::maxPatchFileBytes)
                EXPECT_EQ(c.bytes.size(), 262144);
            const QStringList names = tavlo::parsePatchFile(c.bytes);
            ASSERT_EQ(names.size(), 128);
            // This holds for the long lines too, because their padding is trimmed away.
            EXPECT_EQ(names.first(), "P 1");
            EXPECT_EQ(names.last(), "P 128");
        }
    }
}

TEST(PatchFile, NamesAreTrimmedAndBlankLinesNumbered)
{
    QByteArray bytes = "\xEF\xBB\xBF\n   \n  Lead \t\n" + patchText("X").sliced(patchText("X").indexOf("X 4"));
    const QStringList names = tavlo::parsePatchFile(bytes);
    ASSERT_EQ(names.size(), 128);
    EXPECT_EQ(names[0], "Program 1");
    EXPECT_EQ(names[1], "Program 2");
    EXPECT_EQ(names[2], "Lead");
    EXPECT_EQ(names[3], "X 4");
}

TEST(PatchFile, InvalidUtf8IsReadAsLatin1)
{
    QByteArray bytes = patchText("P");
    // E9 followed by a line feed is not valid UTF-8, and in Latin-1 it is an e with an acute
    // accent.
    bytes.prepend("Caf\xE9\n");
    // The line put in front makes 129, so the last one is taken off to get back to 128.
    bytes.chop(QByteArray("P 128\n").size());
    const QStringList names = tavlo::parsePatchFile(bytes);
    ASSERT_EQ(names.size(), 128);
    EXPECT_EQ(names[0], QString::fromUtf8("Caf\u00e9"));

    QByteArray utf8 = bytes;
    // The same name as proper UTF-8 must not fall into the Latin-1 reading, which would give two
    // characters for the two bytes.
    utf8.replace("Caf\xE9", "Caf\xC3\xA9");
    EXPECT_EQ(tavlo::parsePatchFile(utf8)[0], QString::fromUtf8("Caf\u00e9"));
}

TEST(PatchFile, ShippedGeneralMidiNames)
{
    const QStringList names =
        tavlo::loadPatchFile(QFileInfo(tavlo::test::sourceAssetsDir() + "gpp/General MIDI.gpp"));
    ASSERT_EQ(names.size(), 128);
    // The list counts from zero, so index 24 is the program that General MIDI numbers 25.
    EXPECT_EQ(names[0], "Acoustic Grand Piano");
    EXPECT_EQ(names[24], "Acoustic Guitar (nylon)");
    EXPECT_EQ(names[29], "Overdriven Guitar");
    EXPECT_EQ(names[33], "Electric Bass (finger)");
    EXPECT_EQ(names[127], "Gunshot");
    EXPECT_FALSE(names.contains(QString()));
}

TEST(PatchFile, CacheFollowsChangesOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Set.gpp");
    writeFile(path, patchText("Old"));
    EXPECT_EQ(tavlo::loadPatchFile(QFileInfo(path))[0], "Old 1");

    // "Newer" is two letters longer than "Old", which adds 256 bytes over 128 lines. The change
    // can thus be seen even if both writes get the same time stamp.
    writeFile(path, patchText("Newer"));  // another size
    EXPECT_EQ(tavlo::loadPatchFile(QFileInfo(path))[0], "Newer 1");

    writeFile(path, "broken");
    // The good names loaded before must not be returned for a file that no longer parses, nor,
    // below, for one that is gone.
    EXPECT_THROW(tavlo::loadPatchFile(QFileInfo(path)), std::runtime_error);
    QFile::remove(path);
    try {
        tavlo::loadPatchFile(QFileInfo(path));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not read the patch file.");
    }
}

TEST(PatchFile, CacheDropsTheLeastRecentlyUsedFile)
{
    QTemporaryDir dir;
    auto path = [&](int n) { return dir.filePath(QStringLiteral("f%1.gpp").arg(n)); };
    // One file more than the cache holds.
    for (int n = 1; n <= 257; ++n)
        writeFile(path(n), patchText("A"));
    // Fills the cache to its limit in a known order, so that f1 is the oldest entry before it is
    // used again.
    for (int n = 1; n <= 256; ++n)
        tavlo::loadPatchFile(QFileInfo(path(n)));
    tavlo::loadPatchFile(QFileInfo(path(1)));  // f1 is now the most recent, f2 the oldest
    tavlo::loadPatchFile(QFileInfo(path(257)));

    // Same size, same time: only a cache miss reads the new names.
    for (int n : {1, 2}) {
        // The time is noted before the file is rewritten and put back afterwards, since writing
        // changes it. "A" and "B" are equally long, so the size stays the same.
        const QDateTime modified = QFileInfo(path(n)).lastModified();
        writeFile(path(n), patchText("B"));
        QFile file(path(n));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // The old name is the expected answer here: the file now says B, so "A 1" can only come from
    // the cache.
    EXPECT_EQ(tavlo::loadPatchFile(QFileInfo(path(1)))[0], "A 1") << "cached";
    EXPECT_EQ(tavlo::loadPatchFile(QFileInfo(path(2)))[0], "B 1") << "evicted";

    // Every thread has its own cache and starts empty.
    QString otherThread;
    // The thread is joined in the same statement, so otherThread is set before it is read.
    std::thread([&] { otherThread = tavlo::loadPatchFile(QFileInfo(path(1)))[0]; }).join();
    EXPECT_EQ(otherThread, "B 1");
    // The load in the other thread has not refreshed the entry of this one.
    EXPECT_EQ(tavlo::loadPatchFile(QFileInfo(path(1)))[0], "A 1");
}

TEST(PatchFile, OnlyPlainFilesAreRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.gpp");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(loadError(fifo), "Could not read the patch file.") << "refused without blocking";
    QDir().mkpath(dir.filePath("folder.gpp"));
    EXPECT_EQ(loadError(dir.filePath("folder.gpp")), "Could not read the patch file.");

    // A huge file is refused from its first bytes past the limit.
    const QString huge = dir.filePath("huge.gpp");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 2 to the power of 32 bytes; a size cut down to 32 bits would read as 0.
        ASSERT_TRUE(file.resize(qint64(1) << 32));  // sparse: takes no disk
    }
    EXPECT_EQ(loadError(huge), "Patch file is too large.");

    tavlo::PatchCatalogue catalogue;
    catalogue.userFolder = dir.filePath("config/gpp");
    for (const QString& file : {fifo, huge}) {
        EXPECT_THROW(tavlo::importPatchFile(catalogue, file), std::runtime_error);
        EXPECT_TRUE(catalogue.entries.isEmpty());
        // The file is checked before anything is created, so a refused import leaves no empty user
        // folder behind.
        EXPECT_FALSE(QFileInfo::exists(catalogue.userFolder));
    }
}

TEST(PatchFile, ShippedFileFormat)
{
    QFile file(tavlo::test::sourceAssetsDir() + "gpp/General MIDI.gpp");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_EQ(bytes.count('\n'), 128);
    EXPECT_TRUE(bytes.endsWith('\n'));
    EXPECT_FALSE(bytes.contains("\n\n"));
    // Invalid bytes would be decoded to the replacement character and come back as other bytes, so
    // only valid UTF-8 survives the round trip.
    EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes) << "valid UTF-8";

    const QStringList names = tavlo::generalMidiPatchNames(tavlo::test::sourceAssetsDir());
    // This function splits at each line feed, so the final one adds an empty entry at index 128.
    // loadPatchFile gives 128 names for the same file.
    ASSERT_EQ(names.size(), 129);
    EXPECT_EQ(names[0], "Acoustic Grand Piano");
    EXPECT_EQ(names[30], "Distortion Guitar");
    EXPECT_EQ(names[127], "Gunshot");
    EXPECT_EQ(names[128], "") << "the final line break";

    QTemporaryDir dir;
    // A missing file gives an empty list here and no exception.
    EXPECT_TRUE(tavlo::generalMidiPatchNames(dir.path() + "/").isEmpty());
    writeFile(dir.filePath("gpp/General MIDI.gpp"), "  One \r\nTwo");
    EXPECT_EQ(tavlo::generalMidiPatchNames(dir.path() + "/"), QStringList({"One", "Two"}))
        << "no count check, no numbering";
}

TEST(PatchCatalogue, OrderAndReplacement)
{
    QTemporaryDir dir;
    // The trailing slash belongs to the path, because file names are appended to it directly.
    const QString assets = dir.filePath("assets/");
    writeFile(assets + "gpp/General MIDI.gpp", patchText("GM"));
    writeFile(assets + "gpp/zeta.gpp", patchText("Zeta"));
    writeFile(assets + "gpp/Alpha.GPP", patchText("Alpha"));
    writeFile(assets + "gpp/notes.txt", patchText("Text"));
    const QString settings = dir.filePath("config/TavloGuitar.ini");
    writeFile(dir.filePath("config/gpp/Beta.gpp"), patchText("Beta"));
    // A user file that does not parse is left out, and the rest of the catalogue is still built.
    writeFile(dir.filePath("config/gpp/Broken.gpp"), "only one line\n");
    writeFile(dir.filePath("config/gpp/zeta.gpp"), patchText("User zeta"));
    writeFile(dir.filePath("config/gpp/General MIDI.gpp"), patchText("Mine"));
    writeFile(dir.filePath("config/gpp/.hidden.gpp"), patchText("Hidden"));

    const tavlo::PatchCatalogue catalogue = tavlo::patchCatalogue(assets, settings);
    // General MIDI comes first, then the other shipped sets, then those only the user has. A user
    // file with the name of a shipped set replaces its names but keeps its place, as zeta does.
    // The .GPP ending counts; the text file and the hidden file do not.
    EXPECT_EQ(names(catalogue), QStringList({"General MIDI", "Alpha", "zeta", "Beta"}));
    EXPECT_EQ(catalogue.entries[0].programNames[0], "Mine 1");
    EXPECT_EQ(catalogue.entries[2].programNames[0], "User zeta 1");
    EXPECT_EQ(catalogue.userFolder, QFileInfo(settings).absolutePath() + "/gpp");
    ASSERT_NE(catalogue.find("Beta"), nullptr);
    // Lookup by name is case-sensitive, and an unknown name gives a null pointer.
    EXPECT_EQ(catalogue.find("beta"), nullptr);
}

TEST(PatchCatalogue, GeneralMidiIsRequired)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("assets/gpp/Other.gpp"), patchText("Other"));
    EXPECT_THROW(tavlo::patchCatalogue(dir.filePath("assets/"), dir.filePath("TavloGuitar.ini")),
                 std::runtime_error);
    // newPatchCatalogue returns an object that the caller owns; the delete frees it should the
    // call not throw.
    EXPECT_THROW(delete tavlo::newPatchCatalogue(dir.filePath("assets/"), dir.filePath("TavloGuitar.ini")),
                 std::runtime_error);

    std::unique_ptr<tavlo::PatchCatalogue> shipped(
        tavlo::newPatchCatalogue(tavlo::test::sourceAssetsDir(), dir.filePath("TavloGuitar.ini")));
    ASSERT_FALSE(shipped->entries.isEmpty());
    EXPECT_EQ(shipped->entries[0].name, "General MIDI");
    EXPECT_EQ(shipped->entries[0].programNames.size(), 128);
}

namespace {

// The catalogue is passed by reference because a successful import adds an entry to it.
std::string importError(tavlo::PatchCatalogue& catalogue, const QString& file)
{
    try {
        tavlo::importPatchFile(catalogue, file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(PatchImport, UniqueNamesAndOneCopyPerSet)
{
    QTemporaryDir dir;
    tavlo::PatchCatalogue catalogue;
    catalogue.entries = {{"General MIDI", tavlo::parsePatchFile(patchText("GM"))}};
    catalogue.userFolder = dir.filePath("config/gpp");
    writeFile(dir.filePath("in/Rock.gpp"), patchText("Rock"));
    writeFile(dir.filePath("other/Rock.gpp"), patchText("Other rock"));
    writeFile(dir.filePath("in/.gpp"), patchText("Nameless"));
    writeFile(dir.filePath("in/..sneaky.gpp"), patchText("Sneaky"));
    writeFile(dir.filePath("in/General MIDI.gpp"), patchText("GM"));

    struct Case {
        const char* file;
        const char* name;
        bool written;
    };
    // The cases share one catalogue and depend on their order: "Rock (2)" is only needed because
    // the first Rock is already there. A file whose names match those of the entry with its name
    // is recognised and not copied again. A file name with nothing before the ending becomes
    // Custom.
    const Case cases[] = {
        {"in/Rock.gpp", "Rock", true},
        {"in/Rock.gpp", "Rock", false},  // the same names again: nothing written
        {"other/Rock.gpp", "Rock (2)", true},
        {"in/.gpp", "Custom", true},
        {"in/..sneaky.gpp", "sneaky", true},  // never a hidden or dotted name
        {"in/General MIDI.gpp", "General MIDI", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const tavlo::PatchImport result = tavlo::importPatchFile(catalogue, dir.filePath(c.file));
        EXPECT_EQ(result.name, c.name);
        const QString target = catalogue.userFolder + "/" + c.name + ".gpp";
        EXPECT_EQ(result.createdFile, c.written ? target : QString());
        // The last case has no target file at all, since its entry was put into the catalogue by
        // hand, so existence is only required where a file was written.
        EXPECT_TRUE(QFileInfo::exists(target) || !c.written);
        ASSERT_NE(catalogue.find(c.name), nullptr);
    }
    EXPECT_EQ(names(catalogue), QStringList({"General MIDI", "Rock", "Rock (2)", "Custom", "sneaky"}));
    EXPECT_EQ(catalogue.find("Rock (2)")->programNames[0], "Other rock 1");
    // Four cases wrote a file. Hidden files are counted too, so a leftover with a leading dot
    // would be noticed.
    EXPECT_EQ(QDir(catalogue.userFolder).entryList(QDir::Files | QDir::Hidden).size(), 4);
    QFile copy(catalogue.userFolder + "/Rock.gpp");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), patchText("Rock")) << "the bytes are copied unchanged";
}

TEST(PatchImport, DottedNameIsListedByTheNextBuild)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("assets/gpp/General MIDI.gpp"), patchText("GM"));
    const QString settings = dir.filePath("config/TavloGuitar.ini");
    tavlo::PatchCatalogue catalogue = tavlo::patchCatalogue(dir.filePath("assets/"), settings);
    writeFile(dir.filePath("in/.hidden.gpp"), patchText("Hidden"));
    // The leading dot is dropped from the name. Had it been kept, the copy would be a hidden file,
    // which the next build of the catalogue skips.
    EXPECT_EQ(tavlo::importPatchFile(catalogue, dir.filePath("in/.hidden.gpp")).name, "hidden");
    EXPECT_EQ(names(tavlo::patchCatalogue(dir.filePath("assets/"), settings)),
              QStringList({"General MIDI", "hidden"}));
}

TEST(PatchImport, FailuresLeaveCatalogueAndFolderAsTheyWere)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("in/Good.gpp"), patchText("Good"));
    writeFile(dir.filePath("in/Bad.gpp"), "one line\n");
    writeFile(dir.filePath("blocker"), "a regular file");
    tavlo::PatchCatalogue catalogue;
    catalogue.entries = {{"General MIDI", tavlo::parsePatchFile(patchText("GM"))}};

    catalogue.userFolder = dir.filePath("config/gpp");
    EXPECT_EQ(importError(catalogue, dir.filePath("in/Missing.gpp")), "Could not read the patch file.");
    // Both errors come up while the source is read and checked, before the user folder is made.
    EXPECT_EQ(importError(catalogue, dir.filePath("in/Bad.gpp")), wrongCount);
    EXPECT_FALSE(QFileInfo::exists(catalogue.userFolder));

    // The first path is the file itself, the second would need a folder inside it; neither can be
    // created.
    for (const char* folder : {"blocker", "blocker/gpp"}) {  // a regular file in the way, even for root
        catalogue.userFolder = dir.filePath(folder);
        EXPECT_EQ(importError(catalogue, dir.filePath("in/Good.gpp")), "Could not create the patch folder.");
    }

    catalogue.userFolder = dir.filePath("config/gpp");
    // The catalogue has no set called Good, so the copy goes to Good.gpp, where the folder is in
    // the way.
    QDir().mkpath(catalogue.userFolder + "/Good.gpp");  // a folder where the copy must go
    EXPECT_EQ(importError(catalogue, dir.filePath("in/Good.gpp")), "Could not save the patch file.");
    // None of the failed imports has added an entry, not even the last one, whose names were
    // valid.
    EXPECT_EQ(names(catalogue), QStringList({"General MIDI"}));
}
