// Parsing update replies of the largest size the checker keeps (65536
// bytes), in the shapes that cost most: deeply nested XML, a JSON object with
// many members, and white space alone (every format is tried).
//
// Run: bench/bench_preferences

#include "shell/updatechecker.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype replyBytes = tavlo::maxUpdateReplyBytes;

// <a><a><a>… down to the size limit, never closed.
QByteArray nestedXml()
{
    QByteArray body;
    while (body.size() + 3 <= replyBytes)
        body += "<a>";
    return body.leftJustified(replyBytes, ' ');
}

// {"m0":"0.0.0","m1":"0.0.0",…} with no platform member; closed to stay valid.
QByteArray manyMembers()
{
    QByteArray body = "{";
    for (int i = 0;; ++i) {
        const QByteArray member = "\"m" + QByteArray::number(i) + "\":\"0.0.0\",";
        if (body.size() + member.size() + 32 > replyBytes)
            break;
        body += member;
    }
    body += "\"version\":\"x\"}";
    return body.leftJustified(replyBytes, ' ');
}

void parse(benchmark::State& state, const QByteArray& body)
{
    for (auto _ : state) {
        QVersionNumber version = tavlo::parseUpdateReply(body);
        benchmark::DoNotOptimize(version);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}

void BM_ParseNestedXml(benchmark::State& state)
{
    parse(state, nestedXml());
}

void BM_ParseJsonManyMembers(benchmark::State& state)
{
    parse(state, manyMembers());
}

void BM_ParseSpaces(benchmark::State& state)
{
    parse(state, QByteArray(replyBytes, ' '));
}

}  // namespace

BENCHMARK(BM_ParseNestedXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseJsonManyMembers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseSpaces)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
