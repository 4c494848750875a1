/*
 * Turns the song's header and footer texts into positioned blocks with finished line layouts. Both
 * page functions fetch text by element number, look up its font, and pass it to layoutTextBlock,
 * which wraps it and measures its height. The header runs downwards, each block's bottom giving
 * the next one's top, while the footer places its blocks side by side at one height.
 */
#include "view/pageheader.h"

#include "score/headerfooter.h"
#include "shell/textstyles.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tavlo {

namespace {

constexpr double creditGap = 7.559055328369141;   // 2 mm
constexpr double creditAfter = 11.338582992553711;  // 3 mm

QFont elementFont(int element)
{
    return scoreFont(headerElementRole(element), false, false, headerElementSize(element));
}

// Converts points to units at 96 per inch, so 12 points become 16. A style without a positive
// point size uses the element's default size.
double headerLineSize(int element)
{
    const double p = scoreTextStyles[headerElementRole(element)].pointSize;
    return p > 0 ? p * 96.0 / 72.0 : headerElementSize(element);
}

}  // namespace

// Indexes outside 0 to 8 are clamped to the nearest end. The order of this table must match the
// one in headerElementSize, as both use the same element numbers.
int headerElementRole(int element)
{
    static const int roles[] = {TitleRole,   SubtitleRole, HeadingsRole,      HeadingsRole,   CreditsRole,
                                CreditsRole, CreditsRole,  CopyrightTextRole, PageNumbersRole};
    return roles[std::clamp(element, 0, 8)];
}

double headerElementSize(int element)
{
    static const double sizes[] = {35.90550994873047, 17.00787353515625,  17.00787353515625,
                                   17.00787353515625, 13.228346824645996, 13.228346824645996,
                                   13.228346824645996, 10.204724311828613, 11.338582992553711};
    return sizes[std::clamp(element, 0, 8)];
}

// Only kind 0 is kept on one line and squeezed to fit; other kinds wrap and may grow to several
// lines. The returned rect keeps the given width and takes its height from the lines laid out.
HeaderItem layoutTextBlock(int kind, const QString& text, const QFont& font, int alignment, double x, double y,
                           double width, double lineSize)
{
    HeaderItem item;
    item.element = kind;
    item.role = headerElementRole(kind);
    item.font = font;
    item.alignment = alignment;
    if (lineSize <= 0)
        lineSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    QString body = text;
    if (kind >= 4 && kind <= 6)
        item.scaleY = 1.06;
    if (kind == 0) {
        body.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        const double textWidth = std::max(1.0, QFontMetricsF(font).horizontalAdvance(body) + 2);
        // Narrowing stops at 0.8, and the rest comes from a smaller font. For width 600 and text
        // 1000 wide, fit is 0.6, scaleX 0.8, and a line size of 40 becomes 30.
        const double fit = std::min(width / textWidth, 1.0);
        item.scaleX = std::max(fit, 0.8);
        if (fit < 0.8) {
            lineSize = fit / 0.8 * lineSize;
            item.font.setPixelSize(std::max(1, static_cast<int>(std::floor(lineSize))));
        }
    } else {
        // The pair is replaced first, otherwise it would turn into two breaks. QTextLayout starts
        // a new line at U+2028 but not at a plain newline.
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        body.replace(QLatin1Char('\n'), QChar(0x2028));
    }
    item.text = kind == 0 ? body : text;
    Qt::Alignment align = alignment == 1 ? Qt::AlignLeft : alignment == 2 ? Qt::AlignRight : Qt::AlignHCenter;
    QTextOption option(align);
    option.setWrapMode(kind == 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto layout = std::make_shared<QTextLayout>(body, item.font);
    layout->setTextOption(option);
    layout->beginLayout();
    double lineTop = 0;
    // Lines are laid out before horizontal scaling: width 600 at scaleX 0.8 gives 750, which
    // shrinks back to 600.
    const double lineWidth = std::max(width / item.scaleX, 1.0);
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, lineTop));
        // Line pitch depends on lineSize, not on the font's own height: two lines of size 20 take
        // 44 units before scaleY.
        lineTop += 1.1 * lineSize;
    }
    layout->endLayout();
    item.layout = std::move(layout);
    item.lineSize = lineSize;
    item.rect = QRectF(x, y, width, lineTop * item.scaleY);
    return item;
}

PageHeader layoutPageHeader(const Json& song, double x, double y, double width)
{
    PageHeader out;
    auto block = [&](int element, const QString& text, int alignment, double bx, double by, double w) {
        HeaderItem item = layoutTextBlock(element, text, elementFont(element), alignment, bx, by, w,
                                          headerLineSize(element));
        const double bottom = item.rect.bottom();
        out.items.push_back(std::move(item));
        return bottom;
    };
    for (int element = 0; element < 4; ++element) {
        const QString text = headerFooterText(song, element, 1, 1);
        if (text.isEmpty())
            continue;
        // The extra 1 mm is added only ahead of a text that exists, so empty elements leave no
        // gap.
        if (element >= 2)
            y += 3.7795276641845703;
        y = block(element, text, 4, x, y, width);
    }
    const QString t4 = headerFooterText(song, 4, 1, 1);
    const QString t5 = headerFooterText(song, 5, 1, 1);
    const QString t6 = headerFooterText(song, 6, 1, 1);
    // Element 6 takes precedence: when it has text, elements 4 and 5 are not laid out.
    if (!t6.isEmpty()) {
        y += creditGap;
        y = block(6, t6, 2, x, y, width) + creditAfter;
    } else if (!t4.isEmpty() || !t5.isEmpty()) {
        const double y4 = y + creditGap;
        double w = width;
        if (!t4.isEmpty()) {
            if (!t5.isEmpty())
                w = 0.5 * (width - 18);
            y = std::max(block(4, t4, 1, x, y4, w), y4);
        } else {
            y = y4;
        }
        if (t5.isEmpty())
            y += creditAfter;
        else
            y = std::max(block(5, t5, 2, x + width - w, y4, w), y) + creditAfter;
    }
    out.bottom = y;
    return out;
}

QList<HeaderItem> layoutPageFooter(const Json& song, int page, int pages, const QRectF& pageRect, double marginLeft,
                                   double marginRight, double marginBottom)
{
    QList<HeaderItem> out;
    const double footerTop = pageRect.y() + pageRect.height() - marginBottom;
    const double contentWidth = pageRect.width() - marginLeft - marginRight;
    const QString pageText = headerFooterText(song, 8, page + 1, pages);
    // The page number gets a fifth of the content width but at least 80: 140 of 700.
    const double side = pageText.isEmpty() ? 0.0 : std::max(80.0, 0.2 * contentWidth);
    if (pageText.isEmpty() && page > 0)
        return out;
    if (page == 0) {
        const QString copyright = headerFooterText(song, 7, 1, 1);
        if (!copyright.isEmpty()) {
            const double w = std::max(80.0, contentWidth - 2 * side - 12);
            out.push_back(layoutTextBlock(7, copyright, elementFont(7), 4, marginLeft + 0.5 * (contentWidth - w),
                                          footerTop, w, 0));
        }
    }
    if (!pageText.isEmpty())
        out.push_back(layoutTextBlock(8, pageText, elementFont(8), 2, marginLeft + contentWidth - side, footerTop,
                                      side, 0));
    return out;
}

}  // namespace tavlo
