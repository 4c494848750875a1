#pragma once

// The texts of the information bar under the score: page, bar, beats, bar
// state, time, track and title of the cursor position.

#include "model/json.h"
#include "model/score.h"
#include "score/timeline.h"

#include <QString>

#include <optional>

class ScorePage;

namespace tavlo {

// Ticks as beats of `unit` ticks: "2", "2 1/2", "1/4".
QString formatBeats(long unit, long ticks);

// Artist and title joined by " - ", then " (subtitle)"; only the subtitle
// when both are empty. Each part has its white space simplified.
QString statusTitleText(const QString& artist, const QString& title, const QString& subtitle);

// Whole seconds as "minutes:seconds", both at least two digits.
QString formatClock(double milliseconds);

// Milliseconds from the start of `timeline` to its tick `tick` (120 bpm
// without a tempo map).
double timelineMilliseconds(const midi::Timeline& timeline, long tick);

struct StatusTexts {
    bool pageShown = false;    // only the page view counts pages
    QString page;              // "Page 2 of 3"
    QString position;          // "Bar 5 of 12"
    QString meter;             // "1 1/2 of 4 Beats"
    QString barState;          // "Bar Empty", "Bar Completed", "Bar Incomplete", "Bar Exceeded"
    // The bar state's sign: 0 none, 1 a warning, 2 complete. A bar being
    // edited (its duration not yet settled) shows no warning.
    int barIndicator = 0;
    QString time;              // "00:12 / 03:40"
    QString track;             // the cursor track's name
    QString title;             // statusTitleText of the song
};

// The information bar's texts for the cursor of `page` on `score` (the
// cursor track and bar clamped into the score). `playheadTick`: the
// performance tick of a running playback, which places the time among the
// passes of a repeated bar; empty while nothing plays. Nothing for a score
// without tracks or a track without bars.
std::optional<StatusTexts> statusTexts(const Score& score, const ScorePage& page,
                                       std::optional<long> playheadTick);

}  // namespace tavlo
