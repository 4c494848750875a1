/*
 * Recolours bitmap icons at paint time, draws two vector icons and decorates dialog buttons, all
 * behind QIconEngine so that callers handle plain QIcon values. For a bitmap, themedIcon picks a
 * tone from the file name and wraps the loaded icon in an engine, whose paint asks its own pixmap
 * for a silhouette filled with the colour from iconTint. The vector engines go the other way
 * round: their pixmap clears a canvas and calls their paint. installDialogIcons needs an existing
 * application object; after that, the event filter works on each Show event of a dialog.
 */
#include "shell/icons.h"

#include "shell/assets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QVariant>

namespace tavlo::theme {

namespace {

// These values carry no alpha byte; QColor built from a QRgb ignores alpha and is opaque, so
// 0x919499 is solid.
constexpr QRgb disabledTint = 0x919499;
constexpr QRgb positiveTint = 0x20b54b;
constexpr QRgb negativeTint = 0xe03337;
constexpr QRgb neutralLightTint = 0x183761;
constexpr QRgb noSignColour = 0xd72d23;
constexpr int noSignDisabledAlpha = 100;

bool applicationIsDark()
{
    // A palette needs a QGuiApplication. With a console application, or with none at all, the
    // answer is "light" instead of a palette look-up.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // Lightness runs from 0 to 255, so a window colour of #202020 (lightness 32) counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QPixmap transparentPixmap(const QSize& size)
{
    QPixmap pixmap(size);
    // A new QPixmap has undefined contents, so it must be cleared before anything with
    // transparency is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

int iconTone(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    auto is = [&name](const char* text) { return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    auto startsWith = [&name](const char* text) { return name.startsWith(QLatin1String(text), Qt::CaseInsensitive); };
    // The exception compares the whole file name: "Sound_PlayLooped.png" fails here, matches
    // nothing below and ends up neutral, while another extension after the same stem would still
    // be positive.
    if ((startsWith("Sound_Play") && !is("Sound_PlayLooped.png")) || is("Yes.png") || is("OK.png"))
        return PositiveTone;
    if (startsWith("Sound_Stop") || is("No.png") || is("Cancel.png"))
        return NegativeTone;
    return NeutralTone;
}

QColor iconTint(int tone, bool disabled)
{
    // Disabled wins over the tone, so all disabled icons share one grey.
    if (disabled)
        return QColor(disabledTint);
    switch (tone) {
    case PositiveTone:
        return QColor(positiveTint);
    case NegativeTone:
        return QColor(negativeTint);
    default:
        return applicationIsDark() ? QColor(Qt::white) : QColor(neutralLightTint);
    }
}

QIcon flatIcon(const QIcon& icon, int tone)
{
    if (icon.isNull())
        return icon;
    // The QIcon takes ownership of the engine.
    return QIcon(new FlatIconEngine(icon, tone));
}

QIcon themedIcon(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return QIcon();
    // A missing or unreadable file gives a null icon rather than an icon
    // that paints nothing.
    QImageReader reader(path);
    if (!reader.canRead())
        return QIcon();
    return flatIcon(QIcon(path), iconTone(path));
}

QIcon noDialogIcon()
{
    // The icon owns its engine for the life of the process; callers get cheap copies that share
    // it.
    static const QIcon icon(new NoDialogIcon());
    return icon;
}

void installDialogIcons()
{
    QCoreApplication* app = QCoreApplication::instance();
    // The property stops a second call from adding another filter, which would set each icon
    // twice. It lives on the application object, as does the filter, its child, so both go away
    // with it.
    if (!app || app->property("TavloDialogIcons").toBool())
        return;
    app->installEventFilter(new DialogIcons(app));
    app->setProperty("TavloDialogIcons", true);
}

// --- FlatIconEngine ------------------------------------------------------------

FlatIconEngine::FlatIconEngine(const QIcon& icon, int iconTone)
    : source(icon)
    , tone(iconTone)
{
}

FlatIconEngine::~FlatIconEngine() = default;

void FlatIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // QRect's right edge is left + width - 1, so a width of 0 gives right < left and is skipped,
    // while a width of 1 is still drawn.
    if (rect.right() < rect.left() || rect.bottom() < rect.top())
        return;
    const QPixmap tinted = pixmap(rect.size(), mode, state);
    if (tinted.isNull())
        return;
    // A QIcon may return a smaller pixmap than requested, or one with more device pixels, so the
    // whole pixmap is scaled onto the whole rectangle.
    painter->drawPixmap(QRectF(rect), tinted, QRectF(tinted.rect()));
}

QPixmap FlatIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    const bool disabled = mode == QIcon::Disabled;
    // The source is asked for its normal look even when disabled: the tint alone shows that state,
    // and a greyed version made by the style would be wasted work.
    const QPixmap original = source.pixmap(size, disabled ? QIcon::Normal : mode, state);
    if (original.isNull())
        return original;
    // SourceIn below reads the alpha already in the image, so the format must have an alpha
    // channel.
    QImage image = original.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is moved from; a painter must not
        // outlive its device's contents.
        QPainter painter(&image);
        // SourceIn keeps the fill colour only as far as the destination is opaque: a pixel of
        // alpha 128 becomes the tint at alpha 128, whatever its colour was, and a clear pixel
        // stays clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), iconTint(tone, disabled));
    }
    return QPixmap::fromImage(std::move(image));
}

QIconEngine* FlatIconEngine::clone() const
{
    return new FlatIconEngine(source, tone);
}

// --- NoDialogIcon ----------------------------------------------------------------

void NoDialogIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so the sign stays round in an oblong rectangle.
    const double s = std::min(rect.width(), rect.height());
    const QPoint centre((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    const double diameter = 0.74 * s;
    // All measures are fractions of the side. In a 100 x 100 rectangle at the origin the centre is
    // 49, the circle runs from 12.5 to 86.5, and the pen of width 14 puts ink from 5.5 to 93.5,
    // inside the rectangle.
    const QRectF circle(centre.x() + 0.5 - 0.37 * s, centre.y() + 0.5 - 0.37 * s, diameter, diameter);
    QColor colour(noSignColour);
    if (mode == QIcon::Disabled)
        colour.setAlpha(noSignDisabledAlpha);
    painter->setPen(QPen(colour, 0.14 * s, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    // The caller's painter may have a brush set, which would fill the circle.
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle);
    // (1 - 1/sqrt(2)) of the radius: both ends of the bar lie on the circle.
    const double k = 0.2928932188134524 * diameter / 2;
    painter->drawLine(QPointF(circle.left() + k, circle.top() + k), QPointF(circle.right() - k, circle.bottom() - k));
    painter->restore();
}

QPixmap NoDialogIcon::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap result = transparentPixmap(size);
    // An empty size gives a null pixmap, on which a painter cannot be opened.
    if (result.isNull())
        return result;
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
}

QIconEngine* NoDialogIcon::clone() const
{
    return new NoDialogIcon();
}

// --- DialogIcons -----------------------------------------------------------------

bool DialogIcons::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of all objects in the application, so the cheap type test comes
    // first.
    if (event->type() != QEvent::Show)
        return QObject::eventFilter(watched, event);
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog)
        return QObject::eventFilter(watched, event);
    // The folder name is appended directly, so assetsDirectory() has to end with a separator.
    const QString prefix = assetsDirectory() + QStringLiteral("icons/");
    // The search is recursive, so boxes nested in other widgets are found too. It runs again on
    // every show, which picks up buttons added in between.
    const QList<QDialogButtonBox*> boxes = dialog->findChildren<QDialogButtonBox*>();
    for (QDialogButtonBox* box : boxes) {
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* button : buttons) {
            if (button->property("TavloPreserveDialogIcon").toBool())
                continue;
            switch (box->buttonRole(button)) {
            case QDialogButtonBox::AcceptRole:
            case QDialogButtonBox::ApplyRole:
                button->setIcon(themedIcon(prefix + QStringLiteral("OK.png")));
                break;
            case QDialogButtonBox::RejectRole:
                button->setIcon(themedIcon(prefix + QStringLiteral("Cancel.png")));
                break;
            case QDialogButtonBox::DestructiveRole:
                // Wrapping the sign in a flat icon keeps only its shape: here it takes the
                // negative tint, and grey when disabled, instead of its own red and its
                // translucent disabled look.
                button->setIcon(flatIcon(noDialogIcon(), NegativeTone));
                break;
            case QDialogButtonBox::YesRole:
                button->setIcon(themedIcon(prefix + QStringLiteral("Yes.png")));
                break;
            case QDialogButtonBox::NoRole:
                button->setIcon(themedIcon(prefix + QStringLiteral("No.png")));
                break;
            default:
                break;
            }
        }
    }
    // The base class returns false, so the dialog still receives its Show event.
    return QObject::eventFilter(watched, event);
}

}  // namespace tavlo::theme

