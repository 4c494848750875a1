#pragma once

// Where the benchmarks find the corpus: the folder named by TAVLO_CORPUS,
// else the one the build was configured with (TAVLO_CORPUS_BUILD_DIR).

#include <QDir>
#include <QString>

namespace tavlo::bench {

inline QString corpusFile(const QString& relative)
{
    QString dir = qEnvironmentVariable("TAVLO_CORPUS");
    if (dir.isEmpty())
        dir = QStringLiteral(TAVLO_CORPUS_BUILD_DIR);
    return QDir(dir).filePath(relative);
}

// The corpus score most benchmarks open (9 tracks, 224 bars).
inline QString corpusScore()
{
    return corpusFile(QStringLiteral("gp5/canon.gp5"));
}

}  // namespace tavlo::bench
