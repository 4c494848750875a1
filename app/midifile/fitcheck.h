#pragma once

// Whether one import row's notes fit its tuning: the check behind the fit
// column of the MIDI import table, run in the background while the user
// edits the rows.

#include "midifile/midiimport.h"
#include "score/searchbudget.h"

#include <QString>

#include <map>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace tavlo::midiImport {

// One row to check, built on the GUI thread and moved into the task.
struct FitJob {
    int row = 0;
    QString key;  // the row's settings signature, returned unchanged
    ImportRow settings;
};

struct Fit {
    QString key;
    QString text;
    // String per note index; set only when every note was placed.
    std::shared_ptr<const std::map<int, int>> placement;
    bool exceedsFrets = false;
};

// The notes rounded as the score builder rounds them, placed on the row's
// strings. Never throws: a failure is the result's text. The exhaustive
// search spends `budget`; once it is spent, a row that the greedy pass
// cannot place reports the search as too complex.
Fit checkTrack(const FitJob& job, const SourceTrack& track, int positionGrid, int lengthGrid);
Fit checkTrack(const FitJob& job, const SourceTrack& track, int positionGrid, int lengthGrid,
               SearchBudget& budget);

// The rows of one table, in job order, under one search budget for all of
// them; stops early, with fewer results, when `cancelled` is set.
std::vector<std::pair<int, Fit>> checkTracks(const std::vector<FitJob>& jobs, const File& file, int positionGrid,
                                             int lengthGrid, const std::atomic<bool>* cancelled = nullptr);

}  // namespace tavlo::midiImport
