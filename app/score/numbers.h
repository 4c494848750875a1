#pragma once

#include <QStringView>

namespace tavlo::theory {

// Reads a whole decimal integer (an optional sign, then digits only); false
// for anything else, including a value outside int's range.
inline bool readInteger(QStringView text, int& out)
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return false;
    }
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return false;
    out = v;
    return true;
}

// Lines of the data files holding a NUL character or longer than any real
// entry are skipped like any other malformed line.
inline bool usableLine(QStringView line)
{
    return line.size() <= 4096 && !line.contains(QChar(0));
}

}  // namespace tavlo::theory
