/*
 * Splits a count of quarter tones into whole tones and a remaining fraction: -6 has magnitude 6,
 * giving whole 1 and rest 2, so the label is "−1 1/2".
 */
#include "score/bendamount.h"

#include <cstdlib>

namespace tavlo {

QString bendAmountText(int quarterTones, bool useFull)
{
    if (quarterTones == 0)
        return QStringLiteral("0");
    // Widening first matters for the smallest int, whose magnitude does not fit in an int.
    const long long magnitude = std::llabs(static_cast<long long>(quarterTones));
    if (magnitude == 4 && useFull)
        return QStringLiteral("full");
    const long long whole = magnitude / 4;
    const int rest = static_cast<int>(magnitude % 4);
    QString text;
    if (whole > 0)
        text = QString::number(whole);
    if (rest != 0) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += rest == 1 ? QStringLiteral("1/4") : rest == 2 ? QStringLiteral("1/2") : QStringLiteral("3/4");
    }
    if (quarterTones < 0)
        text.prepend(QChar(0x2212));
    return text;
}

}  // namespace tavlo
