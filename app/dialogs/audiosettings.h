#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QPushButton;
class QSpinBox;

namespace tavlo::dialogs {

// "Audio Settings": the port-1 output device, its delay and a sample to
// hear it; the MIDI input shown, not chosen (Preferences chooses it).
class AudioSettings : public QDialog {
public:
    AudioSettings(const QStringList& deviceNames, const QString& currentDevice, int delayMs,
                  std::function<void(int index)> playSample, QWidget* parent,
                  const QString& inputDevice = QStringLiteral("None"));

    QString device() const;
    int delay() const;

    QComboBox* deviceCombo = nullptr;
    QSpinBox* delaySpin = nullptr;
    QPushButton* sampleButton = nullptr;

private:
    std::function<void(int)> playSample;
};

}  // namespace tavlo::dialogs
