#pragma once

// A PNG writer for painted pages: every row unfiltered; rows of one byte a
// pixel (grey levels, palette indices) deflated as runs of one byte, in the
// fixed codes, the others at zlib's fastest level. Pages are mostly flat
// paper with thin ink, which this compresses less tightly than an adaptive
// filter search but many times faster; the decoded pixels are the image's
// own.

#include <QImage>
#include <QString>

class QIODevice;

namespace tavlo {

// Writes `image` to `device` as one PNG file: 8-bit greyscale for
// Format_Grayscale8, 8-bit indexed colour (with the alpha of its entries) for
// Format_Indexed8 whose pixels all name an entry of its colour table, 8-bit RGB
// when every pixel is opaque, else 8-bit RGBA (straight alpha); the image's
// resolution goes into the file. Returns an
// empty string, or the reason the file could not be written.
QString writePng(const QImage& image, QIODevice& device);

}  // namespace tavlo
