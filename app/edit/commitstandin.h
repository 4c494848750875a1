#pragma once

// What the document commit stand-in last received (tests read it).

#include "model/json.h"

#include <QString>

namespace tavlo::editing {

struct RecordedCommit {
    QString text;
    Json document;
    int editBar = -1;
};

RecordedCommit& lastRecordedCommit();

}  // namespace tavlo::editing
