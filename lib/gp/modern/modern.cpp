#include "gp/modern/modern.h"

#include "gp/modern/gpif.h"
#include "gp/modern/gpx.h"

#include <QCryptographicHash>

namespace tavlo::gp {

Json decodeModern(const QByteArray& bytes)
{
    const bool fromGpx = bytes.startsWith("BCFS") || bytes.startsWith("BCFZ");
    GpifContext context;
    {
        const QByteArray xml = fromGpx ? gpx::score(bytes) : archiveScore(bytes);
        parseGpif(context, xml, fromGpx);
    }
    Json document = Json::object();
    buildGpifDocument(document, context);
    document["sourceSha256"] =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    return document;
}

} // namespace tavlo::gp
