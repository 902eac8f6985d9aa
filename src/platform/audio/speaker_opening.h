// The speaker opened on a thread of its own, beside what the front end does
// first: the window comes up and the game draws its title while the audio
// libraries are probed and the device starts. The first sound the game
// hands over waits for the opening to end, with the game's clock stopped
// meanwhile, so that the first tone is queued at the instant the game meant
// and, the device running by then, heard whole.
#pragma once

#include <memory>
#include <mutex>

#include "platform/audio/speaker.h"

struct SDL_Thread;

namespace gourdfray {

class SpeakerOpening final : public SoundOutput {
public:
    // With `later`, the opening begins at the first sound (or the first
    // question about the speaker) instead of at once: the window's first
    // frame does not share the start with the audio libraries.
    SpeakerOpening(RealTime& clock, int volume, bool muted, bool quiet, bool later = false);
    ~SpeakerOpening() override;
    SpeakerOpening(const SpeakerOpening&) = delete;
    SpeakerOpening& operator=(const SpeakerOpening&) = delete;

    // Waits for the opening: the speaker, or null with why() saying why
    // there is none. From the thread that made it or the game's.
    Speaker* speaker();
    const std::string& why();

    void play(const SoundRecord& r) override;
    void silence(Ticks at) override;
    void bell(Ticks at) override;

    // What the sound keys set; from any thread, before or after the opening.
    void apply(const SoundSetting& s);

private:
    // The first sound waits here, the clock stopped.
    Speaker* ready();

    RealTime& clock_;
    std::mutex mutex_;
    const bool quiet_;
    SoundSetting setting_;
    std::unique_ptr<Speaker> speaker_;  // set once, under the mutex, by the opening thread
    std::string why_;
    // An SDL thread, so that SDL frees what it keeps for the thread (its
    // error text) when the thread ends.
    SDL_Thread* opening_ = nullptr;
    bool done_ = false;  // the game's thread (or the owner's) alone
    bool begun_ = false;  // likewise

    static int open(void* self);
    void begin();
    void finishOpening();
};

}  // namespace gourdfray
