#pragma once

// The record budget of a file: what a reader may build from the bytes it
// was given, checked before anything is built.

#include <cstdint>
#include <string>

namespace tavlo {

// The records (bars of every track, beats, notes, and what else a reader
// builds per item of the file: chord diagrams, automations, tracks of every
// staff) that a file may make a score of, counted before any is built. The
// bound is per byte of the file as it lies on disk (a zip or GPX container,
// not the XML inside it): ten times the highest ratio among real files
// (tests/midifile/recordbudget_test.cpp measures it), plus an allowance, a
// score of about canon.gp5's size, for files of a few hundred bytes.
inline constexpr std::uint64_t scoreRecordsPerFileByte = 3;
inline constexpr std::uint64_t scoreRecordAllowance = 25000;

inline constexpr std::uint64_t scoreRecordBudget(std::uint64_t fileBytes)
{
    return scoreRecordAllowance + scoreRecordsPerFileByte * fileBytes;
}

// The refusal of a file that asks for more records than its budget:
// "The file would build a score of N bars, beats and notes from M bytes ...".
inline std::string scoreRecordBudgetMessage(std::uint64_t records, std::uint64_t fileBytes)
{
    return "The file would build a score of at least " + std::to_string(records) +
           " bars, beats and notes from a file of " + std::to_string(fileBytes) +
           " bytes, far more than its size explains.";
}

} // namespace tavlo
