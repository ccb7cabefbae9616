// Comparing two item blocks as the computation leaves them: the sort leaves
// the order of equal amounts open, so two right computations may differ there.
#pragma once
#include <cstddef>
#include <vector>

// The same records, bit for bit, in the same order but for the order among
// records of equal amounts (amounts that compare equal, or have the same bits).
bool sameUpToTies(const unsigned char* a, const unsigned char* b, std::size_t records);
bool sameUpToTies(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
