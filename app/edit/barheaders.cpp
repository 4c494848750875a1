// The bar commands without a dialog: double bar lines and repeat opens on
// the cursor bar's header, line breaks of the cursor track, and the musical
// directions, each one undo step.

#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"

#include <map>
#include <optional>
#include <string>

using tavlo::Json;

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

void MainWindow::headerToggleCommand(const QString& id)
{
    const int bar = cursorSelection().bar;
    Json header = session.score->document.at("song").at("measureHeaders").at(size_t(bar));
    const bool doubleBar = id == QLatin1String("BarNotation_DoubleBar");
    const char* key = doubleBar ? "hasDoubleBar" : "isRepeatOpen";
    header[key] = !flag(header, key);
    commitHeaders(doubleBar ? QStringLiteral("Double bar line") : QStringLiteral("Repeat open"), {{bar, header}});
}

void MainWindow::lineBreakCommand(const QString& id)
{
    // Only the cursor track's measures change: they travel in a sparse
    // document instead of a copy of the whole score.
    const Selection cursor = cursorSelection();
    const Json& current = session.score->document.at("song").at("tracks").at(size_t(cursor.track)).at("measures");
    Json carried = Json::array();
    if (id == QLatin1String("BarNotation_ResetLineBreaks")) {
        carried = current;
        for (Json& measure : carried)
            setLineBreak(measure, 0);
    } else {
        Json measure = current.at(size_t(cursor.bar));
        int value = id == QLatin1String("BarNotation_ForceBreakLine") ? 1 : 2;
        const auto now = measure.find("lineBreak");
        if (now != measure.end() && now->is_object() && tavlo::intField(*now, "value", 0) == value)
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
    Json working = Json{{"_localMeasures", true}, {"song", {{"tracks", std::move(tracks)}}}};
    commitDocument(QStringLiteral("Change line break"), std::move(working), cursor, -1);
}

void MainWindow::directionCommand(const DirectionCommand& row)
{
    // Only measure headers change: the changed ones are committed by index
    // instead of a copy of the whole score.
    const int bar = cursorSelection().bar;
    const char* key = row.jump ? "fromDirection" : "direction";
    const std::string name = row.sign;
    const Json& headers = session.score->document.at("song").at("measureHeaders");
    std::map<int, Json> changed;
    Json header = headers.at(size_t(bar));
    if (signName(header, key) == name) {
        header[key] = nullptr;
    } else {
        // A sign stands in one bar only.
        for (size_t b = 0; b < headers.size(); ++b)
            if (int(b) != bar && signName(headers[b], key) == name) {
                Json other = headers[b];
                other[key] = nullptr;
                changed.emplace(int(b), std::move(other));
            }
        header[key] = Json{{"$type", "DirectionSign"}, {"name", name}};
    }
    changed.emplace(bar, std::move(header));
    commitHeaders(QStringLiteral("Musical direction"), std::move(changed));
}
