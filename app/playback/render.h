#pragma once

// The performance builder: typed score -> sorted MIDI events. Pure code,
// reentrant (the MIDI export renders on a task thread).

#include "model/score.h"
#include "playback/sequence.h"
#include "score/playedbars.h"
#include "score/timeline.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavlo::midi {

// One sounding note (or grace note) of a track, in output ticks.
struct NoteVoice {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int32_t pitch = 0;
    std::int32_t velocity = 0;
    std::int32_t tremoloPicking = 0;
    std::vector<std::int32_t> slides;
    std::int32_t slideTarget = -1;
    std::int32_t slideKind = 0;
    std::int64_t cutTick = -1;
    std::vector<BendPoint> bend;
    std::vector<BendPoint> tremoloBar;
    bool vibrato = false;
    bool beatVibrato = false;
    bool fadeIn = false;
    bool bendContinues = false;
    bool tremoloBarContinues = false;
    std::int32_t trillPitch = -1;
    std::int32_t trillDuration = 16;
    std::int64_t slideEnd = -1;
    bool legatoSlide = false;
    std::int32_t tieOrigin = -1;
    std::vector<NoteVoice> continuations;
};

struct TrackRenderState {
    std::int32_t channel = 0;
    std::int32_t port = 1;
    bool audible = true;
    std::vector<NoteVoice> voices;
};

// Per output port: for each MIDI channel the disjoint tick ranges [start, end) in use.
struct ChannelOccupancy {
    std::map<std::int64_t, std::int64_t> ranges[16];
};

// One note-on or note-off wish of a track, before the key counting.
struct NoteIntent {
    std::int64_t tick = 0;
    std::int32_t pitch = 0;
    std::int32_t velocity = 0;
    std::int32_t channel = 0;
    std::int8_t delta = 0;
    bool letRing = false;
};

// Renders the played bars of every track into `out` (events in `ownEvents`).
Sequence& renderPlayedBars(Sequence& out, const Score& score, const std::vector<std::vector<PlayedBar>>& trackBars,
                           bool soloMute);

// What emitAutomation needs of its track.
struct AutomationContext {
    bool audible = true;
    Sequence* out = nullptr;
    int track = 0;
    std::int64_t offset = 0;  // firstTick - leadIn
    int channel = 0;
    int curve = 0;            // 0 instrument, 1 volume, 2 balance
};
void emitAutomation(const AutomationCurve& curve, std::int64_t from, std::int64_t to, const AutomationContext& context);

struct TempoContext {
    std::int64_t leadIn = 0;
    std::map<std::int64_t, int>* map = nullptr;
    std::int64_t firstTick = 0;
};
void collectTempoChanges(const AutomationCurve& tempoCurve, std::int64_t from, std::int64_t to,
                         const TempoContext& context);

// Note voices of one track (grace voice before its main voice, beats in tick order).
struct VoiceInput {
    const Track* track = nullptr;
    const Json* trackRecord = nullptr;  // the song's track record, or null
    const std::vector<PlayedBar>* bars = nullptr;
    std::int64_t firstTick = 0;
    std::int64_t leadIn = 0;
    bool autoLetRing = false;
};
void buildNoteVoices(TrackRenderState& state, const VoiceInput& input);
// Legato-slide targets become continuations of their root voice.
void mergeLegatoTargets(std::vector<NoteVoice>& voices);
// Appends the octave copies of a 12-string track.
void doubleTwelveString(std::vector<NoteVoice>& voices);

// Effect channels.
bool needsPitchCurve(const NoteVoice& voice);
void occupyChannel(ChannelOccupancy& port, int channel, std::int64_t start, std::int64_t end);
int chooseEffectChannel(ChannelOccupancy& port, int trackChannel, const Json* channelRecord, const Track& track,
                        std::int64_t start, std::int64_t end);
void setupEffectChannel(Sequence& out, int channel, int instrument, int bank, int volume, int balance);

// Pitch-bend curves. Bend and tremolo-bar ranges [from, to] per continuation.
struct CurveRanges {
    std::vector<std::pair<std::int64_t, std::int64_t>> bend;
    std::vector<std::pair<std::int64_t, std::int64_t>> tremoloBar;
};
CurveRanges curveRanges(const NoteVoice& voice);
double pitchOffsetAt(const NoteVoice& voice, const CurveRanges& ranges, std::int64_t tick);
double bendCurveAt(const std::vector<BendPoint>& points, double position);
void slideStepTicks(std::vector<std::int64_t>& ticks, std::int64_t start, std::int64_t end,
                    const std::vector<std::int32_t>& slides);
void addSlideTicks(std::vector<std::int64_t>& ticks, const NoteVoice& segment, const NoteVoice& voice);
void sortUniqueTicks(std::vector<std::int64_t>& ticks);
void emitSlideBends(Sequence& out, int channel, std::int64_t start, std::int64_t end,
                    const std::vector<std::int32_t>& slides);
void emitFullCurve(Sequence& out, int channel, const NoteVoice& voice, bool fade);
void emitLightCurve(Sequence& out, int channel, const NoteVoice& voice);
// Appends the channel-wide events of one voice's curve (full or light class).
std::uint32_t pitchBendMessage(int channel, double offset, int range);

// Note events.
void appendIntents(std::vector<NoteIntent>& intents, const NoteVoice& voice, int channel, bool curveRendered,
                   bool neededCurve, int trackChannel);
// The re-struck run of a voice whose curve found no channel; `literal`
// visits every tick (the reference form), else settled stretches are skipped.
void appendFallbackIntents(std::vector<NoteIntent>& intents, const NoteVoice& voice, int channel, bool literal);
void emitNoteEvents(Sequence& out, std::vector<NoteIntent>& intents, bool audible);

// Score rendering.
Sequence renderScore(const Score& score, bool soloMute);
void renderTracks(Sequence& out, const Score& score, bool soloMute, const std::vector<TimelineSegment>* segments,
                  bool restoreAtStart = true);

}  // namespace tavlo::midi
