// The typed score of every corpus file, held to a fingerprint of each of its
// fields taken from a reader known to be right: a faster typed build must
// give the same score value for value, in every file.

#include "corpus.h"

#include "gp/gp.h"
#include "model/reader.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavlo::Bar;
using tavlo::Beat;
using tavlo::BendPoint;
using tavlo::Note;
using tavlo::Score;
using tavlo::Track;

// FNV-1a over a text of every typed field in order.
class Fingerprint {
public:
    // The comma separates neighbours: 1 then 23 hashes "1,23,", while 12 then 3 hashes "12,3,".
    void add(std::int64_t v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld,", static_cast<long long>(v));
        text(buf);
    }
    // 17 significant digits tell any two different finite doubles apart, so even a change in the
    // last bit shows.
    void add(double v)
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g,", v);
        text(buf);
    }
    void add(const std::string& s)
    {
        // The length goes first so that "ab" followed by "c" differs from "a" followed by "bc".
        add(static_cast<std::int64_t>(s.size()));
        text(s);
    }
    void add(const std::vector<int>& list)
    {
        // The count marks where the list ends; without it, a value moving from one list to the
        // next could go unnoticed.
        add(static_cast<std::int64_t>(list.size()));
        for (int v : list)
            add(static_cast<std::int64_t>(v));
    }
    void add(const std::vector<BendPoint>& points)
    {
        add(static_cast<std::int64_t>(points.size()));
        for (const BendPoint& p : points) {
            add(static_cast<std::int64_t>(p.position));
            add(static_cast<std::int64_t>(p.value));
            add(static_cast<std::int64_t>(p.vibrato));
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    void text(std::string_view s)
    {
        // Taken as unsigned, since a signed byte above 0x7F would extend into the upper bits and
        // make the hash depend on the platform's char.
        for (unsigned char c : s) {
            // FNV-1a mixes the byte in before multiplying; the other order gives different values
            // and would not match the stored table.
            hash_ ^= c;
            hash_ *= 1099511628211ull;
        }
    }
    std::uint64_t hash_ = 14695981039346656037ull;
};

// Casts flags, enums and integers to one type so that a single overload applies, and adds them
// from left to right. A fraction would be lost in the cast, so floating-point fields go through
// add directly.
template <class... T>
void addAll(Fingerprint& f, const T&... v)
{
    (f.add(static_cast<std::int64_t>(v)), ...);
}

// The order of the fields is part of the fingerprint: moving, adding or dropping one changes the
// print of every file that has a note.
void addNote(Fingerprint& f, const Note& n)
{
    addAll(f, n.string, n.fret, n.type, n.velocity, n.ghost, n.hammer, n.letRing, n.palmMute, n.vibrato,
           n.accentuated);
    f.add(n.slides);
    addAll(f, n.octave, n.swapAccidentals);
    f.add(n.durationPercent);
    addAll(f, n.tremoloPicking, n.graceFret, n.graceVelocity, n.graceDuration, n.graceTransition, n.graceDead,
           n.graceOnBeat, n.hasGrace, n.heavyAccentuated, n.leftFinger, n.rightFinger, n.staccato, n.harmonicType,
           n.harmonicPitch, n.harmonicOctave, n.harmonicFret, n.trillFret, n.trillDuration);
    f.add(n.bend);
}

void addBeat(Fingerprint& f, const Beat& b)
{
    addAll(f, b.voice, b.start, b.ticks, b.value, b.status, b.enters, b.times, b.dotted);
    f.add(b.text);
    f.add(b.chordName);
    addAll(f, b.tempo, b.wah, b.wahDisplay);
    // The note count keeps the notes apart from the beat fields that follow them.
    f.add(static_cast<std::int64_t>(b.notes.size()));
    for (const Note& n : b.notes)
        addNote(f, n);
    addAll(f, b.octave, b.beamDirection, b.breakBeam, b.forceBeam, b.forceBracket, b.breakSecondary, b.slapEffect,
           b.pickStroke, b.strokeDirection, b.strokeValue, b.vibrato, b.fadeIn, b.hasRasgueado);
    f.add(b.tremoloBar);
    // These two are Json values, hashed by their serialized text.
    f.add(b.chord.dump());
    f.add(b.mixTableChange.dump());
}

void addBar(Fingerprint& f, const Bar& b)
{
    addAll(f, b.numerator, b.denominator, b.start, b.length, b.headerIndex, b.isRepeatOpen, b.hasDoubleBar,
           b.repeatClose, b.repeatAlternative);
    f.add(b.marker);
    f.add(static_cast<std::int64_t>(b.beats.size()));
    for (const Beat& beat : b.beats)
        addBeat(f, beat);
    addAll(f, b.key, b.minor, b.tripletFeel, b.hasMarker);
    f.add(b.beams);
    f.add(static_cast<std::int64_t>(b.lineBreak));
    f.add(b.direction);
    f.add(b.fromDirection);
    addAll(f, b.badDuration, b.editedBadDuration);
    // Both voices are added one by one, whether used or not.
    f.add(b.voiceTicks[0]);
    f.add(b.voiceTicks[1]);
    addAll(f, b.voiceUsed[0], b.voiceUsed[1]);
}

// Every typed field of the score (its document aside).
std::uint64_t typedFingerprint(const Score& s)
{
    // Only what is added here is guarded; a new typed field goes unnoticed until it is added, and
    // then the table has to be regenerated.
    Fingerprint f;
    f.add(s.title);
    f.add(s.artist);
    addAll(f, s.tempo, s.barCount);
    f.add(static_cast<std::int64_t>(s.tracks.size()));
    for (const Track& t : s.tracks) {
        f.add(t.name);
        addAll(f, t.stringCount, t.offset, t.channel, t.instrument, t.isPercussion);
        f.add(t.tuning);
        f.add(static_cast<std::int64_t>(t.bars.size()));
        for (const Bar& b : t.bars)
            addBar(f, b);
        addAll(f, t.notationTransposition, t.clefTranspose, t.effectChannel, t.is12String, t.isBanjo);
    }
    return f.value();
}

// Fingerprints of the corpus files' typed scores (readScore), by file.
const std::map<std::string, std::uint64_t>& expectedFingerprints()
{
    // Built once, on the first call; keys have the form "gp5/canon.gp5", folder and file name, as
    // the test composes them.
    static const std::map<std::string, std::uint64_t> table = {
#include "codec_typed_score_fingerprints.inc"
    };
    return table;
}

TEST(CodecTypedScore, EveryCorpusFileGivesTheTypedScoreOfTheReferenceBuild)
{
    TAVLO_REQUIRE_CORPUS();
    const char* folders[] = {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"};
    std::size_t checked = 0;
    std::string table;
    for (const char* folder : folders) {
        for (const auto& path : tavlo::test::corpusFiles(folder)) {
            const std::string name = std::string(folder) + "/" + path.filename().string();
            SCOPED_TRACE(name);
            std::uint64_t print = 0;
            try {
                print = typedFingerprint(tavlo::gp::readScore(QString::fromStdString(path.string())));
            } catch (const std::exception& e) {
                // A refused file is refused with the same message.
                Fingerprint refused;
                // The prefix goes into the hash with the message, so a changed refusal text fails
                // just as a changed score does.
                refused.add(std::string("refused: ") + e.what());
                print = refused.value();
            }
            char line[200];
            // Formats the entry as an initializer line of the table, ready to be used in the
            // included file.
            std::snprintf(line, sizeof line, "        {\"%s\", 0x%016llxull},\n", name.c_str(),
                          static_cast<unsigned long long>(print));
            // Added before the lookup, so a file that has no fingerprint yet also appears in the
            // printed table.
            table += line;
            const auto it = expectedFingerprints().find(name);
            if (it == expectedFingerprints().end()) {
                ADD_FAILURE() << "no fingerprint for " << name;
                // Carries on with the other files, so one run reports all the missing entries.
                continue;
            }
            EXPECT_EQ(print, it->second) << "typed score differs from the reference build";
            ++checked;
        }
    }
    if (std::getenv("TAVLO_PRINT_FINGERPRINTS"))
        std::printf("%s", table.c_str());
    // Catches the opposite gap, a table entry whose corpus file was not found.
    EXPECT_EQ(checked, expectedFingerprints().size());
}

} // namespace
