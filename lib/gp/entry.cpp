// Library entry points: reading files, sniffing their kind, decoding and
// encoding.

#include "gp/gp.h"
#include "gp/barverify.h"
#include "gp/checks.h"
#include "gp/stream.h"

#include "gp/modern/gpif.h"
#include "gp/modern/modern.h"
#include "model/defaults.h"
#include "model/reader.h"

#include <QFile>

#include <algorithm>

namespace tavlo::gp {

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not open score: " + file.errorString().toStdString());
    // Devices, FIFOs and /proc files state 0 or a wrong size: never trust
    // the stated size alone, read at most one byte beyond the limit.
    const bool sequential = file.isSequential();
    // Refuses an oversized regular file before any buffer is allocated.
    if (!sequential)
        require(file.size() <= kMaxFileBytes, "Score exceeds 128 MB limit");
    // The spare byte lets a file of the stated size end without growing the buffer: 1000 bytes get
    // room for 1001, and the next read returns nothing.
    const qint64 cap = sequential ? kMaxFileBytes + 1 : std::min<qint64>(file.size() + 1, kMaxFileBytes + 1);
    QByteArray data;
    data.resize(cap); // not initialised; only the bytes read are touched
    qint64 total = 0;
    for (;;) {
        // A full buffer is either past the limit, which ends the loop for the check below to
        // refuse, or is enlarged to twice the bytes read plus one, at most one byte over the
        // limit.
        if (total == data.size()) {
            if (total > kMaxFileBytes)
                break;
            // A regular file that grew while it was read.
            data.resize(std::min<qint64>(total * 2 + 1, kMaxFileBytes + 1));
        }
        const qint64 n = file.read(data.data() + total, data.size() - total);
        if (n <= 0)
            break;
        total += n;
    }
    require(total <= kMaxFileBytes, "Score exceeds 128 MB limit");
    // The loop ends alike at the end of the file and on a failed read; only the file's error state
    // tells them apart.
    require(file.error() == QFileDevice::NoError, "Could not read complete score");
    data.resize(total);
    data.squeeze();
    return data;
}

// Judges by the leading bytes, not the file name. Anything else, empty input included, goes to the
// classic reader.
bool isModernFormat(const QByteArray& bytes)
{
    return bytes.startsWith("PK") || bytes.startsWith("BCFS") || bytes.startsWith("BCFZ");
}

Json decode(const QByteArray& bytes)
{
    require(bytes.size() <= kMaxFileBytes, "Score exceeds 128 MB limit");
    if (isModernFormat(bytes))
        return decodeModern(bytes);
    GpStream stream = GpStream::reader(bytes);
    Json song = defaultObject("Song");
    return stream.song(song, nullptr, nullptr, nullptr);
}

Json readFile(const QString& path)
{
    return decode(readWholeFile(path));
}

ReadCancelled::ReadCancelled() : std::runtime_error("Reading the score was cancelled") {}

Score readScore(const QString& path)
{
    return readScore(path, ReadProgress());
}

// A classic file fills the typed score during the same pass that builds the document, which is
// then moved into it. A modern file is decoded to a document first and the score is derived from
// that.
Score readScore(const QString& path, const ReadProgress& progress)
{
    const QByteArray bytes = readWholeFile(path);
    require(bytes.size() <= kMaxFileBytes, "Score exceeds 128 MB limit");
    if (isModernFormat(bytes)) {
        Json document;
        try {
            document = decodeModern(bytes, progress);
        } catch (const GpifCancelled&) {
            // Turns the importer's internal signal into the exception that callers are promised.
            throw ReadCancelled();
        }
        Score score = Reader::fromDocument(std::move(document));
        // The last report comes after the import is complete, yet returning false still cancels
        // and discards the score.
        if (progress && !progress(score.barCount, score.barCount))
            throw ReadCancelled();
        return score;
    }
    Score score;
    GpStream stream = GpStream::reader(bytes);
    if (progress)
        stream.progress = &progress;
    Json song = defaultObject("Song");
    Json document = stream.song(song, nullptr, nullptr, &score);
    score.document = std::move(document);
    return score;
}

// The song is passed as a skeleton with the tracks handed over separately from the caller's
// document. The stream holds a pointer to barStarts, so the list may be moved away only after
// song() has returned.
QByteArray encodeDocument(const Json& document, const std::function<bool(int, int)>* progress)
{
    auto schema = document.find("schema");
    auto version = document.find("schemaVersion");
    require(schema != document.end() && *schema == "tavlo.score" && version != document.end() && *version == 2,
            "Unsupported score model");
    const Json& song = document.at("song");
    Json skeleton = songSkeleton(song);
    GpStream stream = GpStream::writer();
    std::vector<qint64> barStarts;
    stream.writtenBarStarts = &barStarts;
    stream.progress = progress;
    stream.song(skeleton, &song.at("tracks"), nullptr, nullptr);
    // A verification of these bytes that follows on this thread can check
    // the bars of each track in parallel.
    rememberBarStarts(stream.buffer, std::move(barStarts));
    return stream.buffer;
}

// Pitches are checked first, so a document with both a bad pitch and a structural problem is
// refused for the pitch.
QByteArray encode(const Json& document)
{
    checkNotePitches(document, nullptr);
    return encodeChecked(document, nullptr);
}

} // namespace tavlo::gp
