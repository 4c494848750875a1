// Note voices: which notes of a track sound, at which pitch, how loud and
// from when to when (ties, let ring, legato, slides, strums, graces).

#include "playback/render.h"

#include "view/spelling.h"

#include <algorithm>
#include <cmath>

namespace tavlo::midi {

namespace {

// Arrays of this size are indexed by the string number itself, so slot 0 stays unused.
constexpr int maxStrings = 17;  // strings 1..16

bool hasCode(const std::vector<std::int32_t>& slides, int code)
{
    return std::find(slides.begin(), slides.end(), code) != slides.end();
}

// Every (beat, note) per (voice, string) and the rests per voice, in tick order.
struct StringIndex {
    struct Entry {
        std::int64_t tick;
        const Note* note;
    };
    std::vector<Entry> notes[2][maxStrings];
    std::vector<std::int64_t> rests[2];
};

void buildStringIndex(StringIndex& index, const std::vector<PlayedBar>& bars)
{
    for (const PlayedBar& bar : bars) {
        for (const BeatRef& ref : bar.beats) {
            const int voice = ref.beat->voice == 1 ? 1 : 0;
            if (ref.beat->status == 2)
                index.rests[voice].push_back(ref.tick);
            // Strings outside 1..16 are left out, as playNote leaves them out.
            for (const Note& n : ref.beat->notes)
                if (n.string >= 1 && n.string < maxStrings)
                    index.notes[voice][n.string].push_back({ref.tick, &n});
        }
    }
    for (auto& voice : index.notes)
        for (auto& list : voice)
            std::stable_sort(list.begin(), list.end(),
                             [](const StringIndex::Entry& a, const StringIndex::Entry& b) { return a.tick < b.tick; });
    for (auto& list : index.rests)
        std::stable_sort(list.begin(), list.end());
}

// What a tie on this string would continue: the index of the voice in state.voices, or -1 for
// none, and the end of the last beat it covers. tie() uses that end to see whether the tied beat
// follows directly.
struct TieEntry {
    int voice = -1;
    std::int64_t beatEnd = 0;
};

// Plays the bars in order and appends one voice per sounding note. `ties` and `ringing` carry
// state from beat to beat and hold indices rather than pointers, because the voice vector may
// reallocate as it grows. Bar and beat ticks are moved to output time by subtracting firstTick and
// adding leadIn; only intoNext compares the unshifted ticks.
class VoiceBuilder {
public:
    VoiceBuilder(TrackRenderState& state, const VoiceInput& in) : state(state), in(in), track(*in.track)
    {
        // The latest bar end in output time; let-ring notes are first given this end and shortened
        // later.
        for (const PlayedBar& bar : *in.bars)
            trackEnd = std::max(trackEnd, std::int64_t(bar.tick) + bar.length - in.firstTick + in.leadIn);
        trackEnd = std::max(trackEnd, in.leadIn);
        std::size_t refs = 0;
        for (const PlayedBar& bar : *in.bars)
            refs += bar.beats.size();
        // Only a starting capacity: the vector may still grow past 8192.
        state.voices.reserve(std::min<std::size_t>(refs, 8192));
    }

    void run()
    {
        for (const PlayedBar& bar : *in.bars)
            playBar(bar);
    }

private:
    std::vector<NoteVoice>& voices() { return state.voices; }

    // Shortens the ringing voice on this string to `at` and forgets it; its end is never moved
    // later. Does nothing when the string holds no ringing voice.
    void endRinging(int voice, int string, std::int64_t at)
    {
        int& r = ringing[voice][string];
        if (r >= 0) {
            NoteVoice& v = voices()[std::size_t(r)];
            v.end = std::min(v.end, at);
            r = -1;
        }
    }
    void endRingingVoice(int voice, std::int64_t at)
    {
        for (int s = 0; s < maxStrings; ++s)
            endRinging(voice, s, at);
    }

    // A rest (or a bar the voice leaves empty) ends what the voice holds: a
    // tie after it has nothing to continue and sounds nothing.
    void endVoice(int voice, std::int64_t at)
    {
        endRingingVoice(voice, at);
        for (TieEntry& e : ties[voice])
            e = TieEntry{};
    }

