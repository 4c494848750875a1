#include "shell/patches.h"

#include "shelltest.h"

#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>
#include <string>

using tavlo::test::patchText;
using tavlo::test::writeFile;

namespace {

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseError(c.bytes), c.error);
        if (c.error.empty()) {
            const QStringList names = tavlo::parsePatchFile(c.bytes);
            ASSERT_EQ(names.size(), 128);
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
    bytes.prepend("Caf\xE9\n");
    bytes.chop(QByteArray("P 128\n").size());
    const QStringList names = tavlo::parsePatchFile(bytes);
    ASSERT_EQ(names.size(), 128);
    EXPECT_EQ(names[0], QString::fromUtf8("Caf\u00e9"));

    QByteArray utf8 = bytes;
    utf8.replace("Caf\xE9", "Caf\xC3\xA9");
    EXPECT_EQ(tavlo::parsePatchFile(utf8)[0], QString::fromUtf8("Caf\u00e9"));
}

TEST(PatchFile, ShippedGeneralMidiNames)
{
    const QStringList names =
        tavlo::loadPatchFile(QFileInfo(tavlo::test::sourceAssetsDir() + "gpp/General MIDI.gpp"));
    ASSERT_EQ(names.size(), 128);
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

    writeFile(path, patchText("Newer"));  // another size
    EXPECT_EQ(tavlo::loadPatchFile(QFileInfo(path))[0], "Newer 1");

    writeFile(path, "broken");
    EXPECT_THROW(tavlo::loadPatchFile(QFileInfo(path)), std::runtime_error);
    QFile::remove(path);
    try {
        tavlo::loadPatchFile(QFileInfo(path));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not read the patch file.");
    }
}

TEST(PatchCatalogue, OrderAndReplacement)
{
    QTemporaryDir dir;
    const QString assets = dir.filePath("assets/");
    writeFile(assets + "gpp/General MIDI.gpp", patchText("GM"));
    writeFile(assets + "gpp/zeta.gpp", patchText("Zeta"));
    writeFile(assets + "gpp/Alpha.GPP", patchText("Alpha"));
    writeFile(assets + "gpp/notes.txt", patchText("Text"));
    const QString settings = dir.filePath("config/TavloGuitar.ini");
    writeFile(dir.filePath("config/gpp/Beta.gpp"), patchText("Beta"));
    writeFile(dir.filePath("config/gpp/Broken.gpp"), "only one line\n");
    writeFile(dir.filePath("config/gpp/zeta.gpp"), patchText("User zeta"));
    writeFile(dir.filePath("config/gpp/General MIDI.gpp"), patchText("Mine"));
    writeFile(dir.filePath("config/gpp/.hidden.gpp"), patchText("Hidden"));

    const tavlo::PatchCatalogue catalogue = tavlo::patchCatalogue(assets, settings);
    EXPECT_EQ(names(catalogue), QStringList({"General MIDI", "Alpha", "zeta", "Beta"}));
    EXPECT_EQ(catalogue.entries[0].programNames[0], "Mine 1");
    EXPECT_EQ(catalogue.entries[2].programNames[0], "User zeta 1");
    EXPECT_EQ(catalogue.userFolder, QFileInfo(settings).absolutePath() + "/gpp");
    ASSERT_NE(catalogue.find("Beta"), nullptr);
    EXPECT_EQ(catalogue.find("beta"), nullptr);
}

TEST(PatchCatalogue, GeneralMidiIsRequired)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("assets/gpp/Other.gpp"), patchText("Other"));
    EXPECT_THROW(tavlo::patchCatalogue(dir.filePath("assets/"), dir.filePath("TavloGuitar.ini")),
                 std::runtime_error);
    EXPECT_THROW(delete tavlo::newPatchCatalogue(dir.filePath("assets/"), dir.filePath("TavloGuitar.ini")),
                 std::runtime_error);

    std::unique_ptr<tavlo::PatchCatalogue> shipped(
        tavlo::newPatchCatalogue(tavlo::test::sourceAssetsDir(), dir.filePath("TavloGuitar.ini")));
    ASSERT_FALSE(shipped->entries.isEmpty());
    EXPECT_EQ(shipped->entries[0].name, "General MIDI");
    EXPECT_EQ(shipped->entries[0].programNames.size(), 128);
}
