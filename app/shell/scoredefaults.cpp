/*
 * Keeps defaults for score information and page setup in an INI settings file, and provides the
 * form that edits the information part. The load functions take a JSON record by value, lay the
 * stored values over it and return it. The save functions collect their values from the JSON
 * before they open the settings, so a missing or mistyped field throws with the file untouched.
 * The editor holds two records: the merged one, which it shows first and later compares with, and
 * the one it was given, which reloadFields puts back into the fields.
 */
#include "shell/scoredefaults.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStringList>

#include <array>
#include <cmath>
#include <optional>

namespace tavlo {

namespace {

// The text fields that can have a stored default. Title and subtitle are not among them, so the
// editor skips their rows in the table below. The notice is handled separately because it is an
// array of lines.
constexpr std::array<const char*, 7> defaultFields{"artist", "album", "words", "music",
                                                   "copyright", "tab", "instructions"};
constexpr std::array<std::pair<const char*, const char*>, 9> infoRows{{
    {"title", "Title"}, {"subtitle", "Subtitle"}, {"artist", "Artist"}, {"album", "Album"},
    {"words", "Words"}, {"music", "Music"}, {"copyright", "Copyright"}, {"tab", "Tab"},
    {"instructions", "Instructions"},
}};
// Each name serves both as the key in the page setup record and as the settings key inside the
// PageSetupDefaults group, so renaming one loses the stored text.
constexpr std::array<const char*, 9> headerFooterKeys{"title", "subtitle", "artist", "album", "words",
                                                      "music", "wordsAndMusic", "copyright", "pageNumber"};

bool isDefaultField(const char* key)
{
    for (const char* field : defaultFields)
        if (qstrcmp(field, key) == 0)
            return true;
    return false;
}

// Gives an empty string for a missing key or a value that is not a string, where a direct get
// would throw.
QString jsonText(const Json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

// An integer setting; nullopt when it is present but not a number.
std::optional<int> storedInt(const QSettings& settings, const QString& key, int fallback, int low, int high)
{
    if (!settings.contains(key))
        return fallback;
    bool ok = false;
    // Parsed as a floating-point number, so a stored 210.4 is accepted and rounds to 210.
    const double value = settings.value(key).toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // The inner clamp keeps llround within its range, the outer one applies the limits: 1e300
    // stored as Width becomes 1e9 and then 2000.
    return int(std::clamp(std::llround(std::clamp(value, -1e9, 1e9)), (long long)low, (long long)high));
}

}  // namespace

// Entries that are not strings are skipped, and a notice that is missing or no array gives empty
// text.
QString noticeText(const Json& song)
{
    QStringList lines;
    const auto notice = song.find("notice");
    if (notice != song.end() && notice->is_array())
        for (const Json& line : *notice)
            if (line.is_string())
                lines << QString::fromStdString(line.get<std::string>());
    return lines.join(QLatin1Char('\n'));
}

// Empty text must give an empty array, but splitting it would give one empty line, hence the test.
// Blank lines within the text are kept as empty strings.
void setNoticeText(Json& song, const QString& text)
{
    Json lines = Json::array();
    if (!text.isEmpty())
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
    song["notice"] = std::move(lines);
}

Json loadScoreInformationDefaults(const QString& settingsFile, Json song)
{
    const QSettings settings(settingsFile, QSettings::IniFormat);
    for (const char* field : defaultFields) {
        const QString key = QStringLiteral("ScoreInformationDefaults/") + QLatin1String(field);
        // Tests for presence, not content: a default stored as empty text still replaces the value
        // in the record.
        if (settings.contains(key))
            song[field] = settings.value(key).toString().toStdString();
    }
    if (settings.contains(QStringLiteral("ScoreInformationDefaults/notice")))
        setNoticeText(song, settings.value(QStringLiteral("ScoreInformationDefaults/notice")).toString());
    return song;
}

bool saveScoreInformationDefaults(const QString& settingsFile, const Json& song)
{
    // Every field is read before anything is written.
    QList<std::pair<QString, QString>> values;
    for (const char* field : defaultFields)
        values.append({QStringLiteral("ScoreInformationDefaults/") + QLatin1String(field),
                       QString::fromStdString(song.at(field).get<std::string>())});
    values.append({QStringLiteral("ScoreInformationDefaults/notice"), noticeText(song)});
    QSettings settings(settingsFile, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    // Forces the write now, since setValue only changes the settings in memory; the status read
    // next then includes a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Works in two stages: all numbers are read and checked first, and only then is the record
// changed. Each early return therefore hands back the caller's page setup as it came.
Json loadPageSetupDefaults(const QString& settingsFile, Json pageSetup)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("PageSetupDefaults"));
    // Width stands for the whole group: without it the other keys are ignored, even if they are
    // present.
    if (!settings.contains(QStringLiteral("Width")))
        return pageSetup;
    const auto width = storedInt(settings, QStringLiteral("Width"), 210, 50, 2000);
    // A missing Height or margin falls back to the fixed number given here, not to the value in
    // the caller's record.
    const auto height = storedInt(settings, QStringLiteral("Height"), 297, 50, 2000);
    const auto left = storedInt(settings, QStringLiteral("left"), 10, 0, 1000);
    const auto right = storedInt(settings, QStringLiteral("right"), 10, 0, 1000);
    const auto top = storedInt(settings, QStringLiteral("top"), 10, 0, 1000);
    const auto bottom = storedInt(settings, QStringLiteral("bottom"), 10, 0, 1000);
    if (!width)
        return pageSetup;  // a Width that is no number: no defaults at all
    double proportion = 1.0;
    if (settings.contains(QStringLiteral("Proportion"))) {
        bool ok = false;
        const double value = settings.value(QStringLiteral("Proportion")).toString().trimmed().toDouble(&ok);
        // A number out of range is clamped, so 3 becomes 1.5, while text that is no number gives
        // 1.0.
        proportion = ok && std::isfinite(value) ? std::clamp(value, 0.5, 1.5) : 1.0;
    }
    int elements = 511;
    if (settings.contains(QStringLiteral("Elements"))) {
        bool ok = false;
        const int value = settings.value(QStringLiteral("Elements")).toString().trimmed().toInt(&ok);
        // Unlike the proportion, a value out of range is replaced and not clamped: -1 gives 511,
        // not 0.
        elements = ok && value >= 0 && value <= 511 ? value : 511;
    }
    // Other values that are no numbers count as missing.
    const int w = *width;
    const int h = height.value_or(297);
    const int l = left.value_or(10), r = right.value_or(10), t = top.value_or(10), b = bottom.value_or(10);
    // The margins must leave more than 15 across and more than 25 down. Width 50 with side margins
    // of 20 fails, as 20 + 20 + 15 = 55, and the stored setup is dropped as a whole; margins of 17
    // give 49 and pass.
    if (!(l + r + 15 < w && t + b + 25 < h))
        return pageSetup;
    pageSetup["pageSize"]["x"] = w;
    pageSetup["pageSize"]["y"] = h;
    pageSetup["pageMargin"]["left"] = l;
    pageSetup["pageMargin"]["right"] = r;
    pageSetup["pageMargin"]["top"] = t;
    pageSetup["pageMargin"]["bottom"] = b;
    pageSetup["scoreSizeProportion"] = proportion;
    pageSetup["headerAndFooter"] = elements;
    for (const char* key : headerFooterKeys) {
        const QString name = QLatin1String(key);
        // A key that is not stored keeps the record's own text, and one that is no string there
        // becomes empty. All nine are strings afterwards, as savePageSetupDefaults requires.
        pageSetup[key] = settings.contains(name) ? settings.value(name).toString().toStdString()
                                                 : jsonText(pageSetup, key).toStdString();
    }
    return pageSetup;
}

// Expects a complete record: at and get throw on a missing key or a wrong type, which happens
// before the settings are opened.
bool savePageSetupDefaults(const QString& settingsFile, const Json& pageSetup)
{
    QList<std::pair<QString, QVariant>> values{
        {QStringLiteral("Width"), pageSetup.at("pageSize").at("x").get<int>()},
        {QStringLiteral("Height"), pageSetup.at("pageSize").at("y").get<int>()},
        {QStringLiteral("left"), pageSetup.at("pageMargin").at("left").get<int>()},
        {QStringLiteral("right"), pageSetup.at("pageMargin").at("right").get<int>()},
        {QStringLiteral("top"), pageSetup.at("pageMargin").at("top").get<int>()},
        {QStringLiteral("bottom"), pageSetup.at("pageMargin").at("bottom").get<int>()},
        {QStringLiteral("Proportion"), pageSetup.at("scoreSizeProportion").get<double>()},
        {QStringLiteral("Elements"), pageSetup.at("headerAndFooter").get<int>()},
    };
    for (const char* key : headerFooterKeys)
        values.append({QLatin1String(key), QString::fromStdString(pageSetup.at(key).get<std::string>())});
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("PageSetupDefaults"));
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace tavlo

// The given song is kept unmerged in builtIn, because the merged copy no longer shows which values
// came from the settings file.
DefaultScoreInformationEditor::DefaultScoreInformationEditor(const tavlo::Json& song,
                                                             const QString& settingsFile, QWidget* parent)
    : QWidget(parent), defaults(tavlo::loadScoreInformationDefaults(settingsFile, song)), builtIn(song)
{
    setObjectName(QStringLiteral("DefaultScoreInformationEditor"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto& [key, label] : tavlo::infoRows) {
        if (!tavlo::isDefaultField(key))
            continue;
        auto* edit = new QLineEdit(tavlo::jsonText(defaults, key), this);
        edit->setObjectName(QStringLiteral("Default_") + QLatin1String(key));
        // Stored under the JSON key, so that reloading and saving can walk the edits without the
        // label table.
        fieldEdits.insert(QLatin1String(key), edit);
        form->addRow(QLatin1String(label), edit);
    }
    noticeEdit = new QPlainTextEdit(tavlo::noticeText(defaults), this);
    noticeEdit->setObjectName(QStringLiteral("Default_notice"));
    noticeEdit->setMinimumHeight(110);
    noticeEdit->setFrameStyle(QFrame::Box | QFrame::Plain);
    noticeEdit->setLineWidth(1);
    noticeEdit->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { border: 1px solid palette(mid); border-radius: 0px; background: palette(base); "
        "color: palette(text); }"));
    form->addRow(QStringLiteral("Notice"), noticeEdit);
}

DefaultScoreInformationEditor::~DefaultScoreInformationEditor() = default;

// Puts the built-in values back, not the stored ones. Only the widgets change; the settings file
// keeps its contents until saveIfChanged is called.
void DefaultScoreInformationEditor::reloadFields(bool onlyVisible)
{
    // isVisibleTo(this) asks whether a field would show if the editor did, so the choice also
    // works while the editor itself is hidden.
    for (auto it = fieldEdits.cbegin(); it != fieldEdits.cend(); ++it)
        if (!onlyVisible || it.value()->isVisibleTo(this))
            it.value()->setText(tavlo::jsonText(builtIn, it.key().toLatin1().constData()));
    if (!onlyVisible || noticeEdit->isVisibleTo(this))
        noticeEdit->setPlainText(tavlo::noticeText(builtIn));
}

// Returns true without touching the file when nothing differs, so false means a failed write. The
// copy starts from defaults, so keys without a field here stay equal and cannot count as a change.
bool DefaultScoreInformationEditor::saveIfChanged(const QString& settingsFile)
{
    tavlo::Json copy = defaults;
    for (auto it = fieldEdits.cbegin(); it != fieldEdits.cend(); ++it)
        copy[it.key().toStdString()] = it.value()->text().toStdString();
    tavlo::setNoticeText(copy, noticeEdit->toPlainText());
    if (copy == defaults)
        return true;
    return tavlo::saveScoreInformationDefaults(settingsFile, copy);
}
