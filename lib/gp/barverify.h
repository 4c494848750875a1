#pragma once

// The bars of a comparing decode checked on worker threads (internal).

#include "gp/stream.h"

#include <QByteArray>

#include <vector>

namespace tavlo::gp {

// Decodes and compares every bar of the song from the stream's bar offsets
// (barStartHints), runs of bars of each track on worker threads, the frets
// of ties carried from bar to bar as the one-thread loop carries them. True
// when every bar decoded exactly from its offset up to the next one (the
// last up to the end of the bytes), every run started from the frets the run
// before it ended with, the counts stay within the beat and note limits and
// every bar equals the expected song's bar: the stream is then at the end with the counts of the
// whole decode. False (the stream unchanged) for anything else, a
// difference included: the one-thread loop then decides, so that results,
// errors and their order are always those of a one-thread decode.
bool verifyBarsByTrack(GpStream& stream, const Json& headers, const Json& tracks, const Json& expectedSong,
                       int barCount);

// The bar offsets an encoding recorded for its bytes, kept for a
// verification of the same bytes on the same thread.
void rememberBarStarts(const QByteArray& bytes, std::vector<qint64> starts);
// The offsets remembered for these bytes (the same buffer), or none.
const std::vector<qint64>* rememberedBarStarts(const QByteArray& bytes);

} // namespace tavlo::gp
