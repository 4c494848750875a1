#pragma once

// Helpers of the dialog commands that edit one beat or the note on the
// cursor string.

#include "model/json.h"

class QDialog;

namespace tavlo {

// Runs a note effect dialog. Without a cursor note (`note` null) OK and
// every Clear button ("EffectClear", "GraceClear") are disabled and the hint
// "Select a note on the score to apply this effect." stands above the
// dialog's last row, so only Cancel or the dialog's own preview remain.
// Returns whether the dialog was accepted.
bool runNoteEffectDialog(const Json* note, QDialog& dialog);

// The member `key` of the record's "effect", or null (also for a null record).
Json effectMember(const Json* record, const char* key);
// record["effect"][key] = value, making "effect" an object first.
void setEffectMember(Json& record, const char* key, const Json& value);

}  // namespace tavlo
