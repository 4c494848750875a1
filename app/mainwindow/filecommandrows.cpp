// The dispatcher's rows for files: new, open, the tab browser, score
// information and page setup, save, save as, the MIDI export and exit.

#include "browser/songsterrbrowser.h"
#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"

namespace tavlo {

// Ties each file command's id to a short name and a handler that gets the window when the command
// runs. Most handlers forward to one window method. The tab browser and open rows first obtain a
// path and load only when there is one.
void registerFileCommands(CommandTable& table)
{
    table.add(3, idIs("File_New"), "newScore", [](MainWindow& window, const CommandCall&) { window.newScore(); });
    table.add(4, idIs("Tools_BrowseSongsterr"), "tabBrowser", [](MainWindow& window, const CommandCall&) {
        // Built on first use and kept in the window, so later calls reuse the same browser. A
        // factory in services, when set, takes precedence over SongsterrBrowser.
        if (!window.tabBrowser)
            window.tabBrowser =
                window.services.tabBrowserFactory ? window.services.tabBrowserFactory(&window) : new SongsterrBrowser(&window);
        const int result = window.tabBrowser->exec();
        // exec() runs its own event loop, so the pointer is tested again before the path is read.
        if (result == QDialog::Accepted && window.tabBrowser && !window.tabBrowser->downloadedPath.isEmpty())
            window.load(window.tabBrowser->downloadedPath, false);
    });
    table.add(5, idIs("File_Open"), "openScore", [](MainWindow& window, const CommandCall&) {
        const QString path = window.chooseScoreFile(false, QString());
        // An empty path ends the command with the remembered folder and the score untouched.
        if (!path.isEmpty()) {
            window.rememberLastFolder(path);
            window.load(path, true);
        }
    });
    table.add(16, idIs("File_ScoreInformation"), "scoreInformation",
              [](MainWindow& window, const CommandCall&) { window.scoreInformation(false); });
    // Same method as the row above; true selects the page setup tab.
    table.add(17, idIs("File_PageSetup"), "pageSetup",
              [](MainWindow& window, const CommandCall&) { window.scoreInformation(true); });
    table.add(47, idIs("File_Exit"), "closeWindow", [](MainWindow& window, const CommandCall&) { window.close(); });
    table.add(48, idIs("File_Save"), "save", [](MainWindow& window, const CommandCall&) { window.saveScore(false); });
    table.add(49, idIs("File_SaveAs"), "saveAs",
              [](MainWindow& window, const CommandCall&) { window.saveScore(true); });
    table.add(57, idIs("File_Export_MIDI"), "exportMidi",
              [](MainWindow& window, const CommandCall&) { window.exportMidi(); });
}

}  // namespace tavlo
