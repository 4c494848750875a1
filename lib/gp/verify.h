#pragma once

// Verification of GP5 bytes against the score in the editor: no file is
// written unless its bytes decode back to the score. Values a GP5 file
// stores in another form (see gp5forms.h), the order of notes and slides,
// the source version and channel numbers that agree modulo 16 are no
// difference.

#include "model/json.h"

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

namespace tavlo::gp {

// The context of one verification.
struct SaveVerification {
    const Json& song;        // the document's "song" (the reference; read only)
    Json version;            // out: "versionTuple" of the song decoded from the bytes
    std::string sha256;      // out: lower-case hex SHA-256 of the bytes
    Json* problem = nullptr; // the caller's problem record, or none
    // Told the bars compared, as a read's progress is told the bars read;
    // a false answer stops the decode with ReadCancelled.
    const std::function<bool(int, int)>* progress = nullptr;
};

// Quiet form (report false): whether the bytes decode to the reference song;
// decoder errors propagate. Reporting form: true when they do, otherwise the
// problem record (when given) gets the report and the message is thrown.
// On success both forms set version and sha256.
bool verifySavedBytes(SaveVerification& context, const QByteArray& bytes, bool report);

// The compared form of a song: channels of ports 1-4 modulo 16, no
// "versionTuple", bars in canonical order and values in their GP5 forms.
Json normaliseForCompare(Json song);

// The same report for two songs as they are (the editor's and the decoded
// one), normalising one bar at a time instead of whole copies.
Json songDifferenceReport(const Json& reference, const Json& decoded);

// The first difference between two normalised songs (a: the editor's, b: the
// decoded one) as the verification report {"message", "path", "track", "bar",
// "voice", "beat", "string"}.
Json differenceReport(const Json& a, const Json& b);

// The number after the first segment equal to name that is not the last one,
// when it has 1 to 9 decimal digits; -1 otherwise.
int indexAfter(const std::vector<std::string>& segments, const char* name);
// The user-facing words of a document member name.
std::string propertyLabel(const std::string& name);
// The value at the JSON pointer path inside song, compact, cut to 177
// characters and "..." above 180; "(not present)" when there is none.
std::string valueText(const std::string& path, const Json& song);

} // namespace tavlo::gp
