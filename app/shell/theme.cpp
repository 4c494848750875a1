/*
 * Builds the light or dark palette, derives the scroll-bar colours from it, and writes the same
 * colours into a style-sheet template as fixed text. A theme change flows from a palette through
 * applicationStyleSheet and scrollBarPalette to the application and its existing widgets, all
 * within applyApplicationTheme. The template survives between calls in a property of the
 * application object, so the first call has to bring it and later ones may pass an empty text.
 * Light and dark are told apart by the lightness of the Window colour alone.
 */
#include "shell/theme.h"

#include <QApplication>
#include <QColor>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleHints>
#include <QVariant>
#include <QWidget>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include <utility>

namespace tavlo::theme {

namespace {

constexpr const char* templateProperty = "TavloThemeTemplate";
constexpr int darkLightnessLimit = 128;  // a Window lightness below this is dark

void setAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& colour)
{
    palette.setColor(QPalette::All, role, colour);
}

// The name has the form #rrggbb and drops any alpha, which suits the opaque colours of the theme.
QString colourName(const QPalette& palette, QPalette::ColorGroup group, QPalette::ColorRole role)
{
    return palette.color(group, role).name();
}

}  // namespace

QString styleSheetTemplate()
{
    // Where a rule spans two lines there is no comma between its literals, so they form one array
    // element. A comma there would split the rule and change the number of entries. The fixed
    // colours, such as #386995, look the same in both themes; only the palette(...) terms follow
    // the theme.
    static const char* const rules[] = {
        "QMenuBar { background: palette(window); color: palette(window-text); }",
        "QMenuBar::item { background: transparent; padding: 3px 7px; }",
        "QMenuBar::item:selected { background: palette(highlight); color: palette(highlighted-text); }",
        "QMenuBar::item:pressed { background: palette(highlight); color: palette(highlighted-text); }",
        "QToolBar { background: palette(window); color: palette(window-text); spacing: 1px; padding: 0px 2px; "
        "border: 0px; }",
        "QToolButton { padding: 2px 3px; border: 1px solid transparent; border-radius: 3px; }",
        "QToolButton[popupMode=\"2\"] { padding-left: 2px; padding-right: 14px; }",
        "QToolButton[popupMode=\"1\"] { padding-left: 2px; padding-right: 0px; }",
        "QToolButton::menu-button { subcontrol-origin: border; subcontrol-position: center right; width: 14px; "
        "border: none; background: palette(window); border-top-right-radius: 3px; border-bottom-right-radius: 3px; }",
        "QToolButton::menu-arrow { width: 8px; height: 6px; }",
        "QToolButton#KeyboardDisplayMode { padding-top: 0px; padding-bottom: 0px; }",
        "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: center right; right: 3px; "
        "width: 7px; height: 5px; }",
        "QToolButton:hover { background: rgba(75,140,205,45); border-color: rgba(75,140,205,120); }",
        "QToolButton:checked { background: rgba(75,140,205,65); border-color: rgba(75,140,205,160); }",
        "QComboBox { background: palette(button); color: palette(button-text); }",
        "QComboBox QAbstractItemView { background: palette(base); color: palette(text); "
        "selection-background-color: palette(highlight); selection-color: palette(highlighted-text); }",
        "QMenu { background: palette(base); color: palette(text); border: 1px solid palette(mid); padding: 4px; }",
        "QMenu::item:disabled { color: palette(mid); }",
        "QMenu::item { padding: 5px 25px 5px 22px; }",
        "QMenu::item:selected { background: #386995; color: white; border-radius: 3px; }",
    };
    QStringList joined;
    for (const char* rule : rules)
        joined << QString::fromLatin1(rule);
    return joined.join(QLatin1Char(' '));
}