    void playBar(const PlayedBar& bar)
    {
        const std::int64_t barStart = std::int64_t(bar.tick) - in.firstTick + in.leadIn;
        const std::int64_t barEnd = barStart + bar.length;
        for (int voice = 0; voice < 2; ++voice) {
            // A rest counts as use, because it ends the voice at its own tick further down and not
            // already at the bar start.
            const bool used = std::any_of(bar.beats.begin(), bar.beats.end(), [&](const BeatRef& r) {
                return (r.beat->voice == 1 ? 1 : 0) == voice && r.beat->status != 0
                       && (!r.beat->notes.empty() || r.beat->status == 2);
            });
            if (!used)
                endVoice(voice, barStart);
        }
        // A bar marked as a jump takes nothing over from before: ringing notes stop at its start,
        // and a tie in it finds no origin.
        if (bar.jump) {
            endRingingVoice(0, barStart);
            endRingingVoice(1, barStart);
            for (auto& voice : ties)
                for (TieEntry& e : voice)
                    e = TieEntry{};
        }
        // Sorts pointers so that the caller's bar stays untouched; beats at the same tick keep
        // their order.
        std::vector<const BeatRef*> refs;
        refs.reserve(bar.beats.size());
        for (const BeatRef& r : bar.beats)
            refs.push_back(&r);
        std::stable_sort(refs.begin(), refs.end(), [](const BeatRef* a, const BeatRef* b) { return a->tick < b->tick; });
        const std::int64_t barLimit = std::int64_t(bar.tick) + bar.length;
        for (const BeatRef* ref : refs) {
            // Both sides are unshifted ticks here, unlike barEnd. Beats at or past the end of the
            // bar are not played.
            if (ref->tick >= barLimit)
                continue;
            const Beat& beat = *ref->beat;
            const int voice = beat.voice == 1 ? 1 : 0;
            // A beat from before firstTick is pulled up to the end of the lead-in.
            const std::int64_t beatStart = std::max<std::int64_t>(0, ref->tick - in.firstTick) + in.leadIn;
            const std::int64_t dur = ref->duration;
            const std::int64_t beatEnd = std::min(beatStart + dur, barEnd);
            if (beat.status == BeatStatus::rest || (beat.status == BeatStatus::normal && beat.notes.empty())) {
                endVoice(voice, beatStart);
            } else if (beat.status == BeatStatus::normal) {
                for (const Note& note : beat.notes)
                    playNote(*ref, beat, note, voice, beatStart, dur, beatEnd, barEnd);
            }
        }
    }

