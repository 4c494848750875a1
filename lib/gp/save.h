#pragma once

// Saving a score document as a verified GP5 file with automatic backups.

#include "model/export.h"
#include "model/json.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace tavlo::gp {

struct SaveVerification;

// Writes the document to target as a GP5 file whose bytes were proven to
// decode back to the document, replacing the target atomically.
//  source: the file the document was opened from ("" for a new score);
//  problem: emptied to {} first, then filled with the place of a refused
//           note or of the first difference found by the verification;
//  makeBackup/backupCount/backupsInFolder: automatic backups of the file
//           being replaced (count clamped to 1..10), beside it or in a
//           "Backups" folder beside it.
// Returns {"sha256", "version", "verified": true, "method", "bytes"}, method
// "original-bytes" when the file's existing GP5 bytes were written again,
// "native-gp5-writer" otherwise. Throws std::runtime_error with a sentence
// for the user (or the JSON library's error for a malformed document); the
// target is then unchanged.
TAVLO_API Json saveFile(const Json& document, const QString& target, const QString& source, Json* problem,
                        bool makeBackup, int backupCount, bool backupsInFolder);

// How far a save has come, told on the saving thread: `done` of `total`
// steps, the bars written and then the bars verified (total is twice the bar
// count), and total of total just before the file is written. Returning
// false cancels the save, which then throws SaveCancelled with the target
// unchanged; once the file is being written the save is no longer asked.
using SaveProgress = std::function<bool(int done, int total)>;

// The failure of a save that its progress function cancelled.
class TAVLO_API SaveCancelled : public std::runtime_error {
public:
    SaveCancelled();
};

// saveFile, telling `progress` (when set) how far it has come.
TAVLO_API Json saveFile(const Json& document, const QString& target, const QString& source, Json* problem,
                        bool makeBackup, int backupCount, bool backupsInFolder, const SaveProgress& progress);

namespace detail {

// The codec steps of a save; saveFile uses the real ones.
struct SaveSteps {
    // The whole file (readWholeFile).
    std::function<QByteArray(const QString& path)> readWhole;
    // The structural checks and the GP5 encoding (encodeChecked), telling
    // progress (when set) the bars written.
    std::function<QByteArray(const Json& document, Json* problem, const std::function<bool(int, int)>* progress)>
        encode;
    // verifySavedBytes.
    std::function<bool(SaveVerification& context, const QByteArray& bytes, bool report)> verify;
};

Json saveFileWith(const SaveSteps& steps, const Json& document, const QString& target, const QString& source,
                  Json* problem, bool makeBackup, int backupCount, bool backupsInFolder,
                  const SaveProgress& progress = {});

} // namespace detail

} // namespace tavlo::gp
