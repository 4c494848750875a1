#pragma once

#include <QString>

namespace tavlo {

// The label of a bend or tremolo-bar amount in quarter tones: "0", "full",
// "1/2", "1 1/4", "−2" ... (negative amounts carry the minus sign U+2212).
QString bendAmountText(int quarterTones, bool useFull);

}  // namespace tavlo
