#include "shell/scoredefaults.h"

#include <QSettings>
#include <QStringList>

namespace tavlo {

namespace {

const char* const defaultFields[] = {"artist", "album", "words", "music", "copyright", "tab", "instructions"};
const char* const headerFooterKeys[] = {"title", "subtitle", "artist",    "album",     "words",
                                        "music", "wordsAndMusic", "copyright", "pageNumber"};

}  // namespace

Json loadScoreInformationDefaults(const QString& settingsFile, Json song)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    for (const char* field : defaultFields) {
        const QString key = QStringLiteral("ScoreInformationDefaults/") + QLatin1String(field);
        if (settings.contains(key))
            song[field] = settings.value(key).toString().toStdString();
    }
    const QString noticeKey = QStringLiteral("ScoreInformationDefaults/notice");
    if (settings.contains(noticeKey)) {
        Json lines = Json::array();
        const QString text = settings.value(noticeKey).toString();
        if (!text.isEmpty())
            for (const QString& line : text.split(QLatin1Char('\n')))
                lines.push_back(line.toStdString());
        song["notice"] = std::move(lines);
    }
    return song;
}

Json loadPageSetupDefaults(const QString& settingsFile, Json pageSetup)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("PageSetupDefaults"));
    if (!settings.contains(QStringLiteral("Width")))
        return pageSetup;
    const auto integer = [&](const char* key, int missing) {
        return settings.value(QLatin1String(key), missing).toInt();
    };
    pageSetup["pageSize"]["x"] = integer("Width", 210);
    pageSetup["pageSize"]["y"] = integer("Height", 297);
    pageSetup["pageMargin"]["left"] = integer("left", 10);
    pageSetup["pageMargin"]["right"] = integer("right", 10);
    pageSetup["pageMargin"]["top"] = integer("top", 10);
    pageSetup["pageMargin"]["bottom"] = integer("bottom", 10);
    pageSetup["scoreSizeProportion"] = settings.value(QStringLiteral("Proportion"), 1.0).toDouble();
    pageSetup["headerAndFooter"] = integer("Elements", 511);
    for (const char* key : headerFooterKeys) {
        std::string current;
        if (pageSetup.is_object() && pageSetup.contains(key) && pageSetup[key].is_string())
            current = pageSetup[key].get<std::string>();
        pageSetup[key] = settings.value(QLatin1String(key), QString::fromStdString(current)).toString().toStdString();
    }
    return pageSetup;
}

}  // namespace tavlo
