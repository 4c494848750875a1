/*
 * Reads the shipped tuning presets from a text file, offers them as a list, as JSON or by label,
 * and works out the transposition a track's tuning implies. The list behind all() is loaded on
 * first use and then shared by its callers.
 */
#include "score/tunings.h"

#include "model/score.h"
#include "shell/assets.h"
#include "score/numbers.h"

#include <QCoreApplication>
#include <QDir>

#include <QFile>

#include <map>

namespace tavlo {
namespace tunings {

namespace {

bool readInt(const QString& text, int lo, int hi, int& out)
{
    int v = 0;
    if (!theory::readInteger(QStringView(text).trimmed(), v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

}  // namespace

// A line reads key=values|program|label|name, and a line that fails a check is skipped without
// affecting the others. The label may be empty, the name may not.
std::vector<Tuning> parse(const QString& text)
{
    std::vector<Tuning> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!theory::usableLine(line))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QStringList pieces = line.mid(eq + 1).trimmed().split(QLatin1Char('|'));
        if (pieces.size() != 4)
            continue;
        const QStringList values = pieces[0].split(QLatin1Char(','));
        if (values.isEmpty() || values.size() > 16)
            continue;
        Tuning t;
        bool ok = true;
        // The file lists string 1 last, so the values are read backwards: 40,45,50,55,59,64
        // becomes 64,59,55,50,45,40.
        for (qsizetype i = values.size() - 1; i >= 0 && ok; --i) {
            int p = 0;
            ok = readInt(values[i], 0, 127, p);
            t.pitches.push_back(p);
        }
        if (!ok || !readInt(pieces[1], 0, 127, t.program))
            continue;
        t.name = pieces[3].trimmed();
        if (t.name.isEmpty())
            continue;
        t.label = pieces[2].trimmed();
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<Tuning> loadFrom(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("Tunings.dat")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(QString::fromLatin1(file.readAll()));
}

std::vector<Tuning> load()
{
    if (!QCoreApplication::instance())
        return {};
    return loadFrom(assetsDirectory());
}

// The first result stays for the whole process, even an empty one, so the application object must
// exist before the first call.
const std::vector<Tuning>& all()
{
    static const std::vector<Tuning> list = load();
    return list;
}

Json presets()
{
    return presets(all());
}

Json presets(const std::vector<Tuning>& list)
{
    Json out = Json::array();
    for (const Tuning& t : list) {
        Json o = Json::object();
        o["name"] = t.name.toStdString();
        Json values = Json::array();
        for (int p : t.pitches)
            values.push_back(p);
        o["values"] = std::move(values);
        o["instrument"] = t.program;
        if (t.name.startsWith(QLatin1String("Banjo - ")))
            o["banjo"] = true;
        out.push_back(std::move(o));
    }
    return out;
}

QString presetLabel(const std::vector<int>& pitches, const std::vector<Tuning>& list)
{
    for (const Tuning& t : list)
        if (t.pitches == pitches)
            return t.label;
    return {};
}

}  // namespace tunings

// Compares each string with a reference tuning and accepts a shift that at least two thirds of the
// strings share. Six strings at 62,57,53,48,43,38 all differ by -2, which gives 2. Lowering only
// the last string from 40 to 38 leaves five strings at 0, which gives 0.
int automaticTransposition(const Track& track)
{
    const int strings = static_cast<int>(track.tuning.size());
    if (track.isPercussion || strings == 0)
        return 0;
    std::vector<int> reference;
    if (strings >= 6) {
        reference = {64, 59, 55, 50, 45, 40};
        // Further strings continue in steps of 5 below 40, so a seventh is 35 and an eighth 30.
        while (static_cast<int>(reference.size()) < strings)
            reference.push_back(reference.back() - 5);
        reference.resize(strings);
    } else {
        const int small[] = {43, 38, 33, 28, 23};
        reference.assign(small, small + strings);
    }
    std::map<int, int> counts;  // difference -> strings sharing it
    for (int s = 0; s < strings; ++s)
        ++counts[track.tuning[s] - reference[s]];
    // Two differences cannot both reach two thirds, so the order of the map does not affect the
    // result.
    for (const auto& [difference, count] : counts)  // smallest first
        if (count * 3 >= strings * 2)
            return -difference;
    return 0;
}

}  // namespace tavlo
