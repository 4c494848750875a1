#pragma once

#include <QString>

namespace tavlo {

// The "assets/" folder inside `directory` (ending in a slash).
QString assetsDirectoryFor(const QString& directory);

// The program's shipped-data folder: the application directory's "assets/".
QString assetsDirectory();

}  // namespace tavlo
