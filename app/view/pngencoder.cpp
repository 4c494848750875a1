#include "view/pngencoder.h"

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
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

// The Adler-32 sum of a zlib stream, taken a run of equal bytes at a time:
// the sums grow unreduced over up to about a mebibyte, then are taken modulo
// 65521 (they stay far below 2^63 meanwhile).
class RunAdler {
public:
    void add(quint32 value, quint64 length)
    {
        if (length >= kShortRun) {
            reduce();
            const quint64 n = length % kBase;
            const quint64 triangle = (n * (n + 1) / 2) % kBase;
            b = (b + n * a + value * triangle) % kBase;
            a = (a + n * value) % kBase;
            return;
        }
        // Each byte adds the running sum a to b: n*a plus value*(1 + 2 + ... + n).
        b += length * a + value * (length * (length + 1) / 2);
        a += length * value;
        unreduced += length;
        if (unreduced >= kReduceAfter)
            reduce();
    }
    quint32 sum()
    {
        reduce();
        return static_cast<quint32>(b << 16 | a);
    }

private:
    void reduce()
    {
        a %= kBase;
        b %= kBase;
        unreduced = 0;
    }

    static constexpr quint64 kBase = 65521;
    static constexpr quint64 kShortRun = 1u << 16;
    static constexpr quint64 kReduceAfter = 1u << 20;
    quint64 a = 1;
    quint64 b = 0;
    quint64 unreduced = 0;
};

// The codes of the fixed deflate tables a run needs, their bits in the order
// they are written: a literal byte, and a copy of 3..258 bytes from one byte
// back (length code, its extra bits, distance code 0).
struct FixedCodes {
    struct Code {
        quint32 bits;
        int count;
    };
    Code literal[256];
    Code copy[259];

    static quint32 reversed(quint32 value, int length)
    {
        quint32 out = 0;
        for (int i = 0; i < length; ++i)
            out |= ((value >> i) & 1u) << (length - 1 - i);
        return out;
    }

    FixedCodes()
    {
        for (int v = 0; v < 256; ++v)
            literal[v] = v < 144 ? Code{reversed(0x30u + v, 8), 8} : Code{reversed(0x190u + (v - 144u), 9), 9};
        static constexpr int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        copy[0] = copy[1] = copy[2] = Code{0, 0};
        for (int length = 3; length <= 258; ++length) {
            int i = 28;
            while (kBase[i] > length)
                --i;
            const quint32 symbol = 257u + static_cast<quint32>(i);
            Code c = symbol < 280 ? Code{reversed(symbol - 256u, 7), 7} : Code{reversed(0xC0u + (symbol - 280u), 8), 8};
            c.bits |= static_cast<quint32>(length - kBase[i]) << c.count;  // extra bits, lowest first
            c.count += kExtra[i];
            c.count += 5;  // distance 1: code 0 of five bits
            copy[length] = c;
        }
    }
};

const FixedCodes& fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

// The zlib stream of the rows of a one-byte-a-pixel image (each after its
// filter byte 0) as one deflate block of the fixed codes that holds only
// literals and copies of the byte before: a page is runs of paper and ink,
// and a run costs a few codes however long it is. Written to `out` as IDAT
// chunks of about `chunkBytes`.
class RunDeflater {
public:
    RunDeflater(ChunkWriter& out, std::size_t chunkBytes)
        : out(out), limit(chunkBytes), codes(fixedCodes()), buffer(std::make_unique_for_overwrite<unsigned char[]>(chunkBytes + 64))
    {
        buffer[used++] = 0x78;  // deflate, 32 KiB window
        buffer[used++] = 0x01;  // fastest; header check bits
        bits(1, 1);             // final block
        bits(1, 2);             // fixed codes
    }

    // The filter byte that starts each row.
    void startRow()
    {
        literal(0);
        adler.add(0, 1);
    }

    // `length` (> 0) bytes of `value`; a row's runs come whole (the next
    // run holds another value).
    void run(uchar value, quint32 length)
    {
        adler.add(value, length);
        literal(value);
        quint32 left = length - 1;
        while (left >= 3) {
            quint32 take = std::min<quint32>(left, 258);
            // Never leave 1 or 2 bytes that only literals could take.
            if ((left - take == 1 || left - take == 2) && take > 3)
                take -= 3;
            const FixedCodes::Code& c = codes.copy[take];
            bits(c.bits, c.count);
            left -= take;
            if (used >= limit)
                flush();
        }
        for (; left > 0; --left)
            literal(value);
        if (used >= limit)
            flush();
    }

    void row(const uchar* data, int width)
    {
        startRow();
        for (int x = 0; x < width;) {
            const int end = runEnd(data, x + 1, width, data[x]);
            run(data[x], static_cast<quint32>(end - x));
            x = end;
        }
    }

