#include "view/pngencoder.h"

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo {

namespace {

void putU32(unsigned char* to, quint32 value)
{
    to[0] = static_cast<unsigned char>(value >> 24);
    to[1] = static_cast<unsigned char>(value >> 16);
    to[2] = static_cast<unsigned char>(value >> 8);
    to[3] = static_cast<unsigned char>(value);
}

// Writes chunks to the device and keeps the first failure.
class ChunkWriter {
public:
    explicit ChunkWriter(QIODevice& device) : device(device) {}

    bool raw(const void* data, qint64 size)
    {
        if (!failed && device.write(static_cast<const char*>(data), size) != size)
            failed = true;
        return !failed;
    }

    bool chunk(const char type[4], const unsigned char* data, quint32 size)
    {
        unsigned char head[8];
        putU32(head, size);
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0L, head + 4, 4);
        if (size > 0)
            crc = crc32(crc, data, size);
        unsigned char tail[4];
        putU32(tail, static_cast<quint32>(crc));
        return raw(head, 8) && (size == 0 || raw(data, size)) && raw(tail, 4);
    }

    bool failed = false;

private:
    QIODevice& device;
};

bool hasTranslucentPixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

// The palette entries an indexed image needs (up to its highest index used),
// or 0 when it has no colour table or a pixel lies beyond it.
int usedPaletteSize(const QImage& image)
{
    const int colours = static_cast<int>(image.colorCount());
    if (colours == 0 || colours > 256)
        return 0;
    const int width = image.width();
    uchar highest = 0;
    for (int y = 0; y < image.height() && width > 0; ++y) {
        const uchar* row = image.constScanLine(y);
        highest = std::max(highest, *std::max_element(row, row + width));
    }
    return highest < colours ? highest + 1 : 0;
}

// The zlib stream of the rows of a one-byte-a-pixel image (each after its
// filter byte 0) as deflate blocks of the fixed codes that hold only
// literals and copies of the byte before: a page is runs of paper and ink,
// and a run costs a few codes however long it is. Written to `out` as IDAT
// chunks of up to `chunkBytes`.
class RunDeflater {
public:
    RunDeflater(ChunkWriter& out, std::size_t chunkBytes) : out(out), limit(chunkBytes)
    {
        buffer.reserve(chunkBytes + 64);
        buffer.push_back(0x78);  // deflate, 32 KiB window
        buffer.push_back(0x01);  // fastest; header check bits
        bits(1, 1);              // final block
        bits(1, 2);              // fixed codes
    }

    void row(const uchar* data, int width)
    {
        literal(0);  // filter byte
        adler = adler32(adler, zeroByte, 1);
        adler = adler32(adler, data, static_cast<uInt>(width));
        for (int x = 0; x < width;) {
            const uchar value = data[x];
            const int end = runEnd(data, x + 1, width, value);
            literal(value);
            int left = end - x - 1;
            while (left >= 3) {
                const int length = std::min(left, 258);
                // Never leave 1 or 2 bytes that only literals could take.
                const int take = (left - length == 1 || left - length == 2) && length > 3 ? length - 3 : length;
                copy(take);
                left -= take;
            }
            for (; left > 0; --left)
                literal(value);
            x = end;
            if (buffer.size() >= limit)
                flush(false);
        }
    }

    // The end of the block and the checksum, then the last chunk.
    void finish()
    {
        code(0, 7);  // end of block (256)
        if (used > 0) {
            buffer.push_back(static_cast<unsigned char>(pending));
            pending = 0;
            used = 0;
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            buffer.push_back(static_cast<unsigned char>(adler >> shift));
        flush(true);
    }

private:
    static int runEnd(const uchar* data, int x, int width, uchar value)
    {
#if defined(__SSE2__)
        const __m128i want = _mm_set1_epi8(static_cast<char>(value));
        while (x + 16 <= width) {
            const int same = _mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + x)), want));
            if (same != 0xFFFF)
                return x + std::countr_one(static_cast<unsigned>(same));
            x += 16;
        }
#endif
        while (x < width && data[x] == value)
            ++x;
        return x;
    }

    // `count` bits of `value`, lowest first.
    void bits(quint32 value, int count)
    {
        pending |= static_cast<quint64>(value) << used;
        used += count;
        while (used >= 8) {
            buffer.push_back(static_cast<unsigned char>(pending));
            pending >>= 8;
            used -= 8;
        }
    }

    // A Huffman code of `length` bits: its first bit is its highest.
    void code(quint32 value, int length)
    {
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        bits(reversed, length);
    }

    void literal(uchar value)
    {
        if (value < 144)
            code(0x30u + value, 8);
        else
            code(0x190u + (value - 144u), 9);
    }

    // A copy of `length` (3..258) bytes from one byte back.
    void copy(int length)
    {
        static constexpr int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        int i = 28;
        while (kBase[i] > length)
            --i;
        const quint32 symbol = 257u + static_cast<quint32>(i);
        if (symbol < 280)
            code(symbol - 256u, 7);
        else
            code(0xC0u + (symbol - 280u), 8);
        if (kExtra[i] > 0)
            bits(static_cast<quint32>(length - kBase[i]), kExtra[i]);
        code(0, 5);  // distance 1
    }

    void flush(bool all)
    {
        // Whole bytes only; the bits still pending follow in the next chunk.
        if (!buffer.empty() && (all || buffer.size() >= limit))
            out.chunk("IDAT", buffer.data(), static_cast<quint32>(buffer.size()));
        buffer.clear();
    }

    static constexpr uchar zeroByte[1] = {0};
    ChunkWriter& out;
    std::size_t limit;
    std::vector<unsigned char> buffer;
    quint64 pending = 0;
    int used = 0;
    uLong adler = adler32(0L, Z_NULL, 0);
};

}  // namespace

