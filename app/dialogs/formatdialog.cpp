/*
 * Builds the options dialog of one import or export command, taking both the format and the
 * direction from the command id. The constructor picks the form rows by format, and the path field
 * controls the OK button: a typed or browsed path passes through onPathChanged, which enables OK
 * only for an available format. The dialog itself reads and writes no score file; it only gathers
 * choices and closes as accepted or rejected. For PNG, two handlers keep the page range in order.
 */
#include "dialogs/formatdialog.h"

#include "dialogs/builders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavlo::dialogs {

// "MIDI" has no entry and gets "mid" through the fallback. So does any unknown name, and the
// lookup is case-sensitive, so a new format needs its exact name in the table.
QString formatExtension(const QString& format)
{
    static const QHash<QString, QString> extensions{
        {"ASCII", "txt"}, {"MusicXML", "musicxml"}, {"WAVE", "wav"},     {"PDF", "pdf"},
        {"PNG", "png"},   {"PTBFile", "ptb"},       {"TEFFile", "tef"}, {"GP400", "gp4"},
    };
    return extensions.value(format, QStringLiteral("mid"));
}

namespace {

// Without `current` the first item stays selected. A `current` that matches no item also leaves
// the first one, because the combo is not editable.
QComboBox* comboBox(const QStringList& items, const QString& current = QString())
{
    auto* box = new QComboBox;
    box->addItems(items);
    if (!current.isEmpty())
        box->setCurrentText(current);
    return box;
}

}  // namespace

