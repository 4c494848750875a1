/*
 * Turns the raw bytes of a score into a Json document. The leading signature picks how the GPIF
 * XML is extracted, parseGpif fills a context from that XML, and buildGpifDocument builds the
 * document from the context.
 */
#include "gp/modern/modern.h"

#include "gp/modern/gpif.h"
#include "gp/modern/gpx.h"

#include <QCryptographicHash>

namespace tavlo::gp {

namespace {

Json decode(const QByteArray& bytes, const std::function<bool(int, int)>* progress)
{
    const bool fromGpx = bytes.startsWith("BCFS") || bytes.startsWith("BCFZ");
    GpifContext context;
    context.progress = progress;
    {
        askToGoOn(progress);
        const QByteArray xml = fromGpx ? gpx::score(bytes) : archiveScore(bytes);
        askToGoOn(progress);
        parseGpif(context, xml, fromGpx, std::uint64_t(bytes.size()));
    }
    Json document = Json::object();
    buildGpifDocument(document, context);
    // Hashes the input bytes as given, not the extracted XML, because saving compares this value
    // with the file on disk.
    document["sourceSha256"] =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    return document;
}

} // namespace

Json decodeModern(const QByteArray& bytes)
{
    return decode(bytes, nullptr);
}

Json decodeModern(const QByteArray& bytes, const std::function<bool(int, int)>& progress)
{
    return decode(bytes, progress ? &progress : nullptr);
}

} // namespace tavlo::gp
