// "Edit_Copy", "Edit_Cut" and "Edit_Paste" of the score view: notes inside
// one bar, whole bars (one track or all) and the drum-pattern form of bars.

#include "dialogs/rangedialogs.h"
#include "edit/barstructure.h"
#include "edit/clipboard.h"
#include "edit/clipboardedit.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "mainwindow/mainwindow.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "view/scorepage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <stdexcept>

using tavlo::Json;

namespace {

bool flag(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && !it->is_null() && it->get<bool>();
}

int intOr(const Json& object, const char* key, int fallback)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? fallback : it->get<int>();
}

// The payload's tuning equals the track's: no question before a paste.
bool sameTuning(const Json& payload, const Json& track)
{
    const Json strings = payload.value("sourceStrings", Json::array());
    if (strings.empty())
        return true;
    const Json& own = track.at("strings");
    if (flag(payload, "sourceBanjo") != flag(track, "isBanjoTrack") || strings.size() != own.size() ||
        intOr(payload, "sourceCapo", 0) != intOr(track, "offset", 0))
        return false;
    bool equal = true;
    for (std::size_t i = 0; i < strings.size(); ++i)
        if (strings[i].at("value") != own[i].at("value"))
            equal = false;
    return equal;
}

void clearViewSelection(ScorePage& page)
{
    page.dropSelection();
    page.update();
}

}  // namespace

void MainWindow::clipboardCommand(const QString& id)
{
    if (!session.score || session.score->tracks.empty())
        return;
    const bool paste = id == QLatin1String("Edit_Paste");
    const Selection cursor = cursorSelection();
    const Json& trackRecord = session.score->document.at("song").at("tracks").at(std::size_t(cursor.track));
    if (paste) {
        const tavlo::ClipboardContent& content = tavlo::clipboardContent();
        noteEntry.keepClipboardNotes(content.kind == QLatin1String("notes") ? content.payload : Json());
        if (content.kind == QLatin1String("bars"))
            noteEntry.keepClipboardBars(content.payload);
        try {
            if (!noteEntry.clipboardNotes().is_null())
                tavlo::editing::checkClipboardPayload("notes", noteEntry.clipboardNotes(), trackRecord);
            if (!noteEntry.clipboardBars().is_null())
                tavlo::editing::checkClipboardPayload("bars", noteEntry.clipboardBars(), trackRecord);
        } catch (const std::exception& error) {
            noteEntry.clearClipboard();
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Clipboard"),
                            QStringLiteral("The clipboard content cannot be pasted."), QMessageBox::Ok, this);
            box.setInformativeText(QString::fromUtf8(error.what()));
            box.exec();
            return;
        }
    }
    const QString verb = id == QLatin1String("Edit_Copy") ? QStringLiteral("Copy")
                         : id == QLatin1String("Edit_Cut") ? QStringLiteral("Cut")
                                                            : QStringLiteral("Paste");
    const ScorePage& page = *scorePage;
    const int firstSelected = std::min(page.selectionAnchorBar, page.selectionEndBar);
    const int lastSelected = std::max(page.selectionAnchorBar, page.selectionEndBar);
    const long fromTick = std::min(page.selectionAnchorTick, page.selectionEndTick);
    const long toTick = std::max(page.selectionAnchorTick, page.selectionEndTick);

    if (paste && !noteEntry.clipboardNotes().is_null()) {
        pasteNotesAtCursor();
        return;
    }
    if (!paste && page.selectionActive && !page.wholeBarSelection && firstSelected == lastSelected) {
        Json payload = tavlo::editing::copyNotes(session.score->document, cursor.track, firstSelected, cursor.voice,
                                                 fromTick, toTick);
        if (payload.at("length").get<long>() <= 0 || !tavlo::copyToClipboard("notes", payload, this))
            return;
        noteEntry.keepClipboardNotes(std::move(payload));
        if (verb == QLatin1String("Copy")) {
            statusBar()->showMessage(QStringLiteral("Selected notes copied"), 0);
            return;
        }
        Json measure = trackRecord.at("measures").at(std::size_t(firstSelected));
        for (Json& voice : measure.at("voices")) {
            Json kept = Json::array();
            for (Json& beat : voice.at("beats")) {
                const long start = beat.at("start").get<long>();
                if (start < fromTick || start > toTick)
                    kept.push_back(std::move(beat));
            }
            voice["beats"] = std::move(kept);
        }
        tavlo::editing::assignBeatStarts(measure, session.score->tracks[std::size_t(cursor.track)].bars[std::size_t(firstSelected)].start);
        scorePage->setCursor({scorePage->currentTrack, scorePage->cursorBar, scorePage->cursorVoice, 0,
                              scorePage->cursorString});
        clearViewSelection(*scorePage);
        commitTrackMeasures(QStringLiteral("Cut notes"), {{firstSelected, std::move(measure)}},
                            {cursor.track, firstSelected, cursor.voice, 0, cursor.string});
        return;
    }

    tavlo::dialogs::ClipboardRange dialog(session.score->document.at("song"), cursor.track, cursor.bar, verb,
                                          !noteEntry.clipboardBars().is_null(), this);
    if (paste && !noteEntry.clipboardBars().is_null()) {
        const bool all = noteEntry.clipboardBars().value("allTracks", false);
        const Json& bars = noteEntry.clipboardBars();
        const std::size_t count =
            flag(bars, "drumPatterns") ? bars.at("measures").at(0).size() : bars.at("headers").size();
        tavlo::dialogs::ClipboardRange::updatePasteConfirmation(&dialog, int(count), all);
    }
    if (!paste && page.selectionActive) {
        dialog.lastBar->setValue(lastSelected + 1);
        dialog.firstBar->setValue(firstSelected + 1);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (paste) {
        if (!noteEntry.clipboardBars().is_null())
            pasteBars(dialog);
        return;
    }
    copyBars(dialog);
}

