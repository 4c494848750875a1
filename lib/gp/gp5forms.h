#pragma once

// The GP5 forms of document values.
//
// Reading a GP3 or GP4 file, and the model defaults, leave some values null
// or empty that a GP5 file always stores concretely, and hold two values the
// GP5 layout cannot store as they are. One rule set says what each of them
// becomes in a GP5 file:
//
//   Track "clefTranspose" / "clefTransposeSecondary" null
//       -> 12 when the last string's "value" is below 35, else 0
//   PageSetup "headerAndFooter" as an enumeration object (model defaults)
//       -> its plain "value" (stored as a 16-bit number)
//   MixTableChange "wah" null
//       -> {"$type": "WahEffect", "value": -1, "display": false}
//   MixTableChange "_gpifOffset" (a number or boolean)
//       -> member removed: GP5 holds a change on a beat only, so a change
//          inside its beat is written on that beat, the one holding its
//          moment (as aligning it in the mix table dialog does)
//   Chord with "newFormat" true
//       -> "fingerings" filled up to seven entries with Fingering -2,
//          a null "show" becomes false
//   Chord with "newFormat" false or null (the old layout, which GP5 files
//   never hold)
//       -> the new-layout record written for it (newLayoutOfOldChord,
//          stream.h) as a GP5 decode reads it back
//   GraceEffect "isDead" true with "fret" -1
//       -> "fret" 0 (the dead flag carries the meaning)
//   ArtificialHarmonic ("type" 2) with a null "pitch" or "octave"
//       -> pitch: the pitch class of the sounding pitch (string + fret +
//          track offset) with its accidental chosen from the pitch;
//          octave: {"$enum": "Octave", "value": 1}
//          (the form a GP4 type-22 harmonic reads as)
//   Voice without beats (an inserted bar, an import with fewer voices)
//       -> written as one beat with the "empty" status (status 0, no notes),
//          as every voice of a real GP5 file holds at least one beat; when
//          compared, a voice whose only beat is such a plain empty beat and
//          a voice without beats are the same voice (the comparing forms
//          drop the beat)
//
// The editor's document itself never changes: the rules run on copies.
//  - Writing (GpStream::song, encode mode): gp5WrittenFormBar on the private
//    copy of each bar before it is coded; null clefs and wah, missing
//    fingerings, a null "show" and old-layout chords are written in these
//    forms by the record routines.
//  - Comparing decode (verify mode): gp5FormSong on the skeleton of the
//    expected song before it is compared, and gp5FormBar on both canonical
//    copies of a bar whose first comparison fails.
//  - normaliseForCompare (verify.h), for the difference report.
// Every rule is idempotent, and the values a GP5 decode yields are already in
// their GP5 form, except the sole empty beat of an empty voice, which the
// comparing forms drop from both sides alike. Malformed records are left alone: the checks and the
// encoder report them.

#include "model/json.h"

namespace tavlo::gp {

// Both clef transpositions of one track.
void gp5FormTrack(Json& track);
// One beat of a bar of the given track: its mix-table change, its chord and
// the grace notes and artificial harmonics of its notes.
void gp5FormBeat(Json& beat, const Json& track);
// Every beat of one bar ("voices"/"beats") of the given track.
void gp5FormBar(Json& bar, const Json& track);
// Only the rules whose values the writer cannot code unchanged (see
// songNeedsWrittenForms), on one bar about to be written.
void gp5WrittenFormBar(Json& bar, const Json& track);
// A private copy of a bar made ready for the writer: gp5WrittenFormBar, and
// every empty voice given one empty beat (GP5 readers expect every voice to
// hold a beat; the GP5 editor stores an empty voice so).
void gp5BarToWrite(Json& bar, const Json& track);
// Every track of a song and every bar of each track (a song without bars,
// such as songSkeleton's copy, gets its tracks only).
void gp5FormSong(Json& song);

// Whether gp5FormSong would change anything in the song (a scan, no copy).
bool songNeedsGp5Forms(const Json& song);
// Whether the song holds a value that the GP5 writer cannot code as it is
// (a dead grace note with fret -1, an artificial harmonic without pitch or
// octave); the other rules only restate what the writer stores anyway.
bool songNeedsWrittenForms(const Json& song);

} // namespace tavlo::gp
