#pragma once

// Locating the shared corpus of real Guitar Pro and MIDI files.
// TAVLO_CORPUS overrides the folder; without it the build's default is used.
// Tests that need the corpus call TAVLO_REQUIRE_CORPUS() and are reported as
// skipped, with the folder they looked in, when it is absent.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo::test {

inline std::filesystem::path corpusDir()
{
    if (const char* env = std::getenv("TAVLO_CORPUS"); env && *env)
        return env;
    if (const char* env = std::getenv("TAVLO_CORPUS_DEFAULT"); env && *env)
        return env;
    return TAVLO_CORPUS_BUILD_DIR;
}

inline bool corpusPresent()
{
    std::error_code ec;
    return std::filesystem::is_regular_file(corpusDir() / "reference.jsonl", ec);
}

// Files of one corpus folder ("gp5", "gpx", ...), sorted by name.
inline std::vector<std::filesystem::path> corpusFiles(const std::string& folder)
{
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(corpusDir() / folder, ec))
        if (e.is_regular_file())
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The crafted inputs beside the corpus (../shared/crafted): small files made
// to cost far more than their size explains. TAVLO_CRAFTED overrides the
// folder; tests that need it call TAVLO_REQUIRE_CRAFTED().
inline std::filesystem::path craftedDir()
{
    if (const char* env = std::getenv("TAVLO_CRAFTED"); env && *env)
        return env;
    return (corpusDir() / ".." / "crafted").lexically_normal();
}

inline bool craftedPresent()
{
    std::error_code ec;
    return std::filesystem::is_regular_file(craftedDir() / "README.md", ec);
}

inline std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace tavlo::test

#define TAVLO_REQUIRE_CORPUS()                                                                     \
    do {                                                                                           \
        if (!::tavlo::test::corpusPresent())                                                       \
            GTEST_SKIP() << "corpus not found at " << ::tavlo::test::corpusDir()                   \
                         << " (set TAVLO_CORPUS to its folder)";                                   \
    } while (0)

#define TAVLO_REQUIRE_CRAFTED()                                                                    \
    do {                                                                                           \
        if (!::tavlo::test::craftedPresent())                                                      \
            GTEST_SKIP() << "crafted inputs not found at " << ::tavlo::test::craftedDir()          \
                         << " (set TAVLO_CRAFTED to their folder)";                                \
    } while (0)
