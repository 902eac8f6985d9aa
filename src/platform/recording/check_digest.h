// The digest of a recording's {Check}: the screen at a wait and the sound
// since the check before.
#pragma once

#include <cstdint>

#include "console/host.h"

namespace gourdfray {

// The digest {Check X} keeps: FNV-1a (32 bits) over the sound played since
// the check before (or the start), then the screen as it stands (glyphs,
// attributes and cursor). The sound is heard as it is queued: each record
// as its kind (0 tone, 1 rest, 2 gap), start in ticks (8 bytes), length in
// counts (4) and frequency (4), and each silencing as 3, its instant (8)
// and 8 zero bytes, every number little-endian. With no sound since the
// check before, the digest is the screen's alone (screenDigest).
class CheckDigest {
public:
    void heard(const SoundRecord& record);
    void heardSilence(Ticks at);
    // The digest of a wait on `screen`; the sound starts again from nothing.
    std::uint32_t take(const struct ConsoleState& screen);
    // The sound starts again from nothing, at a wait with no check.
    void restart();

private:
    void mix(std::uint64_t value, int bytes);
    std::uint32_t hash_ = 2'166'136'261u;
};
std::uint32_t screenDigest(const struct ConsoleState& screen);

// The sound on its way to `inner` (which may be null), heard by a digest.
class HeardSound final : public SoundOutput {
public:
    HeardSound(CheckDigest& digest, SoundOutput* inner) : digest_(digest), inner_(inner) {}
    void play(const SoundRecord& r) override {
        digest_.heard(r);
        if (inner_) inner_->play(r);
    }
    void silence(Ticks at) override {
        digest_.heardSilence(at);
        if (inner_) inner_->silence(at);
    }
    // The keyboard's bell is beside the schedule: no part of a check.
    void bell(Ticks at) override {
        if (inner_) inner_->bell(at);
    }

private:
    CheckDigest& digest_;
    SoundOutput* inner_;
};

}  // namespace gourdfray
