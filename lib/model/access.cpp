#include "model/access.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tavlo {
namespace {

constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

const Json* member(const Json& object, const char* key)
{
    if (key == nullptr || !object.is_object())
        return nullptr;
    const auto& fields = object.get_ref<const Json::object_t&>();
    const auto it = fields.find(std::string_view(key));
    return it == fields.end() ? nullptr : &it->second;
}

int clampToInt(std::int64_t v)
{
    return static_cast<int>(v < kIntMin ? kIntMin : (v > kIntMax ? kIntMax : v));
}

// Integer kinds only; false for every other kind.
bool integerValue(const Json& v, int& out)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get_ref<const Json::number_unsigned_t&>();
        out = u > static_cast<std::uint64_t>(kIntMax) ? static_cast<int>(kIntMax) : static_cast<int>(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = clampToInt(v.get_ref<const Json::number_integer_t&>());
        return true;
    }
    return false;
}

// Integers, and floats truncated toward zero (NaN refused).
bool numberValue(const Json& v, int& out)
{
    if (integerValue(v, out))
        return true;
    if (!v.is_number_float())
        return false;
    const double d = v.get_ref<const Json::number_float_t&>();
    if (std::isnan(d))
        return false;
    if (d >= static_cast<double>(kIntMax) + 1.0)
        out = static_cast<int>(kIntMax);
    else if (d <= static_cast<double>(kIntMin) - 1.0)
        out = static_cast<int>(kIntMin);
    else
        out = static_cast<int>(d); // in range: truncates toward zero
    return true;
}

// A required numeric member: missing members and non-numbers throw the
// JSON library's own errors.
int requiredNumber(const Json& object, const char* key)
{
    const Json& v = object.at(key);
    int out = 0;
    if (!numberValue(v, out))
        throw Json::type_error::create(302, std::string("type must be number, but is ") + v.type_name(), &v);
    return out;
}

} // namespace

int intField(const Json& object, const char* key, int fallback)
{
    const Json* v = member(object, key);
    int out = 0;
    return v != nullptr && integerValue(*v, out) ? out : fallback;
}

int numberAsInt(const Json& object, const char* key, int fallback)
{
    const Json* v = member(object, key);
    int out = 0;
    return v != nullptr && numberValue(*v, out) ? out : fallback;
}

QString stringField(const Json& object, const char* key, const QString& fallback)
{
    const Json* v = member(object, key);
    if (v == nullptr || !v->is_string())
        return fallback;
    const auto& s = v->get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::pair<int, int> durationTicks(const Json& duration)
{
    const std::int64_t value = std::max(1, requiredNumber(duration, "value"));
    const bool dotted = duration.at("isDotted").get<bool>();
    const Json& tuplet = duration.at("tuplet");
    const std::int64_t times = std::max(1, requiredNumber(tuplet, "times"));
    const std::int64_t enters = std::max(1, requiredNumber(tuplet, "enters"));

    std::int64_t base = 3840 / value;
    if (dotted)
        base += base / 2;
    // At most 5760 x (2^31 - 1): no overflow in 64 bits.
    const std::int64_t scaled = times * base;
    return {clampToInt(scaled / enters), static_cast<int>(scaled % enters)};
}

} // namespace tavlo
