#pragma once

#include "model/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavlo {
namespace detail {

// One object key of the score document: one word. Keys equal to one of the
// common record field names point at a single process-wide string that is
// never freed, so copying or dropping them touches no counter and no heap;
// every other key owns its own copy (tagged by the low bit).
class TAVLO_API FieldName {
public:
    using Table = std::unordered_map<std::string_view, const std::string*>;

    FieldName() noexcept : bits_(reinterpret_cast<std::uintptr_t>(&emptyName())) {}
    FieldName(std::string_view name);
    FieldName(const std::string& name) : FieldName(std::string_view(name)) {}
    FieldName(const char* name) : FieldName(std::string_view(name)) {}
    FieldName(const FieldName& other) : bits_(other.owned() ? own(other.str()) : other.bits_) {}
    FieldName(FieldName&& other) noexcept : bits_(other.bits_)
    {
        other.bits_ = reinterpret_cast<std::uintptr_t>(&emptyName());
    }
    FieldName& operator=(FieldName other) noexcept
    {
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~FieldName()
    {
        if (owned())
            delete text();
    }

    const std::string& str() const noexcept { return *text(); }
    operator const std::string&() const noexcept { return *text(); }
    std::string_view view() const noexcept { return *text(); }
    const char* c_str() const noexcept { return text()->c_str(); }
    std::size_t size() const noexcept { return text()->size(); }
    bool empty() const noexcept { return text()->empty(); }
    // The string the key refers to (tests compare identities).
    const std::string* identity() const noexcept { return text(); }

    static Table commonNames();
    // The table of common names, built once on first use.
    static const Table& table();

    friend bool operator==(const FieldName& a, const FieldName& b) noexcept
    {
        return a.bits_ == b.bits_ || *a.text() == *b.text();
    }
    friend bool operator==(const FieldName& a, std::string_view b) noexcept { return a.view() == b; }
    friend auto operator<=>(const FieldName& a, const FieldName& b) noexcept { return a.view() <=> b.view(); }

private:
    static const std::string& emptyName() noexcept;
    static std::uintptr_t own(std::string_view name) { return reinterpret_cast<std::uintptr_t>(new std::string(name)) | 1; }
    bool owned() const noexcept { return (bits_ & 1) != 0; }
    const std::string* text() const noexcept { return reinterpret_cast<const std::string*>(bits_ & ~std::uintptr_t(1)); }

    std::uintptr_t bits_;
};

// Byte-wise order of key texts (unsigned bytes, shorter prefix first).
// Transparent, so lookups by literal or string view build no key.
struct FieldLess {
    using is_transparent = void;

    static std::string_view view(const FieldName& k) noexcept { return k.view(); }
    static std::string_view view(std::string_view k) noexcept { return k; }
    static std::string_view view(const std::string& k) noexcept { return k; }
    static std::string_view view(const char* k) noexcept { return k; }

    template <class T>
    static constexpr bool keyLike =
        std::is_same_v<T, FieldName> || std::is_convertible_v<const T&, std::string_view>;

    template <class A, class B>
        requires(keyLike<A> && keyLike<B>)
    bool operator()(const A& a, const B& b) const noexcept
    {
        const std::string_view x = view(a);
        const std::string_view y = view(b);
        // Most keys of one record differ in their first byte: decide those
        // without a call. char_traits<char>::compare orders bytes as unsigned char.
        if (!x.empty() && !y.empty() && x[0] != y[0])
            return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
        return x.compare(y) < 0;
    }
};

// Object type of the score document: a sorted map from FieldName, whatever
// key, comparator and allocator the JSON library passes.
template <class Key, class Value, class... Ignored>
using ScoreFields = std::map<FieldName, Value, FieldLess, std::allocator<std::pair<const FieldName, Value>>>;

} // namespace detail

using Json = nlohmann::basic_json<detail::ScoreFields, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, double, std::allocator, nlohmann::adl_serializer,
                                  std::vector<std::uint8_t>>;

// The number of an enumeration value {"$enum": name, "value": n}.
TAVLO_API int enumValue(const Json& e);

} // namespace tavlo

// JSON patches escape object keys; a key escapes as its text.
NLOHMANN_JSON_NAMESPACE_BEGIN
namespace detail {
template <>
inline tavlo::detail::FieldName escape<tavlo::detail::FieldName>(tavlo::detail::FieldName s)
{
    return tavlo::detail::FieldName(escape(std::string(s.str())));
}
} // namespace detail
NLOHMANN_JSON_NAMESPACE_END

template <>
struct std::hash<tavlo::detail::FieldName> {
    std::size_t operator()(const tavlo::detail::FieldName& k) const noexcept
    {
        return std::hash<std::string_view>{}(k.view());
    }
};