void MainWindow::pasteNotesAtCursor()
{
    const Selection cursor = cursorSelection();
    const Json& trackRecord = session.score->document.at("song").at("tracks").at(std::size_t(cursor.track));
    const Json& payload = noteEntry.clipboardNotes();
    if (!payload.is_object())
        throw std::runtime_error("Invalid note selection.");
    bool keepNotes = false;
    if (!sameTuning(payload, trackRecord)) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Paste Notes"),
                        QStringLiteral("The source and destination tracks have different tunings, capo positions or "
                                       "string counts."),
                        QMessageBox::NoButton, this);
        box.setInformativeText(QStringLiteral("Keep Notes uses other octaves only when needed to fit the chord."));
        QPushButton* fingerings = box.addButton(QStringLiteral("Keep Fingerings"), QMessageBox::AcceptRole);
        QPushButton* notes = box.addButton(QStringLiteral("Keep Notes"), QMessageBox::ActionRole);
        notes->setIcon(tavlo::theme::themedIcon(tavlo::assetsDirectory() + QStringLiteral("icons/Note_QuarterNote.png")));
        box.addButton(QMessageBox::Cancel);
        box.exec();
        if (box.clickedButton() == notes)
            keepNotes = true;
        else if (box.clickedButton() != fingerings)
            return;
    }
    const ScorePage& page = *scorePage;
    const bool selection = page.selectionActive;
    int bar = cursor.bar;
    long tick = page.cursorTick();
    if (selection) {
        bar = std::min(page.selectionAnchorBar, page.selectionEndBar);
        tick = page.wholeBarSelection ? long(session.score->tracks[std::size_t(cursor.track)].bars.at(std::size_t(bar)).start)
                                      : std::min(page.selectionAnchorTick, page.selectionEndTick);
    }
    Json measure = trackRecord.at("measures").at(std::size_t(bar));
    const long barStart = session.score->tracks[std::size_t(cursor.track)].bars.at(std::size_t(bar)).start;
    if (selection) {
        const long from = std::min(page.selectionAnchorTick, page.selectionEndTick);
        const long to = std::max(page.selectionAnchorTick, page.selectionEndTick);
        for (Json& voice : measure.at("voices")) {
            Json kept = Json::array();
            for (Json& beat : voice.at("beats")) {
                const long start = beat.at("start").get<long>();
                if (!page.wholeBarSelection && (start < from || start > to))
                    kept.push_back(std::move(beat));
            }
            voice["beats"] = std::move(kept);
        }
        tavlo::editing::assignBeatStarts(measure, barStart);
    }
    tavlo::editing::PasteWarnings counters;
    int k = tavlo::editing::pasteNotes(measure, trackRecord, barStart, cursor.voice, tick, payload, keepNotes,
                                       &counters);
    if (k < 0) {
        const Json& beats = measure.at("voices").at(std::size_t(cursor.voice)).at("beats");
        k = int(beats.size());
        for (std::size_t i = 0; i < beats.size(); ++i)
            if (beats[i].at("start").get<long>() >= tick) {
                k = int(i);
                break;
            }
    }
    clearViewSelection(*scorePage);
    commitTrackMeasures(selection ? QStringLiteral("Replace selected notes") : QStringLiteral("Paste notes"),
                        {{bar, std::move(measure)}}, {cursor.track, bar, cursor.voice, k, cursor.string});
    reportPasteWarnings(counters);
}

