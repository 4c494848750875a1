/*
 * Holds fractions in lowest terms by sending construction, products and sums through one reduction
 * step that works in 128 bits and narrows to 64 bits last. Comparison cross-multiplies in 128 bits
 * instead of reducing. The note-length helper builds on these operators, so its results are
 * reduced as well.
 */
#include "browser/rational.h"

#include <limits>
#include <numeric>
#include <stdexcept>

namespace tavlo {

namespace {

using u128 = unsigned __int128;

[[noreturn]] void tooLong()
{
    throw std::runtime_error("Invalid Songsterr note length.");
}

u128 gcd128(u128 a, u128 b)
{
    if (a <= std::numeric_limits<std::uint64_t>::max() && b <= std::numeric_limits<std::uint64_t>::max())
        return std::gcd(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
    while (b != 0) {
        const u128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

}  // namespace

rational::rational(std::int64_t numerator, std::int64_t denominator)
{
    *this = reduced(numerator, denominator);
}

// Callers pass values whose magnitudes stay below 2^127, so negating them
// cannot overflow.
rational rational::reduced(__int128 n, __int128 d)
{
    if (d == 0)
        d = 1;
    // The sign moves to the numerator, so 1/-2 becomes -1/2; operator<=> needs positive
    // denominators for its cross products to keep the order.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    rational out;
    // Zero leaves as the default 0/1, so the memberwise equality sees one form of zero.
    if (n == 0)
        return out;
    const u128 magnitude = n < 0 ? u128(-n) : u128(n);
    const u128 g = gcd128(magnitude, u128(d));
    n /= static_cast<__int128>(g);
    d /= static_cast<__int128>(g);
    constexpr __int128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr __int128 hi = std::numeric_limits<std::int64_t>::max();
    if (n < lo || n > hi || d > hi)
        tooLong();
    out.num_ = static_cast<std::int64_t>(n);
    out.den_ = static_cast<std::int64_t>(d);
    return out;
}

rational operator*(const rational& a, const rational& b)
{
    return rational::reduced(__int128(a.num_) * b.num_, __int128(a.den_) * b.den_);
}

rational operator+(const rational& a, const rational& b)
{
    if (a.den_ == b.den_)
        return rational::reduced(__int128(a.num_) + b.num_, a.den_);
    return rational::reduced(__int128(a.num_) * b.den_ + __int128(b.num_) * a.den_,
                             __int128(a.den_) * b.den_);
}

std::strong_ordering operator<=>(const rational& a, const rational& b)
{
    return __int128(a.num_) * b.den_ <=> __int128(b.num_) * a.den_;
}

rational durationFraction(int type, int dots, int enters, int times)
{
    rational length(1, type);
    // Two dots give (2^3 - 1) / 2^2 = 7/4, so a double-dotted quarter is 7/16 of a whole note.
    if (dots >= 1 && dots <= 15)
        length = length * rational((std::int64_t(1) << (dots + 1)) - 1, std::int64_t(1) << dots);
    return length * rational(times, enters);
}

}  // namespace tavlo
