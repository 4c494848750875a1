#pragma once

// gp5/canon.gp5 read once per program, for benchmarks linked with the score
// library; null when the corpus is absent or the file does not read.

#include "bench_corpus.h"
#include "gp/gp.h"

#include <exception>
#include <optional>

namespace tavlo::bench {

inline const Score* canonScore()
{
    static const std::optional<Score> score = []() -> std::optional<Score> {
        try {
            return gp::readScore(corpusScore());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }();
    return score ? &*score : nullptr;
}

}  // namespace tavlo::bench
