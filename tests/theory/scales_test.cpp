/*
 * Tests the scale library and the note name tables. The shipped file and the built-in text must be
 * equal and give the same 90 scales, whether they come from load, loadFile or parse. The first
 * library test needs a process without an application object; a later one creates its own, which
 * is gone again when that test returns. The grammar tests then feed small texts to parse and
 * compare names, groups and semitones.
 */
#include "theory/notes.h"
#include "theory/scales.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace tavlo;

namespace {

// Group sizes in the order the scales dialog shows them.
void expectShippedLibrary(const std::vector<scales::Scale>& list)
{
    ASSERT_EQ(list.size(), 90u);
    const char* groups[] = {"Major & Minor", "Major Modes", "Minor Modes", "Arpeggios",
                            "Pentatonic Modes", "Blues", "Symmetric Scales", "Exotic Scales"};
    const int sizes[] = {4, 7, 14, 14, 9, 3, 7, 32};
    std::map<QString, int> counts;
    for (const scales::Scale& s : list)
        ++counts[s.group];
    // The number of groups is checked before the loop, because counts[...] would insert a missing
    // group with count 0.
    EXPECT_EQ(counts.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(counts[QString::fromLatin1(groups[i])], sizes[i]) << groups[i];
    EXPECT_EQ(list[0].name, "Major Scale");
    EXPECT_EQ(list[0].semitones, (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(list[3].name, "Natural Minor");
    EXPECT_EQ(list[47].name, "Ionian Mode");
    EXPECT_EQ(list[53].name, "Locrian Mode");
    EXPECT_EQ(list[89].name, "Diminished Arpeggio");
    EXPECT_EQ(list[89].semitones, (std::vector<int>{0, 3, 6, 9}));
}

}  // namespace

TEST(ScaleLibrary, BuiltInTextWithoutApplicationObject)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    expectShippedLibrary(scales::load());
    expectShippedLibrary(scales::library());
    ASSERT_EQ(scales::intervals().size(), 90u);
    EXPECT_EQ(scales::intervals()[89], scales::library()[89].semitones);
}

TEST(ScaleLibrary, BuiltInCopyIsTheShippedFile)
{
    QFile file(QStringLiteral(TAVLO_SOURCE_ASSETS_DIR "Scales.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray shipped = file.readAll();
    EXPECT_EQ(shipped, scales::builtinText());
    expectShippedLibrary(scales::parse(shipped));
    // The kept blank and the single Latin-1 bytes of the French headers.
    EXPECT_TRUE(shipped.contains("Pentatonic Major Scale =1,3,5,8,10"));
    EXPECT_TRUE(shipped.contains("(Scales Sym\xe9triques)=3"));
    EXPECT_TRUE(shipped.contains("(Arp\xe8ges)=1"));
}

TEST(ScaleLibrary, ShippedAndZeroByteFilesWithApplicationObject)
{
    // QCoreApplication keeps a reference to argc and the argv pointer, so both must outlive app.
    int argc = 1;
    char name[] = "theory_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The test programs have the shipped files beside them.
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/assets/Scales.dat"));
    expectShippedLibrary(scales::load());
    // A zero-byte or missing file falls back to the built-in text.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile empty(dir.filePath("Scales.dat"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    expectShippedLibrary(scales::loadFile(empty.fileName()));
    expectShippedLibrary(scales::loadFile(dir.filePath("missing.dat")));
    // The fallback belongs to loadFile: parse itself answers empty bytes with an empty list.
    EXPECT_TRUE(scales::parse(QByteArray()).empty());
    // A file of its own is read instead.
    QFile own(dir.filePath("Own.dat"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Scales]\nMine=1,2\n");
    own.close();
    ASSERT_EQ(scales::loadFile(own.fileName()).size(), 1u);
}

TEST(ScaleGrammar, SectionsDegreesHeadersAndRegrouping)
{
    // Section names are case-sensitive, and a second [Scales] section is not read. The number
    // after a bracketed header picks the group for the scales below it, with 0, x and an
    // overflowing number all ending in Major & Minor. The header's text can outweigh the number: 3
    // gives Symmetric Scales under (h) but Arpeggios under (ARPx). Minor Scale becomes Natural
    // Minor only in that exact spelling.
    struct Case {
        const char* text;
        std::vector<std::pair<QString, QString>> scales;  // name, group
    } cases[] = {
        {"Early=1,3\n[Scales]\nA=1,3\n", {{"A", ""}}},
        {"[scales]\nA=1,3\n", {}},
        {"[Scales]\nA=1\n[Other]\nB=1\n[Scales]\nC=1\n", {{"A", ""}}},
        {"[Other]\nB=1\n[Scales]\nA=1\n", {{"A", ""}}},
        {"[Scales]\nnothing=x,0,13\nno equals\n=1,3\n", {{"", ""}}},
        {"[Scales]\n(h)=9\nA=1\n", {{"A", "Pentatonic Modes"}}},
        {"[Scales]\n(h)=0\nA=1\n", {{"A", "Major & Minor"}}},
        {"[Scales]\n(h)=x\nA=1\n", {{"A", "Major & Minor"}}},
        {"[Scales]\n(h)=99999999999\nA=1\n", {{"A", "Major & Minor"}}},
        {"[Scales]\n(h)=2\nA=1\n", {{"A", "Major & Minor"}}},
        {"[Scales]\n(ARPx)=3\nA=1\n", {{"A", "Arpeggios"}}},
        {"[Scales]\n(h)=3\nA=1\n", {{"A", "Symmetric Scales"}}},
        {"[Scales]\n(h)=1\nPentatonic Blues=1\n", {{"Pentatonic Blues", "Blues"}}},
        {"[Scales]\n(h)=4\nmy pentatonic=1\n", {{"my pentatonic", "Pentatonic Modes"}}},
        {"[Scales]\n(h)=2\nMinor Scale=1\nminor scale=1\n", {{"Natural Minor", "Major & Minor"}, {"minor scale", "Major & Minor"}}},
        {"[Scales]\r\n(h)=5\r\nA =1,2\r\n", {{"A", "Major Modes"}}},
    };
    for (const Case& c : cases) {
        const std::vector<scales::Scale> got = scales::parse(QByteArray(c.text));
        // Equal sizes are required first, since the loop indexes the expected list by the size of
        // the parsed one.
        ASSERT_EQ(got.size(), c.scales.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.scales[i].first) << c.text;
            EXPECT_EQ(got[i].group, c.scales[i].second) << c.text;
        }
    }
}

TEST(ScaleGrammar, DegreesAreOneBasedAndBadPiecesDropped)
{
    // Degrees 1 to 12 become semitones 0 to 11. For A, the pieces 1, 5, 8 and the last 5 give 0,
    // 4, 7, 4; the 13, 0, x and overflowing pieces vanish without losing the line.
    const std::vector<scales::Scale> got =
        scales::parse("[Scales]\nA=1, 5, 8, 13, 0, x, 99999999999, 5\nB=3,1,3\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].semitones, (std::vector<int>{0, 4, 7, 4}));  // order kept, not deduplicated
    EXPECT_EQ(got[1].semitones, (std::vector<int>{2, 0, 2}));
}

TEST(ScaleGrammar, NulBytesLongLinesAndMissingFinalNewline)
{
    static const char raw[] = "[Scales]\nA=1,3\x00,5\nB\x00=1\nD=1,2\nC=1,2";
    // Passing sizeof raw - 1 keeps the NUL bytes inside the text and drops just the terminating
    // one.
    QByteArray bytes(raw, sizeof raw - 1);
    // The offset 4 lands just past the comma in D=1, so 100000 more commas stand before the 2. A
    // and B fall to their NUL bytes and D to its length, yet C is still read, even without a final
    // newline.
    bytes.insert(bytes.indexOf("D=") + 4, QByteArray(100000, ','));
    const std::vector<scales::Scale> got = scales::parse(bytes);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "C");
    EXPECT_EQ(got[0].semitones, (std::vector<int>{0, 1}));
}

TEST(NoteNames, PitchClassesPitchesPercussionAndKits)
{
    // Numbers wrap into one octave, negative ones too: -13 is 11 modulo 12, hence B. The flag
    // selects sharps, so 10 without it reads Bb.
    EXPECT_EQ(notes::name(-1, false), "B");
    EXPECT_EQ(notes::name(13, true), "C#");
    EXPECT_EQ(notes::name(10, false), "Bb");
    EXPECT_EQ(notes::name(-13, true), "B");
    EXPECT_EQ(notes::sharpNames().size(), 12);
    EXPECT_EQ(notes::sharpNames()[6], "F#");
    EXPECT_EQ(notes::pitchName(0), "C-1");
    // The octave is pitch / 12 - 1: 60 gives 5 - 1 = 4, and 127 gives 9 with remainder 7, a G.
    EXPECT_EQ(notes::pitchName(60), "C4");
    EXPECT_EQ(notes::pitchName(127), "G9");
    EXPECT_EQ(notes::pitchName(11), "B-1");
    const QStringList drums = notes::percussionNames();
    ASSERT_EQ(drums.size(), 47);
    EXPECT_EQ(drums.first(), "Acoustic Bass Drum");
    EXPECT_EQ(drums.last(), "Open Triangle");
    EXPECT_EQ(notes::percussionName(42), "Closed Hi-Hat");
    // The 47 names cover MIDI notes 35 to 81, so 34 and 82 on either side get the numbered form.
    EXPECT_EQ(notes::percussionName(34), "MIDI note 34");
    EXPECT_EQ(notes::percussionName(82), "MIDI note 82");
    ASSERT_EQ(notes::drumKits().size(), 9);
    EXPECT_EQ(notes::drumKits()[4].program, 25);
    EXPECT_EQ(notes::drumKits()[4].name, "TR-808");
    EXPECT_EQ(notes::drumKits()[8].name, "Sound Effects");
    const QStringList types = chords::typeLabels();
    ASSERT_EQ(types.size(), 15);
    EXPECT_EQ(types[0], "maj");
    EXPECT_EQ(types[6], "minMaj7");
    EXPECT_EQ(types[14], "5");
}