QPalette buildPalette(bool dark)
{
    // Starting from the style's palette gives the roles missing from the table below a usable
    // colour.
    QPalette palette = QApplication::style()->standardPalette();
    struct Entry {
        QPalette::ColorRole role;
        QRgb light;
        QRgb dark;
    };
    static const Entry entries[] = {
        {QPalette::Window, 0xf0f1f3, 0x2b2d30},        {QPalette::WindowText, 0x1e2023, 0xffffff},
        {QPalette::Base, 0xffffff, 0x333539},          {QPalette::AlternateBase, 0xfafafb, 0x2f3135},
        {QPalette::Text, 0x1e2023, 0xffffff},          {QPalette::Button, 0xf0f1f3, 0x42454a},
        {QPalette::ButtonText, 0x1e2023, 0xffffff},    {QPalette::Highlight, 0x386995, 0x386995},
        {QPalette::HighlightedText, 0xffffff, 0xffffff}, {QPalette::Mid, 0xa0a3a8, 0x5f6267},
        {QPalette::Light, 0xffffff, 0x52555a},         {QPalette::Midlight, 0xe3e5e8, 0x46494e},
        {QPalette::Dark, 0x878a8f, 0x191b1e},          {QPalette::Shadow, 0x5a5d62, 0x0e0f11},
    };
    for (const Entry& entry : entries)
        setAllGroups(palette, entry.role, QColor(dark ? entry.dark : entry.light));
    // This has to follow the loop, whose setting for all groups also overwrites the Disabled
    // group. Done earlier, the grey would be lost and disabled text would look enabled.
    const QColor disabledText(0x87, 0x87, 0x87);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

QPalette scrollBarPalette(const QPalette& base)
{
    QPalette palette = base;
    // Above 127 is the exact opposite of isDarkPalette's below 128, as lightness is a whole
    // number. The light Window #f0f1f3 has a lightness of about 241 and the dark #2b2d30 about 45,
    // so both lie far from the limit.
    const bool light = base.color(QPalette::Window).lightness() > 127;
    if (light) {
        setAllGroups(palette, QPalette::Button, QColor(0xbe, 0xc6, 0xd0));
        setAllGroups(palette, QPalette::Mid, QColor(0x91, 0x9b, 0xa8));
        setAllGroups(palette, QPalette::Light, QColor(0xe7, 0xea, 0xef));
        setAllGroups(palette, QPalette::Dark, QColor(0x80, 0x8b, 0x98));
    } else {
        setAllGroups(palette, QPalette::Button, QColor(0x70, 0x74, 0x7c));
        setAllGroups(palette, QPalette::Mid, QColor(0x88, 0x8c, 0x94));
        setAllGroups(palette, QPalette::Light, QColor(0x74, 0x78, 0x7f));
        setAllGroups(palette, QPalette::Dark, QColor(0x52, 0x56, 0x5c));
        // Only the dark variant replaces Base and Window as well; the light one keeps those of the
        // palette passed in.
        setAllGroups(palette, QPalette::Base, QColor(0x24, 0x26, 0x29));
        setAllGroups(palette, QPalette::Window, QColor(0x24, 0x26, 0x29));
    }
    return palette;
}

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < darkLightnessLimit;
}

bool desktopPrefersDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#else
    // The style and platform palettes below need a widget application. Without an instance, or
    // with one of another kind, the cast gives null and the answer is light.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    if (const QPlatformTheme* platform = QGuiApplicationPrivate::platformTheme()) {
        // A platform theme may offer no system palette; control then falls through to the style's
        // standard palette.
        if (const QPalette* palette = platform->palette(QPlatformTheme::SystemPalette))
            return isDarkPalette(*palette);
    }
    return isDarkPalette(QApplication::style()->standardPalette());
#endif
}

