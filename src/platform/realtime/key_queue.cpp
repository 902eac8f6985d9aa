/*
 * Hands keys from the thread that reads the keyboard to the game's thread, which sleeps until a
 * key or a Break is there. push sorts each key: Break empties the queue, the front end's hook may
 * take others, and the rest are queued, dropped or refused. One mutex guards the queue, the open
 * wait and the replay callback; hooks and callback run outside it.
 */
#include "platform/realtime/key_queue.h"

namespace gourdfray {

namespace {

constexpr std::uint8_t enter = 13;

}  // namespace

KeyQueue::KeyQueue(bool typeAhead, KeyQueueHooks hooks) : typeAhead_(typeAhead), hooks_(std::move(hooks)) {
    attachKeyboard(true);
}

KeyQueue::~KeyQueue() { attachKeyboard(false); }

std::optional<Key> KeyQueue::nextKey() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !keys_.empty() || breakRequested(); });
    // The game takes Break before anything typed after it; it clears the
    // request when it acts on it.
    if (breakRequested()) return Key::special(KeyName::Break);
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
}

std::optional<Key> KeyQueue::nextKeyBy(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The result is whether the condition holds, so a key already queued is returned even when the
    // deadline has passed.
    if (!ready_.wait_until(lock, deadline, [&] { return !keys_.empty() || breakRequested(); })) return std::nullopt;
    if (breakRequested()) return Key::special(KeyName::Break);
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyQueue::waiting(WaitKind kind) {
    std::lock_guard lock(mutex_);
    open_ = kind == WaitKind::Key ? Open::OneKey : kind == WaitKind::Line ? Open::Line : Open::No;
}

void KeyQueue::push(const std::vector<Key>& keys) {
    int refused = 0;
    bool any = false;
    std::function<void()> leave;
    {
        std::lock_guard lock(mutex_);
        leave = leave_;
    }
    for (const Key& k : keys) {
        if (leave) {
            if (isBreakKey(k)) leave();
            else if (hooks_.frontEndKey) hooks_.frontEndKey(k);
            continue;
        }
        if (isBreakKey(k)) {
            std::lock_guard lock(mutex_);
            // Keys earlier in this batch go too, while those after the Break are still queued.
            // Requesting it under the mutex keeps a thread about to sleep from missing it.
            keys_.clear();
            requestBreak();
            any = true;
            continue;
        }
        if (hooks_.frontEndKey && hooks_.frontEndKey(k)) continue;
        std::lock_guard lock(mutex_);
        if (!typeAhead_) {
            if (open_ == Open::No) continue;  // pressed while the game was busy
            // One key closes a single-key wait, but a line stays open until Enter; after that keys
            // are dropped until waiting opens it again.
            if (open_ == Open::OneKey || (k.name == KeyName::Char && k.code == enter)) open_ = Open::No;
        }
        if (keys_.size() >= typeAheadKeys) {
            ++refused;
            continue;
        }
        keys_.push_back(k);
        any = true;
    }
    if (any) ready_.notify_all();
    if (hooks_.bell)
        for (int i = 0; i < refused; ++i) hooks_.bell();
}

void KeyQueue::onlyWatchForBreak(std::function<void()> leave) {
    std::lock_guard lock(mutex_);
    leave_ = std::move(leave);
}

std::size_t KeyQueue::waitingKeys() {
    std::lock_guard lock(mutex_);
    return keys_.size();
}

}  // namespace gourdfray
