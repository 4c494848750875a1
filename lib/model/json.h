#pragma once

#include "model/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavlo {
namespace detail {

// One object key of the score document: a shared, immutable key string.
// Keys equal to one of the common record field names share a single string
// from a process-wide table; every other key owns its own copy.
class TAVLO_API FieldName {
public:
    using Table = std::unordered_map<std::string_view, std::shared_ptr<const std::string>>;

    FieldName() : FieldName(std::string_view()) {}
    FieldName(std::string_view name);
    FieldName(const std::string& name) : FieldName(std::string_view(name)) {}
    FieldName(const char* name) : FieldName(std::string_view(name)) {}

    const std::string& str() const noexcept { return *text_; }
    operator const std::string&() const noexcept { return *text_; }
    std::string_view view() const noexcept { return *text_; }
    const char* c_str() const noexcept { return text_->c_str(); }
    std::size_t size() const noexcept { return text_->size(); }
    bool empty() const noexcept { return text_->empty(); }
    // The shared string itself (tests compare identities).
    const std::shared_ptr<const std::string>& shared() const noexcept { return text_; }

    static Table commonNames();
    // The table of common names, built once on first use.
    static const Table& table();

    friend bool operator==(const FieldName& a, const FieldName& b) noexcept
    {
        return a.text_ == b.text_ || *a.text_ == *b.text_;
    }
    friend bool operator==(const FieldName& a, std::string_view b) noexcept { return a.view() == b; }
    friend auto operator<=>(const FieldName& a, const FieldName& b) noexcept { return a.view() <=> b.view(); }

private:
    std::shared_ptr<const std::string> text_;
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
        // char_traits<char>::compare orders bytes as unsigned char.
        return view(a).compare(view(b)) < 0;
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