QString applicationStyleSheet(QString text, const QPalette& palette)
{
    // Each part starts with a space, because it is joined directly to the text before it. The
    // parts come after the template on purpose: of two rules with equal specificity the later one
    // wins. The QMenu::item padding here, 5px 14px 5px 4px, thus replaces the template's 5px 25px
    // 5px 22px.
    static const char* const appended[] = {
        " QToolButton::menu-button { background: transparent; }",
        " QToolButton#TempoCoefficientButton { padding-left: 3px; padding-right: 14px; }",
        " QComboBox#TrackTuningPreset { background: palette(base); }",
        " QToolBar#Toolbar_Fretboard::handle, QToolBar#Toolbar_Keyboard::handle { image: none; width: 10px; }",
        " QToolBar { margin: 0px; padding: 0px 2px; border: none; } QToolBar QToolButton { padding-top: 0px; "
        "padding-bottom: 0px; } QMainWindow::separator { width: 2px; height: 2px; }",
        " QMenu::item { padding: 5px 14px 5px 4px; }",
        " QMenu::separator { height: 1px; background: #888888; border: none; padding: 0px; margin: 4px 8px; }",
        " QToolBar::separator { background: #888888; border: none; width: 1px; height: 1px; margin: 5px 5px; }",
        " QStatusBar { background: palette(window); color: palette(window-text); } QStatusBar QLabel { background: "
        "transparent; color: palette(window-text); }",
        " QTabWidget::pane { background: palette(window); border: 1px solid palette(mid); } QTabBar::tab { "
        "background: palette(window); color: palette(window-text); border: 1px solid palette(mid); padding: 5px "
        "12px; } QTabBar::tab:selected { background: palette(base); border-bottom-color: palette(base); } "
        "QTabBar::tab:disabled { color: palette(mid); }",
        " QHeaderView#MixerHeader, QHeaderView#MixerHeader::section { background: palette(window); color: "
        "palette(window-text); } QHeaderView#MixerHeader::section { border: none; padding: 0px 2px; } "
        "QTableWidget#TrackMixer QTableCornerButton::section, QTableWidget#TrackOverview "
        "QTableCornerButton::section { background: palette(window); border: none; }",
    };
    for (const char* part : appended)
        text += QString::fromLatin1(part);
    // These colours are inserted directly because they come from the Disabled group, while the
    // replacement below uses the palette's current group. With the dark palette of buildPalette
    // the rule gets #878787 on #42454a.
    text += QStringLiteral(" QComboBox:disabled, QComboBox:disabled QLineEdit { color: %1; background: %2; }")
                .arg(colourName(palette, QPalette::Disabled, QPalette::Text),
                     colourName(palette, QPalette::Disabled, QPalette::Button));

    static const std::pair<const char*, QPalette::ColorRole> keys[] = {
        {"window", QPalette::Window},
        {"window-text", QPalette::WindowText},
        {"button", QPalette::Button},
        {"button-text", QPalette::ButtonText},
        {"base", QPalette::Base},
        {"text", QPalette::Text},
        {"highlight", QPalette::Highlight},
        {"highlighted-text", QPalette::HighlightedText},
        {"mid", QPalette::Mid},
    };
    for (const auto& [key, role] : keys) {
        // The closing parenthesis is part of the term, so "palette(window)"
        // never matches inside "palette(window-text)".
        const QString term = QStringLiteral("palette(") + QLatin1String(key) + QLatin1Char(')');
        // With the light theme "palette(window)" becomes "#f0f1f3". The inserted names contain no
        // palette term themselves, so the order of the keys does not matter.
        text.replace(term, colourName(palette, palette.currentColorGroup(), role), Qt::CaseSensitive);
    }
    return text;
}

// A null window is allowed: the application and its existing widgets are still themed, and just
// the steps for that window are skipped.
void applyApplicationTheme(QWidget* window, const QPalette& palette, const QString& templateText)
{
    QString sheetTemplate = templateText;
    const bool moveTemplate = !templateText.isEmpty();
    if (moveTemplate)
        qApp->setProperty(templateProperty, templateText);
    else
        sheetTemplate = qApp->property(templateProperty).toString();

    QApplication::setPalette(palette);
    const QString sheet = applicationStyleSheet(sheetTemplate, palette);
    // Setting a style sheet makes Qt restyle the widgets, which is costly. Because the colours are
    // written into the text, switching between light and dark yields a different sheet, while
    // applying the same palette and template again does not.
    if (sheet != qApp->styleSheet())
        qApp->setStyleSheet(sheet);
    // A widget's own sheet takes precedence over the application's. Left in place, it would keep
    // overriding the themed rules after the template has moved to the application.
    if (moveTemplate && window && !window->styleSheet().isEmpty())
        window->setStyleSheet(QString());

    const QPalette barPalette = scrollBarPalette(palette);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        // The palette is set on each widget explicitly, so one that had a palette of its own
        // follows the theme too. Scroll bars need the cast because they take different colours
        // from their surroundings.
        widget->setPalette(qobject_cast<QScrollBar*>(widget) ? barPalette : palette);
        widget->update();
    }
    if (window) {
        window->setPalette(palette);
        window->update();
    }
}

}  // namespace tavlo::theme
