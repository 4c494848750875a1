#pragma once

#include <QString>

// What the notes selected in the piano roll have in common. When `valid` is
// false the other fields are true and carry no meaning.
struct SelectionNoteTypes {
    bool valid = false;
    bool beatsSounding = true;        // every note's beat is a sounding beat with notes
    bool allNormal = true;            // note type 1
    bool allNormalOrTied = true;      // type 1 or 2
    bool allNormalTiedOrDead = true;  // type 1, 2 or 3
    bool allNormalOrDead = true;      // type 1 or 3
};

namespace tavlo {

// Whether the enabled state of the command depends on the score, the cursor
// or the selection (case-sensitive).
bool isSelectionCommand(const QString& id);

// Whether the note or beat effect command applies to the piano-roll
// selection that `types` describes.
bool pianoRollEffectAvailable(const QString& id, const SelectionNoteTypes& types);

}  // namespace tavlo
