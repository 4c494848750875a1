#pragma once

class MainWindow;

namespace tavlo::theme {

// Before Qt 6.5 there is no colour-scheme signal: a QEvent::ThemeChange that
// reaches the window re-applies the view mode while "View/Appearance" is
// "System". From 6.5 on this does nothing (the constructor connects
// QStyleHints::colorSchemeChanged instead).
void followDesktopScheme(MainWindow& window);

}  // namespace tavlo::theme
