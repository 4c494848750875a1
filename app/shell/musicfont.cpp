/*
 * Loads a font file into Qt's application fonts and returns the first family name it provides.
 */
#include "shell/musicfont.h"

#include "shell/assets.h"

#include <QFontDatabase>
#include <QStringList>

namespace tavlo::theme {

QString registerMusicFontFile(const QString& path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QString musicFontFamily()
{
    // A failure is remembered as well: the empty name stays and the file is not tried again.
    static const QString family = registerMusicFontFile(assetsDirectory() + QStringLiteral("Tavlo.ttf"));
    return family;
}

}  // namespace tavlo::theme
