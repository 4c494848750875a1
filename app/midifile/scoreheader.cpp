/*
 * Builds the reduced score field by field and key by key instead of copying the source and erasing
 * from it, so no measure data is duplicated on the way.
 */
#include "midifile/scoreheader.h"

#include <string_view>

namespace tavlo {

Score copyScoreHeader(const Score& source)
{
    Score copy;
    copy.title = source.title;
    copy.artist = source.artist;
    copy.tempo = source.tempo;
    copy.barCount = source.barCount;
    Json tracks = Json::array();
    // Without a usable document the array stays empty, yet the result still has its song and
    // tracks.
    if (source.document.is_object()) {
        const auto song = source.document.find("song");
        if (song != source.document.end() && song->is_object()) {
            const auto records = song->find("tracks");
            if (records != song->end() && records->is_array())
                for (const Json& record : *records) {
                    Json track = Json::object();
                    // A record that is not an object still adds an empty object, which keeps track
                    // indices equal to the source's.
                    if (record.is_object())
                        for (auto it = record.begin(); it != record.end(); ++it)
                            if (!(it.key() == std::string_view("measures")))
                                track[it.key()] = it.value();
                    tracks.push_back(std::move(track));
                }
        }
    }
    copy.document = Json::object();
    copy.document["song"] = Json{{"tracks", std::move(tracks)}};
    return copy;
}

}  // namespace tavlo
