// The terminal's key decoder, fed in pieces of any size with the wait for
// more running out between keys. Two ways in, on every input:
// - the bytes as they are, in random reads: the same keys as in one read;
// - keys the input picks (characters, control bytes, UTF-8, the escape
//   sequences of the terminals, cut sequences, pastes), typed one after the
//   other: exactly those keys come out, no character lost or made up.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

constexpr Key ch(std::uint8_t b) { return Key::character(b); }
constexpr Key sp(KeyName n, std::uint8_t code = 0) { return Key::special(n, code); }
constexpr Key fn(int n) { return Key::special(KeyName::Function, static_cast<std::uint8_t>(n)); }
constexpr Key other = Key::special(KeyName::Other);

struct Sequence {
    const char* bytes;
    Key key;
};

// clang-format off
const Sequence sequences[] = {
    {"\x1b[A", sp(KeyName::Up)},       {"\x1b[B", sp(KeyName::Down)},
    {"\x1b[C", sp(KeyName::Right)},    {"\x1b[D", sp(KeyName::Left)},
    {"\x1bOA", sp(KeyName::Up)},       {"\x1bOB", sp(KeyName::Down)},
    {"\x1bOC", sp(KeyName::Right)},    {"\x1bOD", sp(KeyName::Left)},
    {"\x1b[H", sp(KeyName::Home)},     {"\x1b[F", sp(KeyName::End)},
    {"\x1bOH", sp(KeyName::Home)},     {"\x1bOF", sp(KeyName::End)},
    {"\x1b[1~", sp(KeyName::Home)},    {"\x1b[4~", sp(KeyName::End)},
    {"\x1b[7~", sp(KeyName::Home)},    {"\x1b[8~", sp(KeyName::End)},
    {"\x1b[2~", sp(KeyName::Ins)},     {"\x1b[3~", sp(KeyName::Del)},
    {"\x1b[5~", sp(KeyName::PgUp)},    {"\x1b[6~", sp(KeyName::PgDn)},
    {"\x1bOP", fn(1)},  {"\x1bOQ", fn(2)},  {"\x1bOR", fn(3)},  {"\x1bOS", fn(4)},
    {"\x1b[11~", fn(1)}, {"\x1b[12~", fn(2)}, {"\x1b[13~", fn(3)}, {"\x1b[14~", fn(4)},
    {"\x1b[15~", fn(5)}, {"\x1b[17~", fn(6)}, {"\x1b[18~", fn(7)}, {"\x1b[19~", fn(8)},
    {"\x1b[20~", fn(9)}, {"\x1b[21~", fn(10)}, {"\x1b[23~", fn(11)}, {"\x1b[24~", fn(12)},
    {"\x1b[[A", fn(1)}, {"\x1b[[B", fn(2)}, {"\x1b[[C", fn(3)}, {"\x1b[[D", fn(4)}, {"\x1b[[E", fn(5)},
    {"\x1b[1;5D", sp(KeyName::CtrlLeft)}, {"\x1b[1;5C", sp(KeyName::CtrlRight)},
    {"\x1b[1;5F", sp(KeyName::CtrlEnd)},  {"\x1b[4;5~", sp(KeyName::CtrlEnd)},
    {"\x1bOd", sp(KeyName::CtrlLeft)},    {"\x1bOc", sp(KeyName::CtrlRight)},
    {"\x1b[8^", sp(KeyName::CtrlEnd)},    {"\x1b[1;2D", sp(KeyName::Left)},
    {"\x1b[1;5A", other}, {"\x1b[1;3D", other}, {"\x1b[99~", other}, {"\x1b[1;5Z", other},
    {"\x1b[?1;2c", other}, {"\x1b[2;5~", other},
    {"\x1bOM", ch(13)}, {"\x1bOp", ch('0')}, {"\x1bOy", ch('9')}, {"\x1bOk", ch('+')},
    {"\x1bOX", ch('=')},
};
// clang-format on

// The keys a terminal's bytes should give, built up with the bytes.
struct Typing {
    std::string bytes;
    std::vector<Key> keys;
    std::vector<std::size_t> ends;      // where each key's bytes end
    std::vector<bool> mustTimeOut;       // the wait runs out after this key
};

void add(Typing& t, const std::string& bytes, std::vector<Key> keys, bool timeOut = false) {
    t.bytes += bytes;
    t.keys.insert(t.keys.end(), keys.begin(), keys.end());
    t.ends.push_back(t.bytes.size());
    t.mustTimeOut.push_back(timeOut);
}

// A byte that code page 437 shows and that UTF-8 writes in more than one byte.
std::uint8_t highByte(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange<std::uint8_t>(128, 255); }

void typeOrdinary(Typing& t, FuzzedDataProvider& in, bool pasting) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            const auto b = in.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E);
            add(t, std::string(1, static_cast<char>(b)), {ch(b)});
            break;
        }
        case 1: {
            const std::uint8_t b = highByte(in);
            add(t, std::string(glyphUtf8(b)), {ch(b)});
            break;
        }
        case 2: {
            // Control bytes: as keys outside a paste, dropped in one (but
            // line ends and Tab, which have cases of their own there).
            auto b = in.ConsumeIntegralInRange<std::uint8_t>(0, 31);
            if (b == 0x1B || (pasting && (b == '\r' || b == '\n' || b == '\t'))) b = 0x7F;
            if (pasting) add(t, std::string(1, static_cast<char>(b)), {});
            else add(t, std::string(1, static_cast<char>(b)), {b == 0 ? other : ch(b == 0x7F ? 8 : b)});
            break;
        }
        default: {
            // The first bytes of a UTF-8 character and no more: one key that
            // is no character. (Pastes get whole characters only.)
            if (pasting) return typeOrdinary(t, in, true);
            const std::uint8_t b = highByte(in);
            const std::string glyph(glyphUtf8(b));
            const std::size_t cut = in.ConsumeIntegralInRange<std::size_t>(1, glyph.size() - 1);
            add(t, glyph.substr(0, cut), {other});
        }
    }
}

