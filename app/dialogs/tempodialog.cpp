/*
 * Edits a song's starting tempo, its description and whether the score hides it. The constructor
 * copies those three members out of the song record and fills the widgets from them; accept()
 * writes the widgets back into a separate result, so the song itself is not modified here. The
 * link to the mix table is a second way out: it raises a flag and rejects the dialog, and the
 * opener has to check that flag to tell it from a plain cancel.
 */
#include "dialogs/tempodialog.h"

#include "dialogs/builders.h"
#include "model/access.h"
#include "view/glyphs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo {

namespace barDialogs {

QuarterEqualsLabel::QuarterEqualsLabel(const QString& text, const QString& musicFontFamily)
    : QLabel(text), family(musicFontFamily)
{
}

// Paints everything itself without calling QLabel's handler, so the label's text is not drawn.
void QuarterEqualsLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath note = glyphPath(family, QChar(u'h'), 28);
    const QRectF b = note.boundingRect();
    // Subtracting the box's own origin puts the glyph's left edge at x = 2 and centres it
    // vertically: with a label 40 high and a glyph 24 high, its top lands at 8.
    note.translate(2 - b.x(), (height() - b.height()) / 2 - b.y());
    const QBrush brush = palette().brush(QPalette::WindowText);
    painter.fillPath(note, brush);
    painter.setPen(brush.color());
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(16);
    painter.setFont(font);
    // The glyph ends at 2 plus its width, so the equals sign starts 6 pixels to its right.
    const double x = b.width() + 8;
    painter.drawText(QRectF(x, 0, std::max(width() - x, 16.0), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("="));
}

}  // namespace barDialogs

TempoDialog::TempoDialog(const Json& song, QWidget* parent, const QString& musicFontFamily) : QDialog(parent)
{
    const int tempo = intField(song, "tempo", 120);
    const QString tempoName = stringField(song, "tempoName", QString());
    // A missing member, a value that is not a boolean, or a record that is not an object all count
    // as not hidden.
    const auto hide = song.is_object() ? song.find("hideTempo") : song.end();
    const bool hideTempo = song.is_object() && hide != song.end() && hide->is_boolean() && hide->get<bool>();
    values = Json::object();
    for (const char* key : {"tempo", "tempoName", "hideTempo"}) {
        if (song.is_object() && song.contains(key))
            values[key] = song.at(key);
    }
    // Until accept() runs, result() gives the stored members as they were, and a member absent
    // from the song stays absent.
    resultValues = values;

    setObjectName(QStringLiteral("TempoDialog"));
    setWindowTitle(QStringLiteral("Tempo"));
    auto* layout = new QVBoxLayout(this);

    auto* help = new QLabel(QStringLiteral("Only sets starting tempo - to change tempo mid-song, use the "
                                           "<a href=\"mix-table\">Mix Table</a> function"));
    help->setObjectName(QStringLiteral("TempoMixTableHelp"));
    help->setTextFormat(Qt::RichText);
    help->setWordWrap(true);
    help->setFixedWidth(240);
    help->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                  | Qt::LinksAccessibleByKeyboard);
    // With external opening on, Qt would hand the link to the desktop instead of emitting
    // linkActivated.
    help->setOpenExternalLinks(false);
    connect(help, &QLabel::linkActivated, this, [this] {
        // The flag must be set before reject(), which ends the dialog.
        mixTableRequest = true;
        reject();
    });
    layout->addWidget(help);

    auto* group = new QGroupBox;
    auto* grid = new QGridLayout(group);
    auto* quarter = new barDialogs::QuarterEqualsLabel(QStringLiteral("\u2669 ="), musicFontFamily);
    quarter->setObjectName(QStringLiteral("TempoQuarterEquals"));
    quarter->setFixedSize(64, 40);
    quarter->setAccessibleName(QStringLiteral("Quarter note equals"));
    grid->addWidget(quarter, 0, 0);
    // The range widens to include a stored tempo outside 1 to 400, so opening the dialog does not
    // alter it: 450 gives a range of 1 to 450, and 0 gives 0 to 400.
    bpm = dialogs::makeSpinBox("TempoBpm", std::min(tempo, 1), std::max(tempo, 400), tempo);
    bpm->setFixedWidth(70);
    grid->addWidget(bpm, 0, 1);
    hidden = new QCheckBox(QStringLiteral("Hide from Score"));
    hidden->setObjectName(QStringLiteral("TempoHidden"));
    hidden->setChecked(hideTempo);
    grid->addWidget(hidden, 0, 2, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("Description:")), 1, 0);
    auto* preset = new QComboBox;
    preset->setObjectName(QStringLiteral("TempoPreset"));
    preset->setEditable(true);
    preset->setFixedWidth(240);
    preset->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    preset->setInsertPolicy(QComboBox::NoInsert);
    preset->addItems({QString(), QStringLiteral("Slow"), QStringLiteral("Slower"), QStringLiteral("Moderate"),
                      QStringLiteral("Fast"), QStringLiteral("Faster"), QStringLiteral("Galloping"),
                      QStringLiteral("Blasting"), QStringLiteral("Magical"), QStringLiteral("In a High Speed Way")});
    // Set after the items are added, because filling an empty combo box selects its first entry.
    // The name need not be one of the presets.
    preset->setEditText(tempoName);
    // The line edit exists only once the combo box is editable.
    name = preset->lineEdit();
    name->setObjectName(QStringLiteral("TempoName"));
    name->setMaxLength(64);
    name->setPlaceholderText(QStringLiteral("<Blank>"));
    grid->addWidget(preset, 1, 1, 1, 2);
    layout->addWidget(group);

    barDialogs::addDialogButtons(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    bpm->setFocus();
    // With the number selected, typing replaces it at once.
    bpm->selectAll();
}

// All three members are written, including any the song lacked. The result must be complete before
// the base accept() closes the dialog.
void TempoDialog::accept()
{
    resultValues = values;
    resultValues["tempo"] = bpm->value();
    resultValues["tempoName"] = name->text().toStdString();
    resultValues["hideTempo"] = hidden->isChecked();
    QDialog::accept();
}

}  // namespace tavlo
