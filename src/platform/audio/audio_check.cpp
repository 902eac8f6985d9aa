// gourdfray --audio-check: for the player who hears nothing.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/sound.h"
#include "platform/audio/audio.h"
#include "platform/audio/speaker.h"

namespace gourdfray {

namespace {

// SDL tries these only when asked by name: one plays nothing, the other
// writes a file.
bool triedByDefault(const char* driver) {
    return std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
}

// Each driver on its own, to say why each one failed.
void tryEachDriver(RealTime& clock, bool verbose) {
    std::printf("Each audio driver SDL %d.%d.%d has, tried on its own:\n", SDL_MAJOR_VERSION,
                SDL_MINOR_VERSION, SDL_PATCHLEVEL);
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* driver = SDL_GetAudioDriver(i);
        if (!triedByDefault(driver)) continue;
        // Override priority beats an SDL_AUDIODRIVER set in the environment; with a lower one that
        // variable would win and each pass would try the same driver.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        // The trial lives for one pass only, so it is destroyed before the next driver's hint is
        // set.
        Speaker trial(clock, 0, !verbose);
        if (trial.opened()) std::printf("  %s: opens %s\n", driver, trial.deviceName().c_str());
        else std::printf("  %s: %s\n", driver, trial.why().c_str());
    }
    // Lifts the override, so that a later opening goes by the environment or SDL's own order
    // again.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

void usualChecks() {
    std::printf(
        "The game still plays without sound, at the same pace.\n"
        "Usual checks:\n"
        "  aplay -l                  lists the sound cards the system sees\n"
        "  groups                    may need to name audio (or log in again after adding it)\n"
        "  pactl info                says whether PipeWire or PulseAudio is running\n"
        "  SDL_AUDIODRIVER=alsa      picks a driver (pipewire, pulseaudio, alsa, ...)\n");
}

}  // namespace

// A device that will not open and one that opens but takes no sound both end in usualChecks and
// status 1. The speaker is made directly, not through openSpeaker, so options.mute plays no part.
int runAudioCheck(const Options& options) {
    RealTime clock;
    auto opened = std::make_unique<Speaker>(clock, options.volume, !options.verbose);
    if (!opened->opened()) {
        // The reason is copied out before reset() destroys the speaker that gives it.
        const std::string why = opened->why();
        opened.reset();  // each driver is then tried from the start
        std::printf("No sound: %s\n", why.c_str());
        if (const char* chosen = std::getenv("SDL_AUDIODRIVER"))
            std::printf("(SDL_AUDIODRIVER=%s chose that driver.)\n", chosen);
        tryEachDriver(clock, options.verbose);
        usualChecks();
        return 1;
    }
    Speaker& speaker = *opened;
    std::printf("Audio driver: %s\nDevice: %s\n%d Hz, %d samples a buffer, %.1f ms behind the game\n",
                speaker.driverName().c_str(), speaker.deviceName().c_str(), speaker.deviceRateHz(),
                speaker.deviceBufferSamples(), 1000.0 * speakerLatencySamples / outputRateHz);
    std::printf("Volume %d. Playing a scale...\n", options.volume);
    // Into a pipe stdout is held back in a buffer; the flush shows these lines before the scale
    // starts, not after it.
    std::fflush(stdout);

    // The host is lent this function's own clock and speaker, so the saved one must be back before
    // they go out of scope.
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
    // Samples over the rate give seconds: 96,000 at 48 kHz print as 2.00.
    std::printf("Done: %.2f s rendered, %.2f s of it sounding", double(c.samplesRendered) / outputRateHz,
                double(c.soundingSamples) / outputRateHz);
    // One count above zero is enough to print all three, so 2 late notes also show 0 dropped and 0
    // short.
    if (c.lateRecords + c.recordsDropped + c.shortSamples > 0)
        std::printf(" (%llu notes late, %llu dropped, %llu samples short)",
                    static_cast<unsigned long long>(c.lateRecords),
                    static_cast<unsigned long long>(c.recordsDropped),
                    static_cast<unsigned long long>(c.shortSamples));
    std::printf(".\n");
    if (options.verbose) std::printf("%s\n", speaker.figures().c_str());
    // A device can open and still never ask for samples; only sounding samples count as success.
    if (c.soundingSamples == 0) {
        std::printf("The device took no sound: it may be stalled or in use.\n");
        usualChecks();
        return 1;
    }
    // Late, dropped or short sound is told above but does not change the status.
    return 0;
}

}  // namespace gourdfray