void typePaste(Typing& t, FuzzedDataProvider& in) {
    add(t, "\x1b[200~", {});
    bool afterCr = false;
    const int count = in.ConsumeIntegralInRange(0, 20);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const int what = in.ConsumeIntegralInRange(0, 5);
        const bool wasCr = afterCr;
        afterCr = what == 2;
        switch (what) {
            case 2: add(t, "\r", {ch(13)}); break;
            case 3: add(t, "\n", wasCr ? std::vector<Key>{} : std::vector<Key>{ch(13)}); break;
            case 4: add(t, "\t", {ch(9)}); break;
            case 5: {
                // Esc and a character that ends no paste: the Esc is dropped.
                auto b = in.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E);
                if (b == '[') b = ']';
                add(t, std::string("\x1b") + static_cast<char>(b), {ch(b)});
                break;
            }
            default: typeOrdinary(t, in, true);
        }
    }
    add(t, "\x1b[201~", {});
}

Typing typeKeys(FuzzedDataProvider& in) {
    Typing t;
    while (in.remaining_bytes() > 0 && t.keys.size() < 400) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0: case 1: typeOrdinary(t, in, false); break;
            case 2: {
                const Sequence& s = sequences[in.ConsumeIntegralInRange<std::size_t>(0, std::size(sequences) - 1)];
                add(t, s.bytes, {s.key});
                break;
            }
            case 3: {
                // A sequence cut short and the wait running out.
                const std::string s = sequences[in.ConsumeIntegralInRange<std::size_t>(0, std::size(sequences) - 1)].bytes;
                const std::string cut = s.substr(0, in.ConsumeIntegralInRange<std::size_t>(1, s.size() - 1));
                const Key k = cut == "\x1b" ? ch(27) : cut.size() == 2 ? sp(KeyName::Alt, cut[1]) : other;
                add(t, cut, {k}, true);
                break;
            }
            case 4: {
                // Alt and a character; Alt+[ and Alt+O only tell themselves
                // from a sequence once the wait runs out.
                const auto b = in.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E);
                add(t, std::string("\x1b") + static_cast<char>(b), {sp(KeyName::Alt, b)}, b == '[' || b == 'O');
                break;
            }
            default: typePaste(t, in);
        }
    }
    return t;
}

std::string describe(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) s += fuzz::describe(k);
    return s;
}

std::string shown(const std::string& bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F) s += static_cast<char>(b);
        else s += std::string("\\x") + hex[b >> 4] + hex[b & 15];
    }
    return s;
}

void checkKeysFromTyping(FuzzedDataProvider& in) {
    std::uint32_t split = in.ConsumeIntegral<std::uint32_t>() | 1;
    const Typing t = typeKeys(in);
    KeyDecoder d;
    std::vector<Key> keys;
    std::size_t fed = 0;
    std::size_t nextEnd = 0;
    // The bytes arrive in reads of any size; between keys the wait may run
    // out, and must when a key is only complete once it has.
    for (std::size_t at = 1; at <= t.bytes.size(); ++at) {
        split ^= split << 13;
        split ^= split >> 17;
        split ^= split << 5;
        const bool keyEnds = nextEnd < t.ends.size() && t.ends[nextEnd] == at;
        const bool timeOut = keyEnds && (t.mustTimeOut[nextEnd] || split % 7 == 0);
        if (keyEnds) ++nextEnd;
        if (timeOut || split % 3 == 0 || at == t.bytes.size()) {
            d.feed(std::string_view(t.bytes).substr(fed, at - fed), keys);
            fed = at;
        }
        if (timeOut) d.timeout(keys);
    }
    d.timeout(keys);
    check(describe(keys) == describe(t.keys),
          "the bytes " + shown(t.bytes) + " gave " + describe(keys) + ", not " + describe(t.keys));
}

// Any bytes at all: reads of random sizes give what one read gives, and no
// read makes more keys than it has bytes.
void checkSplitReads(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KeyDecoder whole;
    std::vector<Key> once;
    whole.feed(bytes, once);
    whole.timeout(once);
    check(once.size() <= size, "more keys than bytes");
    for (const Key& k : once) {
        if (k.name == KeyName::Char) check(k.code != 0, "the character 0 from " + shown(std::string(bytes)));
        if (k.name == KeyName::Function) check(k.code >= 1 && k.code <= 12, "function key " + std::to_string(k.code));
    }

    KeyDecoder pieces;
    std::vector<Key> split;
    std::uint32_t r = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) r = (r ^ data[i]) * 16777619u;
    r |= 1;
    for (std::size_t at = 0; at < size;) {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        const std::size_t n = std::min<std::size_t>(size - at, r % 9);
        pieces.feed(bytes.substr(at, n), split);
        at += n;
    }
    pieces.timeout(split);
    check(describe(split) == describe(once), "reads in pieces gave other keys for " + shown(std::string(bytes)));
}

}  // namespace
}  // namespace gourdfray::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gourdfray::fuzz::checkSplitReads(data, size);
    FuzzedDataProvider in(data, size);
    gourdfray::fuzz::checkKeysFromTyping(in);
    return 0;
}