namespace tavlo {

CustomColorIconEngine::CustomColorIconEngine(const QColor& swatch)
    : colour(swatch)
{
}

void CustomColorIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    painter->save();
    const QPalette palette = QGuiApplication::palette();
    const QColor frame =
        palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::Text);
    painter->setPen(QPen(frame, 1, Qt::SolidLine));
    // An invalid colour leaves the inside unpainted, so the background shows behind the question
    // mark.
    painter->setBrush(colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush));
    painter->drawRect(rect.left() + 1, rect.top() + 1, rect.width() - 2, rect.height() - 2);
    if (!colour.isValid()) {
        QFont font = QGuiApplication::font();
        // The text follows the height with a floor: 16 pixels give a 13 pixel font, 10 pixels give
        // 8. Without the floor a tiny rectangle would ask for a size of zero or less, which Qt
        // rejects.
        font.setPixelSize(std::max(8, rect.height() - 3));
        painter->setFont(font);
        painter->drawText(rect, Qt::AlignCenter, QStringLiteral("?"));
    }
    painter->restore();
}

QPixmap CustomColorIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap result(size);
    result.fill(Qt::transparent);
    // Filling a null pixmap does nothing, so the test may follow the fill; it must precede the
    // painter.
    if (result.isNull())
        return result;
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
}

QIconEngine* CustomColorIconEngine::clone() const
{
    return new CustomColorIconEngine(colour);
}

}  // namespace tavlo
