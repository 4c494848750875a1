/*
 * Holds the process-wide table of text styles and turns a role plus the caller's defaults into a
 * QFont. Painting on other threads is guarded by one registered wait callback, which runs before
 * the table is overwritten. Roles outside the table, such as 15, skip it and get the default
 * family with the caller's own values.
 */
#include "shell/textstyles.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavlo {

ScoreTextStyles defaultScoreTextStyles()
{
    ScoreTextStyles styles;
    for (int i = 0; i < scoreTextRoleCount; ++i) {
        styles[i].bold = scoreFontRoles[i].bold ? 1 : 0;
        styles[i].italic = scoreFontRoles[i].italic ? 1 : 0;
    }
    return styles;
}

ScoreTextStyles scoreTextStyles = defaultScoreTextStyles();

namespace {
std::function<void()> stylesReaders;
}

void setScoreTextStylesReaders(std::function<void()> waitUntilDone)
{
    stylesReaders = std::move(waitUntilDone);
}

void waitForScoreTextStylesReaders()
{
    // The callback is cleared before it runs, so one registration is waited for once, and a nested
    // or later call finds nothing to do.
    if (stylesReaders)
        std::exchange(stylesReaders, nullptr)();
}

void applyScoreTextStyles(const ScoreTextStyles& styles)
{
    waitForScoreTextStylesReaders();
    scoreTextStyles = styles;
}

static bool isStyledRole(int role)
{
    return role >= 0 && role < scoreTextRoleCount;
}

QString scoreFontFamily(int role)
{
    if (isStyledRole(role) && !scoreTextStyles[role].family.isEmpty())
        return scoreTextStyles[role].family;
    return QString::fromLatin1(defaultScoreFontFamily);
}

QFont scoreFont(int role, bool bold, bool italic, double pixelSize)
{
    QFont font(scoreFontFamily(role));
    const bool styled = isStyledRole(role);
    const ScoreTextStyle* style = styled ? &scoreTextStyles[role] : nullptr;

    double size = pixelSize;
    // Points become pixels at 96 per inch: 12 pt gives 12 * 96 / 72 = 16 pixels, whatever
    // pixelSize was.
    if (style && style->pointSize > 0)
        size = style->pointSize * 96.0 / 72.0;
    // Half away from zero, and never below one pixel (NaN counts as too small).
    double rounded = std::round(size);
    if (!(rounded >= 1.0))
        rounded = 1.0;
    // The cap keeps a huge or infinite size within int before the cast.
    font.setPixelSize(static_cast<int>(std::min(rounded, 100000.0)));

    bool useBold = bold;
    bool useItalic = italic;
    if (style) {
        useBold = style->bold < 0 ? bold : style->bold != 0;
        useItalic = style->italic >= 0 ? style->italic != 0 : italic;
    }
    font.setWeight(useBold ? QFont::Bold : QFont::Normal);
    font.setItalic(useItalic);
    return font;
}

}  // namespace tavlo
