/*
 * Turns the cursor's place in a laid-out score into the short strings of an information bar.
 * statusTexts picks the track, bar and voice, then hands plain numbers and strings to small
 * formatting functions that know nothing of the score. Lengths are in ticks, 960 to a quarter
 * note, and become clock time only through the tempo map of the played timeline. Nothing is kept
 * between calls.
 */
#include "view/statustext.h"

#include "view/scorepage.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavlo {

// The remainder is reduced by the greatest common divisor. With a unit of 960, 1440 ticks leave
// 480 after one whole unit, which gives "1 1/2"; 240 ticks give "1/4" without a leading zero.
QString formatBeats(long unit, long ticks)
{
    unit = std::max(unit, 1L);
    const long whole = ticks / unit;
    const long rest = ticks % unit;
    if (rest == 0)
        return QString::number(whole);
    const long g = std::gcd(std::labs(rest), std::labs(unit));
    QString text;
    if (whole != 0)
        text = QString::number(whole) + QLatin1Char(' ');
    return text + QString::number(rest / g) + QLatin1Char('/') + QString::number(unit / g);
}

QString statusTitleText(const QString& artist, const QString& title, const QString& subtitle)
{
    QStringList parts;
    for (const QString& part : {artist.simplified(), title.simplified()})
        if (!part.isEmpty())
            parts << part;
    const QString joined = parts.join(QStringLiteral(" - "));
    const QString sub = subtitle.simplified();
    if (joined.isEmpty())
        return sub;
    return sub.isEmpty() ? joined : joined + QStringLiteral(" (") + sub + QLatin1Char(')');
}

QString formatClock(double milliseconds)
{
    // Fractions of a second are cut off, and a negative or non-finite time becomes 0 before it can
    // reach the integer conversion. Minutes do not roll over into hours: 3725000 ms reads "62:05".
    const long seconds = std::isfinite(milliseconds) ? std::max(0L, long(milliseconds / 1000.0)) : 0L;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double timelineMilliseconds(const midi::Timeline& timeline, long tick)
{
    const auto& map = timeline.tempoMap;
    if (map.empty())
        return double(tick) * 60000.0 / (120.0 * 960.0);
    // Finds the first entry after the tick; the one before it is in force. A tick ahead of the
    // whole map is measured from the first entry instead.
    auto it = std::upper_bound(map.begin(), map.end(), tick,
                               [](long value, const midi::Timeline::TempoEntry& e) { return value < e.tick; });
    const auto& entry = it == map.begin() ? map.front() : *(it - 1);
    // At 120 bpm, a tick 1920 past its entry adds 1920 * 60000 / (120 * 960) = 1000 ms.
    return entry.milliseconds + double(tick - entry.tick) * 60000.0 / (std::max(entry.bpm, 1) * 960.0);
}

namespace {

QString songText(const Json& song, const char* key)
{
    const auto it = song.find(key);
    return it != song.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The 1-based page whose rectangle holds the cursor's centre (1 when none does).
int cursorPageNumber(const ScorePage& page)
{
    const double centre = page.cursorRect().center().y();
    // The binary search needs the page rectangles sorted from top to bottom. A centre in the gap
    // between two pages stops at the lower page and fails the top test below.
    const auto found = std::partition_point(page.pageRects().begin(), page.pageRects().end(),
                                            [centre](const QRectF& p) { return p.top() + p.height() < centre; });
    if (found != page.pageRects().end() && found->top() <= centre)
        return int(found - page.pageRects().begin()) + 1;
    return 1;
}

}  // namespace

std::optional<StatusTexts> statusTexts(const Score& score, const ScorePage& page, std::optional<long> playheadTick)
{
    // The clamps below need a non-empty range, so a missing track or bar has to leave first.
    if (score.tracks.empty())
        return std::nullopt;
    const int trackIndex = std::clamp(page.editCursor().track, 0, int(score.tracks.size()) - 1);
    const Track& track = score.tracks[size_t(trackIndex)];
    if (track.bars.empty())
        return std::nullopt;
    const Bar& bar = track.bars[size_t(std::clamp(page.editCursor().bar, 0, int(track.bars.size()) - 1))];
    const int voice = std::clamp(page.editCursor().voice, 0, 1);

    StatusTexts texts;
    texts.pageShown = page.layoutMode().pageMode;
    texts.page = QStringLiteral("Page %1 of %2").arg(cursorPageNumber(page)).arg(page.pageRects().size());
    texts.position = QStringLiteral("Bar %1 of %2").arg(page.editCursor().bar + 1).arg(score.barCount);

    // A whole note is 3840 ticks, so 6/8 counts in units of 480 and its nominal length is 2880,
    // six beats.
    const long unit = 3840 / std::max(1, bar.denominator);
    double actual = 0.0;
    bool sounds = false;
    for (const Beat& beat : bar.beats) {
        if (beat.voice != voice)
            continue;
        // Only these two states add length; a voice holding nothing else is reported as empty.
        if (beat.status == 1 || beat.status == 2) {
            sounds = true;
            actual += exactBeatTicks(beat.value, beat.dotted, beat.enters, beat.times);
        }
    }
    const long nominal = long(bar.numerator) * 3840 / std::max(1, bar.denominator);
    texts.meter = QStringLiteral("%1 of %2 Beats").arg(formatBeats(unit, std::lround(actual)), formatBeats(unit, nominal));
    if (!sounds) {
        texts.barState = QStringLiteral("Bar Empty");
    } else {
        // Compared in thousandths of a quarter, so that tuplets that add up count as complete.
        const long a = std::lround(actual / 960.0 * 1000.0);
        const long n = std::lround(double(nominal) / 960.0 * 1000.0);
        if (a == n) {
            texts.barState = QStringLiteral("Bar Completed");
            texts.barIndicator = 2;
        } else {
            texts.barState = a < n ? QStringLiteral("Bar Incomplete") : QStringLiteral("Bar Exceeded");
            texts.barIndicator = bar.editedBadDuration ? 0 : 1;
        }
    }

    const Json& document = score.document;
    const auto songEntry = document.is_object() ? document.find("song") : document.end();
    // The song's texts are read from the "song" member if there is one, else from the top level of
    // the document.
    const Json& song = document.is_object() && songEntry != document.end() ? *songEntry : document;
    texts.title = statusTitleText(songText(song, "artist"), songText(song, "title"), songText(song, "subtitle"));
    texts.track = QString::fromStdString(track.name);

    const midi::Timeline& timeline = page.playedTimeline();
    // Without a running playback the tick passed is 0.
    const long position = timeline.timelineTick(page.cursorTick(), playheadTick.value_or(0), page.editCursor().bar);
    texts.time = formatClock(timelineMilliseconds(timeline, position)) + QStringLiteral(" / ")
                 + formatClock(timelineMilliseconds(timeline, timeline.totalLength));
    return texts;
}

}  // namespace tavlo
