// The time of day as a script's {Start} and --start-time write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gourdfray {

// A number of exactly `digits` decimal digits, at most `largest`.
std::optional<int> fixedNumber(std::string_view s, std::size_t digits, int largest);
// HH:MM:SS or HH:MM:SS.hh as hundredths of a second since midnight.
std::optional<std::int32_t> parseTimeOfDay(std::string_view text);
// HH:MM:SS.hh
std::string timeOfDayText(std::int32_t hundredths);

}  // namespace gourdfray
