// The edit of "BarNotation_TimeSignature": the signature and beam groups the
// dialog chose, from the cursor bar over the dialog's scope.

#include "edit/barcommands.h"

#include "edit/barstructure.h"

namespace tavlo::editing {

Json timeSignatureDocument(const Json& document, int bar, int scope, const std::string& numerator, int denominator,
                           const Json& beams)
{
    Json copy = document;
    const int last = applyRangeEnd(document.at("song").at("measureHeaders"), bar, scope, "timeSignature");
    // The typed numerator is checked before it reaches the headers.
    setTimeSignature(copy, bar, last, parseNumerator(numerator), denominator);
    for (int b = bar; b <= last; ++b)
        copy["song"]["measureHeaders"][std::size_t(b)]["timeSignature"]["beams"] = beams;
    return copy;
}

}  // namespace tavlo::editing
