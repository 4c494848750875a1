#pragma once

// The two colour themes, light and dark, drawn on Qt's Fusion style: the
// palette, the scroll-bar variant of it and the application style sheet
// made from a template whose palette terms take the theme's colours.

#include <QPalette>
#include <QString>

class QWidget;

namespace tavlo::theme {

// The style-sheet template of the interface: twenty rules joined by single
// spaces. Its palette(...) terms are replaced by applicationStyleSheet.
QString styleSheetTemplate();

// The theme palette, starting from the application style's standard palette.
// Every role is set for all colour groups; the disabled Text, WindowText and
// ButtonText are #878787 in both themes.
QPalette buildPalette(bool dark);

// A copy of `base` with the scroll-bar colours: the light variant when the
// lightness of base's Window colour is above 127, else the dark one.
QPalette scrollBarPalette(const QPalette& base);

// True when `palette` is a dark one: its Window lightness is below 128.
bool isDarkPalette(const QPalette& palette);

// The desktop's colour scheme: from Qt 6.5 QStyleHints::colorScheme(); before
// that the platform theme's own palette (or the style's standard palette
// without a platform theme), never the application palette the theme sets.
bool desktopPrefersDark();

// `templateText` with the theme's own rules appended and every term
// "palette(key)" of the nine keys window, window-text, button, button-text,
// base, text, highlight, highlighted-text and mid replaced by the colour of
// that role (#rrggbb). Other keys stay as they are.
QString applicationStyleSheet(QString templateText, const QPalette& palette);

// Installs `palette` and the style sheet on the whole application. A
// non-empty template is remembered in the application property
// "TavloThemeTemplate" and moves off `window`'s own style sheet; an empty one
// reads that property back. The style sheet is set only when it changed.
// Every existing widget gets `palette`, every QScrollBar the scroll-bar
// palette instead.
void applyApplicationTheme(QWidget* window, const QPalette& palette, const QString& templateText);

}  // namespace tavlo::theme