QString writePng(const QImage& source, QIODevice& device)
{
    if (source.isNull())
        return QStringLiteral("There is no image to write.");
    QImage image = source;
    // An indexed image is written with its palette when every pixel names
    // one of its colours.
    const int paletteSize = image.format() == QImage::Format_Indexed8 ? usedPaletteSize(image) : 0;
    if (paletteSize == 0 && image.format() != QImage::Format_Grayscale8 && image.format() != QImage::Format_RGB32
        && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return QStringLiteral("Not enough memory to encode the PNG image.");
    const bool indexed = paletteSize > 0;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const bool alpha = image.format() == QImage::Format_ARGB32 && hasTranslucentPixel(image);
    const int channels = grey || indexed ? 1 : alpha ? 4 : 3;
    const int width = image.width();
    const int height = image.height();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) + 1;

    ChunkWriter out(device);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.raw(signature, 8);
    unsigned char header[13];
    putU32(header, static_cast<quint32>(width));
    putU32(header + 4, static_cast<quint32>(height));
    header[8] = 8;                                     // bits per sample
    header[9] = grey ? 0 : indexed ? 3 : alpha ? 6 : 2; // colour type
    header[10] = header[11] = header[12] = 0;          // deflate, adaptive filtering, no interlace
    out.chunk("IHDR", header, 13);
    if (indexed) {
        const QList<QRgb> colours = image.colorTable();
        std::vector<unsigned char> palette;
        std::vector<unsigned char> opacity;
        for (int i = 0; i < paletteSize; ++i) {
            const QRgb c = colours[i];
            palette.insert(palette.end(), {static_cast<unsigned char>(qRed(c)), static_cast<unsigned char>(qGreen(c)),
                                           static_cast<unsigned char>(qBlue(c))});
            opacity.push_back(static_cast<unsigned char>(qAlpha(c)));
        }
        out.chunk("PLTE", palette.data(), static_cast<quint32>(palette.size()));
        // Straight alpha per entry, the opaque tail left out.
        while (!opacity.empty() && opacity.back() == 255)
            opacity.pop_back();
        if (!opacity.empty())
            out.chunk("tRNS", opacity.data(), static_cast<quint32>(opacity.size()));
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        unsigned char physical[9];
        putU32(physical, static_cast<quint32>(image.dotsPerMeterX()));
        putU32(physical + 4, static_cast<quint32>(image.dotsPerMeterY()));
        physical[8] = 1;  // per metre
        out.chunk("pHYs", physical, 9);
    }

    if (channels == 1) {
        RunDeflater deflater(out, 256 * 1024);
        for (int y = 0; y < height && !out.failed; ++y)
            deflater.row(image.constScanLine(y), width);
        if (!out.failed)
            deflater.finish();
        if (!out.failed)
            out.chunk("IEND", nullptr, 0);
        if (out.failed)
            return device.errorString().isEmpty() ? QStringLiteral("Could not write the PNG image.")
                                                  : device.errorString();
        return {};
    }

    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QStringLiteral("Not enough memory to encode the PNG image.");
    std::vector<unsigned char> row(rowBytes, 0);  // filter byte 0: the row as it is
    std::vector<unsigned char> compressed(256 * 1024);
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uInt>(compressed.size());
    const auto flushFull = [&](bool all) {
        const auto filled = static_cast<quint32>(compressed.size() - stream.avail_out);
        if ((stream.avail_out == 0 || all) && filled > 0) {
            out.chunk("IDAT", compressed.data(), filled);
            stream.next_out = compressed.data();
            stream.avail_out = static_cast<uInt>(compressed.size());
        }
    };
    int status = Z_OK;
    for (int y = 0; y < height && !out.failed; ++y) {
        unsigned char* to = row.data() + 1;
        if (grey || indexed) {
            std::memcpy(to, image.constScanLine(y), static_cast<std::size_t>(width));
        } else {
            const QRgb* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb p = from[x];
                *to++ = static_cast<unsigned char>(qRed(p));
                *to++ = static_cast<unsigned char>(qGreen(p));
                *to++ = static_cast<unsigned char>(qBlue(p));
                if (alpha)
                    *to++ = static_cast<unsigned char>(qAlpha(p));
            }
        }
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(rowBytes);
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            status = deflate(&stream, flush);
            flushFull(false);
        } while (!out.failed && status == Z_OK && (stream.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END)));
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break;
    }
    if (!out.failed && status == Z_STREAM_END)
        flushFull(true);
    deflateEnd(&stream);
    if (out.failed)
        return device.errorString().isEmpty() ? QStringLiteral("Could not write the PNG image.") : device.errorString();
    if (status != Z_STREAM_END)
        return QStringLiteral("Could not encode the PNG image.");
    out.chunk("IEND", nullptr, 0);
    if (out.failed)
        return device.errorString().isEmpty() ? QStringLiteral("Could not write the PNG image.") : device.errorString();
    return {};
}

}  // namespace tavlo
