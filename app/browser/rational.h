#pragma once

// Exact fractions of a whole note for the tab notation converter.

#include <compare>
#include <cstdint>

namespace tavlo {

// A reduced fraction with a positive denominator; 0 is 0/1. Every
// construction, product and sum is computed with 128-bit intermediates and
// is either exact or throws std::runtime_error "Invalid Songsterr note
// length." when the reduced result does not fit 64-bit parts; comparison is
// exact and never throws.
class rational {
public:
    rational() = default;
    // A denominator of 0 counts as 1.
    rational(std::int64_t numerator, std::int64_t denominator);

    std::int64_t numerator() const { return num_; }
    std::int64_t denominator() const { return den_; }
    bool isInteger() const { return den_ == 1; }

    friend rational operator*(const rational& a, const rational& b);
    friend rational operator+(const rational& a, const rational& b);
    friend std::strong_ordering operator<=>(const rational& a, const rational& b);
    friend bool operator==(const rational& a, const rational& b) = default;

private:
    static rational reduced(__int128 numerator, __int128 denominator);

    std::int64_t num_ = 0;
    std::int64_t den_ = 1;
};

// The length of a note value in whole notes: 1/type, times (2^(dots+1) - 1)
// / 2^dots for 1..15 dots (other counts add nothing), times times/enters.
// Callers pass type and enters of at least 1.
rational durationFraction(int type, int dots, int enters, int times);

}  // namespace tavlo
