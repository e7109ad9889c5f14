#include "stub/channel/utc_time.h"

#include <cstdio>

namespace {

constexpr int64_t kDay = 86400;
// 1899-12-30 to 1970-01-01.
constexpr int64_t kDays1899To1970 = 25569;

bool Digits(std::string_view text, size_t at, size_t count, int* value) {
    *value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseUtcTime(std::string_view text, int64_t* seconds) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return false;
    LocalTime t;
    if (!Digits(text, 0, 4, &t.year) || !Digits(text, 5, 2, &t.month) ||
        !Digits(text, 8, 2, &t.day) || !Digits(text, 11, 2, &t.hour) ||
        !Digits(text, 14, 2, &t.minute) || !Digits(text, 17, 2, &t.second))
        return false;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    *seconds = UtcSeconds(t);
    return true;
}

std::string UtcTimeText(int64_t seconds) {
    const LocalTime t = TimeFromSeconds1899(seconds + kDays1899To1970 * kDay);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

int64_t UtcSeconds(const LocalTime& utc) {
    return DaysFromCivil(utc.year, utc.month, utc.day) * kDay + utc.hour * 3600 + utc.minute * 60 +
           utc.second;
}
