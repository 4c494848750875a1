#pragma once

// Small arithmetic helpers of the codec routines (internal).

#include "gp/stream.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace tavlo::gp {

// A 64-bit intermediate as int; values no stored field can hold are refused.
inline int checkedInt(std::int64_t v)
{
    require(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(),
            "GP5 integer is outside the format range");
    return static_cast<int>(v);
}

// The integer part of log2(v) for v > 0, from the bit length.
inline int floorLog2(std::int64_t v)
{
    return 63 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// The slot as an empty array (reusing the array the default record holds).
inline Json::array_t& emptyArray(Json& slot)
{
    if (!slot.is_array())
        slot = Json::array();
    auto& a = slot.get_ref<Json::array_t&>();
    a.clear();
    return a;
}

// Makes target equal to source, keeping target's nodes where both have the
// same shape: a record read into a recycled copy of its default costs no
// allocation for the members it leaves alone, and a bar copied over the bar
// before reuses the beats and notes both have.
inline void assignReusing(Json& target, const Json& source)
{
    if (target.type() != source.type()) {
        target = source;
        return;
    }
    switch (source.type()) {
    case Json::value_t::object: {
        auto& t = target.get_ref<Json::object_t&>();
        const auto& s = source.get_ref<const Json::object_t&>();
        if (t.size() != s.size()) {
            target = source;
            return;
        }
        auto ti = t.begin();
        for (auto si = s.begin(); si != s.end(); ++si, ++ti) {
            if (!(ti->first == si->first)) {
                target = source;
                return;
            }
            assignReusing(ti->second, si->second);
        }
        return;
    }
    case Json::value_t::array: {
        // The elements both have are reused; the rest are dropped or copied.
        auto& t = target.get_ref<Json::array_t&>();
        const auto& s = source.get_ref<const Json::array_t&>();
        if (t.size() > s.size())
            t.erase(t.begin() + static_cast<std::ptrdiff_t>(s.size()), t.end());
        const std::size_t kept = t.size();
        for (std::size_t i = 0; i < kept; ++i)
            assignReusing(t[i], s[i]);
        t.reserve(s.size());
        for (std::size_t i = kept; i < s.size(); ++i)
            t.push_back(s[i]);
        return;
    }
    case Json::value_t::string:
        target.get_ref<std::string&>() = source.get_ref<const std::string&>();
        return;
    default:
        target = source;
        return;
    }
}

// The shared key strings of a list of field names (null for a name that is
// not a common key), so that a walk over a record can match its keys by
// identity before comparing texts. Build once per list (a function-local
// static).
template <std::size_t N>
std::array<const std::string*, N> sharedKeys(const std::array<std::string_view, N>& names)
{
    const auto& table = tavlo::detail::FieldName::table();
    std::array<const std::string*, N> ids{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto it = table.find(names[i]);
        ids[i] = it == table.end() ? nullptr : it->second;
    }
    return ids;
}

// Members of one record found in a single walk over its keys, instead of a
// lookup each. Names given in the record's key order are found by the walk;
// a name out of order, or missing, is looked up when used (with at()'s
// error), so the order only decides the speed. With the names' shared keys
// (sharedKeys), a member under the shared string matches without a text
// comparison.
template <class J, std::size_t N>
class RecordFields {
public:
    RecordFields(J& record, const std::array<std::string_view, N>& names,
                 const std::array<const std::string*, N>* ids = nullptr)
        : record_(record), names_(names)
    {
        if (!record.is_object())
            return;
        auto& members = record.template get_ref<std::conditional_t<std::is_const_v<J>, const Json::object_t&,
                                                                   Json::object_t&>>();
        const tavlo::detail::FieldLess less;
        auto it = members.begin();
        for (std::size_t i = 0; i < N && it != members.end(); ++i) {
            const std::string* id = ids ? (*ids)[i] : nullptr;
            bool same = false;
            while (it != members.end()) {
                if (id && it->first.identity() == id) {
                    same = true;
                    break;
                }
                if (!less(it->first, names[i]))
                    break;
                ++it;
            }
            if (it != members.end() && (same || it->first.view() == names[i])) {
                slots_[i] = &it->second;
                ++it;
            }
        }
    }
    RecordFields(J& record, const std::array<std::string_view, N>& names,
                 const std::array<const std::string*, N>& ids)
        : RecordFields(record, names, &ids)
    {
    }
    J& operator[](std::size_t i) const { return slots_[i] ? *slots_[i] : record_.at(names_[i]); }
    // The members the walk found, null for a name it did not find.
    std::array<const Json*, N> found() const
    {
        std::array<const Json*, N> out{};
        for (std::size_t i = 0; i < N; ++i)
            out[i] = slots_[i];
        return out;
    }

private:
    J& record_;
    const std::array<std::string_view, N>& names_;
    std::array<J*, N> slots_{};
};

// Ticks (3840 a whole note) that a written beat of a non-empty status
// advances the bar by; "Invalid duration" for a value, enters or times of 0.
inline std::int64_t writtenBeatTicks(const Json& duration)
{
    enum { IsDotted, Tuplet, Value };
    static constexpr std::array kDurationFields{"isDotted"sv, "tuplet"sv, "value"sv};
    static const auto kDurationKeys = sharedKeys(kDurationFields);
    enum { Enters, Times };
    static constexpr std::array kTupletFields{"enters"sv, "times"sv};
    static const auto kTupletKeys = sharedKeys(kTupletFields);
    const RecordFields d(duration, kDurationFields, kDurationKeys);
    const Json& tuplet = d[Tuplet];
    const int value = intOrValue(d[Value]);
    const RecordFields t(tuplet, kTupletFields, kTupletKeys);
    const int enters = intOrValue(t[Enters]);
    const int times = intOrValue(t[Times]);
    require(value > 0 && enters > 0 && times > 0, "Invalid duration");
    std::int64_t ticks = 3840 / value;
    if (const Json& dotted = d[IsDotted]; !dotted.is_null() && dotted.get<bool>())
        ticks += ticks / 2;
    return std::int64_t(times) * ticks / enters;
}

// An enumeration object {"$enum": name, "value": v}.
inline Json enumObject(const char* name, int value)
{
    Json e = Json::object();
    e["$enum"] = name;
    e["value"] = value;
    return e;
}

// True when record equals def, ignoring the members named in skip (which
// count as null on both sides). Avoids copying the record to compare it.
template <std::size_t N>
bool equalsIgnoring(const Json& record, const Json& def, const char* const (&skip)[N])
{
    auto skipped = [&](std::string_view key) {
        for (const char* s : skip)
            if (key == s)
                return true;
        return false;
    };
    if (!record.is_object())
        return false;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string& key = it.key();
        if (skipped(key))
            continue;
        auto d = def.find(key);
        if (d == def.end() || *d != it.value())
            return false;
    }
    for (auto it = def.begin(); it != def.end(); ++it) {
        const std::string& key = it.key();
        if (!skipped(key) && record.find(key) == record.end())
            return false;
    }
    return true;
}

} // namespace tavlo::gp
