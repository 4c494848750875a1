// Speed of the Guitar Pro 6-8 import, and what scores of shared elements and
// long texts cost. Run from a Release build:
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

// The score of one guitar track: `masterBars` master bars naming one bar,
// `voiceSlots` voice slots in that bar of which the first holds `beats`
// beats of six notes, and a title of `titleLength` characters.
QByteArray sharedScore(int masterBars, int voiceSlots, int beats, qsizetype titleLength)
{
    QString xml = QStringLiteral("<GPIF><GPVersion>7</GPVersion><Score><Title>") +
                  QString(titleLength, QLatin1Char('t')) +
                  QStringLiteral("</Title></Score><MasterTrack><Tracks>0</Tracks></MasterTrack><Tracks><Track "
                                 "id=\"0\"><Name>Guitar</Name><Properties><Property name=\"Tuning\"><Pitches>40 45 "
                                 "50 55 59 64</Pitches></Property></Properties></Track></Tracks><MasterBars>");
    for (int i = 0; i < masterBars; ++i)
        xml += QStringLiteral("<MasterBar><Bars>0</Bars></MasterBar>");
    xml += QStringLiteral("</MasterBars><Bars><Bar id=\"0\"><Voices>0");
    for (int k = 1; k < voiceSlots; ++k)
        xml += QStringLiteral(" -1");
    xml += QStringLiteral("</Voices></Bar></Bars><Voices><Voice id=\"0\"><Beats>");
    for (int b = 0; b < beats; ++b)
        xml += b ? QStringLiteral(" 0") : QStringLiteral("0");
    xml += QStringLiteral("</Beats></Voice></Voices><Beats><Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0 1 2 3 4 5</Notes>"
                          "</Beat></Beats><Notes>");
    for (int s = 0; s < 6; ++s)
        xml += QStringLiteral("<Note id=\"%1\"><Properties><Property name=\"String\"><String>%1</String></Property>"
                              "<Property name=\"Fret\"><Fret>%2</Fret></Property></Properties></Note>")
                   .arg(s)
                   .arg(s + 1);
    xml += QStringLiteral("</Notes><Rhythms><Rhythm id=\"0\"><NoteValue>32nd</NoteValue></Rhythm></Rhythms></GPIF>");
    return xml.toUtf8();
}

// Parse, build and type the score; counters: records built, refused (1 when
// the import refused it), the score's bytes and the process's peak memory
// (run one case per process for its own peak).
void importShared(benchmark::State& state, const QByteArray& xml)
{
    std::uint64_t records = 0;
    bool refused = false;
    for (auto _ : state) {
        tavlo::gp::GpifContext context;
        try {
            tavlo::gp::parseGpif(context, xml, false);
            tavlo::Json document = tavlo::Json::object();
            tavlo::gp::buildGpifDocument(document, context);
            benchmark::DoNotOptimize(tavlo::Reader::fromDocument(std::move(document)));
        } catch (const std::exception&) {
            refused = true;
        }
        records = context.recordCount;
    }
    state.counters["records"] = double(records);
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["gpifKB"] = double(xml.size()) / 1024.0;
    state.counters["peakRSS_MB"] = peakMegabytes();
}

// About 40 KB naming one bar 1,000 times: 981,000 records (refused).
void BM_SharedReferences(benchmark::State& state)
{
    importShared(state, sharedScore(1000, 4, 140, 1));
}

// 20,000 master bars naming one bar of 100,000 voice slots.
void BM_SharedBarVoiceGroups(benchmark::State& state)
{
    importShared(state, sharedScore(20000, 100000, 1, 1));
}

// A title of 60,000,000 characters, held to 255.
void BM_LongTitle(benchmark::State& state)
{
    importShared(state, sharedScore(1, 4, 1, 60000000));
}

} // namespace

BENCHMARK(BM_SharedReferences)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SharedBarVoiceGroups)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongTitle)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(readFile, canon_audio_track, "gp8/canon-audio-track.gp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readFile, serenade, "gpx/serenade.gpx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeFile, canon_audio_track, "gp8/canon-audio-track.gp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeFile, serenade, "gpx/serenade.gpx")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BudgetScore)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
