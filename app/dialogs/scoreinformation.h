#pragma once

// The Score Information dialog: the song's information fields, notice,
// lyrics and (as a tab) its page setup.

#include "model/json.h"

#include <QDialog>
#include <QMap>
#include <QString>

#include <array>

class PageSetupEditor;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;
class QTabWidget;

namespace tavlo {

// The information fields in order, and their labels.
inline constexpr std::array<const char*, 9> scoreInfoKeys{"title", "subtitle", "artist", "album", "words",
                                                           "music", "copyright", "tab", "instructions"};

}  // namespace tavlo

class ScoreInformationDialog : public QDialog {
    Q_OBJECT

public:
    // `song` is copied without "tracks" and "measureHeaders" (the dialog
    // reads the track list for its lyrics combo first); `factorySong` is the
    // song of a blank score, whose "pageSetup" the editor's "Apply Default
    // Setup" falls back to. The song needs "pageSetup" and five lyric lines.
    ScoreInformationDialog(const tavlo::Json& song, const tavlo::Json& factorySong, const QString& settingsFile,
                           QWidget* parent = nullptr);
    ~ScoreInformationDialog() override;

    // OK: checks the margins (switching to the Page Setup tab when they do
    // not fit), then builds the result from the fields the user changed.
    void applyTo();
    void showPageSetupTab();

    tavlo::Json songCopy;
    tavlo::Json result;  // null until OK succeeds
    QMap<QString, QLineEdit*> infoEdits;
    QPlainTextEdit* noticeEdit = nullptr;
    QComboBox* lyricsTrack = nullptr;
    std::array<QSpinBox*, 5> lyricStarts{};
    std::array<QPlainTextEdit*, 5> lyricEdits{};
    QTabWidget* tabs = nullptr;
    PageSetupEditor* pageSetupEditor = nullptr;
    QScrollArea* pageSetupArea = nullptr;

private:
    int shownTrackChoice = 0;
    std::array<int, 5> shownStarts{};
};

namespace tavlo {

// The "Score Information" tab's form.
QWidget* addScoreInfoFields(ScoreInformationDialog* dialog);

}  // namespace tavlo
