#include "score_builders.h"

#include "shell/musicfont.h"

#include <algorithm>

namespace tavlo::test {

QString musicFamilyIn(const QString& programDir)
{
    static const QString family = theme::registerMusicFontFile(programDir + QStringLiteral("/assets/Tavlo.ttf"));
    return family;
}

Track guitar(int bars, const std::string& name)
{
    Track t;
    t.name = name;
    t.tuning = {64, 59, 55, 50, 45, 40};
    t.stringCount = 6;
    for (int i = 0; i < bars; ++i)
        addBar(t);
    return t;
}

Bar& addBar(Track& track, int numerator, int denominator)
{
    Bar b;
    b.numerator = numerator;
    b.denominator = denominator;
    b.length = barLength(numerator, denominator);
    b.start = track.bars.empty() ? 960 : track.bars.back().start + track.bars.back().length;
    b.headerIndex = static_cast<int>(track.bars.size());
    track.bars.push_back(std::move(b));
    return track.bars.back();
}

Beat& addBeat(Bar& bar, int value, std::initializer_list<std::pair<int, int>> notes, int voice, int status)
{
    int start = bar.start;
    for (const Beat& b : bar.beats)
        if (b.voice == voice)
            start = std::max(start, b.start + b.ticks);
    Beat beat;
    beat.voice = voice;
    beat.start = start;
    beat.value = value;
    beat.ticks = beatTicks(value, false, 1, 1);
    beat.status = status;
    for (auto [string, fret] : notes) {
        Note n;
        n.string = string;
        n.fret = fret;
        n.type = 1;
        beat.notes.push_back(n);
    }
    // voice 0 beats first, then voice 1
    auto pos = bar.beats.end();
    if (voice == 0)
        pos = std::find_if(bar.beats.begin(), bar.beats.end(), [](const Beat& b) { return b.voice == 1; });
    return *bar.beats.insert(pos, std::move(beat));
}

} // namespace tavlo::test
