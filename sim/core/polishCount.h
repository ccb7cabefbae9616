// A number with its noun in Polish: the noun takes one form after 1, another
// after 2 to 4 and every number ending in them but 12 to 14 (22 wiersze,
// 104 wiersze), and a third after the rest (0, 5 to 21, 25 wierszy).
#pragma once
#include <string>

namespace sim {

struct PolishNoun {
    const char* one;   // 1 dzień
    const char* few;   // 2 dni, 22 wiersze
    const char* many;  // 5 dni, 12 wierszy
};

inline constexpr PolishNoun days{"dzień", "dni", "dni"};

// "1 dzień", "-3 dni", "22 wiersze": a negative number takes its magnitude's form.
std::string polishCount(long long n, const PolishNoun& noun);

}  // namespace sim
