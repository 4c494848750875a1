/*
 * Converts note values and time signatures to ticks, settles a rebuilt bar's duration flag and
 * reserves room for inserted bars in both places that list them, the JSON document and the typed
 * tracks, keeping no state between calls.
 */
#include "model/score.h"

#include <algorithm>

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
    // Multiplying before dividing loses less to truncation: a dotted 64th in 7:4 is 60 + 30 = 90,
    // then 360 / 7 = 51, where exactBeatTicks keeps about 51.43.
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
    // A bar that was already bad hands on its old flag; only a bar that turns bad in this edit
    // gets a new one.
    if (!rebuilt.badDuration)
        rebuilt.editedBadDuration = false;
    else if (!replaced.badDuration)
        rebuilt.editedBadDuration = true;
    else
        rebuilt.editedBadDuration = replaced.editedBadDuration;
}

namespace {

template <class List>
void roomFor(List& list, std::size_t more)
{
    const std::size_t wanted = list.size() + more;
    // A full list of 1000 bars asked for one more reserves 1001 + 62 = 1063.
    if (list.capacity() < wanted)
        list.reserve(wanted + std::max<std::size_t>(16, list.size() / 16));
}

} // namespace

void reserveBarRoom(Score& score, std::size_t more)
{
    const auto song = score.document.find("song");
    if (song != score.document.end() && song->is_object()) {
        if (const auto headers = song->find("measureHeaders"); headers != song->end() && headers->is_array())
            roomFor(headers->get_ref<Json::array_t&>(), more);
        if (const auto tracks = song->find("tracks"); tracks != song->end() && tracks->is_array())
            for (Json& track : *tracks)
                if (const auto measures = track.find("measures"); measures != track.end() && measures->is_array())
                    roomFor(measures->get_ref<Json::array_t&>(), more);
    }
    for (Track& track : score.tracks)
        roomFor(track.bars, more);
}

} // namespace tavlo
