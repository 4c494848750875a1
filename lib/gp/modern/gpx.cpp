/*
 * Takes score.gpif out of a sector-based container, unpacking the container first when it is
 * compressed. score calls filesystem for the plain image, then walks it sector by sector,
 * following the sector table of each file entry it meets. filesystem decodes compressed input
 * through Bits, whose EndOfBits exception marks the end of the stream. Offsets and sizes read from
 * the input are checked before they are used to address memory.
 */
#include "gp/modern/gpx.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace tavlo::gp::gpx {

namespace {

constexpr std::int64_t sizeLimit = 134217728; // 128 MiB
constexpr std::int64_t sectorSize = 4096;

// Assembles the word byte by byte, lowest byte first, so neither alignment nor the host's byte
// order matters. The caller must make sure that 4 bytes are readable.
std::uint32_t word32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}

// For example, value 6 (110) with count 3 gives 3 (011).
int reverseBits(int value, int count)
{
    int out = 0;
    for (int k = 0; k < count; ++k) {
        out = (out << 1) | (value & 1);
        value >>= 1;
    }
    return out;
}

// Expects forward slashes, so score replaces backslashes first. The slash in the suffix keeps a
// name such as "myscore.gpif" from matching.
bool namesScore(const QString& name)
{
    return name.compare(QLatin1String("score.gpif"), Qt::CaseInsensitive) == 0 ||
           name.endsWith(QLatin1String("/score.gpif"), Qt::CaseInsensitive);
}

} // namespace

// Defined out of line so that, under the Itanium C++ ABI, the class's vtable and type information
// are emitted with this source, giving code that catches it across the library boundary one
// definition.
EndOfBits::~EndOfBits() = default;

void require(bool condition, const char* message)
{
    if (!condition)
        throw std::runtime_error(message);
}

int Bits::read(int count, bool reversed)
{
    // The cast turns a negative count into a large number, so one comparison covers both ends of
    // the range.
    if (static_cast<unsigned>(count) > 15u)
        throw std::runtime_error("Invalid GPX compressed word size");
    const std::int64_t size = bytes ? bytes->size() : 0;
    if (position + count > size * 8)
        throw EndOfBits();
    // Returns before `bytes` is dereferenced, as a reader without input may still be asked for 0
    // bits.
    if (count == 0)
        return 0;
    // Up to 7 leading bits of the first byte plus 15 bits fit in 3 bytes.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->constData());
    const std::int64_t first = position >> 3;
    const int skip = int(position & 7);
    std::uint32_t window = 0;
    for (int k = 0; k < 3; ++k) {
        window <<= 8;
        if (first + k < size)
            window |= data[first + k];
    }
    // At position 13 with count 5, first is 1 and skip is 5, so the window is shifted right by 14
    // and masked with 31. skip + count is at most 22, so the shift is never negative.
    int value = int((window >> (24 - skip - count)) & ((1u << count) - 1));
    position += count;
    return reversed ? reverseBits(value, count) : value;
}

