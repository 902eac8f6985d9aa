// The speaker inside the page's AudioWorklet: the same square renderer as
// the desktop's, built on its own into a small module the worklet
// instantiates (speaker-worklet.js). Records come in timer ticks; the
// worklet decides where on its own clock they fall.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/audio/square_renderer.h"

namespace {

std::unique_ptr<gourdfray::SquareRenderer> renderer;
// One quantum of the worklet (128 frames), and more if it ever asks.
std::int16_t samples[4096];

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void speaker_open(int volume) {
    renderer = std::make_unique<gourdfray::SquareRenderer>(volume);
}

EMSCRIPTEN_KEEPALIVE void speaker_add(int kind, int frequencyHz, double lengthCounts,
                                      double startTicks) {
    gourdfray::SoundRecord r;
    r.kind = static_cast<gourdfray::SoundKind>(kind);
    r.frequencyHz = frequencyHz;
    r.lengthCounts = static_cast<std::uint32_t>(lengthCounts);
    r.start = static_cast<gourdfray::Ticks>(startTicks);
    renderer->add(r);
}

EMSCRIPTEN_KEEPALIVE void speaker_silence(double atTicks) {
    renderer->silence(static_cast<gourdfray::Ticks>(atTicks));
}

// The next n samples (n at most 4,096), from speaker_next_sample() on.
EMSCRIPTEN_KEEPALIVE const std::int16_t* speaker_render(int n) {
    renderer->render(samples, static_cast<std::size_t>(n));
    return samples;
}

EMSCRIPTEN_KEEPALIVE double speaker_next_sample() { return double(renderer->nextSample()); }

// 1 when nothing sounds now nor is queued to: the worklet moves the
// renderer to its clock only then.
EMSCRIPTEN_KEEPALIVE int speaker_quiet() {
    return renderer->quietUntil() == std::numeric_limits<std::int64_t>::max() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void speaker_move_to(double sample) {
    renderer->moveTo(static_cast<std::int64_t>(sample));
}

EMSCRIPTEN_KEEPALIVE double speaker_late_records() { return double(renderer->lateRecords); }

}  // extern "C"