    // Turns one note into up to two voices, a grace note and the note itself. The checks that
    // reject a note come before any change of state, so a note that cannot sound neither cuts a
    // ringing string nor replaces its tie entry.
    void playNote(const BeatRef& ref, const Beat& beat, const Note& note, int voice, std::int64_t beatStart,
                  std::int64_t dur, std::int64_t beatEnd, std::int64_t barEnd)
    {
        if (note.string < 1 || note.string >= maxStrings)
            return;
        const int string = note.string;
        const bool fretted = !track.isPercussion;
        const bool onTuning = string <= static_cast<int>(track.tuning.size());
        // Handled before the fret checks, since a tie takes its pitch from the voice it continues.
        if (note.type == NoteType::tie) {
            tie(beat, note, voice, beatStart, dur, beatEnd);
            return;
        }
        if (note.type == NoteType::none)
            return;
        const bool dead = note.type == NoteType::dead;
        int fret = note.fret;
        // A dead note may come without a fret and is then played as the open string; other notes
        // without one are dropped.
        if (fret < 0) {
            if (dead && fretted)
                fret = 0;
            else
                return;
        }
        if (fretted && !onTuning)
            return;
        const int open = fretted ? track.tuning[std::size_t(string - 1)] : 0;
        // For percussion the fret number is the MIDI key itself, and strings only keep the notes
        // apart.
        int pitch = fretted ? open + fretWithCapo(track, string, fret) : fret;
        if (fretted) {
            switch (note.harmonicType) {
            case 1: {
                static const int natural[12] = {12, 12, 36, 31, 28, 24, 12, 19, 12, 28, 12, 12};
                // The interval is counted from the open string with capo, not from the fretted
                // pitch: fret 7 gives 19 semitones, and fret 12 wraps to entry 0 and gives 12.
                pitch = open + fretWithCapo(track, string, 0) + natural[fret % 12];
                break;
            }
            case 2:
                // Raises the pitch to the next note of the wanted pitch class, then by whole
                // octaves. For pitch 64, harmonicPitch 11 and octave 1: (60 - 64 + 12 + 11) % 12
                // is 7, plus 12 gives 83.
                pitch += ((pitch / 12) * 12 - pitch + 12 + note.harmonicPitch) % 12 + 12 * note.harmonicOctave;
                break;
            case 3:
                // The harmonic fret is the fret touched (fret + 12 for an octave).
                pitch = open + fretWithCapo(track, string, note.harmonicFret);
                break;
            case 4:
            case 5:
                pitch += 12;
                break;
            default:
                break;
            }
        }
        // Pitches outside the MIDI range are dropped here; the clamp in push() would turn them
        // into a wrong note.
        if (pitch > 127 || pitch < 0)
            return;
        int velocity = note.velocity;
        if (note.ghost)
            velocity = velocity * 63 / 100;
        // At least 1, because velocity 0 would be a note-off.
        velocity = std::clamp(velocity, 1, 127);

        std::int64_t graceStart = 0, graceEnd = 0, noteStart = beatStart, cutAt = beatStart;
        if (note.hasGrace) {
            // The grace note takes its own length but at most half the beat: a graceDuration of 32
            // gives 120 ticks in a beat of 960. The guards keep it at one tick or more and avoid
            // dividing by zero.
            const std::int64_t g =
                dur < 4 ? 1 : std::min<std::int64_t>(dur / 2, std::max(1, 3840 / std::max(1, note.graceDuration)));
            if (!note.graceOnBeat) {
                // Before the beat, the grace takes its time from what precedes, so the string is
                // cut at the grace start. At beat 3840 with 120 ticks it sounds from 3720 to 3840.
                graceStart = std::max<std::int64_t>(0, beatStart - g);
                graceEnd = beatStart;
                cutAt = graceStart;
            } else {
                graceStart = beatStart;
                // On the beat, the note itself starts later, and the grace must leave it at least
                // one tick.
                graceEnd = std::min(beatStart + g, beatEnd - 1);
                noteStart = graceEnd;
            }
        }
        // A string can hold only one note, so a new one cuts ringing in both voices.
        for (int v = 0; v < 2; ++v)
            endRinging(v, string, cutAt);

        if (note.hasGrace) {
            TieEntry& entry = ties[voice][string];
            if (entry.voice >= 0) {
                NoteVoice& prev = voices()[std::size_t(entry.voice)];
                // The tie entry covers voices that do not ring, which endRinging does not touch.
                prev.end = std::min(prev.end, graceStart);
            }
            const int gracePitch = fretted ? open + fretWithCapo(track, string, note.graceFret) : note.graceFret;
            // A grace before a beat at tick 0 has no room and is left out, while the main note
            // still sounds.
            if (gracePitch >= 0 && gracePitch <= 127 && graceStart < graceEnd) {
                NoteVoice g;
                g.start = graceStart;
                if (note.graceDead) {
                    g.end = std::min(graceStart + 96, graceEnd);
                } else {
                    g.end = graceEnd;
                    if (note.graceTransition == 3) {
                        // The grace overlaps the main note by one tick, and the main note is
                        // softened to three quarters: 95 becomes 71.
                        g.end = std::min(graceEnd + 1, barEnd);
                        velocity = std::max(1, velocity * 3 / 4);
                    }
                    if (fretted && !dead && (note.graceTransition == 1 || note.graceTransition == 2)
                        && gracePitch != pitch) {
                        g.slideTarget = pitch;
                        g.slideKind = note.graceTransition;
                    }
                }
                g.pitch = gracePitch;
                g.velocity = std::clamp(note.graceVelocity, 1, 127);
                voices().push_back(std::move(g));
            }
        }

        std::int64_t end;
        bool letRingVoice = false;
        std::int64_t cutTick = -1;
        if (dead) {
            // A dead note lasts at most 96 ticks, whatever its beat length.
            end = std::min(noteStart + 96, beatEnd);
        } else {
            const std::int64_t len = std::llround(double(dur) * note.durationPercent);
            const bool letRing = in.autoLetRing || note.letRing;
            if (letRing && fretted) {
                // The real end is not known yet, so the voice gets the track end and endRinging
                // shortens it when a rest, a jump or a new note on the string comes. cutTick keeps
                // the beat end, after which appendIntents starts no more strikes.
                end = trackEnd;
                cutTick = beatEnd;
                letRingVoice = true;
            } else {
                end = std::min(beatStart + std::max<std::int64_t>(1, len), barEnd);
            }
        }
        // Staccato halves the length and palm mute leaves three quarters, counted from the note's
        // own start. Both only shorten, so they also stop a let-ring note early.
        if (note.staccato)
            end = std::min(end, noteStart + (dur < 4 ? 1 : dur / 2));
        if (note.palmMute)
            end = std::min(end, noteStart + (3 * dur < 8 ? 1 : 3 * dur / 4));

        if (beat.strokeDirection != 0 && beat.notes.size() >= 2) {
            std::vector<int> strings;
            for (const Note& n : beat.notes)
                if (n.type == NoteType::normal)
                    strings.push_back(n.string);
            // Ascending string numbers for one stroke direction, reversed for the other; a note's
            // rank in this list decides its delay.
            std::sort(strings.begin(), strings.end());
            if (beat.strokeDirection == 2)
                std::reverse(strings.begin(), strings.end());
            const std::int64_t n = std::max<std::int64_t>(1, std::int64_t(strings.size()) - 1);
            // The delay of the last string, limited to a quarter of the beat. With strokeValue 16
            // it is 3840 / 48 = 80, so six strings in a beat of 960 start 0, 16, 32, 48, 64 and 80
            // ticks late.
            const std::int64_t s = 3840 / (3 * std::max(1, beat.strokeValue));
            const std::int64_t step = dur < 8 || s <= 1 ? 1 : std::min(s, dur / 4);
            auto it = std::find(strings.begin(), strings.end(), string);
            // Notes that are not of the normal type are missing from the list and rank after all
            // the others.
            const std::int64_t rank = note.type == NoteType::normal && it != strings.end() ? it - strings.begin()
                                                                          : std::int64_t(strings.size());
            // Only the start moves, and it stays before the end so that the note keeps at least
            // one tick.
            noteStart = std::min(noteStart + step * rank / n, end - 1);
        }

        NoteVoice v;
        v.start = noteStart;
        v.end = std::max(noteStart + 1, end);
        v.pitch = pitch;
        v.velocity = velocity;
        v.tremoloPicking = note.tremoloPicking;
        v.cutTick = cutTick;
        if (!dead && fretted)
            v.slides = note.slides;
        const bool normalFretted = note.type == NoteType::normal && fretted;
        if (normalFretted) {
            v.bend = note.bend;
            v.tremoloBar = beat.tremoloBar;
            v.vibrato = note.vibrato;
            v.beatVibrato = beat.vibrato;
            v.fadeIn = beat.fadeIn;
            if (note.trillFret >= 0) {
                const int trill = openStringPitch(track, string) + note.trillFret;
                // A trill note outside the MIDI range is ignored and the note sounds without a
                // trill.
                if (trill >= 0 && trill <= 127) {
                    v.trillPitch = trill;
                    v.trillDuration = note.trillDuration;
                }
            }
            const bool legato = hasCode(note.slides, 2);
            const bool shift = hasCode(note.slides, 1);
            if (note.hammer || legato || shift)
                intoNext(v, ref, note, voice, legato, shift, beatEnd);
        }

        TieEntry& entry = ties[voice][string];
        if (entry.voice >= 0) {
            const NoteVoice& prev = voices()[std::size_t(entry.voice)];
            // A legato slide that arrives exactly at this note's start, with no gap and no grace
            // between, makes this note part of the sliding voice. The origin is only recorded
            // here; mergeLegatoTargets joins the two. A start delayed by a strum no longer matches
            // and stays a separate strike.
            if (prev.legatoSlide && prev.slideEnd == noteStart && prev.end >= noteStart && !note.hasGrace
                && note.type == NoteType::normal)
                v.tieOrigin = entry.voice;
        }
        // May reallocate the vector, so no reference taken from voices() can be used after this
        // line.
        voices().push_back(std::move(v));
        const int index = int(voices().size()) - 1;
        // A tie after a dead note has nothing to continue.
        if (dead)
            entry = TieEntry{};
        else
            entry = TieEntry{index, beatEnd};
        if (letRingVoice)
            ringing[voice][string] = index;
    }

