// The tone schedule. Every record gets its place on the time line the moment
// it is queued, so the busy rule and the instant a waiting caller is let go
// are plain arithmetic over the records still to come; no player thread
// ticks. The music macro interpreter lives in music.cpp and queues through
// the same few routines (sound_schedule.h).
#include "console/sound.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/screen_lock.h"
#include "console/sound_schedule.h"

namespace gourdfray {

namespace {

// The records not yet over, in time order: at most one sounding, the rest
// waiting in the queue.
std::deque<SoundRecord> schedule;

// A run with no time source still needs a clock for the schedule: one that
// jumps, like the headless one.
Ticks clocklessNow = 0;

Ticks nowTicks() { return host().time ? host().time->now() : clocklessNow; }

// A Break cuts a long wait short: with a real keyboard attached the sleep
// goes in slices of a hundredth of a second, looking for it between them.
constexpr Ticks breakSliceTicks = ticksPerSecond / 100;

void sleepUntil(Ticks t) {
    t = detail::sleepEndBeforeNextPlace(t);
    if (!host().time) {
        if (t > clocklessNow) clocklessNow = t;
        return;
    }
    if (!detail::breakCanCome()) {
        host().time->sleepUntil(t);
        return;
    }
    for (Ticks now = host().time->now(); now < t && !breakRequested(); now = host().time->now())
        host().time->sleepUntil(std::min(t, now + breakSliceTicks));
}

void dropFinished(Ticks now) {
    while (!schedule.empty() && schedule.front().end() <= now) schedule.pop_front();
}

bool countsAsTone(const SoundRecord& r) { return r.kind != SoundKind::Gap; }

// The first instant at or after `now` when the player is not busy: at most
// one tone record waiting, and the sounding record within one count of its
// end. Records lie end to end, so it is one count before the end of the
// first record that has at most one tone record after it.
Ticks releaseInstant(Ticks now) {
    if (schedule.empty()) return now;
    std::size_t first = schedule.size() - 1;
    int tonesAfter = 0;  // after schedule[first]
    while (first > 0) {
        const int tonesAfterPrevious = tonesAfter + (countsAsTone(schedule[first]) ? 1 : 0);
        if (tonesAfterPrevious > 1) break;
        tonesAfter = tonesAfterPrevious;
        --first;
    }
    return std::max(now, schedule[first].end() - ticksPerCount);
}

}  // namespace

std::uint32_t countsForUnits(std::uint32_t units) {
    const std::uint32_t counts = units + units / 2;
    return counts > maxRecordCounts ? maxRecordCounts : counts;
}

void waitWhileBusy() {
    detail::actOnBreak();
    const Ticks now = nowTicks();
    dropFinished(now);
    const Ticks release = releaseInstant(now);
    if (release > now) sleepUntil(release);
    detail::actOnBreak();
    dropFinished(nowTicks());
}

void queueRecord(SoundKind kind, int frequencyHz, std::uint32_t lengthCounts) {
    detail::actOnBreak();
    Ticks now = nowTicks();
    dropFinished(now);
    // Waiting records are those that start after now; the sounding one has
    // left the queue. A full queue has room once the player takes the next.
    std::size_t waiting = 0;
    for (const SoundRecord& r : schedule)
        if (r.start > now) ++waiting;
    if (waiting >= soundQueueRecords) {
        const std::size_t firstWaiting = schedule.size() - waiting;
        sleepUntil(schedule[firstWaiting + (waiting - soundQueueRecords)].start);
        detail::actOnBreak();
        now = nowTicks();
        dropFinished(now);
    }
    SoundRecord record{kind, kind == SoundKind::Tone ? frequencyHz : 0, lengthCounts, now};
    if (!schedule.empty() && schedule.back().end() > now) record.start = schedule.back().end();
    schedule.push_back(record);
    if (host().sound) host().sound->play(record);
}

void tone(int frequencyHz, float durationTicks) {
    const auto call = [&] {
        std::ostringstream text;
        text << "tone(" << frequencyHz << ", " << durationTicks << ")";
        return text.str();
    };
    if (frequencyHz < 0 || (frequencyHz >= 1 && frequencyHz <= 36) || frequencyHz > 32'767)
        throw ProgrammingError(call() + ": frequency " + std::to_string(frequencyHz) +
                               " is not 0 or 37 to 32767");
    if (!(durationTicks >= 0.0f && durationTicks < 65'535.5f))
        throw ProgrammingError(call() + ": the duration is outside 0 to 65535 ticks");
    if (durationTicks == 0.0f) {
        // The old speaker driver's way of hushing everything at once.
        stopSound();
        return;
    }
    const float scaled = durationTicks * 22.0f;  // in single precision, as the driver did
    const float rounded = std::nearbyint(scaled);  // halves to even
    const std::uint32_t units =
        rounded >= 65'535.0f ? 65'535u : static_cast<std::uint32_t>(rounded);
    if (units == 0) return;
    waitWhileBusy();
    queueRecord(frequencyHz == 0 ? SoundKind::Rest : SoundKind::Tone, frequencyHz,
                countsForUnits(units));
}

void stopSound() {
    schedule.clear();
    if (host().sound) host().sound->silence(nowTicks());
}

void resetSound() {
    schedule.clear();
    clocklessNow = 0;
    resetMusicSettings();
}

}  // namespace gourdfray
