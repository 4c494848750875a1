#pragma once

// Entry points of libtavlo-gp for Guitar Pro files: reading GP3, GP4, GP5
// (and, through the GP6-8 importer, GPX/GP7/GP8) into score documents and
// typed scores, and encoding a score document as GP5 bytes.
//
// Every failure is an exception derived from std::exception with an English
// message; nothing half-built is ever returned. All functions may run on any
// thread at the same time: each call owns its data.

#include "model/export.h"
#include "model/json.h"
#include "model/score.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace tavlo::gp {

// Reads the file and builds the score document and the typed score in one
// pass (classic files) or through the GP6-8 importer (modern files).
TAVLO_API Score readScore(const QString& path);

// How far a read has come, told on the reading thread: the bars read so far
// of the score's bar count. GP3-5 files report as their bars are read (after
// every few bars, and once all are read); GP6-8 files as their tracks are
// built (the share of their bars, beats and notes built, as bars), and once
// the import is done. Returning false cancels the read, which then throws
// ReadCancelled.
using ReadProgress = std::function<bool(int barsRead, int barCount)>;

// The failure of a read that its progress function cancelled.
class TAVLO_API ReadCancelled : public std::runtime_error {
public:
    ReadCancelled();
};

// readScore, telling `progress` (when set) how far it has come.
TAVLO_API Score readScore(const QString& path, const ReadProgress& progress);

// The score document of the file.
TAVLO_API Json readFile(const QString& path);

// The score document of the bytes of a whole file.
TAVLO_API Json decode(const QByteArray& bytes);

// The score document encoded as a GP5 file ("FICHIER GUITAR PRO v5.00" when
// the song's "versionTuple" is [5, 0, 0], v5.10 otherwise).
TAVLO_API QByteArray encode(const Json& document);

// The whole file, at most 128 MiB ("Score exceeds 128 MB limit").
QByteArray readWholeFile(const QString& path);

// True for bytes that start like a GP6-8 file: "PK" (zip), "BCFS", "BCFZ".
bool isModernFormat(const QByteArray& bytes);

} // namespace tavlo::gp
