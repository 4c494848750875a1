/*
 * Lets the user tune the plain-text tablature of a track and writes exactly the text on show to a
 * file. The track, column and rhythm controls lead to refresh, which renders through asciiTabText
 * into the read-only preview; save then takes its bytes from that preview and does not render
 * separately. Column changes go through a short single-shot timer, so a pending refresh has to be
 * finished before the preview is exported. The song is held by reference and read again on each
 * refresh.
 */
#include "dialogs/asciiexport.h"

#include "dialogs/builders.h"
#include "dialogs/asciitab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tavlo::dialogs {

AsciiExport::AsciiExport(const Json& song, int track, QWidget* parent, const QString& suggestedPath)
    : QDialog(parent), song(song), suggestedPath(suggestedPath)
{
    setObjectName(QStringLiteral("AsciiExportDialog"));
    setWindowTitle(QStringLiteral("Export ASCII Tab"));
    resize(730, 500);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    trackBox = new QComboBox;
    trackBox->setObjectName(QStringLiteral("AsciiTrack"));
    for (const Json& t : song.at("tracks"))
        trackBox->addItem(QString::fromStdString(t.at("name").get<std::string>()));
    // The track is selected before the signals are connected, so building the dialog renders once,
    // in the refresh at the end of the constructor.
    trackBox->setCurrentIndex(track);
    top->addWidget(trackBox, 1);
    top->addWidget(new QLabel(QStringLiteral("Columns")));
    columns = makeSpinBox("AsciiColumns", 40, 999, 80);
    top->addWidget(columns);
    rhythm = new QCheckBox(QStringLiteral("Rhythm"));
    rhythm->setObjectName(QStringLiteral("AsciiRhythm"));
    top->addWidget(rhythm);
    auto* defaults = new QPushButton(QStringLiteral("Default"));
    defaults->setObjectName(QStringLiteral("AsciiDefault"));
    top->addWidget(defaults);
    layout->addLayout(top);

    preview = new QPlainTextEdit;
    preview->setObjectName(QStringLiteral("AsciiPreview"));
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(preview, 1);
    message = makeWrappedLabel(QString());
    message->setObjectName(QStringLiteral("AsciiMessage"));
    layout->addWidget(message);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Export"));
    layout->addWidget(buttons);

    previewTimer = new QTimer(this);
    previewTimer->setSingleShot(true);
    // Each column change restarts the 100 ms wait, so typing a number or holding an arrow renders
    // once after the last change. The track and rhythm controls refresh at once.
    previewTimer->setInterval(100);
    connect(previewTimer, &QTimer::timeout, this, &AsciiExport::refresh);
    connect(trackBox, &QComboBox::currentIndexChanged, this, &AsciiExport::refresh);
    connect(rhythm, &QCheckBox::toggled, this, &AsciiExport::refresh);
    connect(columns, &QSpinBox::valueChanged, previewTimer, qOverload<>(&QTimer::start));
    connect(defaults, &QPushButton::clicked, this, [this] {
        {
            // With both signals blocked the two resets cause the single refresh below instead of
            // one render each. The blockers end with the inner scope.
            const QSignalBlocker blockColumns(columns);
            const QSignalBlocker blockRhythm(rhythm);
            columns->setValue(80);
            rhythm->setChecked(false);
        }
        refresh();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The button leads to save rather than to accept, so a cancelled file choice or a failed write
    // leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &AsciiExport::save);
    refresh();
}

AsciiExport::~AsciiExport() = default;

void AsciiExport::refresh()
{
    // This render already uses the current column count, so a waiting timer would only repeat it.
    previewTimer->stop();
    try {
        preview->setPlainText(asciiTabText(song, trackBox->currentIndex(), columns->value(), rhythm->isChecked()));
    } catch (const std::exception& error) {
        preview->clear();
        message->setText(QString::fromUtf8(error.what()));
    }
}

void AsciiExport::save()
{
    // A column change less than 100 ms old is not in the preview yet. Without this the file would
    // have the old line width.
    if (previewTimer->isActive())
        refresh();
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export ASCII tablature"), suggestedPath,
                                                QStringLiteral("Text (*.txt)"));
    if (path.isEmpty())
        return;
    // The check ignores case, so "song.TXT" stays as typed while "song" becomes "song.txt". The
    // second test catches a symbolic link whose target is gone, for which exists() is false.
    if (!path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".txt");
        // The file dialog confirmed the typed name, not this one.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Export ASCII tablature"),
                            QFileInfo(path).fileName() + QStringLiteral(" already exists. Replace it?"),
                            QMessageBox::Yes | QMessageBox::Cancel, this);
            // Plain text keeps a file name that contains markup characters from being formatted as
            // rich text.
            box.setTextFormat(Qt::PlainText);
            box.setDefaultButton(QMessageBox::Cancel);
            if (box.exec() != QMessageBox::Yes)
                return;
        }
    }
    const QByteArray bytes = preview->toPlainText().toUtf8();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves an existing file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        accept();
        return;
    }
    file.cancelWriting();
    message->setText(QStringLiteral("Could not write the tablature: ") + file.errorString());
}

}  // namespace tavlo::dialogs
