/*
 * Builds a tabbed dialog from a reduced copy of a song and, on OK, turns the edits into a new JSON
 * record. The constructor fills the widgets from songCopy and remembers the lyrics track and start
 * bars as first shown. applyTo compares the widgets with those stored or remembered values, writes
 * the differences into a fresh copy and hands it over through result. Nothing here changes
 * songCopy after construction, so it stays the baseline for the comparisons.
 */
#include "dialogs/scoreinformation.h"

#include "dialogs/pagesetup.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "shell/scoredefaults.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using tavlo::Json;

namespace {

// Paired by index with scoreInfoKeys, so both arrays need the same order and length: index 4 is
// the key "words" and the label "Words".
constexpr std::array<const char*, 9> infoLabels{"Title", "Subtitle", "Artist", "Album", "Words",
                                                "Music", "Copyright", "Tab", "Instructions"};

// A missing key and a value that is not a string both read as empty text. applyTo reads the stored
// side the same way, so such a field keeps its stored form unless something is typed into it.
QString textAt(const Json& record, const char* key)
{
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Takes a plain number or an object that wraps one: 7 and {"value": 7} both give 7. Fractions are
// cut, so 2.9 gives 2; any other kind of value gives the fallback.
int intAt(const Json& record, const char* key, int fallback)
{
    auto it = record.find(key);
    if (it == record.end())
        return fallback;
    const Json& v = it->is_object() && it->contains("value") ? it->at("value") : *it;
    return v.is_number() ? static_cast<int>(v.get<double>()) : fallback;
}

QString withLineFeeds(QString text)
{
    // The pair has to go first. With the single "\r" replaced before it, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QIcon assetIcon(const char* name)
{
    return tavlo::theme::themedIcon(tavlo::assetsDirectory() + QLatin1String(name));
}

}  // namespace

namespace tavlo {

// Reads songCopy and registers the editors in the dialog, so songCopy must be filled before the
// call. The editors are found again by their JSON key, which is also the tail of the object name,
// such as "Info_title".
QWidget* addScoreInfoFields(ScoreInformationDialog* dialog)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (std::size_t i = 0; i < scoreInfoKeys.size(); ++i) {
        auto* edit = new QLineEdit(textAt(dialog->songCopy, scoreInfoKeys[i]));
        edit->setObjectName(QStringLiteral("Info_") + QLatin1String(scoreInfoKeys[i]));
        form->addRow(QString::fromLatin1(infoLabels[i]), edit);
        dialog->infoEdits.insert(QString::fromLatin1(scoreInfoKeys[i]), edit);
    }
    dialog->noticeEdit = new QPlainTextEdit(noticeText(dialog->songCopy));
    dialog->noticeEdit->setObjectName(QStringLiteral("Info_notice"));
    dialog->noticeEdit->setMinimumHeight(110);
    dialog->noticeEdit->setFrameStyle(QFrame::Box | QFrame::Plain);
    dialog->noticeEdit->setLineWidth(1);
    dialog->noticeEdit->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 0px; background: "
                       "palette(base); color: palette(text); }"));
    form->addRow(QStringLiteral("Notice"), dialog->noticeEdit);
    return page;
}

}  // namespace tavlo

