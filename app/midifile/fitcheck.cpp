/*
 * Tests whether an imported track's notes can be played on the chosen tuning, and reports the
 * result as a Fit with text for the user. The batch version runs its jobs one after another under
 * a single budget that carries the cancel flag, and the detailed check passes that budget on to
 * the placement search. Problems with one track end up in its own text instead of stopping the
 * batch.
 */
#include "midifile/fitcheck.h"

#include "theory/fingering.h"

#include <algorithm>

namespace tavlo::midiImport {

Fit checkTrack(const FitJob& job, const SourceTrack& track, int positionGrid, int lengthGrid)
{
    SearchBudget budget;
    return checkTrack(job, track, positionGrid, lengthGrid, budget);
}

// The result can be shorter than `jobs`, because rows outside the file are skipped and cancelling
// ends the loop. Each fit is therefore paired with its row.
std::vector<std::pair<int, Fit>> checkTracks(const std::vector<FitJob>& jobs, const File& file, int positionGrid,
                                             int lengthGrid, const std::atomic<bool>* cancelled)
{
    SearchBudget budget;
    budget.cancelled = cancelled;
    std::vector<std::pair<int, Fit>> out;
    for (const FitJob& job : jobs) {
        if (budget.isCancelled())
            break;
        if (job.row < 0 || std::size_t(job.row) >= file.tracks.size())
            continue;
        Fit fit = checkTrack(job, file.tracks[std::size_t(job.row)], positionGrid, lengthGrid, budget);
        if (budget.isCancelled())
            break;  // the row's check may have been cut short
        out.emplace_back(job.row, std::move(fit));
    }
    return out;
}

Fit checkTrack(const FitJob& job, const SourceTrack& track, int positionGrid, int lengthGrid, SearchBudget& budget)
{
    Fit fit;
    fit.key = job.key;
    try {
        const std::vector<Note> notes = quantizeNotes(track, job.settings, positionGrid, lengthGrid);
        const std::vector<int> offsets = editing::tuningOffsets(job.settings);
        const bool drum = track.channel == 9;
        // Maps a note's index to the string chosen for it. It goes into the result only after the
        // search succeeds.
        auto placement = std::make_shared<std::map<int, int>>();
        if (!place(notes, offsets, drum, *placement, budget)) {
            fit.text = QStringLiteral("Some notes or chords cannot fit this tuning. Change tuning or octave.");
            return fit;
        }
        fit.placement = placement;
        fit.text = QStringLiteral("All notes and chords fit");
        // Drum tracks have no frets to check.
        if (drum)
            return fit;

        // Fields that are missing or of the wrong type keep these defaults.
        const Json& record = job.settings.track;
        int fretCount = 24;
        int offset = 0;
        bool banjo = false;
        if (record.is_object()) {
            if (const auto it = record.find("fretCount"); it != record.end() && it->is_number_integer())
                fretCount = it->get<int>();
            if (const auto it = record.find("offset"); it != record.end() && it->is_number_integer())
                offset = it->get<int>();
            if (const auto it = record.find("isBanjoTrack"); it != record.end() && it->is_boolean())
                banjo = it->get<bool>();
        }
        int highest = 0;
        for (const Note& note : notes) {
            const auto found = placement->find(note.index);
            if (found == placement->end())
                continue;
            const std::size_t string = std::size_t(found->second);
            // On a five-string banjo, string index 4 counts from fret 5.
            const int capo = banjo && offsets.size() == 5 && string == 4 ? 5 : 0;
            // The larger of offset and capo is added, not their sum. Key 65 on a string at 40
            // without either is fret 25, which exceeds 24 frets; key 64 gives 24 and still fits.
            highest = std::max(highest, note.key - offsets[string] + std::max(offset, capo));
        }
        // Too high a fret is only a warning: the placement stays in the result.
        if (highest > fretCount) {
            fit.exceedsFrets = true;
            fit.text = QStringLiteral("This track reaches fret %1 on a %2-fret instrument. You can still import it. "
                                      "All notes will be kept.")
                           .arg(highest)
                           .arg(fretCount);
        }
    } catch (const std::exception& error) {
        // The error may come after the placement was stored, so it is cleared to keep a failed
        // check from looking like a fit.
        fit.placement = nullptr;
        fit.exceedsFrets = false;
        fit.text = QString::fromUtf8(error.what());
    }
    return fit;
}

}  // namespace tavlo::midiImport