QByteArray filesystem(const QByteArray& file)
{
    require(file.size() <= sizeLimit, "GPX file exceeds 128 MB limit");
    if (file.startsWith("BCFS"))
        return file.mid(4);
    require(file.startsWith("BCFZ"), "Unsupported GPX container");
    require(file.size() > 7, "Truncated GPX filesystem");
    const std::uint32_t declared = word32(file.constData() + 4);
    // The unsigned subtraction checks both bounds at once: a declared size of 3 wraps to
    // 4294967295 and is refused, so at least the 4 magic bytes fit.
    require(declared - 4u <= std::uint32_t(sizeLimit - 4), "Invalid GPX decompressed size");

    const std::int64_t total = declared;
    // Left uninitialized because bytes are read back only below `length`, and the function returns
    // only once all `total` bytes are written.
    QByteArray out(qsizetype(total), Qt::Uninitialized);
    char* dst = out.data();
    std::int64_t length = 0;
    // Bit 64 is the first one after the 4-byte magic and the 4-byte size.
    Bits bits{&file, 64};
    const auto* src = reinterpret_cast<const unsigned char*>(file.constData());
    const std::int64_t bitCount = std::int64_t(file.size()) * 8;
    try {
        while (length < total) {
            // A 0 bit starts a run of up to 3 literal bytes, a 1 bit a copy of earlier output.
            if (bits.read(1) == 0) {
                // A final run may announce more bytes than are left: keep
                // only those up to the declared size.
                const std::int64_t n = std::min<std::int64_t>(bits.read(2, true), total - length);
                for (std::int64_t k = 0; k < n; ++k) {
                    // On a byte boundary the literal is copied directly. The bounds test sends a
                    // read past the end to bits.read, which throws EndOfBits.
                    if ((bits.position & 7) == 0 && bits.position + 8 <= bitCount) {
                        dst[length++] = char(src[bits.position >> 3]);
                        bits.position += 8;
                    } else {
                        dst[length++] = char(bits.read(8));
                    }
                }
            } else {
                const int wordSize = bits.read(4);
                const std::int64_t offset = unsigned(bits.read(wordSize, true));
                const std::int64_t size = unsigned(bits.read(wordSize, true));
                // With length 10, offset 4 and size 6, count is 4: bytes 6 to 9 are copied to 10
                // to 13. A word size of 0 gives offset 0, which is refused below.
                const std::int64_t count = std::min(offset, size);
                require(offset != 0 && offset <= length && count != 0 && count <= total - length,
                        "Invalid GPX compressed back-reference");
                // count never exceeds offset, so source and target are disjoint.
                std::memcpy(dst + length, dst + length - offset, size_t(count));
                length += count;
            }
        }
    } catch (const EndOfBits&) {
        // A single missing last byte is supplied as zero if the image holds whole sectors after
        // its magic. For a total of 8196 (4 + 2 * 4096), 8195 decoded bytes are accepted and 8194
        // are not.
        if (length == total - 1 && (total - 4) % sectorSize == 0)
            dst[length++] = 0;
        else
            throw std::runtime_error("Truncated GPX compressed data");
    }
    require(length >= 4 && std::memcmp(dst, "BCFS", 4) == 0, "Invalid decompressed GPX filesystem");
    return out.mid(4);
}

QByteArray score(const QByteArray& file)
{
    const QByteArray image = filesystem(file);
    const std::int64_t size = image.size();
    const char* data = image.constData();
    QByteArray result;
    bool found = false;
    // Sector 0 is not searched for entries. Offsets count from after the magic, which filesystem
    // has removed.
    std::int64_t i = sectorSize;
    while (i + 3 < size) {
        if (word32(data + i) != 2) {
            i += sectorSize;
            continue;
        }
        // With the whole sector present, the name, the size and all 987 table slots can be read
        // without further checks; the last slot ends at i + 4095.
        require(i + sectorSize - 1 < size, "Truncated GPX file entry");
        const char* nameStart = data + i + 4;
        const auto nameLength = qsizetype(std::find(nameStart, nameStart + 127, '\0') - nameStart);
        QString name = QString::fromLatin1(nameStart, nameLength);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool isScore = namesScore(name);
        const std::int64_t fileSize = word32(data + i + 140);
        require(fileSize <= sizeLimit, "GPX embedded file exceeds 128 MB limit");

        QByteArray collected;
        if (isScore)
            collected.reserve(qsizetype(std::min<std::int64_t>(fileSize, 987 * sectorSize)));
        std::int64_t next = i + sectorSize;
        std::int64_t covered = 0;
        bool ended = false;
        // The table is checked for other files too, since `next` depends on it. Sector numbers fit
        // 32 bits, so the 64-bit products cannot overflow.
        for (std::int64_t slot = i + 148; slot <= i + 4092; slot += 4) {
            const std::int64_t sector = word32(data + slot);
            if (sector == 0) {
                // A fileSize of 5000 needs two sectors (8192 bytes), of which 4096 and then 904
                // bytes are collected.
                require(covered >= fileSize, "Incomplete GPX file sector table");
                ended = true;
                break;
            }
            const std::int64_t end = sector * sectorSize + sectorSize;
            require(end <= size, "GPX file references a missing sector");
            if (isScore && collected.size() < fileSize) {
                const std::int64_t take = std::min<std::int64_t>(fileSize - collected.size(), sectorSize);
                collected.append(data + sector * sectorSize, qsizetype(take));
            }
            covered += sectorSize;
            next = std::max(next, end);
        }
        // Fails when all slots are used without a closing 0.
        require(ended, "Incomplete GPX file sector table");
        if (isScore) {
            require(!found, "Multiple score.gpif files in GPX container");
            require(!collected.isEmpty(), "Empty GPX score.gpif");
            result = std::move(collected);
            found = true;
        }
        // Resumes after the highest sector the file uses, so that its contents are not taken for
        // entries. `next` is at least one sector further on, so the loop always advances.
        i = next;
    }
    require(found, "This GPX file does not contain score.gpif");
    return result;
}

} // namespace tavlo::gp::gpx
