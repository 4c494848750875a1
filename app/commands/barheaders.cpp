// The bar commands without a dialog: double bar lines and repeat opens on
// the cursor bar's header, line breaks of the cursor track, and the musical
// directions, each one undo step.

#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"

#include <string>

using tavlo::Json;

namespace {

// A missing member or one that is not a boolean reads as false, so the first toggle of an absent
// flag turns it on.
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
    // A sign that is present but not an object counts as standing there without a name; the empty
    // string keeps it apart from the "no sign" result.
    if (!sign->is_object())
        return std::string();
    const auto name = sign->find("name");
    return name != sign->end() && name->is_string() ? name->get<std::string>() : std::string();
}

void setLineBreak(Json& measure, int value)
{
    // The subscript adds a null member when the measure has none; the next check turns that, or
    // any other non-object, into a full enum record before the value is written.
    Json& lineBreak = measure["lineBreak"];
    if (!lineBreak.is_object())
        lineBreak = Json{{"$enum", "LineBreak"}, {"value", 0}};
    lineBreak["value"] = value;
}

}  // namespace

void MainWindow::headerToggleCommand(const QString& id)
{
    const int bar = cursorSelection().bar;
    // This is a copy, so the installed document stays as it is until commitHeaders receives the
    // changed header with its bar index.
    Json header = score->document.at("song").at("measureHeaders").at(size_t(bar));
    const bool doubleBar = id == QLatin1String("BarNotation_DoubleBar");
    const char* key = doubleBar ? "hasDoubleBar" : "isRepeatOpen";
    header[key] = !flag(header, key);
    commitHeaders(doubleBar ? QStringLiteral("Double bar line") : QStringLiteral("Repeat open"), {{bar, header}});
}

void MainWindow::lineBreakCommand(const QString& id)
{
    const Selection cursor = cursorSelection();
    Json working = score->document;
    Json& measures = working.at("song").at("tracks").at(size_t(cursor.track)).at("measures");
    if (id == QLatin1String("BarNotation_ResetLineBreaks")) {
        for (Json& measure : measures)
            setLineBreak(measure, 0);
    } else {
        Json& measure = measures.at(size_t(cursor.bar));
        // Choosing the break the bar already has takes it away: with value 1 stored,
        // ForceBreakLine writes 0, while the other command writes 2.
        int value = id == QLatin1String("BarNotation_ForceBreakLine") ? 1 : 2;
        const auto current = measure.find("lineBreak");
        if (current != measure.end() && current->is_object() && tavlo::intField(*current, "value", 0) == value)
            value = 0;
        setLineBreak(measure, value);
    }
    commitDocument(QStringLiteral("Change line break"), std::move(working), cursor, -1);
}

void MainWindow::directionCommand(const DirectionCommand& row)
{
    const Selection cursor = cursorSelection();
    const char* key = row.jump ? "fromDirection" : "direction";
    const std::string name = row.sign;
    Json working = score->document;
    Json& headers = working.at("song").at("measureHeaders");
    Json& header = headers.at(size_t(cursor.bar));
    // A header without a sign yields nullopt, which equals no name, so only the very same sign is
    // switched off here. A different sign under this key is replaced below.
    if (signName(header, key) == name) {
        header[key] = nullptr;
    } else {
        // A sign stands in one bar only.
        for (Json& other : headers)
            if (signName(other, key) == name)
                other[key] = nullptr;
        // The two keys are independent: setting a jump under "fromDirection" leaves a "direction"
        // sign in the same bar alone.
        header[key] = Json{{"$type", "DirectionSign"}, {"name", name}};
    }
    commitDocument(QStringLiteral("Musical direction"), std::move(working), cursor, -1);
}
