/*
 * Finds a track's JSON object by index, checking the shape at every level so that a malformed
 * document gives null; the pointer refers into the score's own document.
 */
#include "score/playedbars.h"

namespace tavlo::midi {

const Json* songTrackRecord(const Score& score, std::size_t track)
{
    if (!score.document.is_object())
        return nullptr;
    auto song = score.document.find("song");
    if (song == score.document.end() || !song->is_object())
        return nullptr;
    auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || track >= tracks->size())
        return nullptr;
    const Json& t = (*tracks)[track];
    return t.is_object() ? &t : nullptr;
}

}  // namespace tavlo::midi
