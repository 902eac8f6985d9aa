/*
 * Converts between a time of day and hundredths of a second since midnight. Parsing checks length
 * and separators first, then reads each field through fixedNumber with its own limit, so one bad
 * field rejects the whole text.
 */
#include "platform/recording/time_of_day.h"

#include <cstdio>

namespace gourdfray {

std::optional<int> fixedNumber(std::string_view s, std::size_t digits, int largest) {
    if (s.size() != digits) return std::nullopt;
    int n = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + (ch - '0');
    }
    if (n > largest) return std::nullopt;
    return n;
}

std::optional<std::int32_t> parseTimeOfDay(std::string_view s) {
    if (s.size() != 8 && s.size() != 11) return std::nullopt;
    // The length check above keeps these indexes within the text.
    if (s[2] != ':' || s[5] != ':' || (s.size() == 11 && s[8] != '.')) return std::nullopt;
    const auto hours = fixedNumber(s.substr(0, 2), 2, 23);
    const auto minutes = fixedNumber(s.substr(3, 2), 2, 59);
    const auto seconds = fixedNumber(s.substr(6, 2), 2, 59);
    const auto hundredths = s.size() == 11 ? fixedNumber(s.substr(9, 2), 2, 99) : std::optional<int>(0);
    if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
    // 01:02:03.04 gives 3723 seconds, so 372304; the largest, 23:59:59.99, gives 8639999.
    return ((*hours * 60 + *minutes) * 60 + *seconds) * 100 + *hundredths;
}

std::string timeOfDayText(std::int32_t hundredths) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hundredths / 360'000,
                  hundredths / 6'000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}

}  // namespace gourdfray
