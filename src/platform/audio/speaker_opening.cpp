#include "platform/audio/speaker_opening.h"

namespace gourdfray {

SpeakerOpening::SpeakerOpening(RealTime& clock, int volume, bool muted, bool quiet)
    : clock_(clock), setting_{volume, muted} {
    opening_ = std::thread([this, volume, quiet] {
        // Opened even when muted, so that Alt+M can bring the sound in.
        auto speaker = std::make_unique<Speaker>(clock_, volume, quiet);
        std::lock_guard lock(mutex_);
        if (!speaker->opened()) {
            why_ = speaker->why();
            return;
        }
        speaker->apply(setting_);
        speaker_ = std::move(speaker);
    });
}

SpeakerOpening::~SpeakerOpening() {
    if (opening_.joinable()) opening_.join();
}

Speaker* SpeakerOpening::speaker() {
    if (!done_) {
        opening_.join();
        done_ = true;
    }
    return speaker_.get();
}

const std::string& SpeakerOpening::why() {
    speaker();
    return why_;
}

Speaker* SpeakerOpening::ready() {
    if (done_) return speaker_.get();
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
