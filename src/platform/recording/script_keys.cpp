#include "platform/recording/script_keys.h"

#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "console/sound.h"
#include "platform/recording/script_text.h"

namespace gourdfray {

ScriptKeys::ScriptKeys(const KeyScript& script, VirtualTime& time) : script_(script), time_(time) {
    if (script.startHundredths) time.startAt(*script.startHundredths);
    // The program's start counts as a showing of the screen: a recording
    // says when the game first read the clock.
    screenScrolling();
}

std::optional<ScriptItem> ScriptKeys::peek() const {
    std::size_t after = 0;
    return script_.at(next_, after);
}

void ScriptKeys::skip() {
    std::size_t after = next_;
    const std::optional<ScriptItem> item = script_.at(next_, after);
    if (!item) return;
    next_ = after;
    if (item->kind != ScriptItem::Kind::Check) written(scriptItemText(*item));
}

void ScriptKeys::written(const std::string& text) {
    if (!rewrite) {
        unwritten_ += text;
        return;
    }
    if (!unwritten_.empty()) {
        rewrite(unwritten_);
        unwritten_.clear();
    }
    rewrite(text);
}

std::optional<Key> ScriptKeys::nextKey() {
    // A clock reading the game did not make as recorded is not carried over
    // to the key.
    time_.moveToAtNextReading(std::nullopt);
    while (const std::optional<ScriptItem> item = peek()) {
        skip();
        switch (item->kind) {
            case ScriptItem::Kind::Key:
                // As a real keyboard's Break: the game acts on it at once.
                if (item->key == Key::special(KeyName::Break, keyboardBreakCode)) requestBreak();
                armPlaces();
                return item->key;
            case ScriptItem::Kind::Wait: time_.advance(item->ticks); break;
            case ScriptItem::Kind::At:
            case ScriptItem::Kind::Shown: time_.moveTo(item->ticks); break;
            // Recorded for a place this game did not come to (it went
            // otherwise): the checks tell.
            case ScriptItem::Kind::BreakAt: break;
            case ScriptItem::Kind::Ended:
                // Ended at this wait, from outside: no key came.
                endFromOutside(*item, false);
            case ScriptItem::Kind::Check:
                // The recording waited here; this game goes straight on.
                if (!mismatch_) mismatch_ = Mismatch{item->line, item->column};
                ++mismatchCount_;
                break;
        }
    }
    return std::nullopt;
}

bool ScriptKeys::exhausted() const {
    std::size_t offset = std::max(next_, keyAhead_);
    std::size_t after = 0;
    while (const std::optional<ScriptItem> item = script_.at(offset, after)) {
        if (item->kind == ScriptItem::Kind::Key) {
            keyAhead_ = offset;
            return false;
        }
        offset = after;
    }
    keyAhead_ = offset;
    return true;
}

void ScriptKeys::endFromOutside(const ScriptItem& end, bool ahead) {
    // At its place in the middle of a show it is still ahead, past the
    // {Shown} before it: written again with them.
    if (ahead) {
        for (std::optional<ScriptItem> item = peek(); item && item->kind != ScriptItem::Kind::Ended; item = peek())
            skip();
        skip();
    }
    endedAsRecorded_ = true;
    time_.moveTo(end.ticks);
    if (onEnding) onEnding();
    stopSound();
    throw ProgramEnd{end.status};
}

void ScriptKeys::armPlaces() {
    std::size_t offset = next_, after = 0;
    while (const std::optional<ScriptItem> item = script_.at(offset, after)) {
        if (item->kind == ScriptItem::Kind::BreakAt) {
            atPlace(item->place, item->ticks, [] { requestBreak(); });
            return;
        }
        if (item->kind == ScriptItem::Kind::Ended) {
            atPlace(item->place, item->ticks, [this, end = *item] { endFromOutside(end, true); });
            return;
        }
        if (item->kind != ScriptItem::Kind::Shown) return;
        offset = after;
    }
}

void ScriptKeys::screenWaited(const ConsoleState& screen) {
    // The Break acted where it was recorded, before this wait.
    while (peek() && peek()->kind == ScriptItem::Kind::BreakAt) skip();
    const std::optional<ScriptItem> item = peek();
    const bool checked = item && item->kind == ScriptItem::Kind::Check;
    if (!checked && !rewrite) {
        digest_.restart();  // no check here to hear the sound before it
        return;
    }
    const std::uint32_t digest = digest_.take(screen);
    if (rewrite) {
        char check[20];
        std::snprintf(check, sizeof check, "{Check %08X}", digest);
        written(check);
    }
    if (!checked) return;
    skip();
    if (item->digest != digest) {
        if (!mismatch_) mismatch_ = Mismatch{item->line, item->column};
        ++mismatchCount_;
    }
}

void ScriptKeys::screenScrolling() {
    // Only the first scroll after a reading: the recording took one instant
    // for all the scrolls before the game read the clock again.
    if (time_.armed()) return;
    const std::optional<ScriptItem> item = peek();
    if (!item || item->kind != ScriptItem::Kind::Shown) return;
    skip();
    time_.moveToAtNextReading(item->ticks);
}

}  // namespace gourdfray
