// The dispatcher's rows for the window: preferences, toolbars, multitrack,
// the view layouts, notation visibility, About, appearance and icon size.

#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"
#include "panes/instrumenttoolbar.h"
#include "shell/preferences.h"

#include <QToolBar>

namespace tavlo {

namespace {

// The fretboard or keyboard toolbar follows its switch's check mark.
void showInstrumentToolbar(MainWindow& window, QWidget* toolbar, const QString& id)
{
    // The pane's toolbar pointer may be null; the switch then has no effect.
    if (!toolbar)
        return;
    toolbar->setVisible(window.isActionChecked(id));
    // isVisible() is asked again because setVisible(true) does not show a toolbar whose parent is
    // hidden; only one really on screen is raised.
    if (toolbar->isVisible())
        toolbar->raise();
}

}  // namespace

// Adds one row per command or group of related ids. Handlers that change a preference keep one
// order: write the field, call applyViewMode(), which reads it, then save the preferences to the
// settings file.
void registerViewCommands(CommandTable& table)
{
    table.add(18, idIs("Settings_Open"), "showPreferences",
              [](MainWindow& window, const CommandCall&) { window.showPreferences(false); });
    table.add(19, idIs("View_ResetToolbars"), "resetToolbars",
              [](MainWindow& window, const CommandCall&) { window.resetToolbars(); });
    table.add(23, idIs("View_Multitrack"), "setMultitrack", [](MainWindow& window, const CommandCall& call) {
        // The new state is read from the action's check mark. Passing true for relayout makes
        // setMultitrack lay the score out and store the switch.
        window.setMultitrack(window.isActionChecked(call.id), true);
    });
    table.add(26,
              idOneOf({"View_PageMode", "View_ContinuousPageMode", "View_VerticalScreenMode",
                       "View_HorizontalScreenMode", "View_PianoRoll"}),
              "viewLayout", [](MainWindow& window, const CommandCall& call) {
                  const QString& id = call.id;
                  // View_PageMode has no branch below; it is the case that keeps this default.
                  QString target = QStringLiteral("Page");
                  if (id == QLatin1String("View_ContinuousPageMode"))
                      target = QStringLiteral("Parchment");
                  else if (id == QLatin1String("View_VerticalScreenMode"))
                      target = QStringLiteral("Vertical");
                  else if (id == QLatin1String("View_HorizontalScreenMode"))
                      target = QStringLiteral("Horizontal");
                  else if (id == QLatin1String("View_PianoRoll"))
                      target = QStringLiteral("PianoRoll");
                  const bool toPianoRoll = target == QLatin1String("PianoRoll");
                  // Set before applyViewMode(), which picks the visible view and the checked
                  // layout action from this field.
                  window.preferences.layout = target;
                  // With the automatic switch on, Vertical and Horizontal turn multitrack on,
                  // while Page and Parchment turn it off. The piano roll leaves it as it was.
                  // Relayout is false because applyViewMode() lays the score out next, and so that
                  // this automatic change is not stored as the user's choice.
                  if (window.preferences.autoMultitrack && !toPianoRoll)
                      window.setMultitrack(target == QLatin1String("Vertical") || target == QLatin1String("Horizontal"),
                                           false);
                  window.applyViewMode();
                  // During playback the view belongs to the playhead, so it is not pulled back to
                  // the edit cursor.
                  if (!window.transport.isPlaying() && !toPianoRoll)
                      window.centerOnCursor();
                  savePreferences(window.preferences, window.settingsFile);
                  window.cursorChanged(!window.transport.isPlaying() && !toPianoRoll);
              });
    table.add(54, idOneOf({"View_HideStandardNotation", "View_HideTab"}), "notationVisibility",
              [](MainWindow& window, const CommandCall& call) { window.notationVisibilityCommand(call.id); });
    table.add(61, idIs("Help_About"), "showAbout", [](MainWindow& window, const CommandCall&) { window.showAbout(); });
    table.add(75, idStartsWith("Settings_Appearance"), "appearance", [](MainWindow& window, const CommandCall& call) {
        // "Settings_AppearanceDark" stores "Dark". applyViewMode() appends the stored word to the
        // same prefix to find the action to check, so the two must keep matching.
        window.preferences.appearance = call.id.mid(int(qstrlen("Settings_Appearance")));
        window.applyViewMode();
        savePreferences(window.preferences, window.settingsFile);
    });
    table.add(76, idStartsWith("Settings_Interface"), "iconSize", [](MainWindow& window, const CommandCall& call) {
        const QString& id = call.id;
        // An id ending in "150" stores 20, which toolbarIconPixels turns into 25 pixels. Endings
        // other than "100" and "150" store 25, the largest size.
        window.preferences.iconSize =
            id.endsWith(QLatin1String("100")) ? 16 : id.endsWith(QLatin1String("150")) ? 20 : 25;
        window.applyViewMode();
        savePreferences(window.preferences, window.settingsFile);
    });
    // "View_Toolbar_" and a suffix of the toolbar table; a toolbar that is
    // missing from the window is "Not implemented yet".
    CommandRow& toolbarSwitch = table.add(
        77, idStartsWith("View_Toolbar_"), "toolbarVisibility", [](MainWindow& window, const CommandCall& call) {
            // 13 is the length of "View_Toolbar_"; the row's unknown test cuts the id at the same
            // place.
            const QString name = toolbarForSwitchSuffix(call.id.mid(13));
            QToolBar* toolbar = window.actionRegistry.toolbar(name);
            // The registry is asked first, then the window's children by object name. An empty
            // name is kept out, since findChild with a null name matches the first toolbar of any
            // name.
            if (!toolbar && !name.isEmpty())
                toolbar = window.findChild<QToolBar*>(name);
            if (!toolbar)
                return false;
            toolbar->setVisible(window.isActionChecked(call.id));
            return true;
        });
    // Separates a suffix the toolbar table does not list from a listed toolbar that this window
    // lacks: the first is an unknown id, the second makes the handler return false.
    toolbarSwitch.unknown = [](const QString& id) { return toolbarForSwitchSuffix(id.mid(13)).isEmpty(); };
    table.add(78, idIs("View_Fretboard"), "fretboardToolbar", [](MainWindow& window, const CommandCall& call) {
        showInstrumentToolbar(window, window.instrumentPanes.fretboardToolbar, call.id);
    });
    table.add(79, idIs("View_Keyboard"), "keyboardToolbar", [](MainWindow& window, const CommandCall& call) {
        showInstrumentToolbar(window, window.instrumentPanes.keyboardToolbar, call.id);
    });
    table.add(80, idOneOf({"View_Toolbars_All", "View_Toolbars_None"}), "allToolbars",
              [](MainWindow& window, const CommandCall& call) {
                  // Only the two ids of this row arrive here, so an id that does not end in "All"
                  // means hide.
                  const bool show = call.id.endsWith(QLatin1String("All"));
                  for (QToolBar* toolbar : std::as_const(window.actionRegistry.toolbars()))
                      toolbar->setVisible(show);
              });
}

}  // namespace tavlo
