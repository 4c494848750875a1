// Real files against each other: one song stored by its editor in GP3, GP4
// and GP5 reads the same in every format and after a GP5 save of the older
// file; record layouts checked against the bytes real GP5 files hold.

#include "corpus.h"
#include "song_views.h"

#include "gp/gp.h"
#include "gp/stream.h"

#include <QByteArray>

#include <array>
#include <map>
#include <optional>
#include <sstream>

using namespace tavlo;
using namespace tavlo::gp;
using namespace tavlo::test;

namespace {

QByteArray fileBytes(const std::filesystem::path& path)
{
    const std::string text = tavlo::test::readText(path);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

Json readCorpus(const std::string& name)
{
    return decode(fileBytes(tavlo::test::corpusDir() / name));
}

// One file of a song as read: "gp4", or "gp3 saved as GP5" for the GP5
// save of an older file read back.
struct Side {
    std::string label;
    int format = 5; // the format the song's values come from
    Json song;
};

Json gracesOf(const Json& beat)
{
    Json out = Json::array();
    for (const Json& n : beat.at("notes"))
        out.push_back(graceOf(n.at("effect").at("grace")));
    return out;
}

// What both formats can hold, bar by bar: the first voice (GP3 and GP4 have
// one), header marks, and per beat and note the values every format stores.
std::vector<Difference> differences(const Side& a, const Side& b)
{
    Differences out;
    const Json& ha = a.song.at("measureHeaders");
    const Json& hb = b.song.at("measureHeaders");
    const Json& ta = a.song.at("tracks");
    const Json& tb = b.song.at("tracks");
    out.count("bars", Differences::wholeSong, ha.size(), hb.size());
    out.count("tracks", Differences::wholeSong, ta.size(), tb.size());
    const std::size_t bars = std::min(ha.size(), hb.size());
    for (std::size_t m = 0; m < bars; ++m) {
        const Json& x = ha[m];
        const Json& y = hb[m];
        out.differ("timeSignature", m, signatureOf(x), signatureOf(y));
        // GP3 and GP4 store no beam groups.
        if (a.format == 5 && b.format == 5)
            out.differ("beams", m, x.at("timeSignature").at("beams"), y.at("timeSignature").at("beams"));
        out.differ("repeat", m, repeatOf(x), repeatOf(y));
        // GP3 and GP4 store the number of an ending, which reads as the mask of
        // the endings up to it less those of earlier bars of the repeat; GP5
        // stores the mask itself. Across that line only "has endings" agrees.
        const int ea = valueOf(x.at("repeatAlternative"));
        const int eb = valueOf(y.at("repeatAlternative"));
        if ((a.format == 5) == (b.format == 5))
            out.differ("endings", m, ea, eb);
        else
            out.differ("endings", m, ea != 0, eb != 0);
    }
    for (std::size_t t = 0; t < std::min(ta.size(), tb.size()); ++t) {
        for (std::size_t m = 0; m < bars; ++m) {
            const Json& va = ta[t].at("measures").at(m).at("voices").at(0).at("beats");
            const Json& vb = tb[t].at("measures").at(m).at("voices").at(0).at("beats");
            if (va.size() != vb.size()) {
                out.count("beats", m, va.size(), vb.size());
                continue;
            }
            for (std::size_t k = 0; k < va.size(); ++k) {
                out.differ("duration", m, durationOf(va[k]), durationOf(vb[k]));
                out.differ("chord", m, chordOf(va[k]), chordOf(vb[k]));
                out.differ("text", m, va[k].at("text"), vb[k].at("text"));
                out.differ("notes", m, notesOf(va[k]), notesOf(vb[k]));
                if (va[k].at("notes").size() == vb[k].at("notes").size())
                    out.differ("grace", m, gracesOf(va[k]), gracesOf(vb[k]));
            }
        }
    }
    return out.list;
}

// Differences of the files themselves or of what a format can store. An
// entry applies when one side of the pair has its label; field "*" covers
// the whole pair, bar 0 every bar.
struct Allowed {
    const char* song;
    const char* label;
    const char* field;
    int bar;
    const char* reason;
};

const std::vector<Allowed>& allowed()
{
    static const std::vector<Allowed> list = {
        {"effects", "gp3", "chord", 21,
         "the old chord layout of GP3 stores first fret 0 for a name without frets; GP4 and GP5 store 1"},
        {"pg-Effects", "gp3", "notes", 5, "the GP3 file lacks the second note of bar 5 (45 notes against 46)"},
        {"pg-Effects", "gp3 saved as GP5", "notes", 5, "the same note, missing from the GP3 file"},
        {"pg-Effects", "gp5", "grace", 1,
         "the GP5 file stores the grace note as a sixteenth, its GP3 and GP4 files as a thirty-second"},
        {"strings", "gp3", "beats", 1, "the GP3 file ends bar 1 with a rest the later files do not hold"},
        {"strings", "gp3 saved as GP5", "beats", 1, "the same rest"},
        {"pg-Harmonics", "gp3", "*", 0, "other music under the same name (two bars, other frets)"},
        {"pg-Harmonics", "gp3 saved as GP5", "*", 0, "the same other music"},
        {"pg-Key", "gp4", "bars", 0, "the GP4 file holds a second, empty bar"},
        {"pg-Key", "gp4 saved as GP5", "bars", 0, "the same second bar"},
        {"pg-Slides", "gp5", "bars", 0, "the GP5 file adds a third bar; the first two agree"},
    };
    return list;
}

TEST(CodecFormats, OneSongReadsTheSameInEveryFormat)
{
    TAVLO_REQUIRE_CORPUS();
    // Songs by name: format -> file.
    std::map<std::string, std::map<int, std::filesystem::path>> songs;
    for (int format : {3, 4, 5})
        for (const auto& path : tavlo::test::corpusFiles("gp" + std::to_string(format)))
            songs[path.stem().string()][format] = path;

    std::vector<int> used(allowed().size(), 0);
    int pairs = 0;
    for (const auto& [name, files] : songs) {
        if (files.size() < 2)
            continue;
        std::vector<Side> sides;
        for (const auto& [format, path] : files) {
            const Json doc = decode(fileBytes(path));
            sides.push_back({"gp" + std::to_string(format), format, doc.at("song")});
            if (format < 5) {
                QByteArray saved;
                ASSERT_NO_THROW(saved = encode(doc)) << path;
                sides.push_back({"gp" + std::to_string(format) + " saved as GP5", format, decode(saved).at("song")});
            }
        }
        for (std::size_t i = 0; i < sides.size(); ++i) {
            for (std::size_t j = i + 1; j < sides.size(); ++j) {
                const Side& a = sides[i];
                const Side& b = sides[j];
                // A file against its own save is the save's round trip, tested elsewhere.
                if (b.label.rfind(a.label + " ", 0) == 0)
                    continue;
                ++pairs;
                for (const Difference& d : differences(a, b)) {
                    bool ok = false;
                    for (std::size_t e = 0; e < allowed().size() && !ok; ++e) {
                        const Allowed& entry = allowed()[e];
                        if (name == entry.song && (a.label == entry.label || b.label == entry.label) &&
                            (std::string(entry.field) == "*" || d.field == entry.field) &&
                            (entry.bar == 0 || entry.bar == d.bar)) {
                            ok = true;
                            ++used[e];
                        }
                    }
                    EXPECT_TRUE(ok) << name << ": " << a.label << " against " << b.label << ", bar " << d.bar << ", "
                                    << d.field << ": " << d.detail;
                }
            }
        }
    }
    EXPECT_GT(pairs, 40);
    for (std::size_t e = 0; e < used.size(); ++e)
        EXPECT_GT(used[e], 0) << "no pair needs the allowance: " << allowed()[e].song << ", " << allowed()[e].label
                              << ", " << allowed()[e].field;
}

// The chord of a beat found by its bar (1-based) in the first track.
const Json& firstChordOfBar(const Json& doc, int bar)
{
    for (const Json& beat : doc.at("song").at("tracks").at(0).at("measures").at(bar - 1).at("voices").at(0).at("beats"))
        if (!beat.at("effect").at("chord").is_null())
            return beat.at("effect").at("chord");
    static const Json none;
    return none;
}

QByteArray writtenChord(const Json& chord)
{
    GpStream w = GpStream::writer();
    Json copy = chord;
    w.chord(copy, 6);
    return w.buffer;
}

TEST(CodecFormats, OldLayoutChordsAreWrittenAsTheirEditorStoresThemInGp5)
{
    TAVLO_REQUIRE_CORPUS();
    // effects: a name only. The GP5 file of the song holds exactly these bytes.
    const Json effects = readCorpus("gp3/effects.gp3");
    const Json& c = firstChordOfBar(effects, 21);
    ASSERT_EQ(c.value("newFormat", true), false);
    const QByteArray bytes = writtenChord(c);
    ASSERT_EQ(bytes.size(), 107);
    EXPECT_TRUE(fileBytes(tavlo::test::corpusDir() / "gp5/effects.gp5").contains(bytes)) << bytes.toHex(' ').constData();

    // pg-Effects: frets. Its GP5 file also holds a bass, fingerings, a shown
    // diagram and leftovers in unused fields, which the GP3 file does not
    // know; the layout bytes, first fret and frets agree.
    const Json pgEffects = readCorpus("gp3/pg-Effects.gp3");
    const Json& f = firstChordOfBar(pgEffects, 8);
    ASSERT_EQ(f.value("newFormat", true), false);
    const QByteArray ours = writtenChord(f);
    ASSERT_EQ(ours.size(), 107);
    const QByteArray real = fileBytes(tavlo::test::corpusDir() / "gp5/pg-Effects.gp5");
    const qsizetype at = real.indexOf(ours.left(8) + QByteArray::fromHex("ffffffff"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(real.mid(at + 43, 33).toHex(' '), ours.mid(43, 33).toHex(' ')); // first fret, 7 frets, barre count
    EXPECT_EQ(real.mid(at + 91, 8).toHex(' '), ours.mid(91, 8).toHex(' '));   // omissions, reserved

    // Both read back as the GP5 file's chord does, as far as GP3 knows it.
    for (const auto& [gp3, bar, gp5] : {std::tuple{"gp3/effects.gp3", 21, "gp5/effects.gp5"},
                                        std::tuple{"gp3/pg-Effects.gp3", 8, "gp5/pg-Effects.gp5"}}) {
        const Json saved = decode(encode(readCorpus(gp3)));
        const Json& back = firstChordOfBar(saved, bar);
        const Json real5 = readCorpus(gp5);
        const Json& stored = firstChordOfBar(real5, bar);
        for (const char* field : {"newFormat", "name", "firstFret", "strings", "root", "type", "barres", "omissions"})
            EXPECT_EQ(back.at(field), stored.at(field)) << gp3 << " " << field;
    }
}

TEST(CodecFormats, Gp5HeadersHoldBeamsBeforeTheEndingMask)
{
    TAVLO_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        int bar;
        Json beams;
        int endings;
    };
    for (const Case& c : {Case{"gp5/pg-Measure Header.gp5", 2, Json::array({2, 2, 2, 0}), 2},
                          Case{"gp5/alternate-endings-section-error.gp5", 2, Json::array({2, 2, 2, 2}), 4}}) {
        const Json doc = readCorpus(c.file);
        const Json& h = doc.at("song").at("measureHeaders").at(c.bar - 1);
        EXPECT_EQ(h.at("timeSignature").at("beams"), c.beams) << c.file;
        EXPECT_EQ(h.at("repeatAlternative"), c.endings) << c.file;
    }
    // Beam groups are filled from the first: no empty group before a used one.
    for (const auto& path : tavlo::test::corpusFiles("gp5")) {
        const Json doc = decode(fileBytes(path));
        for (const Json& h : doc.at("song").at("measureHeaders")) {
            const Json& beams = h.at("timeSignature").at("beams");
            bool empty = false;
            for (const Json& b : beams) {
                EXPECT_FALSE(empty && b != 0) << path.filename() << " bar " << h.at("number") << ": " << beams.dump();
                empty = empty || b == 0;
            }
        }
    }
}

// Decodes a GP3-GP5 file; ties receives the stored fret bytes of its tied
// notes, in file order.
Json decodeWithTies(const QByteArray& bytes, std::vector<int>& ties)
{
    GpStream s = GpStream::reader(bytes);
    s.tiedFretBytes = &ties;
    Json song = defaultRecord("Song");
    return s.song(song, nullptr, nullptr, nullptr);
}

// A tied note reads the fret of the previous note on its string; its own
// byte is what other readers show where they find no previous note. Real
// files hold that fret in some tied notes and 0 or an older fret in most
// others, so the save writes the fret the note holds: after a save every tied
// note shows what this reader shows, and where the original byte already
// agreed with it, the byte is unchanged.
TEST(CodecFormats, TiedNotesAreWrittenWithTheFretTheyHold)
{
    TAVLO_REQUIRE_CORPUS();
    int agreeing = 0;
    int ties = 0;
    for (const auto& path : tavlo::test::corpusFiles("gp5")) {
        std::vector<int> before;
        const Json doc = decodeWithTies(fileBytes(path), before);
        if (before.empty())
            continue;
        std::vector<int> after;
        decodeWithTies(encodeDocument(doc), after);
        ASSERT_EQ(before.size(), after.size()) << path.filename();
        // Tied notes in file order: bar, track, voice, beat, note.
        const Json& tracks = doc.at("song").at("tracks");
        const std::size_t bars = doc.at("song").at("measureHeaders").size();
        std::size_t tie = 0;
        for (std::size_t m = 0; m < bars; ++m)
            for (const Json& track : tracks)
                for (const Json& voice : track.at("measures").at(m).at("voices"))
                    for (const Json& beat : voice.at("beats"))
                        for (const Json& n : beat.at("notes")) {
                            if (valueOf(n.at("type")) != 2)
                                continue;
                            ASSERT_LT(tie, after.size()) << path.filename();
                            EXPECT_EQ(after[tie], n.at("value").get<int>())
                                << path.filename() << " track " << track.at("number") << " bar " << m + 1 << " string "
                                << n.at("string");
                            agreeing += before[tie] == after[tie] ? 1 : 0;
                            ++tie;
                        }
        EXPECT_EQ(tie, before.size()) << path.filename();
        ties += int(tie);
    }
    EXPECT_GT(ties, 200);
    EXPECT_GT(agreeing, 0);
}



// A tie after bars of empty voices has no note to continue: it stays a tie
// at the fret its own byte holds (sounding nothing), and the tie after it
// continues it.
TEST(CodecFormats, TieAfterEmptyBarsKeepsItsOwnFret)
{
    TAVLO_REQUIRE_CORPUS();
    const Json doc = readCorpus("gp5/canon.gp5");
    const Json& track = doc.at("song").at("tracks").at(2);
    for (int m = 214; m < 221; ++m)
        for (const Json& beat : track.at("measures").at(m).at("voices").at(0).at("beats"))
            ASSERT_TRUE(beat.at("notes").empty()) << "bar " << m + 1;
    const Json& beats = track.at("measures").at(221).at("voices").at(0).at("beats");
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(notesOf(beats[0]), Json::parse("[[2, 12, 2]]"));
    EXPECT_EQ(notesOf(beats[1]), Json::parse("[[2, 12, 2]]"));
}
} // namespace
