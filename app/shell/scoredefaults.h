#pragma once

#include "model/json.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace tavlo {

// The notice of a song record: its "notice" lines joined by line feeds.
QString noticeText(const Json& song);
// Stores `text` as the song's notice lines; an empty text gives no lines.
void setNoticeText(Json& song, const QString& text);

// The score-information defaults of new scores ("ScoreInformationDefaults/").
Json loadScoreInformationDefaults(const QString& settingsFile, Json song);
// Reads every field before writing any; a record without one throws the
// JSON library's error and writes nothing. False when the file could not be
// written.
bool saveScoreInformationDefaults(const QString& settingsFile, const Json& song);

// The page-setup defaults of new scores (group "PageSetupDefaults"). Read
// values are held to the ranges of the page setup editor; a stored setup
// whose margins leave no room for the score is ignored as a whole.
Json loadPageSetupDefaults(const QString& settingsFile, Json pageSetup);
bool savePageSetupDefaults(const QString& settingsFile, const Json& pageSetup);

}  // namespace tavlo

// The "New score defaults" page: the default score information of new scores.
class DefaultScoreInformationEditor : public QWidget {
    Q_OBJECT

public:
    DefaultScoreInformationEditor(const tavlo::Json& song, const QString& settingsFile,
                                  QWidget* parent = nullptr);
    ~DefaultScoreInformationEditor() override;

    // Puts the built-in values back, into the visible fields only when asked.
    void reloadFields(bool onlyVisible);
    // True when nothing had to be saved or saving succeeded.
    bool saveIfChanged(const QString& settingsFile);

    tavlo::Json defaults;
    tavlo::Json builtIn;
    QHash<QString, QLineEdit*> fieldEdits;
    QPlainTextEdit* noticeEdit = nullptr;
};