void MainWindow::copyBars(const tavlo::dialogs::ClipboardRange& dialog)
{
    const Selection cursor = cursorSelection();
    const Json& song = session.score->document.at("song");
    const Json& tracks = song.at("tracks");
    const int first = dialog.firstBar->value() - 1;
    const int last = dialog.lastBarIndex();
    const bool all = dialog.allTracks->isChecked();
    const Json& cursorTrack = tracks.at(std::size_t(cursor.track));
    Json payload;
    if (QFileInfo(session.currentPath).fileName().compare(QStringLiteral("Drum Patterns.gp5"), Qt::CaseInsensitive) == 0 &&
        flag(cursorTrack, "isPercussionTrack") && (!all || tracks.size() == 1)) {
        payload = tavlo::editing::drumPatternClipboard(cursorTrack, first, last);
    } else {
        payload = Json::object();
        payload["allTracks"] = all;
        Json headers = Json::array();
        for (int i = first; i <= last; ++i)
            headers.push_back(song.at("measureHeaders").at(std::size_t(i)));
        payload["headers"] = std::move(headers);
        Json measures = Json::array();
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (int(t) != cursor.track && !all)
                continue;
            Json list = Json::array();
            for (int i = first; i <= last; ++i)
                list.push_back(tracks[t].at("measures").at(std::size_t(i)));
            measures.push_back(std::move(list));
        }
        payload["measures"] = std::move(measures);
    }
    if (!tavlo::copyToClipboard("bars", payload, this))
        return;
    noteEntry.keepClipboardBars(std::move(payload));
    if (dialog.action == QLatin1String("Copy"))
        statusBar()->showMessage(QStringLiteral("Bars copied"), 0);
    else
        removeBars(first, last, QStringLiteral("Cut bars"));
}

