// Hiding standard notation or tablature, and graying the inactive voice.

#include "mainwindow/mainwindow.h"

#include "view/scorepage.h"

#include <QAction>
#include <QSettings>

// Copies the page's display options into the two menu actions. Checked means hidden, while the
// text names what the next click does: with the tablature hidden, the action is checked and reads
// "Show Tab". An action that is not registered is skipped.
void MainWindow::updateNotationVisibilityActions()
{
    const std::pair<const char*, bool> pairs[] = {
        {"View_HideStandardNotation", scorePage->displayOptions().hideStandardNotation},
        {"View_HideTab", scorePage->displayOptions().hideTablature},
    };
    // Must stay in the order of pairs, as both are read with the same index.
    const char* const names[] = {"Standard Notation", "Tab"};
    for (int i = 0; i < 2; ++i) {
        QAction* action = actionRegistry.action(QLatin1String(pairs[i].first));
        if (!action)
            continue;
        const bool hidden = pairs[i].second;
        action->setChecked(hidden);
        const QString text = (hidden ? QStringLiteral("Show ") : QStringLiteral("Hide ")) + QLatin1String(names[i]);
        action->setText(text);
        action->setToolTip(text);
    }
}

void MainWindow::applyNotationVisibility()
{
    ScorePage& page = *scorePage;
    // Hands the page its own options again, so that its setter runs for values already stored
    // there.
    page.setDisplayOptions(page.displayOptions());
    updateNotationVisibilityActions();
    page.update();
}

// The two hide options exclude each other: hiding one shows the other again, so the command never
// leaves both hidden. An id other than the standard notation one is handled as the tablature
// command.
void MainWindow::notationVisibilityCommand(const QString& id)
{
    ScorePage& page = *scorePage;
    QAction* action = actionRegistry.action(id);
    const bool checked = action && action->isChecked();
    tavlo::PageDisplayOptions display = page.displayOptions();
    if (id == QLatin1String("View_HideStandardNotation")) {
        display.hideStandardNotation = checked;
        if (checked)
            display.hideTablature = false;
    } else {
        display.hideTablature = checked;
        if (checked)
            display.hideStandardNotation = false;
    }
    page.setDisplayOptions(display);
    updateNotationVisibilityActions();
    // Preferences and settings take the values read back from the page, so what is stored is what
    // the page holds.
    preferences.hideStandardNotation = page.displayOptions().hideStandardNotation;
    preferences.hideTab = page.displayOptions().hideTablature;
    {
        // The inner block ends the life of the settings object, which writes its pending changes,
        // before the layout work starts.
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("View/HideStandardNotation"), page.displayOptions().hideStandardNotation);
        settings.setValue(QStringLiteral("View/HideTab"), page.displayOptions().hideTablature);
    }
    // Laying out comes first, so the scrolling below works with the new positions. During playback
    // the cursor is not revealed; the playhead update decides the view, with the followed bar set
    // to -1, which is no bar index.
    page.relayout(false, -1);
    cursorChanged(!transport.isPlaying());
    if (transport.isPlaying()) {
        transport.setFollowedBar(-1);
        updatePlayhead();
    }
}

void MainWindow::grayInactiveCommand()
{
    QAction* action = actionRegistry.action(QStringLiteral("Voice_GrayInactive"));
    const bool on = action && action->isChecked();
    tavlo::PageDisplayOptions display = scorePage->displayOptions();
    // Only the drawing of the other voices changes, so a repaint is requested at the end and no
    // new layout.
    display.dimOtherVoices = on;
    scorePage->setDisplayOptions(display);
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Voices/GrayInactive"), on);
    }
    scorePage->update();
}
