/*
 * Loads and saves the user's preferences as an INI file through QSettings. Most values run through
 * tables that pair a stored key with a Preferences member, and the same tables drive both
 * directions, so one new row covers loading and saving. Loading starts from a default-constructed
 * Preferences, bounds or replaces what it reads, and settles dependent values only after the
 * tables have been read. Saving writes the values as they stand, without bounding them, and then
 * removes the keys of older settings.
 */
#include "shell/preferences.h"

#include "shell/assets.h"
#include "shell/patches.h"

#include <QSettings>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>

bool ScoreFontPreferences::operator==(const ScoreFontPreferences& other) const
{
    for (int i = 0; i < tavlo::scoreTextRoleCount; ++i) {
        const tavlo::ScoreTextStyle& a = scoreFonts[i];
        const tavlo::ScoreTextStyle& b = other.scoreFonts[i];
        if (a.family != b.family || a.bold != b.bold || a.italic != b.italic || a.color != b.color)
            return false;
        // NaN is unequal to itself, so without the second test two identical preference sets with
        // a NaN size would always look different.
        if (!(a.pointSize == b.pointSize || (std::isnan(a.pointSize) && std::isnan(b.pointSize))))
            return false;
    }
    return true;
}

namespace {

// The fallback set of each port; it is accepted without looking at the catalogue.
const QString generalMidi = QStringLiteral("General MIDI");

// Each row names a member by pointer, so one loop can read or write them all through p.*field.
struct BoolKey {
    const char* key;
    bool Preferences::*field;
};

// Both limits are inclusive, and low must not exceed high, as std::clamp requires. They apply on
// loading only.
struct IntKey {
    const char* key;
    int Preferences::*field;
    int low;
    int high;
};

struct TextKey {
    const char* key;
    QString Preferences::*field;
};

struct ColorKey {
    const char* key;
    QColor Preferences::*field;
};

// "View/HideTab" is not here: it depends on "View/HideStandardNotation".
constexpr BoolKey boolKeys[] = {
    {"Startup/ReopenLastFile", &Preferences::reopenLastFile},
    {"Startup/CheckUpdates", &Preferences::checkUpdates},
    {"Playback/Follow", &Preferences::followPlayback},
    {"Playback/ScreenScroll", &Preferences::screenScroll},
    {"Playback/Preview", &Preferences::previewNotes},
    {"Playback/WarnMissingOutput", &Preferences::warnMissingOutput},
    {"MIDIInput/Enabled", &Preferences::midiInputEnabled},
    {"Files/AutomaticBackup", &Preferences::automaticBackup},
    {"View/AutoMultitrack", &Preferences::autoMultitrack},
    {"View/ShowHorizontalSidebar", &Preferences::showHorizontalSidebar},
    {"View/ShowDynamics", &Preferences::showDynamics},
    {"View/HideStandardNotation", &Preferences::hideStandardNotation},
    {"View/CapoRelativeNotation", &Preferences::capoRelativeNotation},
    {"Editor/ShowPasteWarnings", &Preferences::showPasteWarnings},
    {"PianoRoll/PitchHints", &Preferences::pitchHints},
    {"Files/BackupSubfolder", &Preferences::backupSubfolder},
    {"Editor/ShowUndoMemory", &Preferences::showUndoMemory},
    {"PianoRoll/InvertHorizontalScroll", &Preferences::invertHorizontalScroll},
    {"PianoRoll/InvertVerticalScroll", &Preferences::invertVerticalScroll},
    {"PianoRoll/InvertHorizontalZoom", &Preferences::invertHorizontalZoom},
    {"PianoRoll/InvertVerticalZoom", &Preferences::invertVerticalZoom},
};

// Plain clamped integers; the wheel keys are made one-to-one afterwards.
constexpr IntKey intKeys[] = {
    {"View/PlayheadThickness", &Preferences::playheadThickness, 1, 5},
    {"MIDIInput/Sensitivity", &Preferences::midiInputSensitivity, 0, 300},
    {"MIDIInput/Channels", &Preferences::midiInputChannels, 0, 2},
    {"View/ScoreTranspositionSemitones", &Preferences::transpositionSemitones, -6, 6},
    {"Metronome/Port", &Preferences::metronomePort, 1, 4},
    {"View/NoteSpacing", &Preferences::noteSpacing, 50, 200},
    {"View/ProgressiveScaling", &Preferences::progressiveScaling, 0, 300},
    {"View/TimelineSize", &Preferences::timelineSize, 0, 2},
    {"Editor/UndoCacheMiB", &Preferences::undoCacheMiB, 1, 2048},
    {"Files/RecentMenuSize", &Preferences::recentMenuSize, 1, 10},
    {"Editor/DigitTimeoutMs", &Preferences::digitTimeoutMs, 0, 2000},
    {"Editor/ChordDelayMs", &Preferences::chordDelayMs, 0, 1000},
    {"Files/BackupVersions", &Preferences::backupVersions, 1, 10},
    {"Editor/UndoStepLimit", &Preferences::undoStepLimit, 0, 10000},
    {"PianoRoll/HorizontalZoom", &Preferences::pianoRollHorizontalZoom, 25, 400},
    {"PianoRoll/VerticalZoom", &Preferences::pianoRollVerticalZoom, 50, 250},
    {"PianoRoll/AlternateTrackOpacity", &Preferences::alternateTrackOpacity, 0, 100},
    {"PianoRoll/HorizontalWheel", &Preferences::horizontalZoomWheel, 0, 3},
    {"PianoRoll/VerticalWheel", &Preferences::verticalZoomWheel, 0, 3},
    {"PianoRoll/HorizontalScroll", &Preferences::horizontalScrollWheel, 0, 3},
    {"PianoRoll/VerticalScroll", &Preferences::verticalScrollWheel, 0, 3},
};

// Free text, taken as stored without a check.
constexpr TextKey textKeys[] = {
    {"Playback/Device", &Preferences::playbackDevice},
    {"Startup/LastFile", &Preferences::lastFile},
    {"MIDIInput/Device", &Preferences::midiInputDevice},
};

constexpr ColorKey colorKeys[] = {
    {"View/PaperColor", &Preferences::paperColor},
    {"View/TextColor", &Preferences::textColor},
    {"View/StaffColor", &Preferences::staffColor},
    {"View/PlayheadColor", &Preferences::playheadColor},
    {"View/SelectionColor", &Preferences::selectionColor},
    {"View/ActiveCursorColor", &Preferences::activeCursorColor},
    {"View/SecondaryCursorColor", &Preferences::secondaryCursorColor},
    {"PianoRoll/KeyStripeColor", &Preferences::keyStripeColor},
    {"PianoRoll/ScaleStripeColor", &Preferences::scaleStripeColor},
};

// Removed on saving, not on loading. Three of them, the concert pitch key and the two contrast
// keys, are still read as fallbacks in loadPreferences, so an older file keeps its meaning until
// it is first saved.
constexpr const char* obsoleteKeys[] = {
    "MacAudio/ClassicWindowsMidi", "Startup/ShowSplash",           "Tools/EnableChordfinder",
    "View/AlwaysConcertPitch",     "PianoRoll/KeyStripeContrast", "PianoRoll/ScaleStripeContrast",
};

QString key(const char* text)
{
    return QString::fromLatin1(text);
}

QString fontKey(int role, const char* suffix = "")
{
    // The bare key holds the family, and a suffix gives the other parts of the style, such as
    // "Size" or "Bold". The role is an unchecked index into scoreFontRoles.
    return QStringLiteral("Fonts/") + key(tavlo::scoreFontRoles[role].key) + key(suffix);
}

// The stored integer, 0 for text that is no integer, `fallback` when absent.
// Kept in 64 bits so that huge values clamp instead of wrapping.
long long readInteger(const QSettings& settings, const QString& name, long long fallback)
{
    const QVariant value = settings.value(name);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const long long number = value.toLongLong(&ok);
    // Unreadable text counts as 0 and not as absent, so it lands on the nearest limit instead of
    // the default: "abc" for a range of 50 to 200 ends as 50.
    return ok ? number : 0;
}

int readClamped(const QSettings& settings, const QString& name, int fallback, int low, int high)
{
    // The fallback is clamped as well. The narrowing to int comes last, when the value is already
    // between two int limits.
    return int(std::clamp<long long>(readInteger(settings, name, fallback), low, high));
}

// Negative gives -1 (left to the element), positive 1, zero 0.
int readTriState(const QSettings& settings, const QString& name, int fallback)
{
    const long long value = readInteger(settings, name, fallback);
    // Only the sign matters: -7 gives -1 and 4 gives 1.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

double readPointSize(const QSettings& settings, const QString& name)
{
    const QVariant value = settings.value(name);
    // An absent size gives 0, not the size in the default style.
    if (!value.isValid())
        return 0.0;
    bool ok = false;
    const double size = value.toDouble(&ok);
    // Written as a negated comparison so that NaN, for which each comparison is false, is caught
    // together with negative sizes.
    if (!ok || !(size >= 0.0))
        return 0.0;
    return std::min(size, 72.0);
}

// Nearest multiple of ten, halves away from zero, then 50..300.
int readZoom(const QSettings& settings, int fallback)
{
    // Bounded first, so that adding 5 or changing the sign below cannot overflow.
    const long long stored =
        std::clamp<long long>(readInteger(settings, QStringLiteral("View/Zoom"), fallback), -1000000, 1000000);
    // Integer division cuts towards zero, so negatives are rounded as their mirror image. 124
    // gives 120 and 125 gives 130; -15 gives -20, which the limits then raise to 50.
    const long long rounded = stored >= 0 ? (stored + 5) / 10 * 10 : -((-stored + 5) / 10 * 10);
    return int(std::clamp<long long>(rounded, 50, 300));
}

QString readChoice(const QSettings& settings, const QString& name, const QString& fallback,
                   std::initializer_list<const char*> allowed)
{
    // The comparison is exact, including case: "dark" is not "Dark" and gives the fallback.
    const QString value = settings.value(name, fallback).toString();
    for (const char* choice : allowed)
        if (value == QLatin1String(choice))
            return value;
    return fallback;
}

// Colour text that does not parse keeps the default.
void readColor(const QSettings& settings, const QString& name, QColor& color)
{
    const QVariant value = settings.value(name);
    if (!value.isValid())
        return;
    const QColor parsed = QColor::fromString(value.toString());
    if (parsed.isValid())
        color = parsed;
}

// Visits the gestures in order and gives a gesture already taken the lowest
// free one instead, so that every gesture does one thing.
void makeWheelsUnique(Preferences& p)
{
    // The order is the priority: an earlier gesture keeps its value and a later one gives way. The
    // values index the array below, so they must already be within 0 to 3, which the limits in
    // intKeys ensure.
    int* wheels[] = {&p.horizontalZoomWheel, &p.verticalZoomWheel, &p.horizontalScrollWheel,
                     &p.verticalScrollWheel};
    bool taken[4] = {false, false, false, false};
    for (int* wheel : wheels) {
        // With four gestures and four values a free one is left for each. Stored values 0, 0, 1, 1
        // become 0, 1, 2, 3: the second moves to 1, which pushes the third to 2 and the fourth to
        // 3.
        if (taken[*wheel])
            *wheel = int(std::find(std::begin(taken), std::end(taken), false) - std::begin(taken));
        taken[*wheel] = true;
    }
}

void readPatches(const QSettings& settings, const QString& settingsFile, const QString& assetsDir,
                 Preferences& p)
{
    // Built only when a port asks for another set than General MIDI, since building it scans
    // folders and may read many files, and then shared by all four ports.
    std::optional<tavlo::PatchCatalogue> catalogue;
    // Remembers the failure, so that the remaining ports do not repeat the attempt.
    bool catalogueFailed = false;
    for (int port = 0; port < 4; ++port) {
        const QString stored =
            settings.value(QStringLiteral("Playback/Patch%1").arg(port + 1), generalMidi).toString();
        QString chosen = generalMidi;
        if (stored != generalMidi) {
            if (!catalogue && !catalogueFailed) {
                try {
                    // An empty assetsDir stands for the program's own assets folder.
                    catalogue = tavlo::patchCatalogue(
                        assetsDir.isEmpty() ? tavlo::assetsDirectory() : assetsDir, settingsFile);
                } catch (const std::exception&) {
                    // Without a catalogue no other set can be confirmed.
                    catalogueFailed = true;
                }
            }
            // A set that is no longer in the catalogue, or cannot be looked up, falls back to
            // General MIDI, so the result names only known sets.
            if (catalogue && catalogue->find(stored))
                chosen = stored;
        }
        p.playbackPatches[port] = chosen;
    }
}

}  // namespace

Preferences loadPreferences(const QString& settingsFile, const QString& assetsDir)
{
    Preferences p;
    // A second, untouched copy supplies the fallbacks while p is being overwritten.
    const Preferences defaults;
    const QSettings settings(settingsFile, QSettings::IniFormat);

    for (int role = 0; role < tavlo::scoreTextRoleCount; ++role) {
        tavlo::ScoreTextStyle& style = p.scoreFonts[role];
        style.family = settings.value(fontKey(role), style.family).toString();
        style.pointSize = readPointSize(settings, fontKey(role, "Size"));
        style.bold = readTriState(settings, fontKey(role, "Bold"), style.bold);
        style.italic = readTriState(settings, fontKey(role, "Italic"), style.italic);
        const QVariant color = settings.value(fontKey(role, "Color"));
        // Unlike readColor, text that does not parse replaces the default with an invalid colour.
        // Saving writes an invalid colour as empty text, so "no colour" survives a round trip.
        if (color.isValid())
            style.color = QColor::fromString(color.toString());
    }

    // For stored text, toBool takes "false", "0" and empty text as false and anything else as
    // true.
    for (const BoolKey& k : boolKeys)
        p.*k.field = settings.value(key(k.key), defaults.*k.field).toBool();
    for (const IntKey& k : intKeys)
        p.*k.field = readClamped(settings, key(k.key), defaults.*k.field, k.low, k.high);
    for (const TextKey& k : textKeys)
        p.*k.field = settings.value(key(k.key), defaults.*k.field).toString();
    // Each member still holds its default here, and readColor leaves it alone when the key is
    // absent or unreadable.
    for (const ColorKey& k : colorKeys)
        readColor(settings, key(k.key), p.*k.field);

    p.appearance = readChoice(settings, QStringLiteral("View/Appearance"), defaults.appearance,
                              {"Light", "Dark", "System"});
    p.layout = readChoice(settings, QStringLiteral("View/Layout"), defaults.layout,
                          {"Page", "Parchment", "Vertical", "Horizontal", "PianoRoll"});

    // The first device has the key without a number, in textKeys; indexes 0 to 2 here are
    // "Playback/Device2" to "Playback/Device4".
    for (int i = 0; i < 3; ++i)
        p.playbackDevices[i] =
            settings.value(QStringLiteral("Playback/Device%1").arg(i + 2), defaults.playbackDevices[i])
                .toString();
    for (int i = 0; i < 4; ++i)
        p.playbackDelays[i] = readClamped(settings, QStringLiteral("Playback/Delay%1").arg(i + 1),
                                          defaults.playbackDelays[i], -500, 500);
    // These keys count from 0, while the patch and delay keys count from 1. The velocity starts at
    // 1 because a MIDI note-on with velocity 0 means note-off.
    for (int i = 0; i < 2; ++i) {
        p.metronomeNotes[i] = readClamped(settings, QStringLiteral("Metronome/Note%1").arg(i),
                                          defaults.metronomeNotes[i], 0, 127);
        p.metronomeVelocities[i] = readClamped(settings, QStringLiteral("Metronome/Velocity%1").arg(i),
                                               defaults.metronomeVelocities[i], 1, 127);
    }

    p.zoom = readZoom(settings, defaults.zoom);
    const long long iconSize = readInteger(settings, QStringLiteral("View/IconSize"), defaults.iconSize);
    // Other sizes go to 20, not to the nearest permitted one: 24 gives 20. The test uses the
    // 64-bit value, so a huge number cannot wrap into a valid size.
    p.iconSize = (iconSize == 16 || iconSize == 20 || iconSize == 25) ? int(iconSize) : 20;

    // The older switch only supplies the default for the mode key, so a stored mode wins over it.
    // Any mode text other than "Fixed" means automatic.
    const bool concertPitch = settings.value(QStringLiteral("View/AlwaysConcertPitch"), false).toBool();
    p.fixedTransposition =
        settings
            .value(QStringLiteral("View/ScoreTranspositionMode"),
                   concertPitch ? QStringLiteral("Fixed") : QStringLiteral("Automatic"))
            .toString() == QLatin1String("Fixed");

    // Tablature and standard notation must not both be hidden, so hiding the notation forces the
    // tablature to show. This reads hideStandardNotation and therefore has to follow the loop over
    // boolKeys.
    p.hideTab = p.hideStandardNotation
                    ? false
                    : settings.value(QStringLiteral("View/HideTab"), defaults.hideTab).toBool();

    // The older contrast keys act as fallbacks for the opacity keys, with 15 and 25 when neither
    // is stored. They are bounded only to fit the int parameter; the range 0 to 100 is applied
    // below, so a contrast of 150 without an opacity gives 100.
    const int keyContrast = int(std::clamp<long long>(
        readInteger(settings, QStringLiteral("PianoRoll/KeyStripeContrast"), 15), INT_MIN, INT_MAX));
    const int scaleContrast = int(std::clamp<long long>(
        readInteger(settings, QStringLiteral("PianoRoll/ScaleStripeContrast"), 25), INT_MIN, INT_MAX));
    p.keyStripeOpacity = readClamped(settings, QStringLiteral("PianoRoll/KeyStripeOpacity"), keyContrast, 0, 100);
    p.scaleStripeOpacity =
        readClamped(settings, QStringLiteral("PianoRoll/ScaleStripeOpacity"), scaleContrast, 0, 100);

    // Must follow the loop over intKeys, which reads and bounds the four wheel values.
    makeWheelsUnique(p);
    readPatches(settings, settingsFile, assetsDir, p);
    return p;
}

bool savePreferences(const Preferences& p, const QString& settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);

