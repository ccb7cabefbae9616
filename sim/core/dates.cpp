/*
 * Converts between stored dates (eight ASCII digits, year, month and day, plus a terminator) and
 * day numbers that count 0001-01-01 as day 1. Dates are read only through dayOfStoredDate or
 * dayOfDateText, which refuse malformed or impossible dates. Dates are written only through
 * writeStoredDate, which clamps to the years 1 through 9999. Comparing, shifting and formatting
 * therefore share one validation and one range.
 */
#include "sim/core/dates.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

constexpr std::int32_t firstDay = 1;  // 0001-01-01

// Gregorian rule: a year divisible by 100 is leap only when it is also divisible by 400.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; dayOfDigits checks it before calling.
    return month == 2 && isLeap(year) ? 29 : lengths[month - 1];
}

// Era arithmetic from 0000-03-01 (the civil-date algorithms of H. Hinnant),
// shifted so that 0001-01-01 is day 1.
std::int32_t dayFromCivil(int year, int month, int day) {
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the year before. Traced for 0001-01-01: year becomes 0, dayOfYear is (153*10+2)/5
    // = 306, and 306 - 305 gives day 1.
    year -= month <= 2;
    const int era = year / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 305;  // 0001-01-01 is day 1
}

void civilFromDay(std::int32_t dayNumber, int& year, int& month, int& day) {
    // This inverts dayFromCivil. Day 1 gives z 306, dayOfYear 306 and mp 10, so the result is
    // month 1, day 1 and year 0 + 1.
    const std::int32_t z = dayNumber + 305;
    const int era = z / 146097;
    const int dayOfEra = z - era * 146097;
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yearOfEra + era * 400 + (month <= 2);
}

const std::int32_t lastDay = dayFromCivil(9999, 12, 31);

std::optional<std::int32_t> dayOfDigits(const char* digits) {
    int value[8];
    // One comparison a digit: the fuzz targets trace every comparison here.
    for (int i = 0; i < 8; ++i) {
        // A byte below '0' gives a negative value that the unsigned cast makes huge, so one
        // comparison refuses bytes on either side of the digits.
        value[i] = static_cast<unsigned char>(digits[i]) - '0';
        if (static_cast<unsigned>(value[i]) > 9) return std::nullopt;
    }
    int year = value[0] * 1000 + value[1] * 100 + value[2] * 10 + value[3];
    int month = value[4] * 10 + value[5];
    int day = value[6] * 10 + value[7];
    // Refuses year 0000, month 00 or 13, and a day past the month's length, such as day 29 of
    // February in a year that is not leap.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    return dayFromCivil(year, month, day);
}

std::int32_t dayOrZero(const char* text) { return dayOfStoredDate(text).value_or(0); }

}  // namespace

std::optional<std::int32_t> dayOfStoredDate(const char* text) {
    // Eight characters and the terminator, read no further than a terminator.
    constexpr auto size = static_cast<std::size_t>(storedDateSize);
    // The text must hold exactly storedDateSize-1 non-NUL characters. Shorter text, or text with
    // no terminator in its first storedDateSize bytes, is refused.
    if (strnlen(text, size) != size - 1) return std::nullopt;
    return dayOfDigits(text);
}

std::optional<std::int32_t> dayOfDateText(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    return dayOfDigits(text.data());
}

void writeStoredDate(char* out, std::int32_t dayNumber) {
    // Clamping keeps the year at four digits, so snprintf writes exactly eight digits, and memcpy
    // copies them together with the terminator.
    if (dayNumber < firstDay) dayNumber = firstDay;
    if (dayNumber > lastDay) dayNumber = lastDay;
    int year, month, day;
    civilFromDay(dayNumber, year, month, day);
    char text[storedDateSize + 8];
    std::snprintf(text, sizeof(text), "%04d%02d%02d", year, month, day);
    std::memcpy(out, text, storedDateSize);
}

int compareStoredDates(const char* a, const char* b) {
    // An invalid date counts as day 0, before any valid date, and two invalid dates compare equal;
    // the result is -1, 0 or 1.
    std::int32_t dayA = dayOrZero(a), dayB = dayOrZero(b);
    return (dayA > dayB) - (dayA < dayB);
}

void addDaysInPlace(char* text, std::int16_t days) {
    // Invalid text is left unchanged; a shifted date is clamped to the supported range.
    if (auto day = dayOfStoredDate(text)) writeStoredDate(text, *day + days);
}

void formatStoredDate(char* out, const char* stored) {
    // Without a valid date, the question-mark placeholder is copied out instead.
    char text[shownDateSize + 8] = "??.??.????";
    if (auto dayNumber = dayOfStoredDate(stored)) {
        int year, month, day;
        civilFromDay(*dayNumber, year, month, day);
        std::snprintf(text, sizeof(text), "%02d.%02d.%04d", day, month, year);
    }
    std::memcpy(out, text, shownDateSize);
}

std::int32_t systemToday() {
    using namespace std::chrono;
    // duration_cast truncates toward zero, which gives whole days since the system clock's epoch.
    auto days =
        duration_cast<duration<std::int64_t, std::ratio<86400>>>(system_clock::now().time_since_epoch())
            .count();
    return dayFromCivil(1970, 1, 1) + static_cast<std::int32_t>(days);
}

}  // namespace sim
