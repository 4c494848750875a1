#pragma once

// The score information and page setup that new scores start with, kept in
// the settings file ("ScoreInformationDefaults/...", "PageSetupDefaults/...").

#include "model/json.h"

#include <QString>

namespace tavlo {

// The song record with the stored score-information defaults applied.
Json loadScoreInformationDefaults(const QString& settingsFile, Json song);

// The page-setup record with the stored defaults applied; unchanged when the
// settings hold no "PageSetupDefaults/Width".
Json loadPageSetupDefaults(const QString& settingsFile, Json pageSetup);

}  // namespace tavlo