    // Links a hammered or sliding note to the next one on its string. Nothing happens unless that
    // note is a normal one starting exactly where this beat ends, with no rest in between.
    void intoNext(NoteVoice& v, const BeatRef& ref, const Note& note, int voice, bool legato, bool shift,
                  std::int64_t beatEnd)
    {
        // Built once, on first need, over all bars, since the next note may lie in a later bar.
        // Tracks without such notes skip the work.
        if (!indexBuilt) {
            buildStringIndex(index, *in.bars);
            indexBuilt = true;
        }
        const auto& list = index.notes[voice][note.string];
        auto next = std::upper_bound(list.begin(), list.end(), std::int64_t(ref.tick),
                                     [](std::int64_t t, const StringIndex::Entry& e) { return t < e.tick; });
        if (next == list.end())
            return;
        const auto& rests = index.rests[voice];
        auto rest = std::upper_bound(rests.begin(), rests.end(), std::int64_t(ref.tick));
        // A rest at the same tick as the next note also breaks the link.
        if (rest != rests.end() && *rest <= next->tick)
            return;
        if (next->tick != std::int64_t(ref.tick) + ref.duration || next->note->type != 1)
            return;
        if (legato || shift) {
            if (next->note->string <= static_cast<int>(track.tuning.size())) {
                const int target = openStringPitch(track, next->note->string) + next->note->fret;
                if (target >= 0 && target <= 127) {
                    v.slideTarget = target;
                    v.slideEnd = beatEnd;
                    // A legato slide takes precedence when a note carries both codes.
                    v.slideKind = legato ? 5 : 4;
                    v.legatoSlide = legato;
                }
            }
        }
        // One tick of overlap closes the gap to the next note, which the test in playNote needs to
        // recognise a legato slide. The end is never moved earlier here.
        if (note.hammer || legato)
            v.end = std::max(v.end, std::min(beatEnd + 1, trackEnd));
    }

