/*
 * Reads the markers out of a song's JSON and fits the header of the track overview to them.
 * showSongMarkers replaces the header's marker list with the result of songMarkers, then derives
 * both row heights from it, so the list must be filled first. Malformed entries are skipped or
 * fall back to defaults, and a missing score simply leaves the list empty.
 */
#include "view/songmarkers.h"

#include "model/score.h"
#include "view/markerheader.h"
#include "view/overview.h"

#include <QColor>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace tavlo {

QList<MarkerFlag> songMarkers(const Json& song, int barCount)
{
    QList<MarkerFlag> markers;
    if (!song.is_object())
        return markers;
    const auto headers = song.find("measureHeaders");
    if (headers == song.end() || !headers->is_array())
        return markers;
    // Headers beyond the score's bar count are ignored; a count of zero or less yields no flags.
    const int count = std::min(barCount, int(headers->size()));
    for (int index = 0; index < count; ++index) {
        const Json& header = (*headers)[size_t(index)];
        if (!header.is_object())
            continue;
        const auto marker = header.find("marker");
        if (marker == header.end() || !marker->is_object())
            continue;
        MarkerFlag flag;
        flag.bar = index;
        if (const auto title = marker->find("title"); title != marker->end() && title->is_string())
            flag.title = QString::fromStdString(title->get<std::string>());
        // A missing or non-integer channel keeps its default, so a colour with only r = 255
        // becomes 255, 125, 195.
        int rgb[3] = {55, 125, 195};
        bool valid = true;
        if (const auto color = marker->find("color"); color != marker->end() && color->is_object()) {
            const char* keys[3] = {"r", "g", "b"};
            for (int i = 0; i < 3; ++i) {
                const auto part = color->find(keys[i]);
                if (part == color->end() || !part->is_number_integer())
                    continue;
                const long long value = part->get<long long>();
                // One channel outside 0..255 makes the whole colour invalid instead of being
                // clamped.
                if (value < 0 || value > 255)
                    valid = false;
                else
                    rgb[i] = int(value);
            }
        }
        flag.colour = valid ? QColor(rgb[0], rgb[1], rgb[2]) : QColor();
        markers.append(flag);
    }
    return markers;
}

int showSongMarkers(TrackOverview& overview, const Score* score)
{
    MarkerHeader* header = overview.markerHeader;
    if (!header)
        return 0;
    header->markers.clear();
    if (score && score->document.is_object()) {
        const auto song = score->document.find("song");
        if (song != score->document.end())
            header->markers = songMarkers(*song, score->barCount);
    }
    const int base = header->sectionSize;
    const int markerRow = header->markers.isEmpty() ? 0 : int(std::lround(base * 19.0 / 24.0));
    // The bar numbers must fit the font: a section size of 24 gives 16, but a font 15 high raises
    // the row to 19.
    const int numberRow = std::max(int(std::lround(base * 16.0 / 24.0)), QFontMetrics(header->font()).height() + 4);
    header->markerStripHeight = markerRow;
    header->barNumberHeight = numberRow;
    header->setFixedHeight(markerRow + numberRow);
    header->updateGeometry();
    overview.viewport()->update();
    return markerRow;
}

}  // namespace tavlo
