#pragma once

// Pure helpers of the dialog commands: the ranges and records they compute
// before anything is committed.

#include "model/json.h"

#include <QString>

#include <utility>

namespace tavlo {

// The working document a beat-level dialog command edits: the sparse
// local-measures document when the cursor beat exists, else a full copy.
enum class WorkingDocument { Sparse, Full };

// Whether `id` is one of the nine beat-level ids that may work on the sparse
// document ("NoteEffect_Harmonic_Artificial", "NoteEffect_GraceNote",
// "NoteEffect_Bend", "BeatEffect_TremoloBar", "NoteEffect_Trill",
// "BeatEffect_Downstroke", "BeatEffect_Upstroke", "Note_SoundDuration",
// "Beat_MixTable").
bool isBeatLevelDialogId(const char* id);

// The loop bar range of two 0-based bar numbers as the dialog gives them:
// ordered and held to 0..barCount - 1 (barCount at least 1).
std::pair<int, int> loopBarRange(int first, int last, int barCount);

// The extension of the path the format dialog of an import or export id
// suggests: "wav" for an id ending in "WAVE", "musicxml" for "MusicXML",
// "gp4" for "GP400", else "mid".
QString suggestedFormatExtension(const QString& id);

}  // namespace tavlo
