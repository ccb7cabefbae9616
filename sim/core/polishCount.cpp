/*
 * Writes a count with the Polish noun form its magnitude asks for: 22 takes few (ones 2, tens 22),
 * 112 takes many (tens 12).
 */
#include "sim/core/polishCount.h"

namespace sim {

std::string polishCount(long long n, const PolishNoun& noun) {
    // Negated in unsigned arithmetic, so even the most negative value gets its magnitude.
    unsigned long long m = n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    unsigned long long ones = m % 10, tens = m % 100;
    const char* form = m == 1                                             ? noun.one
                       : ones >= 2 && ones <= 4 && !(tens >= 12 && tens <= 14) ? noun.few
                                                                          : noun.many;
    return std::to_string(n) + " " + form;
}

}  // namespace sim
