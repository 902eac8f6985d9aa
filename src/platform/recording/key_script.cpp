/*
 * Packs script items into one byte vector and reads them back in order. add() and at() are two
 * halves of one format, so a change to the bytes of an item in one needs the same change in the
 * other. Items have different lengths and no index, so a reader starts at offset 0 and follows the
 * offset that at() gives for the next item; items() and scriptTimeOf() both walk that way.
 */
#include "platform/recording/key_script.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gourdfray {

namespace {

// The byte after a leading 0, telling what the item is. nulKey covers the one character that
// cannot stand for itself, byte 0, which is packed as 0, 0.
enum Tag : std::uint8_t { nulKey, specialKey, waitTag, atTag, shownTag, checkTag, breakAtTag, endedTag };

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02, and
// anything below 128 takes one byte.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// Moves `at` past the number it reads, so that calls in a row read fields in a row. It also stops
// at the end of the bytes.
std::uint64_t getVarint(const std::vector<std::uint8_t>& in, std::size_t& at) {
    std::uint64_t v = 0;
    for (int shift = 0; at < in.size(); shift += 7) {
        const std::uint8_t b = in[at++];
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return v;
}

}  // namespace

// A key byte other than 0 stands for itself; 0 begins a tagged item.
void KeyScript::add(const ScriptItem& item) {
    using Kind = ScriptItem::Kind;
    if (item.kind == Kind::Key && item.key.name == KeyName::Char && item.key.code != 0) {
        packed_.push_back(item.key.code);
        return;
    }
    packed_.push_back(0);
    switch (item.kind) {
        case Kind::Key:
            if (item.key.name == KeyName::Char) {
                packed_.push_back(nulKey);
            } else {
                packed_.push_back(specialKey);
                packed_.push_back(static_cast<std::uint8_t>(item.key.name));
                packed_.push_back(item.key.code);
            }
            break;
        case Kind::Wait:
        case Kind::At:
        case Kind::Shown:
            packed_.push_back(item.kind == Kind::Wait ? waitTag : item.kind == Kind::At ? atTag : shownTag);
            // Ticks go through an unsigned type; a negative value would take ten bytes but come
            // back the same.
            putVarint(packed_, static_cast<std::uint64_t>(item.ticks));
            break;
        case Kind::Check:
            packed_.push_back(checkTag);
            // Four bytes, lowest first, rather than a varint: a hash usually has high bits set and
            // would then need five.
            for (int shift = 0; shift < 32; shift += 8) packed_.push_back(static_cast<std::uint8_t>(item.digest >> shift));
            putVarint(packed_, static_cast<std::uint64_t>(item.line));
            putVarint(packed_, static_cast<std::uint64_t>(item.column));
            break;
        case Kind::BreakAt:
        case Kind::Ended:
            packed_.push_back(item.kind == Kind::BreakAt ? breakAtTag : endedTag);
            // One byte holds the status, so only 0 to 255 come back as they were. It goes before
            // the place, and at() reads it in that order.
            if (item.kind == Kind::Ended) packed_.push_back(static_cast<std::uint8_t>(item.status));
            putVarint(packed_, item.place);
            putVarint(packed_, static_cast<std::uint64_t>(item.ticks));
            break;
    }
}

// The offset must be 0 or one that an earlier call put in `next`: inside an item, its data would
// be read as keys or tags. At the end `next` is left as it was.
std::optional<ScriptItem> KeyScript::at(std::size_t offset, std::size_t& next) const {
    using Kind = ScriptItem::Kind;
    if (offset >= packed_.size()) return std::nullopt;
    std::size_t i = offset;
    ScriptItem item;
    const std::uint8_t b = packed_[i++];
    if (b != 0) {
        item.key = Key::character(b);
    } else {
        // The tag is stepped over here, which is why the shared cases below look back at packed_[i
        // - 1] to tell their kinds apart.
        switch (packed_[i++]) {
            case nulKey: item.key = Key::character(0); break;
            case specialKey:
                item.key = Key::special(static_cast<KeyName>(packed_[i]), packed_[i + 1]);
                i += 2;
                break;
            case waitTag:
            case atTag:
            case shownTag:
                item.kind = packed_[i - 1] == waitTag ? Kind::Wait : packed_[i - 1] == atTag ? Kind::At : Kind::Shown;
                item.ticks = static_cast<Ticks>(getVarint(packed_, i));
                break;
            case checkTag:
                item.kind = Kind::Check;
                for (int shift = 0; shift < 32; shift += 8) item.digest |= static_cast<std::uint32_t>(packed_[i++]) << shift;
                item.line = static_cast<int>(getVarint(packed_, i));
                item.column = static_cast<int>(getVarint(packed_, i));
                break;
            case breakAtTag:
            case endedTag:
                item.kind = packed_[i - 1] == breakAtTag ? Kind::BreakAt : Kind::Ended;
                if (item.kind == Kind::Ended) item.status = packed_[i++];
                item.place = getVarint(packed_, i);
                item.ticks = static_cast<Ticks>(getVarint(packed_, i));
                break;
        }
    }
    next = i;
    return item;
}

std::vector<ScriptItem> KeyScript::items() const {
    std::vector<ScriptItem> all;
    std::size_t offset = 0, next = 0;
    while (const std::optional<ScriptItem> item = at(offset, next)) {
        all.push_back(*item);
        offset = next;
    }
    return all;
}

// A pause adds to the time, while an instant only moves it forward: a wait of 5 ticks, an instant
// at 3, one at 8 and a wait of 2 give 5, 5, 8 and 10. Keys and checks take no time.
Ticks scriptTimeOf(const KeyScript& script) {
    Ticks time = 0;
    std::size_t offset = 0, next = 0;
    while (const std::optional<ScriptItem> item = script.at(offset, next)) {
        if (item->kind == ScriptItem::Kind::Wait) time += item->ticks;
        else if (item->kind != ScriptItem::Kind::Key && item->kind != ScriptItem::Kind::Check)
            time = std::max(time, item->ticks);
        offset = next;
    }
    return time;
}

}  // namespace gourdfray
