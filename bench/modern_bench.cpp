// Speed of the Guitar Pro 6-8 import. Run from a Release build:
//   modern_bench [--benchmark_filter=...]
// The corpus folder comes from TAVLO_CORPUS or the build's default; cases
// that need it are skipped with a message when it is absent.
#include "gp/modern/gpif.h"
#include "gp/modern/modern.h"
#include "model/reader.h"
#ifdef TAVLO_HAVE_CODEC
#include "gp/gp.h"
#endif

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

namespace {

QString corpusFile(const char* name)
{
    const char* env = std::getenv("TAVLO_CORPUS");
    const QString dir = QString::fromLocal8Bit(env && *env ? env : TAVLO_CORPUS_BUILD_DIR);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void decodeFile(benchmark::State& state, const char* name)
{
    const QByteArray bytes = readBytes(corpusFile(name));
    if (bytes.isEmpty()) {
        state.SkipWithError("corpus file not found (set TAVLO_CORPUS)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::gp::decodeModern(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

void readFile(benchmark::State& state, const char* name)
{
    const QString path = corpusFile(name);
    if (!QFile::exists(path)) {
        state.SkipWithError("corpus file not found (set TAVLO_CORPUS)");
        return;
    }
#ifdef TAVLO_HAVE_CODEC
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::gp::readScore(path));
#else
    // Without the codec: the same road by hand (read, decode, typed score).
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::Reader::fromDocument(tavlo::gp::decodeModern(readBytes(path))));
#endif
}

// 17,500 bars of eight beats with six notes each: 997,500 of the 1,000,000
// records the import may build.
QByteArray budgetScore()
{
    QString xml = QStringLiteral(
        "<GPIF><GPVersion>7</GPVersion><Score><Title>Budget</Title></Score>"
        "<MasterTrack><Tracks>0</Tracks></MasterTrack><Tracks><Track id=\"0\"><Name>Guitar</Name>"
        "<Properties><Property name=\"Tuning\"><Pitches>40 45 50 55 59 64</Pitches></Property></Properties>"
        "</Track></Tracks><MasterBars>");
    for (int i = 0; i < 17500; ++i)
        xml += QStringLiteral("<MasterBar><Bars>0</Bars></MasterBar>");
    xml += QStringLiteral("</MasterBars><Bars><Bar id=\"0\"><Voices>0 -1 -1 -1</Voices></Bar></Bars>"
                          "<Voices><Voice id=\"0\"><Beats>0 0 0 0 0 0 0 0</Beats></Voice></Voices>"
                          "<Beats><Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0 1 2 3 4 5</Notes></Beat></Beats><Notes>");
    for (int s = 0; s < 6; ++s)
        xml += QStringLiteral("<Note id=\"%1\"><Properties><Property name=\"String\"><String>%1</String></Property>"
                              "<Property name=\"Fret\"><Fret>%2</Fret></Property></Properties></Note>")
                   .arg(s)
                   .arg(s + 1);
    xml += QStringLiteral("</Notes><Rhythms><Rhythm id=\"0\"><NoteValue>Eighth</NoteValue></Rhythm></Rhythms></GPIF>");
    return xml.toUtf8();
}

void BM_BudgetScore(benchmark::State& state)
{
    const QByteArray xml = budgetScore();
    std::uint64_t records = 0;
    for (auto _ : state) {
        tavlo::gp::GpifContext context;
        tavlo::gp::parseGpif(context, xml, false);
        tavlo::Json document = tavlo::Json::object();
        tavlo::gp::buildGpifDocument(document, context);
        records = context.recordCount;
        benchmark::DoNotOptimize(tavlo::Reader::fromDocument(std::move(document)));
    }
    state.counters["records"] = double(records);
    state.counters["peakRSS_MB"] = peakMegabytes();
}

} // namespace

BENCHMARK_CAPTURE(readFile, canon_audio_track, "gp8/canon-audio-track.gp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readFile, serenade, "gpx/serenade.gpx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeFile, canon_audio_track, "gp8/canon-audio-track.gp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeFile, serenade, "gpx/serenade.gpx")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BudgetScore)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
