#include "platform/realtime/key_queue.h"

namespace gourdfray {

std::optional<Key> KeyQueue::nextKey() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !keys_.empty(); });
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
}

std::optional<Key> KeyQueue::nextKeyBy(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [&] { return !keys_.empty(); })) return std::nullopt;
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyQueue::push(const std::vector<Key>& keys) {
    if (keys.empty()) return;
    {
        std::lock_guard lock(mutex_);
        keys_.insert(keys_.end(), keys.begin(), keys.end());
    }
    ready_.notify_all();
}

}  // namespace gourdfray
