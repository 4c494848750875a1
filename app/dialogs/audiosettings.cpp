/*
 * Shows the output device and playback delay in a modal form and hands the user's choice back
 * through two getters. The dialog applies and stores nothing itself: device and delay read the
 * widgets, so the caller must ask while the dialog still exists. The sample button calls back into
 * the caller with the row of the selected device. The MIDI input and instrument patch are shown
 * for information and are never read back.
 */
#include "dialogs/audiosettings.h"

#include "dialogs/builders.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavlo::dialogs {

AudioSettings::AudioSettings(const QStringList& deviceNames, const QString& currentDevice, int delayMs,
                             std::function<void(int)> sample, QWidget* parent, const QString& inputDevice)
    : QDialog(parent)
    , playSample(std::move(sample))
{
    setObjectName(QStringLiteral("AudioSettingsDialog"));
    setWindowTitle(QStringLiteral("Audio Settings"));
    resize(550, 300);
    auto* layout = new QVBoxLayout(this);

    auto* output = new QGroupBox(QStringLiteral("MIDI output"), this);
    auto* form = new QFormLayout(output);
    deviceCombo = new QComboBox(output);
    deviceCombo->setObjectName(QStringLiteral("AudioOutput"));
    deviceCombo->addItems(deviceNames);
    // indexOf gives -1 for a device that is not in the list, for example one that is unplugged,
    // and the first entry is then selected. In that case device() returns that first name, not the
    // stored one.
    deviceCombo->setCurrentIndex(std::max(0, int(deviceNames.indexOf(currentDevice))));
    form->addRow(QStringLiteral("Device"), deviceCombo);
    delaySpin = new QSpinBox(output);
    delaySpin->setObjectName(QStringLiteral("AudioDelay"));
    // The range is set before the value, because a spin box starts at 0 to 99 and would clamp a
    // delay of -20 to 0.
    delaySpin->setRange(-500, 500);
    delaySpin->setSingleStep(10);
    delaySpin->setSuffix(QStringLiteral(" ms"));
    delaySpin->setValue(delayMs);
    delaySpin->setToolTip(
        QStringLiteral("Negative sends notes before the playhead; positive sends later. Applied at next playback."));
    form->addRow(QStringLiteral("Delay"), delaySpin);
    auto* patch = new QComboBox(output);
    patch->addItem(QStringLiteral("General MIDI"));
    form->addRow(QStringLiteral("Instrument patch"), patch);
    sampleButton = new QPushButton(QStringLiteral("Play sample"), output);
    sampleButton->setObjectName(QStringLiteral("AudioSample"));
    // Without a device there is no row to play, and currentIndex would be -1.
    sampleButton->setEnabled(!deviceNames.isEmpty());
    connect(sampleButton, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a caller may pass none and the button then
        // does nothing. The index follows the order of deviceNames.
        if (playSample)
            playSample(deviceCombo->currentIndex());
    });
    form->addRow(sampleButton);
    layout->addWidget(output);

    auto* input = new QGroupBox(QStringLiteral("MIDI input"), this);
    auto* inputLayout = new QVBoxLayout(input);
    inputLayout->addWidget(makeWrappedLabel(QStringLiteral("MIDI note input is set on the MIDI input page of Preferences.")));
    auto* inputCombo = new QComboBox(input);
    inputCombo->addItem(inputDevice.isEmpty() ? QStringLiteral("None") : inputDevice);
    // The single entry is display only; disabling the box shows that it can't be changed here.
    inputCombo->setEnabled(false);
    inputLayout->addWidget(inputCombo);
    layout->addWidget(input);

    layout->addWidget(makeWrappedLabel(QStringLiteral(
        "All tracks play through the selected output. Additional output ports are configured in Preferences > Audio "
        "Outputs. Negative delay compensates for latency during playback.")));
    layout->addStretch(1);
    addButtonBox(this, layout);
}

// Empty when the device list was empty.
QString AudioSettings::device() const
{
    return deviceCombo->currentText();
}

int AudioSettings::delay() const
{
    return delaySpin->value();
}

}  // namespace tavlo::dialogs