FormatDialog::FormatDialog(const QString& id, QString title, const Json& song, int track, bool available,
                           QWidget* parent)
    : QDialog(parent), available(available)
{
    // An id ending in "_PNG" gives "PNG". Without an underscore lastIndexOf returns -1, so the
    // text is taken from position 0 and the whole id becomes the format.
    format = id.mid(id.lastIndexOf(QLatin1Char('_')) + 1);
    import = id.contains(QLatin1String("Import"));
    extension = formatExtension(format);

    setObjectName(id + QStringLiteral("Dialog"));
    // `title` is taken by value because remove() changes the string in place.
    setWindowTitle(title.remove(QLatin1Char('&')));
    resize(580, 390);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    path = new QLineEdit;
    path->setObjectName(QStringLiteral("FormatPath"));
    path->setPlaceholderText(import ? QStringLiteral("Select a file to import")
                                    : QStringLiteral("Choose an export destination"));
    top->addWidget(path, 1);
    auto* browseButton = new QPushButton(QStringLiteral("Browse"));
    browseButton->setObjectName(QStringLiteral("FormatBrowse"));
    connect(browseButton, &QPushButton::clicked, this, &FormatDialog::browse);
    top->addWidget(browseButton);
    layout->addLayout(top);

    auto* form = new QFormLayout;
    trackBox = new QComboBox;
    trackBox->setObjectName(QStringLiteral("FormatTrack"));
    // The number keeps tracks with equal names apart; a third track whose name is missing or not a
    // string appears as "3. " alone. Every track gets an item, even a nameless one, so that the
    // item index equals the track index used below.
    int n = 0;
    if (song.contains("tracks"))
        for (const Json& t : song.at("tracks")) {
            const QString name = t.contains("name") && t.at("name").is_string()
                ? QString::fromStdString(t.at("name").get<std::string>()) : QString();
            trackBox->addItem(QString::number(++n) + QStringLiteral(". ") + name);
        }
    trackBox->setCurrentIndex(track);
    form->addRow(QStringLiteral("Track"), trackBox);

    firstPage = makeSpinBox("FormatFirstPage", 1, 100000, 1);
    lastPage = makeSpinBox("FormatLastPage", 1, 100000, 1);
    resolution = comboBox({"100%", "150%", "200%", "300%"}, QStringLiteral("200%"));
    resolution->setObjectName(QStringLiteral("BitmapResolution"));
    // These three exist for every format, but only PNG puts them into the form. Otherwise the
    // dialog as parent deletes them with itself, and hiding them keeps them from being drawn over
    // the other widgets.
    firstPage->setParent(this);
    lastPage->setParent(this);
    resolution->setParent(this);
    firstPage->hide();
    lastPage->hide();
    resolution->hide();

    const QStringList quantization{"Half note", "Quarter note", "Eighth note", "Sixteenth note"};
    if (format == QLatin1String("PNG")) {
        form->addRow(QStringLiteral("Resolution"), resolution);
        form->addRow(QStringLiteral("First page"), firstPage);
        form->addRow(QStringLiteral("Last page"), lastPage);
        // The hide() calls above were explicit, so showing the dialog would not bring these back
        // by itself. The dialog is already their parent, so show() opens no separate window.
        firstPage->show();
        lastPage->show();
        resolution->show();
        onValueSettled(firstPage, [this](int value) { onFirstPageChanged(value); });
        onValueSettled(lastPage, [this](int value) { onLastPageChanged(value); });
    } else if (format == QLatin1String("MIDI") && import) {
        form->addRow(QStringLiteral("Mode"), comboBox({"Quick import", "Step by step"}));
        form->addRow(QStringLiteral("Chord position quantization"), comboBox(quantization, "Eighth note"));
        form->addRow(QStringLiteral("Note duration quantization"), comboBox(quantization, "Eighth note"));
        for (const char* text : {"Place out-of-tune notes", "Import lyrics as text", "Transpose down one octave",
                                 "Use two channels per track"})
            form->addRow(new QCheckBox(QString::fromLatin1(text)));
    } else if (format == QLatin1String("ASCII")) {
        form->addRow(QStringLiteral("Note duration"),
                     comboBox({"Variable", "Half note", "Quarter note", "Eighth note", "Sixteenth note"}));
        form->addRow(QStringLiteral("Beats per bar"), makeSpinBox("ImportNumerator", 1, 32, 4));
        form->addRow(QStringLiteral("Beat unit"), comboBox({"1", "2", "4", "8", "16", "32"}, "4"));
        form->addRow(QStringLiteral("Dashes per beat"), makeSpinBox("ImportDashes", 1, 8, 2));
    } else if (format == QLatin1String("PTBFile")) {
        form->addRow(QStringLiteral("Import"), comboBox({"Complete", "Guitar only", "Bass only"}));
        form->addRow(new QCheckBox(QStringLiteral("Keep line breaks")));
    } else if (format == QLatin1String("WAVE")) {
        // The size is cast to int so that both arguments of std::max below have the same type. A
        // song without bars passes 1 instead of 0 as the upper limit, and one with 24 bars starts
        // "To bar" at 24.
        const int bars = song.contains("measureHeaders") ? static_cast<int>(song.at("measureHeaders").size()) : 0;
        form->addRow(QStringLiteral("Quality"), comboBox({QStringLiteral("44100 Hz \u2014 16 bit \u2014 Stereo"),
                                                          QStringLiteral("48000 Hz \u2014 16 bit \u2014 Stereo")}));
        form->addRow(QStringLiteral("From bar"), makeSpinBox("AudioFirstBar", 1, std::max(1, bars), 1));
        form->addRow(QStringLiteral("To bar"), makeSpinBox("AudioLastBar", 1, std::max(1, bars), std::max(1, bars)));
    }
    layout->addLayout(form);

    // The text is empty for an available format. In the other case the options can still be
    // changed, while `available` keeps OK disabled whatever path is entered.
    status = makeWrappedLabel(
        available ? QString()
        : import ? QStringLiteral("This format's reader is not available yet. You can review import options; import "
                                  "remains disabled.")
                 : QStringLiteral("This format's exporter is not available yet. You can review export options; export "
                                  "remains disabled."));
    status->setObjectName(QStringLiteral("FormatStatus"));
    layout->addWidget(status);
    layout->addStretch(1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(import ? QStringLiteral("Import") : QStringLiteral("Export"));
    // The path starts empty, so OK starts disabled; from here on only onPathChanged changes that.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Connected last because the handler reaches into `buttons`, which has to exist by then.
    connect(path, &QLineEdit::textChanged, this, &FormatDialog::onPathChanged);
}

FormatDialog::~FormatDialog() = default;

void FormatDialog::browse()
{
    QString name;
    if (import) {
        name = QFileDialog::getOpenFileName(this, QStringLiteral("Import ") + format, path->text(),
                                            QStringLiteral("Files (*.") + extension + QStringLiteral(");;All files (*)"));
    } else {
        name = QFileDialog::getSaveFileName(this, QStringLiteral("Export ") + format, path->text(),
                                            QStringLiteral("Files (*.") + extension + QStringLiteral(")"));
        // "song" becomes "song.png" and "song.txt" becomes "song.txt.png", while "song.PNG" stays
        // as it is. An import skips this, since the chosen file already has its name.
        if (!name.isEmpty() && !name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            name += QLatin1Char('.') + extension;
    }
    // A cancelled file dialog returns an empty string, and the path entered before is kept.
    if (!name.isEmpty())
        path->setText(name);
}

void FormatDialog::onPathChanged()
{
    // A path of nothing but spaces counts as empty. Trimming serves only this test; the field
    // keeps its text as typed.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(available && !path->text().trimmed().isEmpty());
}

// Raising the first page to 5 while the last is 3 moves the last to 5. The two handlers cannot
// chase each other, because equal values satisfy neither comparison.
void FormatDialog::onFirstPageChanged(int value)
{
    if (value > lastPage->value())
        lastPage->setValue(value);
}

// The mirror case: lowering the last page to 2 while the first is 5 pulls the first down to 2, so
// the page edited last wins.
void FormatDialog::onLastPageChanged(int value)
{
    if (value < firstPage->value())
        firstPage->setValue(value);
}

}  // namespace tavlo::dialogs