    // The end of the block and the checksum, then the last chunk.
    void finish()
    {
        bits(0, 7);  // end of block (256)
        for (; filled > 0; filled = filled > 8 ? filled - 8 : 0) {
            buffer[used++] = static_cast<unsigned char>(pending);
            pending >>= 8;
        }
        const quint32 sum = adler.sum();
        for (int shift = 24; shift >= 0; shift -= 8)
            buffer[used++] = static_cast<unsigned char>(sum >> shift);
        flush();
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

    // `count` (<= 32) bits of `value`, lowest first.
    void bits(quint32 value, int count)
    {
        pending |= static_cast<quint64>(value) << filled;
        filled += count;
        if (filled >= 32) {
            for (int i = 0; i < 4; ++i)
                buffer[used + static_cast<std::size_t>(i)] = static_cast<unsigned char>(pending >> (8 * i));
            used += 4;
            pending >>= 32;
            filled -= 32;
        }
    }

    void literal(uchar value)
    {
        const FixedCodes::Code& c = codes.literal[value];
        bits(c.bits, c.count);
    }

    // The whole bytes so far; the bits still pending follow in the next chunk.
    void flush()
    {
        if (used > 0)
            out.chunk("IDAT", buffer.get(), static_cast<quint32>(used));
        used = 0;
    }

    ChunkWriter& out;
    std::size_t limit;
    const FixedCodes& codes;
    std::unique_ptr<unsigned char[]> buffer;  // `used` bytes filled; a few codes at most past `limit`
    std::size_t used = 0;
    quint64 pending = 0;
    int filled = 0;
    RunAdler adler;
};

// The signature and the chunks before the pixels: the header, the palette
// (`paletteSize` entries of `colours`) of an indexed image and its alpha, and
// the resolution when it has one.
void writeHead(ChunkWriter& out, int width, int height, int colourType, const QList<QRgb>& colours, int paletteSize,
               int dotsPerMeterX, int dotsPerMeterY)
{
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.raw(signature, 8);
    unsigned char header[13];
    putU32(header, static_cast<quint32>(width));
    putU32(header + 4, static_cast<quint32>(height));
    header[8] = 8;                             // bits per sample
    header[9] = static_cast<unsigned char>(colourType);
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
    out.chunk("IHDR", header, 13);
    if (colourType == 3) {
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
    if (dotsPerMeterX > 0 && dotsPerMeterY > 0) {
        unsigned char physical[9];
        putU32(physical, static_cast<quint32>(dotsPerMeterX));
        putU32(physical + 4, static_cast<quint32>(dotsPerMeterY));
        physical[8] = 1;  // per metre
        out.chunk("pHYs", physical, 9);
    }
}

QString writeFailure(QIODevice& device)
{
    return device.errorString().isEmpty() ? QStringLiteral("Could not write the PNG image.") : device.errorString();
}

// The pixel data of a one-byte-a-pixel image, each row handed to the
// deflater by `row`, and the end of the file.
template <typename Rows>
QString writeByteRows(ChunkWriter& out, QIODevice& device, int height, Rows row)
{
    // Chunks small enough for the allocator to hand out again without the kernel.
    RunDeflater deflater(out, 64 * 1024);
    for (int y = 0; y < height && !out.failed; ++y)
        row(deflater, y);
    if (!out.failed)
        deflater.finish();
    if (!out.failed)
        out.chunk("IEND", nullptr, 0);
    return out.failed ? writeFailure(device) : QString();
}

}  // namespace

QString writePngRuns(QSize size, const std::vector<PngRun>& runs, const QList<QRgb>& palette, int dotsPerMeterX,
                     int dotsPerMeterY, QIODevice& device)
{
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return QStringLiteral("There is no image to write.");
    if (palette.size() > 256)
        return QStringLiteral("Could not encode the PNG image.");
    // Every row's runs must fill it exactly.
    {
        auto run = runs.cbegin();
        for (int y = 0; y < height; ++y) {
            quint64 filled = 0;
            for (; filled < static_cast<quint64>(width) && run != runs.cend(); ++run) {
                if (run->length == 0 || (!palette.isEmpty() && run->value >= static_cast<quint32>(palette.size()))
                    || run->value > 255)
                    return QStringLiteral("Could not encode the PNG image.");
                filled += run->length;
            }
            if (filled != static_cast<quint64>(width))
                return QStringLiteral("Could not encode the PNG image.");
        }
        if (run != runs.cend())
            return QStringLiteral("Could not encode the PNG image.");
    }
    ChunkWriter out(device);
    writeHead(out, width, height, palette.isEmpty() ? 0 : 3, palette, static_cast<int>(palette.size()), dotsPerMeterX,
              dotsPerMeterY);
    auto run = runs.cbegin();
    return writeByteRows(out, device, height, [&](RunDeflater& deflater, int) {
        deflater.startRow();
        // Runs of one value side by side make one run, as in the pixels.
        for (quint32 x = 0; x < static_cast<quint32>(width);) {
            const quint32 value = run->value;
            quint32 length = 0;
            for (; x < static_cast<quint32>(width) && run->value == value; ++run) {
                length += run->length;
                x += run->length;
            }
            deflater.run(static_cast<uchar>(value), length);
        }
    });
}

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
    writeHead(out, width, height, grey ? 0 : indexed ? 3 : alpha ? 6 : 2, image.colorTable(), paletteSize,
              image.dotsPerMeterX(), image.dotsPerMeterY());
    if (channels == 1)
        return writeByteRows(out, device, height,
                             [&](RunDeflater& deflater, int y) { deflater.row(image.constScanLine(y), width); });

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
        const QRgb* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = from[x];
            *to++ = static_cast<unsigned char>(qRed(p));
            *to++ = static_cast<unsigned char>(qGreen(p));
            *to++ = static_cast<unsigned char>(qBlue(p));
            if (alpha)
                *to++ = static_cast<unsigned char>(qAlpha(p));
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
        return writeFailure(device);
    if (status != Z_STREAM_END)
        return QStringLiteral("Could not encode the PNG image.");
    out.chunk("IEND", nullptr, 0);
    return out.failed ? writeFailure(device) : QString();
}

}  // namespace tavlo
