// gourdfray --audio-check: for the player who hears nothing.
#include <SDL.h>

#include <cstdio>

#include "console/sound.h"
#include "platform/audio/audio.h"
#include "platform/audio/speaker.h"

namespace gourdfray {

namespace {

void listDrivers() {
    std::printf("Audio drivers built into SDL %d.%d.%d:", SDL_MAJOR_VERSION, SDL_MINOR_VERSION,
                SDL_PATCHLEVEL);
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) std::printf(" %s", SDL_GetAudioDriver(i));
    std::printf("\n(SDL_AUDIODRIVER chooses one.)\n");
}

}  // namespace

int runAudioCheck(const Options& options) {
    RealTime clock;
    Speaker speaker(clock, options.volume, false);
    if (!speaker.opened()) {
        std::printf("No sound: %s\n", speaker.why().c_str());
        listDrivers();
        return 1;
    }
    std::printf("Audio driver: %s\nDevice: %s\n%d Hz, %d samples a buffer, %.1f ms behind the game\n",
                speaker.driverName().c_str(), speaker.deviceName().c_str(), speaker.deviceRateHz(),
                speaker.deviceBufferSamples(), 1000.0 * speakerLatencySamples / outputRateHz);
    if (options.mute) std::printf("(--mute is given; the check plays anyway)\n");
    std::printf("Volume %d. Playing a scale...\n", options.volume);
    std::fflush(stdout);

    const Host saved = host();
    installHost({nullptr, &clock, nullptr, &speaker});
    resetSound();
    // C major from middle C, a quarter of a second a note.
    constexpr int scaleHz[] = {262, 294, 330, 349, 392, 440, 494, 523};
    for (int hz : scaleHz) tone(hz, 4.4f);
    tone(0, 3);     // lets the last note and the device's buffers play out
    tone(0, 0.1f);
    resetSound();
    installHost(saved);

    const SpeakerCounts c = speaker.counts();
    std::printf("Done: %.2f s rendered, %.2f s of it sounding", double(c.samplesRendered) / outputRateHz,
                double(c.soundingSamples) / outputRateHz);
    if (c.lateRecords + c.recordsDropped + c.shortSamples > 0)
        std::printf(" (%llu notes late, %llu dropped, %llu samples short)",
                    static_cast<unsigned long long>(c.lateRecords),
                    static_cast<unsigned long long>(c.recordsDropped),
                    static_cast<unsigned long long>(c.shortSamples));
    std::printf(".\n");
    if (options.verbose) std::printf("%s\n", speaker.figures().c_str());
    if (c.soundingSamples == 0) {
        std::printf("The device took no sound: it may be stalled or in use.\n");
        return 1;
    }
    return 0;
}

}  // namespace gourdfray
