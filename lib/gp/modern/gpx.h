#pragma once

#include "model/export.h"

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

// Guitar Pro 6 containers: a sector file system stored plain ("BCFS") or
// bit-packed with back-references ("BCFZ"). Read only.
namespace tavlo::gp::gpx {

// Raised when a read would run past the end of the bit stream.
class TAVLO_API EndOfBits : public std::runtime_error {
public:
    EndOfBits() : std::runtime_error("Truncated GPX compressed data") {}
    ~EndOfBits() override;
};

// Reads bits from the most significant bit of each byte down. The input is
// not owned and must outlive the reader.
struct TAVLO_API Bits {
    const QByteArray* bytes = nullptr;
    std::int64_t position = 0;

    // The next `count` (0..15) bits; most significant first unless
    // `reversed`, in which case the first bit read is bit 0 of the result.
    // Throws "Invalid GPX compressed word size" for other counts and
    // EndOfBits (position unchanged) when the word is not all there.
    int read(int count, bool reversed = false);
};

// Throws std::runtime_error(message) when `condition` is false.
TAVLO_API void require(bool condition, const char* message);

// The file-system image of a GPX file, without its "BCFS" magic.
TAVLO_API QByteArray filesystem(const QByteArray& file);

// The bytes of the one score.gpif inside a GPX file (never empty).
TAVLO_API QByteArray score(const QByteArray& file);

} // namespace tavlo::gp::gpx
