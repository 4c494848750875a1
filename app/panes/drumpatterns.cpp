/*
 * Checks, lists and installs drum pattern documents. drumPatternMeasures is the common gate:
 * listing reaches it through drumPatternNames, and installing runs it on the decoded factory bytes
 * before the target is opened. A document that breaks the rule is therefore neither listed nor
 * installed, and the failure travels to the caller as an exception.
 */
#include "panes/drumpatterns.h"

#include "gp/gp.h"
#include "model/access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <stdexcept>

namespace tavlo {

// The result refers into `document`, so it must not outlive it. The checks go from the outside in,
// because each lookup relies on the object proved just before; refuse() throws, so nothing after a
// failed check runs.
const Json& drumPatternMeasures(const Json& document)
{
    auto refuse = [] {
        throw std::runtime_error("Drum Patterns.gp5 must contain exactly one drum track with at least one bar. "
                                 "Keep other tracks in a separate score.");
    };
    if (!document.is_object())
        refuse();
    const auto song = document.find("song");
    if (song == document.end() || !song->is_object())
        refuse();
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || tracks->size() != 1)
        refuse();
    const Json& track = tracks->front();
    if (!track.is_object())
        refuse();
    const auto drums = track.find("isPercussionTrack");
    const auto measures = track.find("measures");
    // The order counts: each iterator is compared with end() before it is dereferenced, and the
    // type is tested before get<bool>().
    if (drums == track.end() || !drums->is_boolean() || !drums->get<bool>() || measures == track.end()
        || !measures->is_array() || measures->empty())
        refuse();
    return *measures;
}

QStringList drumPatternNames(const Json& document)
{
    const Json& measures = drumPatternMeasures(document);
    const Json* headers = nullptr;
    // The gate above has already proved that "song" exists and is an object, so this result needs
    // no check.
    const auto song = document.find("song");
    if (const auto h = song->find("measureHeaders"); h != song->end() && h->is_array())
        headers = &*h;
    QStringList names;
    for (size_t i = 0; i < measures.size(); ++i) {
        QString name;
        // Headers may be missing, malformed or fewer than the bars; such a bar keeps an empty name
        // and gets the numbered one below.
        if (headers && i < headers->size() && (*headers)[i].is_object()) {
            const auto marker = (*headers)[i].find("marker");
            if (marker != (*headers)[i].end() && marker->is_object()) {
                const auto title = marker->find("title");
                if (title != marker->end() && title->is_string())
                    name = QString::fromStdString(title->get<std::string>()).trimmed();
            }
        }
        // One name is added per bar, so names and measures share their indices. The fallback
        // counts from 1: index 2 becomes "Pattern 3".
        names << (name.isEmpty() ? QStringLiteral("Pattern %1").arg(i + 1) : name);
    }
    return names;
}

DrumPatternList listDrumPatterns(const QString& path)
{
    Json document = gp::readFile(path);
    DrumPatternList list;
    // Must come before the move below, which empties the measures that this call validates and
    // counts.
    list.names = drumPatternNames(document);
    list.measures = std::move(trackRecord(document, 0).at("measures"));
    return list;
}

void installFactoryDrumPatterns(const QString& assetsDir, const QString& target, bool force)
{
    if (!force && QFileInfo::exists(target))
        return;
    QFile factory(QDir(assetsDir).filePath(QStringLiteral("drum-patterns.dat")));
    if (!factory.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open the factory drum patterns.");
    const QByteArray bytes = factory.readAll();
    if (bytes.isEmpty() || factory.error() != QFileDevice::NoError)
        throw std::runtime_error("Cannot read the factory drum patterns.");
    (void)drumPatternMeasures(gp::decode(bytes));
    // QSaveFile replaces the target only in commit(), so a failed write leaves an existing library
    // as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error(out.errorString().toStdString());
}

bool startDetachedProgram(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments, QString());
}

}  // namespace tavlo