void MainWindow::pasteBars(const tavlo::dialogs::ClipboardRange& dialog)
{
    const Selection cursor = cursorSelection();
    const Json& payload = noteEntry.clipboardBars();
    const bool drumPatterns = flag(payload, "drumPatterns");
    const bool allTracks = !drumPatterns && payload.value("allTracks", false);
    const std::int64_t size = std::int64_t(drumPatterns ? payload.at("measures").at(0).size() : payload.at("headers").size());
    if (size == 0)
        return;
    const Json& song = session.score->document.at("song");
    const std::int64_t barCount = std::int64_t(song.at("measureHeaders").size());
    const bool atEnd = dialog.pasteAtEnd->isChecked();
    const bool before = !atEnd && dialog.pasteBeforeSelection->isChecked();
    const std::int64_t position = atEnd ? barCount : dialog.firstBar->value() - 1;
    const std::int64_t total = size * std::int64_t(dialog.pasteCount->value());
    const std::int64_t newCount = atEnd || before ? barCount + total : std::max(barCount, position + total);
    if (newCount > 100000)
        throw std::runtime_error("That paste exceeds the score's supported bar count.");
    const tavlo::editing::BarsPaste context{payload, allTracks, drumPatterns};
    const Json& tracks = song.at("tracks");
    if (allTracks && payload.at("measures").size() != tracks.size())
        throw std::runtime_error(
            "The copied track count differs from this score. Copy one track to paste between scores.");
    const Selection after{cursor.track, int(position), cursor.voice, 0, cursor.string};

    if (!allTracks && dialog.pasteAtSelection->isChecked() && position >= 0 && position + total <= barCount) {
        std::map<int, Json> changed;
        const Json& track = tracks.at(std::size_t(cursor.track));
        for (std::int64_t i = position; i < position + total; ++i) {
            const std::int64_t k = i - position;
            Json m = tavlo::editing::adaptPastedMeasure(context, track, cursor.track, int(k % size), int(i));
            tavlo::editing::assignBeatStarts(m, song.at("measureHeaders").at(std::size_t(i)).at("start").get<std::int64_t>());
            if (m != track.at("measures").at(std::size_t(i)))
                changed.emplace(int(i), std::move(m));
        }
        if (!changed.empty())
            commitTrackMeasures(QStringLiteral("Paste bars"), std::move(changed), after);
        return;
    }

    Json copy = session.score->document;
    for (std::int64_t i = position; i < position + total; ++i) {
        const std::int64_t k = i - position;
        Json& copySong = copy.at("song");
        if (atEnd || before || std::size_t(i) >= copySong.at("measureHeaders").size())
            tavlo::editing::insertBar(copy, int(i), int(std::max<std::int64_t>(i - 1, 0)), false);
        if (allTracks) {
            Json header = payload.at("headers").at(std::size_t(k % size));
            header["number"] = i + 1;
            copySong.at("measureHeaders").at(std::size_t(i)) = std::move(header);
        }
        Json& copyTracks = copySong.at("tracks");
        for (std::size_t j = 0; j < copyTracks.size(); ++j) {
            if (!allTracks && int(j) != cursor.track)
                continue;
            Json m = tavlo::editing::adaptPastedMeasure(context, copyTracks[j], int(j), int(k % size), int(i));
            copyTracks[j].at("measures").at(std::size_t(i)) = std::move(m);
        }
    }
    tavlo::editing::rebuildTimeline(copy);
    const std::size_t trackCount = copy.at("song").at("tracks").size();
    for (std::size_t j = 0; j < trackCount; ++j)
        if (int(j) == cursor.track || allTracks || before)
            tavlo::editing::fixTiedFrets(copy, int(j));
    commitDocument(QStringLiteral("Paste bars"), std::move(copy), after, before ? int(position) : int(barCount));
}

void MainWindow::reportPasteWarnings(const tavlo::editing::PasteWarnings& counters)
{
    if (!preferences.showPasteWarnings || (counters.octaveChanged == 0 && counters.notPasted == 0))
        return;
    QStringList lines;
    if (counters.octaveChanged == 1)
        lines << QStringLiteral("1 note changed octave.");
    else if (counters.octaveChanged > 1)
        lines << QStringLiteral("%1 notes changed octave.").arg(counters.octaveChanged);
    if (counters.notPasted == 1)
        lines << QStringLiteral("1 note couldn\u2019t be pasted.");
    else if (counters.notPasted > 1)
        lines << QStringLiteral("%1 notes couldn\u2019t be pasted.").arg(counters.notPasted);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Paste Notes"), lines.join(QLatin1Char('\n')),
                    QMessageBox::Ok, this);
    auto* dontShow = new QCheckBox(QStringLiteral("Don\u2019t show this warning again"));
    box.setCheckBox(dontShow);
    box.exec();
    if (dontShow->isChecked()) {
        preferences.showPasteWarnings = false;
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Editor/ShowPasteWarnings"), false);
        settings.sync();
    }
}
