/*
 * Constructs a Speaker on an SDL thread and hands the game's sounds to it once that thread has
 * been joined. Each sound passes through ready(), which begins the opening if need be and waits
 * for it; without a speaker the sound is dropped. The mutex guards the setting and the speaker's
 * handover.
 */
#include "platform/audio/speaker_opening.h"

#include <SDL.h>

namespace gourdfray {

SpeakerOpening::SpeakerOpening(RealTime& clock, int volume, bool muted, bool quiet, bool later)
    : clock_(clock), quiet_(quiet), setting_{volume, muted} {
    if (!later) begin();
}

void SpeakerOpening::begin() {
    if (begun_) return;
    begun_ = true;
    opening_ = SDL_CreateThread(&SpeakerOpening::open, "gourdfray-speaker", this);
    // No thread: opened here, then.
    if (!opening_) open(this);
}

int SpeakerOpening::open(void* self) {
    auto* o = static_cast<SpeakerOpening*>(self);
    SoundSetting setting;
    {
        // Copied out so that apply() need not wait while the device opens.
        std::lock_guard lock(o->mutex_);
        setting = o->setting_;
    }
    // Muted, the device stays closed until Alt+M opens it.
    auto speaker = std::make_unique<Speaker>(o->clock_, setting.volume, o->quiet_, setting.muted);
    std::lock_guard lock(o->mutex_);
    if (!setting.muted && !speaker->opened()) {
        o->why_ = speaker->why();
        return 0;
    }
    // The setting may have changed since the copy: opened at volume 40, set to 60 meanwhile, it
    // gets 60 here. Under one lock with the handover, no change slips between.
    speaker->apply(o->setting_);
    o->speaker_ = std::move(speaker);
    return 0;
}

void SpeakerOpening::finishOpening() {
    // The join lets speaker_ and why_ be read without the mutex afterwards.
    if (opening_) SDL_WaitThread(opening_, nullptr);
    opening_ = nullptr;
    done_ = true;
}

SpeakerOpening::~SpeakerOpening() { finishOpening(); }

Speaker* SpeakerOpening::speaker() {
    // Never begun (nothing sounded): nothing opened now.
    if (!begun_) return nullptr;
    if (!done_) finishOpening();
    return speaker_.get();
}

const std::string& SpeakerOpening::why() {
    speaker();
    return why_;
}

Speaker* SpeakerOpening::ready() {
    if (done_) return speaker_.get();
    begin();
    clock_.pause();
    Speaker* s = speaker();
    clock_.resume();
    return s;
}

void SpeakerOpening::play(const SoundRecord& r) {
    if (Speaker* s = ready()) s->play(r);
}

void SpeakerOpening::silence(Ticks at) {
    if (Speaker* s = ready()) s->silence(at);
}

void SpeakerOpening::bell(Ticks at) {
    if (Speaker* s = ready()) s->bell(at);
}

void SpeakerOpening::apply(const SoundSetting& s) {
    std::lock_guard lock(mutex_);
    setting_ = s;
    if (speaker_) speaker_->apply(s);
}

}  // namespace gourdfray