    // Extends the voice the string already holds and adds no new one. A plain tie only moves the
    // end; a tie that brings a new bend, vibrato, trill, tremolo or fade splits the voice into
    // segments in `continuations`, each with its own curves.
    void tie(const Beat& beat, const Note& note, int voice, std::int64_t beatStart, std::int64_t dur,
             std::int64_t beatEnd)
    {
        TieEntry& entry = ties[voice][note.string];
        if (entry.voice < 0)
            return;
        NoteVoice& origin = voices()[std::size_t(entry.voice)];
        // Read before the entry is overwritten, because the contiguity test needs the end of the
        // previous beat.
        const std::int64_t prevEnd = entry.beatEnd;
        entry.beatEnd = beatEnd;
        std::int64_t newEnd = beatEnd;
        if (note.palmMute)
            newEnd = beatStart + (3 * dur < 8 ? 1 : 3 * dur / 4);
        origin.end = std::max(origin.end, newEnd);
        // May refer to the last element of `continuations`, so the comparisons are made before
        // that vector grows.
        const NoteVoice& last = origin.continuations.empty() ? origin : origin.continuations.back();
        const bool contiguous = beatStart == prevEnd;
        // After a gap any bend counts as new. On a directly following beat, a bend equal to the
        // last one means the curve goes on.
        const bool bendChanged = contiguous ? !note.bend.empty() && note.bend != last.bend : !note.bend.empty();
        const bool tremoloChanged =
            contiguous ? !beat.tremoloBar.empty() && beat.tremoloBar != last.tremoloBar : !beat.tremoloBar.empty();
        if (!track.isPercussion
            && ((note.vibrato && !last.vibrato) || (beat.vibrato && !last.beatVibrato) || bendChanged || tremoloChanged
                || note.trillFret >= 0 || note.tremoloPicking != 0 || beat.fadeIn)) {
            if (origin.continuations.empty()) {
                // The first split copies the voice itself as segment one, so the segments together
                // cover the voice from its start. For a voice 0..960 tied at 960 they are 0..960
                // and one from 960 on.
                NoteVoice first = origin;
                first.continuations.clear();
                first.end = beatStart;
                origin.continuations.push_back(std::move(first));
            } else {
                origin.continuations.back().end = beatStart;
            }
            // Starting from a copy of the last segment keeps pitch, velocity and any effect the
            // tie does not change; vibrato and fade-in are only ever added.
            NoteVoice seg = origin.continuations.back();
            seg.start = beatStart;
            seg.end = newEnd;
            // Marks a curve that runs on across the segment border instead of starting again.
            seg.bendContinues = !bendChanged && contiguous;
            seg.tremoloBarContinues = !tremoloChanged && contiguous;
            seg.vibrato = seg.vibrato || note.vibrato;
            seg.beatVibrato = seg.beatVibrato || beat.vibrato;
            if (bendChanged)
                seg.bend = note.bend;
            if (tremoloChanged)
                seg.tremoloBar = beat.tremoloBar;
            if (note.tremoloPicking != 0)
                seg.tremoloPicking = note.tremoloPicking;
            if (note.trillFret >= 0 && note.string <= static_cast<int>(track.tuning.size())) {
                const int trill = openStringPitch(track, note.string) + note.trillFret;
                if (trill >= 0 && trill <= 127) {
                    seg.trillPitch = trill;
                    seg.trillDuration = note.trillDuration;
                }
            }
            seg.fadeIn = seg.fadeIn || beat.fadeIn;
            origin.continuations.push_back(std::move(seg));
            // The whole voice is flagged too, so a check of the origin alone sees the vibrato.
            origin.vibrato = origin.vibrato || note.vibrato;
            origin.beatVibrato = origin.beatVibrato || beat.vibrato;
        } else if (!origin.continuations.empty()) {
            // The last segment must end with the voice, or the part added by a plain tie would
            // belong to no segment.
            origin.continuations.back().end = newEnd;
        }
    }