ScoreInformationDialog::ScoreInformationDialog(const Json& song, const Json& factorySong,
                                               const QString& settingsFile, QWidget* parent)
    : QDialog(parent), songCopy(song)
{
    // From here on songCopy has no track list, so the lyrics combo below reads the song argument
    // instead. The result starts as a copy of songCopy and lacks both keys too.
    songCopy.erase("tracks");
    songCopy.erase("measureHeaders");
    setObjectName(QStringLiteral("ScoreInformationDialog"));
    setWindowTitle(QStringLiteral("Score Information"));
    resize(820, 900);

    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("InformationTabs"));
    tabs->addTab(tavlo::addScoreInfoFields(this), QStringLiteral("Score Information"));

    // Lyrics.
    auto* lyricsPage = new QWidget;
    auto* lyricsLayout = new QVBoxLayout(lyricsPage);
    auto* trackRow = new QHBoxLayout;
    trackRow->addWidget(new QLabel(QStringLiteral("Apply on Track")));
    lyricsTrack = new QComboBox;
    lyricsTrack->setObjectName(QStringLiteral("LyricsTrack"));
    // The item data carries the track number, with 0 for no track. applyTo reads this data and not
    // the row, because numbers need not match row positions.
    lyricsTrack->addItem(QStringLiteral("None"), 0);
    int position = 0;
    if (auto tracks = song.find("tracks"); tracks != song.end() && tracks->is_array())
        for (const Json& track : *tracks) {
            ++position;
            // A track without a usable number gets its 1-based place in the list: the third track
            // becomes 3.
            const int number = intAt(track, "number", position);
            lyricsTrack->addItem(QString::number(number) + QStringLiteral(" \u2014 ") + textAt(track, "name"), number);
        }
    // at() throws when "lyrics" is absent, so an incomplete song fails here and not on OK.
    const Json& lyrics = songCopy.at("lyrics");
    shownTrackChoice = intAt(lyrics, "trackChoice", 0);
    int current = lyricsTrack->findData(shownTrackChoice);
    // A stored choice that matches no track gets an item of its own. Otherwise the combo could not
    // show it, and pressing OK without touching it would replace the stored number.
    if (current < 0) {
        lyricsTrack->addItem(QStringLiteral("Track %1 (unavailable)").arg(shownTrackChoice), shownTrackChoice);
        current = lyricsTrack->count() - 1;
    }
    lyricsTrack->setCurrentIndex(current);
    trackRow->addWidget(lyricsTrack, 1);
    lyricsLayout->addLayout(trackRow);

    auto* lineTabs = new QTabWidget;
    const Json& lines = lyrics.at("lines");
    for (int n = 1; n <= 5; ++n) {
        // Throws when there are fewer than five lines. applyTo relies on this when it indexes the
        // same five entries.
        const Json& line = lines.at(static_cast<std::size_t>(n - 1));
        auto* tab = new QWidget;
        auto* tabLayout = new QVBoxLayout(tab);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Start from Bar")));
        auto* start = new QSpinBox;
        start->setObjectName(QStringLiteral("LyricsStart_%1").arg(n));
        start->setRange(0, 1000000);
        start->setValue(intAt(line, "startingMeasure", 1));
        // Taken from the spin box after it has limited the value to its range. A stored -3 is
        // shown and remembered as 0, so leaving it alone does not count as a change and -3 stays
        // stored.
        shownStarts[static_cast<std::size_t>(n - 1)] = start->value();
        row->addWidget(start);
        row->addStretch(1);
        auto* edit = new QPlainTextEdit(textAt(line, "lyrics"));
        edit->setObjectName(QStringLiteral("LyricsLine_%1").arg(n));
        for (const char* text : {"Cut", "Copy", "Paste"}) {
            auto* button = new QToolButton;
            button->setText(QString::fromLatin1(text));
            button->setIcon(assetIcon((std::string("icons/Edit_") + text + ".png").c_str()));
            row->addWidget(button);
            const QString name = QString::fromLatin1(text);
            // The editor is the context object, so the connection ends with it and the captured
            // pointer is not used afterwards.
            connect(button, &QToolButton::clicked, edit, [edit, name] {
                if (name == QLatin1String("Cut"))
                    edit->cut();
                else if (name == QLatin1String("Copy"))
                    edit->copy();
                else
                    edit->paste();
            });
        }
        tabLayout->addLayout(row);
        tabLayout->addWidget(edit, 1);
        lineTabs->addTab(tab, QStringLiteral("Line %1").arg(n));
        lyricStarts[static_cast<std::size_t>(n - 1)] = start;
        lyricEdits[static_cast<std::size_t>(n - 1)] = edit;
    }
    lyricsLayout->addWidget(lineTabs, 1);
    auto* hint = new QLabel(QStringLiteral("Spaces and hyphens advance to the next sung beat. Use + to join words on "
                                           "one beat, and [brackets] for comments."));
    hint->setWordWrap(true);
    lyricsLayout->addWidget(hint);
    tabs->addTab(lyricsPage, QStringLiteral("Lyrics"));

    // Page setup.
    pageSetupArea = new QScrollArea;
    pageSetupArea->setObjectName(QStringLiteral("PageSetupTab"));
    pageSetupArea->setFrameShape(QFrame::NoFrame);
    pageSetupArea->setWidgetResizable(true);
    pageSetupEditor = new PageSetupEditor(songCopy.at("pageSetup"), settingsFile, factorySong.at("pageSetup"));
    pageSetupArea->setWidget(pageSetupEditor);
    tabs->addTab(pageSetupArea, QStringLiteral("Page Setup"));
    layout->addWidget(tabs, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setIcon(assetIcon("icons/OK.png"));
    buttons->button(QDialogButtonBox::Cancel)->setIcon(assetIcon("icons/Cancel.png"));
    // OK goes to applyTo and not straight to accept, so that a failed margin check can keep the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &ScoreInformationDialog::applyTo);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ScoreInformationDialog::~ScoreInformationDialog() = default;

void ScoreInformationDialog::showPageSetupTab()
{
    tabs->setCurrentWidget(pageSetupArea);
}

void ScoreInformationDialog::applyTo()
{
    // Checked before anything is built: on failure result stays null and the edits remain in the
    // widgets for another try.
    if (!pageSetupEditor->checkPageMargins()) {
        showPageSetupTab();
        return;
    }
    // Only what the user changed is written: an untouched field keeps its
    // stored form (an absent key stays absent).
    Json song = songCopy;
    for (auto it = infoEdits.cbegin(); it != infoEdits.cend(); ++it) {
        const std::string key = it.key().toStdString();
        if (it.value()->text() != textAt(songCopy, key.c_str()))
            song[key] = it.value()->text().toStdString();
    }
    if (noticeEdit->toPlainText() != tavlo::noticeText(songCopy))
        tavlo::setNoticeText(song, noticeEdit->toPlainText());
    const int trackChoice = lyricsTrack->currentData().toInt();
    // Compared with the number shown at the start, so a missing or unreadable choice, shown as 0,
    // is not written out as 0.
    if (trackChoice != shownTrackChoice)
        song["lyrics"]["trackChoice"] = trackChoice;
    for (std::size_t i = 0; i < lyricEdits.size(); ++i) {
        Json& line = song["lyrics"]["lines"][i];
        if (lyricStarts[i]->value() != shownStarts[i])
            line["startingMeasure"] = lyricStarts[i]->value();
        // The editor returns its text with "\n" line ends. The stored text is brought to the same
        // form for the comparison, or lyrics saved with "\r\n" would look edited and be rewritten.
        const QString text = lyricEdits[i]->toPlainText();
        if (text != withLineFeeds(textAt(line, "lyrics")))
            line["lyrics"] = text.toStdString();
    }
    // Unlike the fields above, the page setup is replaced as a whole, whether or not it was
    // edited.
    song["pageSetup"] = pageSetupEditor->pageSetup();
    // Set before accept(), so that whoever reacts to the accepted dialog already finds the result.
    result = std::move(song);
    accept();
}
