#include "model/score.h"

namespace tavlo {

int barLength(int numerator, int denominator)
{
    return numerator * ticksPerWhole / denominator;
}

int beatTicks(int value, bool dotted, int enters, int times)
{
    int base = ticksPerWhole / value;
    if (dotted)
        base += base / 2;
    return base * times / enters;
}

double exactBeatTicks(int value, bool dotted, int enters, int times)
{
    double d = double(ticksPerWhole) / value;
    if (dotted)
        d *= 1.5;
    return d * times / enters;
}

void carryEditedBadDuration(const Bar& replaced, Bar& rebuilt)
{
    if (!rebuilt.badDuration)
        rebuilt.editedBadDuration = false;
    else if (!replaced.badDuration)
        rebuilt.editedBadDuration = true;
    else
        rebuilt.editedBadDuration = replaced.editedBadDuration;
}

} // namespace tavlo