    TrackRenderState& state;
    const VoiceInput& in;
    const Track& track;
    std::int64_t trackEnd = 0;
    TieEntry ties[2][maxStrings];
    // Voice indices, -1 for none. All 17 entries are spelled out because missing ones would become
    // 0, a valid index; the lists must grow along with maxStrings.
    int ringing[2][maxStrings] = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                  {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
    StringIndex index;
    bool indexBuilt = false;
};

}  // namespace

// Appends to state.voices in the order the notes are played, so a tieOrigin always refers to an
// earlier index; mergeLegatoTargets builds on this.
void buildNoteVoices(TrackRenderState& state, const VoiceInput& input)
{
    VoiceBuilder builder(state, input);
    builder.run();
}

// Joins each note reached by a legato slide to the voice that slid into it, as further segments of
// one strike. In a chain 3 - 4 - 5, voices 4 and 5 both go to voice 3, in that order because the
// loop runs upwards.
void mergeLegatoTargets(std::vector<NoteVoice>& voices)
{
    for (std::size_t i = 0; i < voices.size(); ++i) {
        if (voices[i].tieOrigin < 0)
            continue;
        std::size_t root = std::size_t(voices[i].tieOrigin);
        // Follows the chain to its first voice; the guard bounds the walk.
        for (int guard = 0; voices[root].tieOrigin >= 0 && guard < 1 << 20; ++guard)
            root = std::size_t(voices[root].tieOrigin);
        if (root == i)
            continue;
        NoteVoice& r = voices[root];
        NoteVoice& v = voices[i];
        // As in tie(), the root becomes its own first segment, so that its curves are not lost
        // once others follow.
        if (r.continuations.empty()) {
            NoteVoice first = r;
            first.continuations.clear();
            r.continuations.push_back(std::move(first));
        }
        if (v.continuations.empty()) {
            NoteVoice copy = v;
            copy.tieOrigin = -1;
            r.continuations.push_back(std::move(copy));
        } else {
            for (NoteVoice& c : v.continuations)
                r.continuations.push_back(c);
        }
        r.end = v.end;
        // The merged voice is emptied and not erased: erasing would shift the indices kept in
        // tieOrigin, and appendIntents passes over a voice whose start is not before its end.
        v.end = v.start;
    }
}

// Adds a copy one octave up for each voice, with its slide target, trill and segments raised
// alike.
void doubleTwelveString(std::vector<NoteVoice>& voices)
{
    // The count is fixed before the loop so that the added copies are not doubled again.
    const std::size_t count = voices.size();
    voices.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // From 116 on, the octave would pass 127, so the voice stays single.
        if (voices[i].pitch >= 116)
            continue;
        NoteVoice copy = voices[i];
        copy.pitch += 12;
        if (copy.slideTarget >= 0)
            copy.slideTarget = std::min(127, copy.slideTarget + 12);
        // A trill note that would leave the MIDI range is removed, and the copy sounds without the
        // trill.
        copy.trillPitch = copy.trillPitch >= 0 && copy.trillPitch < 116 ? copy.trillPitch + 12 : -1;
        // The copy stands alone; the old index would tie it to a voice an octave lower.
        copy.tieOrigin = -1;
        for (NoteVoice& c : copy.continuations) {
            c.pitch += 12;
            if (c.slideTarget >= 0)
                c.slideTarget += 12;
            if (c.trillPitch >= 0)
                c.trillPitch += 12;
        }
        voices.push_back(std::move(copy));
    }
}

}  // namespace tavlo::midi
