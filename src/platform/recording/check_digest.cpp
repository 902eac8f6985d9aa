/*
 * Folds sound events and then a screen into one running 32-bit hash. Sound goes in as it is heard,
 * and take() adds the screen, hands out the result and starts over, so the order of calls is part
 * of the digest.
 */
#include "platform/recording/check_digest.h"

#include <cstdint>

#include "console/console.h"
#include "console/sound.h"

namespace gourdfray {

// FNV-1a, a byte at a time, numbers little-endian.
void CheckDigest::mix(std::uint64_t value, int bytes) {
    // The lowest byte goes in first: 0x0102 over two bytes mixes 02, then 01. The product wraps at
    // 32 bits.
    for (int i = 0; i < bytes; ++i, value >>= 8) hash_ = (hash_ ^ static_cast<std::uint8_t>(value)) * 16'777'619u;
}

void CheckDigest::heard(const SoundRecord& r) {
    mix(static_cast<std::uint8_t>(r.kind), 1);
    mix(static_cast<std::uint64_t>(r.start), 8);
    mix(r.lengthCounts, 4);
    mix(static_cast<std::uint32_t>(r.frequencyHz), 4);
}

void CheckDigest::heardSilence(Ticks at) {
    // With its padding a silence is 17 bytes, as long as a sound record (1 + 8 + 4 + 4).
    mix(3, 1);
    mix(static_cast<std::uint64_t>(at), 8);
    mix(0, 8);
}

std::uint32_t CheckDigest::take(const ConsoleState& screen) {
    for (const auto& row : screen.cells)
        for (const Cell& c : row) {
            mix(c.glyph, 1);
            mix(c.attribute, 1);
        }
    mix(static_cast<std::uint8_t>(screen.cursorRow), 1);
    mix(static_cast<std::uint8_t>(screen.cursorColumn), 1);
    mix(screen.cursorShown ? 1 : 0, 1);
    const std::uint32_t digest = hash_;
    restart();
    return digest;
}

void CheckDigest::restart() { hash_ = CheckDigest{}.hash_; }

std::uint32_t screenDigest(const ConsoleState& screen) { return CheckDigest{}.take(screen); }

}  // namespace gourdfray
