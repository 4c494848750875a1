/*
 * Stretches or shrinks the bars of one system in place and lines them up from x 0. A progressive
 * stretch takes two passes: the first sums weighted gaps over the whole system, the second shares
 * the extra width out by those weights. Otherwise each bar scales linearly about its contentStart.
 */
#include "view/justify.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavlo {

namespace {

// Gap lengths of a bar before the stretch: contentStart to the first column,
// between columns, last column to contentEnd (one gap without columns).
std::vector<double> gapsOf(const BarLayout& bar)
{
    std::vector<double> gaps;
    double previous = bar.contentStart;
    for (const auto& [tick, x] : bar.beatX) {
        // A column left of its predecessor counts as a zero gap, which keeps the square root in
        // the weight real.
        gaps.push_back(std::max(0.0, x - previous));
        previous = x;
    }
    gaps.push_back(std::max(0.0, bar.contentEnd - previous));
    return gaps;
}

}  // namespace

void justifySystem(QList<BarLayout>& bars, double factor, double progressive)
{
    const double b = std::clamp(progressive, 0.0, 1.0);
    const double c = 1.0 - b;
    const double d = 1.0 - 0.55 * b;
    // With b = 1 a gap of 5 weighs 10, 20 weighs 20 and 80 weighs 40, so short gaps gain
    // relatively more.
    auto weight = [&](double g) { return c * g + b * std::sqrt(20.0 * g); };

    double S = 0.0;
    double k = 0.0;
    // Shrinking or b = 0 leaves S at 0, which selects the linear branch below.
    if (factor > 1.0 && b > 0.0) {
        double content = 0.0;
        for (const BarLayout& bar : std::as_const(bars)) {
            content += std::max(0.0, bar.contentEnd - bar.contentStart);
            const std::vector<double> gaps = gapsOf(bar);
            for (std::size_t i = 0; i < gaps.size(); ++i) {
                double w = weight(gaps[i]);
                // The second pass must damp the same gap by d, or the stretches would not add up
                // to `extra`.
                if (i + 1 == gaps.size() && bar.beatX.size() >= 2)
                    w *= d;
                S += w;
            }
        }
        const double extra = (factor - 1.0) * content;
        k = S > 0.0 ? extra / S : 0.0;
    }

    double runningX = 0.0;
    for (BarLayout& bar : bars) {  // non-const iteration detaches a shared list
        const double oldContentEnd = bar.contentEnd;
        const double closing = bar.width - oldContentEnd;
        if (S > 0.0) {
            // Must be read before the loop moves the columns.
            const std::vector<double> gaps = gapsOf(bar);
            double accumulated = 0.0;
            std::size_t i = 0;
            for (auto& [tick, x] : bar.beatX) {
                accumulated += weight(gaps[i++]) * k;
                x += accumulated;
            }
            double last = weight(gaps.back()) * k;
            if (bar.beatX.size() >= 2)
                last *= d;
            bar.contentEnd = oldContentEnd + accumulated + last;
        } else {
            for (auto& [tick, x] : bar.beatX)
                x = bar.contentStart + (x - bar.contentStart) * factor;
            bar.contentEnd = bar.contentStart + (oldContentEnd - bar.contentStart) * factor;
        }
        bar.width = bar.contentEnd + closing;
        bar.x = runningX;
        runningX += bar.width;
    }
}

}  // namespace tavlo
