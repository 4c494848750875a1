#include "model/json.h"

#include <array>
#include <climits>
#include <stdexcept>

namespace tavlo {
namespace detail {

namespace {

// Keys of the records that occur most often in a score, byte-wise sorted.
constexpr std::array<std::string_view, 69> kCommonNames = {
    "$enum", "$type", "accentuatedNote", "beamDirection", "beams", "beats", "bend", "breakBeam",
    "breakSecondary", "breakSecondaryTuplet", "chord", "denominator", "direction", "display",
    "duration", "durationPercent", "effect", "enters", "fadeIn", "forceBeam", "forceBracket",
    "fromDirection", "ghostNote", "grace", "hammer", "harmonic", "hasDoubleBar", "hasRasgueado",
    "headerIndex", "heavyAccentuatedNote", "isDotted", "isRepeatOpen", "keySignature",
    "leftHandFinger", "letRing", "lineBreak", "marker", "mixTableChange", "notes", "number",
    "numerator", "octave", "palmMute", "pickStroke", "repeatAlternative", "repeatClose",
    "rightHandFinger", "slapEffect", "slides", "staccato", "start", "status", "string", "stroke",
    "swapAccidentals", "text", "timeSignature", "times", "tremoloBar", "tremoloPicking", "trill",
    "tripletFeel", "tuplet", "tupletBracket", "type", "value", "velocity", "vibrato", "voices",
};

} // namespace

namespace {

// The strings of the common names. Never freed: keys of documents that live
// until the process ends (static ones included) keep pointing at them.
const std::array<std::string, kCommonNames.size()>& commonStrings()
{
    static const auto* strings = [] {
        auto* out = new std::array<std::string, kCommonNames.size()>;
        for (std::size_t i = 0; i < kCommonNames.size(); ++i)
            (*out)[i] = std::string(kCommonNames[i]);
        return out;
    }();
    return *strings;
}

} // namespace

const std::string& FieldName::emptyName() noexcept
{
    static const std::string* empty = new std::string;
    return *empty;
}

FieldName::Table FieldName::commonNames()
{
    Table t;
    t.reserve(kCommonNames.size());
    for (const std::string& name : commonStrings())
        t.emplace(std::string_view(name), &name);
    return t;
}

const FieldName::Table& FieldName::table()
{
    static const Table names = commonNames();
    return names;
}

FieldName::FieldName(std::string_view name)
{
    const Table& names = table();
    auto it = names.find(name);
    bits_ = it != names.end() ? reinterpret_cast<std::uintptr_t>(it->second) : own(name);
}

} // namespace detail

int enumValue(const Json& e)
{
    const Json& v = e.at("value");
    // Truncation toward zero as the JSON library converts; values no int can
    // hold are refused instead of being narrowed.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!(d > -2147483649.0 && d < 2147483648.0))
            throw std::runtime_error("Score value out of bounds");
    } else if (v.is_number_integer() && !v.is_number_unsigned()) {
        const auto i = v.get<std::int64_t>();
        if (i < INT32_MIN || i > INT32_MAX)
            throw std::runtime_error("Score value out of bounds");
    } else if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
            throw std::runtime_error("Score value out of bounds");
    }
    return v.get<int>();
}

} // namespace tavlo
