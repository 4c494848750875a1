#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <functional>

class QPainter;

namespace tavlo {

// One text role of the score page: title block, lyrics, beat texts, tempo
// marks and so on. Unset values fall back to what the drawing code asks for.
struct ScoreTextStyle {
    QString family;          // empty: not set
    double pointSize = 0.0;  // 0: not set (the preferences clamp it to 0..72)
    int bold = -1;           // -1 not set, 0 normal, 1 bold
    int italic = -1;         // -1 not set, 0, 1
    QColor color;            // invalid: not set
};
using ScoreFontSetting = ScoreTextStyle;

// Static description of one role: settings key, label and default flags.
struct ScoreTextRole {
    const char* key;
    const char* label;
    bool bold;
    bool italic;
};

inline constexpr int scoreTextRoleCount = 15;
// The role index that stands for "no style" (plain default font).
inline constexpr int noScoreTextRole = 15;

enum ScoreTextRoleIndex : int {
    TitleRole = 0,
    SubtitleRole,
    HeadingsRole,
    CreditsRole,
    LyricsRole,
    BeatTextRole,
    MarkersRole,
    TempoMarkRole,
    TempoChangeRole,
    TrackNamesRole,
    BarNumbersRole,
    ChordNamesRole,
    TuningLabelsRole,
    CopyrightTextRole,
    PageNumbersRole,
};

inline constexpr std::array<ScoreTextRole, scoreTextRoleCount> scoreFontRoles{{
    {"Title", "Title", false, false},
    {"Subtitle", "Subtitle", false, false},
    {"Headings", "Artist and album", false, false},
    {"Credits", "Music / lyrics by", false, false},
    {"Lyrics", "Lyrics", false, false},
    {"BeatText", "Text (T)", false, false},
    {"Markers", "Section markers", true, false},
    {"TempoMark", "Tempo markings", true, false},
    {"TempoChange", "Tempo changes", false, true},
    {"TrackNames", "Track names", true, false},
    {"BarNumbers", "Bar numbers", false, false},
    {"ChordNames", "Chord names", false, false},
    {"TuningLabels", "Tuning labels", false, false},
    {"CopyrightText", "Copyright", false, false},
    {"PageNumbers", "Page numbers", false, false},
}};

using ScoreTextStyles = std::array<ScoreTextStyle, scoreTextRoleCount>;

// The 15 entries in role order as a fresh program (and a fresh preferences
// record) has them: empty family, size 0, the role's own bold and italic,
// an invalid colour.
ScoreTextStyles defaultScoreTextStyles();

// The process-wide table read by layout and painting; written on the GUI
// thread only, when the preferences are applied.
extern ScoreTextStyles scoreTextStyles;
inline ScoreTextStyles& scoreFonts = scoreTextStyles;

inline constexpr const char* defaultScoreFontFamily = "Times New Roman";

// Copies the preferences' 15 styles over the process-wide table (the main
// window does this whenever it applies the preferences).
void applyScoreTextStyles(const ScoreTextStyles& styles);

// Pages painted on pool threads read the table. Whoever starts such painting
// registers how to wait for it (null when it has ended); every write of the
// table on the GUI thread first waits for it, applyScoreTextStyles included.
void setScoreTextStylesReaders(std::function<void()> waitUntilDone);
void waitForScoreTextStylesReaders();

// Font of a role; bold, italic and pixelSize are the caller's defaults.
QFont scoreFont(int role, bool bold, bool italic, double pixelSize);

// The family a role draws with ("Times New Roman" when unset or role 15).
QString scoreFontFamily(int role);

}  // namespace tavlo
