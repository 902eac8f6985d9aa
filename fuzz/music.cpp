// playMusic on any text, one melody a line, the settings carried from one
// to the next as in a game. A melody the interpreter takes gives
// well-formed records on one unbroken time line and returns when the busy
// rule lets it go; one it does not take stops with a programming error that
// quotes it, which is its contract (the game's own melodies are constants).
// Anything else, a crash, or a wait that never ends, is a fault.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "console/sound_schedule.h"
#include "platform/recording/virtual_time.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

class KeptSound final : public SoundOutput {
public:
    void play(const SoundRecord& r) override { records.push_back(r); }
    void silence(Ticks) override {}
    std::vector<SoundRecord> records;
};

// Every pitch a note can have: the octave-6 table halved 0 to 6 times,
// rounded half up.
std::set<int> notePitches() {
    std::set<int> pitches;
    for (int hz : {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902})
        for (int shift = 0; shift <= 6; ++shift)
            pitches.insert(shift == 0 ? hz : (hz >> shift) + ((hz >> (shift - 1)) & 1));
    return pitches;
}

// `released`: the call returned, so the busy rule holds at `now`.
void checkRecords(const std::vector<SoundRecord>& r, std::size_t from, Ticks now, bool released) {
    static const std::set<int> pitches = notePitches();
    std::size_t tonesWaiting = 0;
    for (std::size_t i = from; i < r.size(); ++i) {
        check(r[i].lengthCounts >= 1 && r[i].lengthCounts <= maxRecordCounts,
              "a record of " + std::to_string(r[i].lengthCounts) + " counts");
        if (r[i].kind == SoundKind::Tone)
            check(pitches.count(r[i].frequencyHz) == 1, "a note of " + std::to_string(r[i].frequencyHz) + " Hz");
        else
            check(r[i].frequencyHz == 0, "a rest or gap with a pitch");
        if (i > 0) check(r[i].start == r[i - 1].end() || (i == from && r[i].start >= r[i - 1].end()),
                         "record " + std::to_string(i) + " does not follow the one before");
        // Released by the busy rule: at most one tone record still to start
        // and the one sounding within a count of its end.
        if (!released) continue;
        if (r[i].start > now && r[i].kind != SoundKind::Gap) ++tonesWaiting;
        if (r[i].start <= now && now < r[i].end())
            check(r[i].end() - now <= ticksPerCount, "returned with more than a count left to sound");
    }
    check(tonesWaiting <= 1, "returned with " + std::to_string(tonesWaiting) + " tone records to start");
}

}  // namespace
}  // namespace gourdfray::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gourdfray;
    using namespace gourdfray::fuzz;
    VirtualTime time;
    KeptSound sound;
    resetConsole();
    resetSound();
    installHost({nullptr, &time, nullptr, &sound});

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        // A copy of exactly the melody's bytes, so that a read past its end shows.
        const std::vector<char> melody(text.begin() + at, text.begin() + end);
        at = end + 1;
        const std::size_t from = sound.records.size();
        try {
            playMusic(std::string_view(melody.data(), melody.size()));
        } catch (const ProgrammingError& e) {
            const std::string what = e.what();
            check(what.rfind("playMusic(\"", 0) == 0, "a refusal that does not quote the melody: " + what);
            check(what.find('\n') == std::string::npos, "a refusal of more than one line: " + what);
            checkRecords(sound.records, from, time.now(), false);
            continue;
        }
        checkRecords(sound.records, from, time.now(), true);
    }
    resetSound();
    installHost({});
    return 0;
}
