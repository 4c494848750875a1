/*
 * Reads the saved tunings as JSON text from an INI file and copies the entries that validEntry
 * accepts, so one malformed entry does not cost the user the others.
 */
#include "dialogs/tuninglibrary.h"

#include <QSettings>

namespace tavlo {

namespace {

bool validEntry(const Json& entry)
{
    if (!entry.is_object())
        return false;
    const auto name = entry.find("name");
    const auto values = entry.find("values");
    if (name == entry.end() || !name->is_string() || values == entry.end() || !values->is_array() ||
        values->empty() || values->size() > 16)
        return false;
    for (const Json& value : *values) {
        if (!value.is_number_integer())
            return false;
        // The parser may store an integer as signed or unsigned, so each is compared in its own
        // type; -1 and 128 both fail.
        if (value.is_number_unsigned() ? value.get<std::uint64_t>() > 127
                                       : value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 127)
            return false;
    }
    return true;
}

}  // namespace

Json loadTuningLibrary(const QString& settingsFilePath)
{
    Json kept = Json::array();
    if (settingsFilePath.isEmpty())
        return kept;
    const QSettings settings(settingsFilePath, QSettings::IniFormat);
    const QByteArray text = settings.value(QStringLiteral("Tunings/Library"), QStringLiteral("[]")).toString().toUtf8();
    // The final false turns parse exceptions off: bad text gives a discarded value, which is not
    // an array.
    const Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!parsed.is_array())
        return kept;
    for (const Json& entry : parsed)
        if (validEntry(entry))
            kept.push_back(entry);
    return kept;
}

}  // namespace tavlo
