#pragma once

// A PNG writer for painted pages: every row unfiltered; rows of one byte a
// pixel (grey levels, palette indices) deflated as runs of one byte, in the
// fixed codes (from the pixels or from runs a caller already has), the
// others at zlib's fastest level. Pages are mostly flat
// paper with thin ink, which this compresses less tightly than an adaptive
// filter search but many times faster; the decoded pixels are the image's
// own.

#include <QImage>
#include <QString>

#include <vector>

class QIODevice;

namespace tavlo {

// Writes `image` to `device` as one PNG file: 8-bit greyscale for
// Format_Grayscale8, 8-bit indexed colour (with the alpha of its entries) for
// Format_Indexed8 whose pixels all name an entry of its colour table, 8-bit RGB
// when every pixel is opaque, else 8-bit RGBA (straight alpha); the image's
// resolution goes into the file. Returns an
// empty string, or the reason the file could not be written.
QString writePng(const QImage& image, QIODevice& device);

// `length` pixels of one byte `value` side by side in a row.
struct PngRun {
    quint32 length;
    quint32 value;
};

// Writes an image of `size` one-byte pixels given as `runs`, row after row
// (each row's runs fill it exactly), as writePng writes it: 8-bit greyscale
// when `palette` is empty, else 8-bit indexed colour with `palette` (up to
// 256 entries, every value an entry of it). The same bytes as writePng of
// the same pixels in a Format_Grayscale8 image, or in a Format_Indexed8 image
// with `palette` whose last entry is used. Returns an empty string, or the
// reason the file could not be written (runs that do not fit the size, the
// device's error).
QString writePngRuns(QSize size, const std::vector<PngRun>& runs, const QList<QRgb>& palette, int dotsPerMeterX,
                     int dotsPerMeterY, QIODevice& device);

}  // namespace tavlo
