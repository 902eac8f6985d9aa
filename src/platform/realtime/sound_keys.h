// The sound keys of every front end with a real keyboard: Alt+M turns the
// sound off and on, Alt+- and Alt+= turn it down and up by 10. They never
// reach the game. The front end says what a change does (the speaker's
// level, the title) through one callback.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "console/host.h"

namespace gourdfray {

struct SoundSetting {
    int volume = 40;  // 0 to 100, kept while muted
    bool muted = false;
    friend bool operator==(const SoundSetting&, const SoundSetting&) = default;
};

class SoundKeys {
public:
    SoundKeys(SoundSetting start, std::function<void(const SoundSetting&)> changed)
        : setting_(start), changed_(std::move(changed)) {}

    // True for a sound key, which is acted on and taken.
    bool take(const Key& key);
    SoundSetting setting();

private:
    std::mutex mutex_;
    SoundSetting setting_;
    std::function<void(const SoundSetting&)> changed_;
};

// The window's or terminal's title for this setting.
const char* soundTitle(const SoundSetting& s);
// What the title says for a moment after Alt+- or Alt+=: "volume 50".
std::string volumeNotice(const SoundSetting& s);

}  // namespace gourdfray
