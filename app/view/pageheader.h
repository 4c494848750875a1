#pragma once

// Header and footer text blocks of a score page.

#include "model/json.h"
#include "view/layoutrecords.h"

#include <QFont>
#include <QList>
#include <QString>

namespace tavlo {

// Text style and default size (layout units) of header element 0..8.
int headerElementRole(int element);
double headerElementSize(int element);

// One wrapped, aligned block; lineSize <= 0 means the font's pixel size.
HeaderItem layoutTextBlock(int kind, const QString& text, const QFont& font, int alignment, double x, double y,
                           double width, double lineSize);

struct PageHeader {
    QList<HeaderItem> items;
    double bottom = 0.0;
};

// Title, subtitle, artist, album and the credits of the first page.
PageHeader layoutPageHeader(const Json& song, double x, double y, double width);

// The footer of page `page` (0-based) of `pages`: the copyright line on the
// first page and the page number on every page.
QList<HeaderItem> layoutPageFooter(const Json& song, int page, int pages, const QRectF& pageRect, double marginLeft,
                                   double marginRight, double marginBottom);

}  // namespace tavlo
