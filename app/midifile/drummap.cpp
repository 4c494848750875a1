/*
 * Turns "source=target" text files into lookup tables and uses them to rewrite drum notes in a
 * sequence. Loading parses each file strictly, so a single bad line rejects that whole map while
 * the folder scan goes on with the next. Applying a map edits events in place and may append
 * tracks, which is why the sequence's names and the caller's track map grow together.
 */
#include "midifile/drummap.h"

#include "model/score.h"
#include "shell/assets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <stdexcept>
#include <unordered_map>

namespace tavlo::midiExport {

namespace {

bool parseKey(const QString& part, int& key)
{
    bool ok = false;
    key = part.trimmed().toInt(&ok);
    return ok && key >= 0 && key <= 127;
}

}  // namespace

// Blank lines are skipped but still counted, so the reported line number matches the text file.
// Spaces around either number are accepted.
DrumMap readDrumMap(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("Cannot open drum map: %1").arg(path).toStdString());
    DrumMap map;
    map.name = QFileInfo(path).fileName();
    QTextStream in(&file);
    int lineNumber = 0;
    QString line;
    while (in.readLineInto(&line)) {
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QStringList parts = trimmed.split(QLatin1Char('='), Qt::KeepEmptyParts);
        int source = 0;
        int target = 0;
        // The order of the tests matters: the part count guards the indexing, and parseKey's
        // 0..127 range guards the array lookup. "36=38=40" gives three parts and fails, as does a
        // second line for source 36; two sources may share one target.
        if (parts.size() != 2 || !parseKey(parts[0], source) || !parseKey(parts[1], target)
            || map.mapped[std::size_t(source)])
            throw std::runtime_error(
                QStringLiteral("%1:%2: invalid MIDI mapping").arg(path).arg(lineNumber).toStdString());
        map.target[std::size_t(source)] = target;
        map.mapped[std::size_t(source)] = true;
        ++map.count;
    }
    return map;
}

// A missing folder gives an empty list without an error. Messages are appended, so text already in
// `errors` stays.
std::vector<DrumMap> loadDrumMaps(const QString& folder, QString* errors)
{
    std::vector<DrumMap> maps;
    const QDir dir(folder);
    if (!dir.exists())
        return maps;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        try {
            maps.push_back(readDrumMap(entry.filePath()));
        } catch (const std::exception& error) {
            if (errors) {
                if (!errors->isEmpty())
                    errors->append(QLatin1Char('\n'));
                errors->append(QString::fromUtf8(error.what()));
            }
        }
    }
    return maps;
}

std::vector<DrumMap> loadDrumMaps(QString* errors)
{
    return loadDrumMaps(QDir(assetsDirectory()).filePath(QStringLiteral("drums")), errors);
}

void applyDrumMap(midi::Sequence& sequence, const Score& score, const DrumMap& map, std::vector<int>& trackMap,
                  bool splitUnmapped)
{
    if (map.count == 0)
        return;
    std::unordered_map<int, int> unmappedTrack; // sequence track -> its " (Unmapped)" track
    for (midi::Event& event : sequence.ownEvents) {
        const int t = event.track;
        if (t < 0 || std::size_t(t) >= trackMap.size())
            continue;
        const int s = trackMap[std::size_t(t)];
        if (s < 0 || std::size_t(s) >= score.tracks.size() || !score.tracks[std::size_t(s)].isPercussion)
            continue;
        // Keeps status bytes 0x80 to 0x9F, note-off and note-on on any channel: 0x99 & 0xE0 is
        // 0x80, while 0xB9 gives 0xA0 and is skipped.
        if ((event.message & 0xE0) != 0x80)
            continue;
        const int key = int(event.message >> 8 & 0x7f);
        if (map.mapped[std::size_t(key)]) {
            // Replaces just the second byte: with 36=38, 0x642499 becomes 0x642699, keeping status
            // and velocity.
            event.message = (event.message & ~0xff00u) | std::uint32_t(map.target[std::size_t(key)] & 0x7f) << 8;
        } else if (splitUnmapped) {
            // A key mapped to itself counts as mapped and stays on its track; only keys absent
            // from the file come here. The new track is made at the first such note.
            auto found = unmappedTrack.find(t);
            if (found == unmappedTrack.end()) {
                const std::string base =
                    std::size_t(t) < sequence.trackNames.size() ? sequence.trackNames[std::size_t(t)] : std::string();
                // The new index comes from trackNames, so trackMap must have the same length on
                // entry for both to describe the same track.
                sequence.trackNames.push_back(base + " (Unmapped)");
                trackMap.push_back(s);
                found = unmappedTrack.emplace(t, int(sequence.trackNames.size()) - 1).first;
            }
            event.track = found->second;
        }
    }
}

}  // namespace tavlo::midiExport
