/*
 * Builds the small scores the view tests run on. Notes go into beats, beats into bars through
 * `fill`, and bars into tracks, with tick lengths taken from `beatTicks` and `barLength`. The
 * builders return plain values and share no state; the music font is the exception, registered
 * once for the process.
 */
#include "view_support.h"

#include "shell/assets.h"
#include "shell/musicfont.h"

#include <gtest/gtest.h>

namespace tavlo::test {

QString musicFontFile()
{
    return assetsDirectoryFor(QStringLiteral(TAVLO_TEST_PROGRAM_DIR)) + QStringLiteral("Tavlo.ttf");
}

QString musicFamily()
{
    // The static is initialised on the first call, so later calls return the same family without
    // registering the file again.
    static const QString family = theme::registerMusicFontFile(musicFontFile());
    return family;
}

Note note(int string, int fret)
{
    Note n;
    n.string = string;
    n.fret = fret;
    return n;
}

Beat beat(int voice, int start, int value, std::initializer_list<Note> notes, int status)
{
    Beat b;
    b.voice = voice;
    b.start = start;
    b.value = value;
    b.status = status;
    b.ticks = beatTicks(value, false, 1, 1);
    b.notes = notes;
    return b;
}

Beat tupletBeat(int voice, int start, int value, int enters, int times, std::initializer_list<Note> notes)
{
    Beat b = beat(voice, start, value, notes);
    b.enters = enters;
    b.times = times;
    // `beat` computed the ticks at a ratio of 1 to 1, so they are computed again with the tuplet's
    // ratio.
    b.ticks = beatTicks(value, false, enters, times);
    return b;
}

Track guitar()
{
    Track t;
    t.name = "Guitar";
    t.tuning = {64, 59, 55, 50, 45, 40};
    t.stringCount = 6;
    return t;
}

Track drums()
{
    Track t;
    t.name = "Drums";
    t.isPercussion = true;
    t.tuning = {0, 0, 0, 0, 0, 0};
    t.stringCount = 6;
    return t;
}

Bar bar(int start, int numerator, int denominator, std::initializer_list<int> beams)
{
    Bar b;
    b.start = start;
    b.numerator = numerator;
    b.denominator = denominator;
    b.length = barLength(numerator, denominator);
    b.beams = beams;
    return b;
}

void fill(Bar& bar, int voice, std::initializer_list<Beat> beats)
{
    int tick = bar.start;
    // Beats of other voices are skipped, so each voice has its own running position. If the
    // voice's last beat starts at 960 and lasts 480, the next one starts at 1440.
    for (const Beat& previous : bar.beats)
        if (previous.voice == voice)
            tick = previous.start + previous.ticks;
    for (Beat b : beats) {
        // The voice and start the caller gave the beat are overwritten; only its ticks decide
        // where the next one goes.
        b.voice = voice;
        b.start = tick;
        tick += b.ticks;
        bar.beats.push_back(std::move(b));
    }
}

}  // namespace tavlo::test
