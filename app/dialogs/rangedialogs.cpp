#include "dialogs/rangedialogs.h"

#include "dialogs/builders.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo::dialogs {

namespace {

int barCountOf(const Json& song)
{
    return std::max(1, int(song.at("measureHeaders").size()));
}

QRadioButton* radio(const char* name, const QString& text)
{
    auto* button = new QRadioButton(text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

void linkBars(QSpinBox* first, QSpinBox* last)
{
    QObject::connect(first, &QSpinBox::valueChanged, last, [first, last](int value) {
        if (value > last->value())
            last->setValue(value);
        (void)first;
    });
    QObject::connect(last, &QSpinBox::valueChanged, first, [first](int value) {
        if (value < first->value())
            first->setValue(value);
    });
}

}  // namespace

ClipboardRange::ClipboardRange(const Json& song, int track, int bar, const QString& verb, bool hasPayload,
                               QWidget* parent)
    : QDialog(parent), verb(verb)
{
    (void)track;
    setObjectName(verb + QStringLiteral("BarsDialog"));
    setWindowTitle(verb);
    setModal(true);
    const int bars = barCountOf(song);
    const int start = std::clamp(bar + 1, 1, bars);
    auto* layout = new QVBoxLayout(this);

    firstBar = makeSpinBox("FirstBar", 1, bars, start);
    lastBar = makeSpinBox("LastBar", 1, bars, start);
    pasteCount = makeSpinBox("PasteCount", 1, 2147483647, 1);
    linkBars(firstBar, lastBar);
    allTracks = radio("AllTracks", QStringLiteral("All tracks"));
    currentTrackOnly = radio("CurrentTrackOnly", QStringLiteral("Current track only"));
    currentTrackOnly->setChecked(true);
    auto* trackGroup = new QButtonGroup(this);
    trackGroup->addButton(allTracks);
    trackGroup->addButton(currentTrackOnly);
    pasteAtSelection = radio("PasteAtSelection", QStringLiteral("Place the clipboard at the selection"));
    pasteBeforeSelection = radio("PasteBeforeSelection", QStringLiteral("Insert the clipboard before the selection"));
    pasteAtEnd = radio("PasteAtEnd", QStringLiteral("Add the clipboard at the end of the score"));
    auto* placeGroup = new QButtonGroup(this);
    for (QRadioButton* r : {pasteAtSelection, pasteBeforeSelection, pasteAtEnd})
        placeGroup->addButton(r);

    auto* barRow = new QHBoxLayout;
    barRow->addWidget(new QLabel(QStringLiteral("Bars")));
    barRow->addWidget(firstBar);
    barRow->addWidget(new QLabel(QStringLiteral("to")));
    barRow->addWidget(lastBar);

    if (verb == QLatin1String("Paste")) {
        pasteAtSelection->setChecked(true);
        pasteConfirmation = makeWrappedLabel(QStringLiteral("Paste at bar %1?").arg(bar + 1));
        pasteConfirmation->setObjectName(QStringLiteral("PasteConfirmation"));
        layout->addWidget(pasteConfirmation);
        for (QRadioButton* r : {pasteAtSelection, pasteBeforeSelection, pasteAtEnd})
            layout->addWidget(r);
        auto* countRow = new QHBoxLayout;
        countRow->addWidget(new QLabel(QStringLiteral("Number of pasting")));
        countRow->addWidget(pasteCount);
        layout->addLayout(countRow);
        // The paste position travels in the hidden "FirstBar".
        auto* hidden = new QWidget(this);
        hidden->setLayout(barRow);
        hidden->hide();
        for (QWidget* w : {static_cast<QWidget*>(allTracks), static_cast<QWidget*>(currentTrackOnly)}) {
            w->setParent(this);
            w->hide();
        }
    } else if (verb == QLatin1String("Cut")) {
        layout->addLayout(barRow);
        allTracks->setChecked(true);
        allTracks->setParent(this);
        allTracks->hide();
        currentTrackOnly->setParent(this);
        currentTrackOnly->hide();
        layout->addWidget(makeWrappedLabel(QStringLiteral("Cuts bars on all tracks.")));
    } else {
        layout->addLayout(barRow);
        auto* applyTo = new QGroupBox(QStringLiteral("Apply to"));
        auto* applyLayout = new QVBoxLayout(applyTo);
        applyLayout->addWidget(currentTrackOnly);
        applyLayout->addWidget(allTracks);
        layout->addWidget(applyTo);
    }
    if (verb != QLatin1String("Paste"))
        for (QRadioButton* r : {pasteAtSelection, pasteBeforeSelection, pasteAtEnd}) {
            r->setParent(this);
            r->hide();
        }
    if (verb != QLatin1String("Paste")) {
        pasteCount->setParent(this);
        pasteCount->hide();
    }
    QDialogButtonBox* buttons = addButtonBox(this, layout);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("ApplyClipboard"));
    ok->setEnabled(verb != QLatin1String("Paste") || hasPayload);
}

int ClipboardRange::lastBarIndex() const
{
    return (verb == QLatin1String("Paste") ? firstBar->value() : lastBar->value()) - 1;
}

void ClipboardRange::updatePasteConfirmation(int count, bool all)
{
    if (!pasteConfirmation)
        return;
    pasteConfirmation->setText(QStringLiteral("Paste %1 bar%2 (%3)?")
                                   .arg(count)
                                   .arg(count == 1 ? QString() : QStringLiteral("s"))
                                   .arg(all ? QStringLiteral("all tracks") : QStringLiteral("current track")));
}

Range::Range(const Json& song, int track, int bar, QWidget* parent) : QGroupBox(QStringLiteral("Apply to"), parent)
{
    const int bars = barCountOf(song);
    auto* layout = new QVBoxLayout(this);
    firstBar = makeSpinBox("FirstBar", 1, bars, std::clamp(bar + 1, 1, bars));
    lastBar = makeSpinBox("LastBar", 1, bars, bars);
    linkBars(firstBar, lastBar);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(new QLabel(QStringLiteral("From bar")));
    barRow->addWidget(firstBar);
    barRow->addWidget(new QLabel(QStringLiteral("To bar")));
    barRow->addWidget(lastBar);
    layout->addLayout(barRow);

    voiceScope = new QComboBox;
    voiceScope->setObjectName(QStringLiteral("VoiceScope"));
    voiceScope->addItems({QStringLiteral("Both voices"), QStringLiteral("Voice 1"), QStringLiteral("Voice 2")});
    layout->addWidget(voiceScope);

    trackScope = new QListWidget;
    trackScope->setObjectName(QStringLiteral("TrackScope"));
    const Json& tracks = song.at("tracks");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const QString name = QString::fromStdString(tracks[i].value("name", std::string()));
        auto* item = new QListWidgetItem(QStringLiteral("%1. %2").arg(i + 1).arg(name), trackScope);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(int(i) == track ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(trackScope);

    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("All tracks"));
    auto* none = new QPushButton(QStringLiteral("No tracks"));
    buttons->addWidget(all);
    buttons->addWidget(none);
    layout->addLayout(buttons);
    auto setAll = [this](Qt::CheckState state) {
        for (int i = 0; i < trackScope->count(); ++i)
            trackScope->item(i)->setCheckState(state);
    };
    connect(all, &QPushButton::clicked, this, [setAll] { setAll(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [setAll] { setAll(Qt::Unchecked); });
}

bool anyRowChecked(const Range& range)
{
    for (int i = 0; i < range.trackScope->count(); ++i)
        if (range.trackScope->item(i)->data(Qt::CheckStateRole).toInt() == 2)
            return true;
    return false;
}

void enableOkWhenAnyChecked(const Range& range, QWidget* ok)
{
    ok->setEnabled(anyRowChecked(range));
    QObject::connect(range.trackScope, &QListWidget::itemChanged, ok,
                     [&range, ok](QListWidgetItem*) { ok->setEnabled(anyRowChecked(range)); });
}

}  // namespace tavlo::dialogs
