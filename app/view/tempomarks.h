#pragma once

#include <map>

namespace tavlo {

struct Bar;
struct Score;

// Adds the bar's swung pairs: start tick -> straight length of one note.
void tripletFeelPairs(const Bar& bar, std::map<int, int>& pairs);

// Ticks needed before `tick` for grace notes played before the beat.
int graceLeadIn(const Score& score, int tick);

}  // namespace tavlo