    for (int role = 0; role < tavlo::scoreTextRoleCount; ++role) {
        const tavlo::ScoreTextStyle& style = p.scoreFonts[role];
        settings.setValue(fontKey(role), style.family);
        settings.setValue(fontKey(role, "Size"), style.pointSize);
        settings.setValue(fontKey(role, "Bold"), style.bold);
        settings.setValue(fontKey(role, "Italic"), style.italic);
        // The name of an invalid colour would be "#000000" and come back as black, so empty text
        // is written instead.
        settings.setValue(fontKey(role, "Color"), style.color.isValid() ? style.color.name() : QString());
    }

    for (const BoolKey& k : boolKeys)
        settings.setValue(key(k.key), p.*k.field);
    // Written on its own because the table leaves it out.
    settings.setValue(QStringLiteral("View/HideTab"), p.hideTab);
    for (const IntKey& k : intKeys)
        settings.setValue(key(k.key), p.*k.field);
    for (const TextKey& k : textKeys)
        settings.setValue(key(k.key), p.*k.field);
    // name() gives "#rrggbb", so any transparency of these colours is not stored.
    for (const ColorKey& k : colorKeys)
        settings.setValue(key(k.key), (p.*k.field).name());

    settings.setValue(QStringLiteral("View/Appearance"), p.appearance);
    settings.setValue(QStringLiteral("View/Layout"), p.layout);
    for (int i = 0; i < 4; ++i) {
        settings.setValue(QStringLiteral("Playback/Patch%1").arg(i + 1), p.playbackPatches[i]);
        settings.setValue(QStringLiteral("Playback/Delay%1").arg(i + 1), p.playbackDelays[i]);
    }
    for (int i = 0; i < 3; ++i)
        settings.setValue(QStringLiteral("Playback/Device%1").arg(i + 2), p.playbackDevices[i]);
    for (int i = 0; i < 2; ++i) {
        settings.setValue(QStringLiteral("Metronome/Note%1").arg(i), p.metronomeNotes[i]);
        settings.setValue(QStringLiteral("Metronome/Velocity%1").arg(i), p.metronomeVelocities[i]);
    }
    settings.setValue(QStringLiteral("View/Zoom"), p.zoom);
    settings.setValue(QStringLiteral("View/IconSize"), p.iconSize);
    // Stored as a word, the same one that loading compares with.
    settings.setValue(QStringLiteral("View/ScoreTranspositionMode"),
                      p.fixedTransposition ? QStringLiteral("Fixed") : QStringLiteral("Automatic"));
    settings.setValue(QStringLiteral("PianoRoll/KeyStripeOpacity"), p.keyStripeOpacity);
    settings.setValue(QStringLiteral("PianoRoll/ScaleStripeOpacity"), p.scaleStripeOpacity);

    // The replacements have been written above, so dropping the older keys loses nothing and keeps
    // them from acting as fallbacks again.
    for (const char* obsolete : obsoleteKeys)
        settings.remove(key(obsolete));
    // Writes the file now. Left to the destructor, the write would happen after the status was
    // read, and a failure would go unreported.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
