/*
 * Alt keys change one setting under a mutex; the front end hears of it through a callback, and two
 * helpers word it as a title or a notice.
 */
#include "platform/realtime/sound_keys.h"

#include <algorithm>

namespace gourdfray {

bool SoundKeys::take(const Key& key) {
    if (key.name != KeyName::Alt) return false;
    SoundSetting now;
    {
        std::lock_guard lock(mutex_);
        switch (key.code) {
            case 'm':
            case 'M': setting_.muted = !setting_.muted; break;
            case '-':
            // Held at 0: a further press is still taken and still calls changed_.
            case '_': setting_.volume = std::max(0, setting_.volume - 10); break;
            case '=':
            case '+': setting_.volume = std::min(100, setting_.volume + 10); break;
            default: return false;
        }
        now = setting_;
    }
    // Called on a copy with the lock released, so that the callback can call setting() without
    // deadlocking.
    if (changed_) changed_(now);
    return true;
}

SoundSetting SoundKeys::setting() {
    std::lock_guard lock(mutex_);
    return setting_;
}

const char* soundTitle(const SoundSetting& s) { return s.muted ? "Gourdfray (muted)" : "Gourdfray"; }

std::string volumeNotice(const SoundSetting& s) { return "volume " + std::to_string(s.volume); }

}  // namespace gourdfray
