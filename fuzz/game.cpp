// Whole games, headless, from any keys (at most 2,000 of them, with pauses
// between some) and any start time: the game ends only through QUIT, EXIT
// or Break, or when the keys run out; never on a programming error. Every
// dumped cursor is on the screen and every sound record well-formed, on one
// unbroken time line.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "game/game_state.h"
#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

constexpr std::size_t mostKeys = 2'000;

// Reads the dump as it is written, keeping only the cursor lines.
class CursorCheck final : public std::streambuf {
protected:
    int overflow(int c) override {
        if (c == '\n') {
            if (line.rfind("cursor ", 0) == 0) {
                int row = 0, column = 0;
                check(std::sscanf(line.c_str(), "cursor %d,%d", &row, &column) == 2, "dump line " + line);
                check(row >= 1 && row <= 25 && column >= 1 && column <= 81, "dumped " + line);
            }
            line.clear();
        } else if (c != EOF && line.size() < 16) {
            line += static_cast<char>(c);
        }
        return c == EOF ? 0 : c;
    }

private:
    std::string line;
};

class SoundCheck final : public SoundOutput {
public:
    void play(const SoundRecord& r) override {
        check(r.lengthCounts >= 1 && r.lengthCounts <= 65'535, "a record of " + std::to_string(r.lengthCounts));
        check(r.frequencyHz == 0 || (r.kind == SoundKind::Tone && r.frequencyHz >= 37 && r.frequencyHz <= 32'767),
              "a record of " + std::to_string(r.frequencyHz) + " Hz");
        check(r.start >= lastEnd, "a record that starts before the one before it ends");
        lastEnd = r.end();
    }
    void silence(Ticks) override {}

private:
    Ticks lastEnd = 0;
};

}  // namespace
}  // namespace gourdfray::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gourdfray;
    using namespace gourdfray::fuzz;
    if (size < 3) return 0;
    const auto start = static_cast<std::int32_t>((data[0] << 16 | data[1] << 8 | data[2]) % hundredthsPerDay);
    KeyScript script;
    std::size_t keys = 0;
    for (std::size_t i = 3; i < size && keys < mostKeys; ++i) {
        const std::uint8_t next = i + 1 < size ? data[i + 1] : 0;
        if (data[i] == 0xFF) {
            script.add({ScriptItem::Kind::Wait, {}, next * ticksPerSecond / 10});  // up to 25.5 s
            ++i;
            continue;
        }
        script.addKey(keyFromByte(data[i], next));
        ++keys;
    }

    CursorCheck cursors;
    std::ostream dump(&cursors);
    SoundCheck sound;
    const int status = playHeadless(script, start, dump, &sound, gameLoop);
    check(status == exitStatusEnded || status == exitStatusScriptUsedUp,
          "the game stopped with status " + std::to_string(status));
    return 0;
}
