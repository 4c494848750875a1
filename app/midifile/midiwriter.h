#pragma once

// Standard MIDI File writer: format 1 (format 0 without tracks), 960 ticks
// per quarter note, a conductor chunk "Tempo" followed by one chunk per track.

#include "playback/sequence.h"

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

namespace tavlo::midiExport {

// Appends one variable-length quantity; above 0x0FFFFFFF throws
// "MIDI delta time exceeds file limit".
void writeVariableLength(std::vector<std::uint8_t>& out, std::uint64_t value);

// The body of one track chunk (without "MTrk" and its length).
std::vector<std::uint8_t> encodeMidiTrack(const midi::Sequence& sequence, const std::string& name,
                                          const std::vector<const midi::Event*>& events,
                                          const std::vector<midi::TempoPoint>& tempo,
                                          const std::vector<midi::MetaEvent>& metaEvents);

// Writes all bytes or throws std::runtime_error with the device's error string.
void writeBytes(QIODevice& device, const char* data, std::int64_t size);

// Writes the whole file; every failure is a std::runtime_error.
void writeMidiFile(const midi::Sequence& sequence, QIODevice& device);

}  // namespace tavlo::midiExport
