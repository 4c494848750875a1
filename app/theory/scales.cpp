/*
 * Reads scale definitions from text and serves them as one list for the whole process. The bytes
 * come from a file on disk or, failing that, from the built-in text, and both go through the same
 * parser. The parser walks the lines while remembering the latest group header, which together
 * with the scale's name decides its group. The library is filled on first use, and the interval
 * lists are derived from it in the same order, so one index fits both.
 */
#include "theory/scales.h"

#include "shell/assets.h"
#include "score/numbers.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <cstddef>

namespace tavlo::scales {

namespace detail {
// The array is declared without a bound, so its length has to come from the separate size
// constant.
extern const unsigned char builtinText[];
extern const std::size_t builtinTextSize;
}  // namespace detail

namespace {

const char* const headerNames[8] = {
    "Major Scales",     "Minor Scales", "Symmetric Scales", "Exotic Scales",
    "Major Modes",      "Minor Modes",  "Pentatonic Modes", "Arpeggios",
};

// The name is tested first, so an arpeggio header ignores its number. Otherwise the number is
// forced into 1..7: "9" becomes 7 and gives "Pentatonic Modes", while "0" or unreadable text
// becomes 1 and gives "Major Scales".
QString groupOfHeader(const QString& name, const QString& values)
{
    if (name.contains(QLatin1String("Arp"), Qt::CaseInsensitive))
        return QLatin1String(headerNames[7]);
    int n = 1;
    if (!theory::readInteger(values.trimmed(), n) || n < 1)
        n = 1;
    if (n > 7)
        n = 7;
    return QLatin1String(headerNames[n - 1]);
}

}  // namespace

std::vector<Scale> parse(const QByteArray& bytes)
{
    std::vector<Scale> out;
    const QString text = QString::fromLatin1(bytes);
    bool open = false;
    QString group;
    for (const QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        if (!theory::usableLine(raw))
            continue;
        const QString line = raw.trimmed().toString();
        if (line.startsWith(QLatin1Char('['))) {
            if (line == QLatin1String("[Scales]")) {
                open = true;
                continue;
            }
            // Sections before "[Scales]" are skipped; the first different section after it ends
            // the parse.
            if (open)
                break;
            continue;
        }
        if (!open || line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString values = line.mid(eq + 1);
        // A name starting with a parenthesis is a group header. It yields no scale but sets the
        // group for the lines that follow.
        if (name.startsWith(QLatin1Char('('))) {
            group = groupOfHeader(name, values);
            continue;
        }
        Scale s;
        s.name = name == QLatin1String("Minor Scale") ? QStringLiteral("Natural Minor") : name;
        // The name outranks the header, and "Blues" is tested before "Pentatonic", so a name
        // containing both lands in "Blues".
        if (name.contains(QLatin1String("Blues"), Qt::CaseInsensitive))
            s.group = QStringLiteral("Blues");
        else if (name.contains(QLatin1String("Pentatonic"), Qt::CaseInsensitive))
            s.group = QStringLiteral("Pentatonic Modes");
        else if (group == QLatin1String("Major Scales") || group == QLatin1String("Minor Scales"))
            s.group = QStringLiteral("Major & Minor");
        else
            s.group = group;
        // Degrees count from 1 in the file and from 0 in memory: "1,3,5" becomes 0, 2, 4. Pieces
        // that are not numbers in 1..12 are dropped, while duplicates and order are kept.
        for (const QStringView piece : QStringView(values).split(QLatin1Char(','))) {
            int degree = 0;
            if (theory::readInteger(piece.trimmed(), degree) && degree >= 1 && degree <= 12)
                s.semitones.push_back(degree - 1);
        }
        // A line without one valid degree is left out, which keeps the semitone list of every
        // stored scale non-empty.
        if (!s.semitones.empty())
            out.push_back(std::move(s));
    }
    return out;
}

QByteArray builtinText()
{
    return QByteArray(reinterpret_cast<const char*>(detail::builtinText),
                      static_cast<qsizetype>(detail::builtinTextSize));
}

std::vector<Scale> loadFile(const QString& path)
{
    QByteArray bytes;
    QFile file(path);
    // A failed open leaves the bytes empty, so it takes the same fallback as an empty file. The
    // choice depends on the bytes alone, not on how many scales they yield.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    return parse(bytes.isEmpty() ? builtinText() : bytes);
}

std::vector<Scale> load()
{
    if (!QCoreApplication::instance())
        return parse(builtinText());
    return loadFile(assetsDirectory() + QStringLiteral("Scales.dat"));
}

const std::vector<Scale>& library()
{
    // Later changes to the file are not picked up, so indexes into the list stay stable while the
    // program runs.
    static const std::vector<Scale> list = load();
    return list;
}

const QStringList& groupOrder()
{
    // These strings must match the group names that parse assigns.
    static const QStringList groups = {
        QStringLiteral("Major & Minor"),    QStringLiteral("Major Modes"), QStringLiteral("Minor Modes"),
        QStringLiteral("Arpeggios"),        QStringLiteral("Pentatonic Modes"), QStringLiteral("Blues"),
        QStringLiteral("Symmetric Scales"), QStringLiteral("Exotic Scales")};
    return groups;
}

const std::vector<std::vector<int>>& intervals()
{
    // The lambda runs once, on the first call, and copies each list, loading the library if
    // needed.
    static const std::vector<std::vector<int>> lists = [] {
        std::vector<std::vector<int>> out;
        for (const Scale& s : library())
            out.push_back(s.semitones);
        return out;
    }();
    return lists;
}

}  // namespace tavlo::scales
