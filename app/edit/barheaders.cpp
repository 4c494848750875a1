// The bar edits without a dialog: double bar lines and repeat opens on a
// bar's header, line breaks of a track, and the musical directions.

#include "edit/barheaders.h"

#include "model/access.h"

#include <optional>

namespace tavlo::editing {

namespace {

bool flag(const Json& record, const char* key)
{
    const auto found = record.find(key);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

// The sign's "name" (empty when missing), or nothing when no sign stands
// under `key`.
std::optional<std::string> signName(const Json& header, const char* key)
{
    if (!header.is_object())
        return std::nullopt;
    const auto sign = header.find(key);
    if (sign == header.end() || sign->is_null())
        return std::nullopt;
    if (!sign->is_object())
        return std::string();
    const auto name = sign->find("name");
    return name != sign->end() && name->is_string() ? name->get<std::string>() : std::string();
}

void setLineBreak(Json& measure, int value)
{
    Json& lineBreak = measure["lineBreak"];
    if (!lineBreak.is_object())
        lineBreak = Json{{"$enum", "LineBreak"}, {"value", 0}};
    lineBreak["value"] = value;
}

}  // namespace

Json toggledHeader(const Score& score, int bar, bool doubleBar)
{
    Json header = score.document.at("song").at("measureHeaders").at(size_t(bar));
    const char* key = doubleBar ? "hasDoubleBar" : "isRepeatOpen";
    header[key] = !flag(header, key);
    return header;
}

Json lineBreakDocument(const Score& score, const Cursor& cursor, const std::string& id)
{
    // Only the cursor track's measures change: they travel in a sparse
    // document instead of a copy of the whole score.
    const Json& current = score.document.at("song").at("tracks").at(size_t(cursor.track)).at("measures");
    Json carried = Json::array();
    if (id == "BarNotation_ResetLineBreaks") {
        carried = current;
        for (Json& measure : carried)
            setLineBreak(measure, 0);
    } else {
        Json measure = current.at(size_t(cursor.bar));
        int value = id == "BarNotation_ForceBreakLine" ? 1 : 2;
        const auto now = measure.find("lineBreak");
        if (now != measure.end() && now->is_object() && intField(*now, "value", 0) == value)
            value = 0;
        setLineBreak(measure, value);
        for (int bar = 0; bar < cursor.bar; ++bar)
            carried.push_back(nullptr);
        carried.push_back(std::move(measure));
    }
    Json tracks = Json::array();
    for (int t = 0; t < cursor.track; ++t)
        tracks.push_back(nullptr);
    tracks.push_back(Json{{"measures", std::move(carried)}});
    return Json{{"_localMeasures", true}, {"song", {{"tracks", std::move(tracks)}}}};
}

std::map<int, Json> directionHeaders(const Score& score, int bar, bool jump, const std::string& sign)
{
    // Only measure headers change: the changed ones are committed by index
    // instead of a copy of the whole score.
    const char* key = jump ? "fromDirection" : "direction";
    const Json& headers = score.document.at("song").at("measureHeaders");
    std::map<int, Json> changed;
    Json header = headers.at(size_t(bar));
    if (signName(header, key) == sign) {
        header[key] = nullptr;
    } else {
        // A sign stands in one bar only.
        for (size_t b = 0; b < headers.size(); ++b)
            if (int(b) != bar && signName(headers[b], key) == sign) {
                Json other = headers[b];
                other[key] = nullptr;
                changed.emplace(int(b), std::move(other));
            }
        header[key] = Json{{"$type", "DirectionSign"}, {"name", sign}};
    }
    changed.emplace(bar, std::move(header));
    return changed;
}

}  // namespace tavlo::editing
