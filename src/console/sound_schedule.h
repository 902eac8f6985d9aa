// What tone (sound.cpp) and the music interpreter (music.cpp) share: the
// queue of records on the time line and the busy wait.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/host.h"

namespace gourdfray {

inline constexpr std::size_t soundQueueRecords = 38;
inline constexpr std::uint32_t maxRecordCounts = 65'535;

// A part of u units lasts u + floor(u / 2) counts, at most 65,535.
std::uint32_t countsForUnits(std::uint32_t units);

// Returns once the player is no longer busy: at most one tone record (silent
// ones included, gaps not) waiting, and the sounding record within one count
// of its end.
void waitWhileBusy();

// Places one record where the schedule ends (or now, if the player has
// stopped), waiting for room first when 38 records are waiting, and hands
// it to the sound output.
void queueRecord(SoundKind kind, int frequencyHz, std::uint32_t lengthCounts);

// Tempo 120, length 4, octave 4.
void resetMusicSettings();

}  // namespace gourdfray
