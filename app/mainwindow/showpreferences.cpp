// MainWindow::showPreferences: the settings dialog over the main window, with
// every change previewed at once and Cancel taking the window back.
#include "mainwindow/mainwindow.h"

#include "dialogs/shortcuts.h"
#include "shell/calllog.h"
#include "shell/assets.h"
#include "dialogs/preferencesdialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTreeWidget>

namespace {

bool storedCheckUpdates(const QString& settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    return settings.value(QStringLiteral("Startup/CheckUpdates"), true).toBool();
}

}  // namespace

void MainWindow::setCheckUpdates(bool on)
{
    preferences.checkUpdates = on;
}

void MainWindow::showPreferences(bool openAudioPage)
{
    // The dialog answers what the audio-output box asks: the box goes first.
    if (QMessageBox* audioProblemBox = transport.audioProblemBox())
        audioProblemBox->close();
    if (!playbackActive().playing)
        refreshOutputDevices();
    // The update check may have changed this since start-up.
    preferences.checkUpdates = storedCheckUpdates(settingsFile);

    const Preferences revertCopy = preferences;
    QHash<QAction*, QList<QKeySequence>> shortcutSnapshot;
    for (QAction* action : std::as_const(actionRegistry.actions()))
        shortcutSnapshot.insert(action, action->shortcuts());

    QList<QString> devices;
    if (outputCombo)
        for (int i = 0; i < outputCombo->count(); ++i)
            if (outputCombo->itemData(i).toInt() >= 0)
                devices << outputCombo->itemText(i);

    PreferencesDialog dialog(preferences, settingsFile, devices, tavlo::assetsDirectory(), this);
    dialog.addShortcuts(actionRegistry.actions());
    const auto takeShortcuts = [this, &dialog] {
        for (auto it = dialog.shortcutsPage->edits.cbegin(); it != dialog.shortcutsPage->edits.cend(); ++it)
            if (QAction* action = actionRegistry.action(it.key()))
                action->setShortcut(it.value());
    };
    dialog.previewCallback = [this, &dialog, takeShortcuts] {
        const Preferences before = preferences;
        preferences = dialog.edited();
        takeShortcuts();
        applyPreferences(before);
    };
    dialog.revertCallback = [this, &revertCopy, &shortcutSnapshot] {
        const Preferences before = preferences;
        preferences = revertCopy;
        // The update dialog writes its choice straight to the file while the
        // settings are open; the copy taken at opening must not undo it.
        preferences.checkUpdates = storedCheckUpdates(settingsFile);
        for (auto it = shortcutSnapshot.cbegin(); it != shortcutSnapshot.cend(); ++it)
            it.key()->setShortcuts(it.value());
        applyPreferences(before);
    };
    dialog.checkUpdatesCallback = [this] {
        if (services.checkForUpdates)
            services.checkForUpdates(true);
    };
    // Installs the factory drum patterns again and refreshes the panes that show them.
    dialog.resetDrumPatternsCallback = [this] { drumPatterns(-1, false, true); };
    dialog.auditionDeviceCallback = [this](const QString& device) { auditionOutputDevice(device); };
    dialog.auditionClickCallback = [this](int note, int velocity) { auditionMetronomeClick(note, velocity); };
    // A sound started from the dialog does not go on after it.
    const auto stopAudition = qScopeGuard([this] {
        if (!playbackActive().playing)
            transport.stopPreview();
    });

    const PlaybackActivity activity = playbackActive();
    if (activity.playing) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
            if (button->objectName().startsWith(QStringLiteral("AudioSample"))) {
                button->setEnabled(false);
                button->setToolTip(QStringLiteral("Stop playback to audition this MIDI output."));
            }
    }
    if (openAudioPage && dialog.audioOutputsItem) {
        dialog.audioOutputsItem->treeWidget()->setCurrentItem(dialog.audioOutputsItem);
        if (QWidget* device = dialog.findChild<QWidget*>(QStringLiteral("MidiDevice")))
            device->setFocus(Qt::OtherFocusReason);
    }

    if (dialog.exec() != QDialog::Accepted)
        return;
    acceptPreferences(dialog.edited(), dialog.shortcutsPage ? dialog.shortcutsPage->edits
                                                            : QHash<QString, QKeySequence>());
}

void MainWindow::showShortcuts()
{
    tavlo::dialogs::Shortcuts dialog(actionRegistry.actions(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QSettings settings(settingsFile, QSettings::IniFormat);
    for (auto it = dialog.edits.cbegin(); it != dialog.edits.cend(); ++it) {
        if (QAction* action = actionRegistry.action(it.key()))
            action->setShortcut(it.value());
        settings.setValue(QStringLiteral("Shortcuts/") + it.key(), it.value().toString(QKeySequence::PortableText));
    }
}
