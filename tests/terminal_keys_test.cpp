// The terminal's key decoder: bytes as terminals send them, keys as the game
// sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "support/terminal_keys.h"

namespace gourdfray {
namespace {

using gourdfray::testing::terminalKeys;

// Character keys carry a code page 437 byte or a control code: 13 for Enter, 8 for Backspace, 27
// for Esc.
constexpr Key ch(std::uint8_t b) { return Key::character(b); }
constexpr Key sp(KeyName n, std::uint8_t code = 0) { return Key::special(n, code); }
constexpr Key fn(int n) { return Key::special(KeyName::Function, static_cast<std::uint8_t>(n)); }
// What a whole unrecognised sequence turns into, so that its bytes don't arrive as typed letters.
constexpr Key other = Key::special(KeyName::Other);

// Keys are compared as text so that a failure prints both lists in full; Alt+x, for one, ends in
// ",120}".
std::string describe(const Key& k) {
    return "{" + std::to_string(static_cast<int>(k.name)) + "," + std::to_string(k.code) + "}";
}

std::string describe(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) s += describe(k);
    return s;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
};

// A hex escape takes every hex digit after it, so "\xac" "a" must stay two literals, and a lone
// NUL needs the counted constructor. In xterm's sequences the second parameter is 1 plus the
// modifiers (Shift 1, Alt 2, Ctrl 4): ESC[1;5D is Ctrl+Left, ESC[1;3D Alt+Left. Inside a paste an
// arrow is not decoded: its ESC is dropped and [ and A are typed. CR LF there gives one Enter, but
// a CR that ended one paste does not swallow the LF that opens the next.
const std::vector<Case> sequences = {
    {"letters and digits", "aZ9 ", {ch('a'), ch('Z'), ch('9'), ch(' ')}},
    {"Enter, Tab", "\r\t", {ch(13), ch(9)}},
    {"Backspace as DEL", "\x7f", {ch(8)}},
    {"Backspace as BS", "\x08", {ch(8)}},
    {"Ctrl+A, Ctrl+C, Ctrl+Z", "\x01\x03\x1a", {ch(1), ch(3), ch(26)}},
    {"Ctrl+Space", std::string(1, '\0'), {other}},
    {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {sp(KeyName::Up), sp(KeyName::Down), sp(KeyName::Right), sp(KeyName::Left)}},
    {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {sp(KeyName::Up), sp(KeyName::Down), sp(KeyName::Right), sp(KeyName::Left)}},
    {"Home/End CSI H F", "\x1b[H\x1b[F", {sp(KeyName::Home), sp(KeyName::End)}},
    {"Home/End SS3 H F", "\x1bOH\x1bOF", {sp(KeyName::Home), sp(KeyName::End)}},
    {"Home/End CSI 1~ 4~", "\x1b[1~\x1b[4~", {sp(KeyName::Home), sp(KeyName::End)}},
    {"Home/End CSI 7~ 8~ (rxvt)", "\x1b[7~\x1b[8~", {sp(KeyName::Home), sp(KeyName::End)}},
    {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {sp(KeyName::Ins), sp(KeyName::Del), sp(KeyName::PgUp), sp(KeyName::PgDn)}},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {fn(1), fn(2), fn(3), fn(4)}},
    {"F1-F6 VT220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~", {fn(1), fn(2), fn(3), fn(4), fn(5), fn(6)}},
    {"F7-F12 VT220", "\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {fn(7), fn(8), fn(9), fn(10), fn(11), fn(12)}},
    {"F1-F5 Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {fn(1), fn(2), fn(3), fn(4), fn(5)}},
    {"Ctrl+Left/Right/End xterm", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[4;5~",
     {sp(KeyName::CtrlLeft), sp(KeyName::CtrlRight), sp(KeyName::CtrlEnd), sp(KeyName::CtrlEnd)}},
    {"Ctrl+Left/Right/End rxvt", "\x1bOd\x1bOc\x1b[8^", {sp(KeyName::CtrlLeft), sp(KeyName::CtrlRight), sp(KeyName::CtrlEnd)}},
    {"Shift+Left is Left", "\x1b[1;2D", {sp(KeyName::Left)}},
    {"Ctrl+Up, Alt+Left: no key of the game", "\x1b[1;5A\x1b[1;3D", {other, other}},
    {"Alt+letter", "\x1bx\x1bQ", {sp(KeyName::Alt, 'x'), sp(KeyName::Alt, 'Q')}},
    {"Alt+[ and Alt+O, told apart by the wait", "\x1b[", {sp(KeyName::Alt, '[')}},
    {"lone Esc", "\x1b", {ch(27)}},
    {"Esc Esc", "\x1b\x1b", {ch(27), ch(27)}},
    {"Esc then an arrow", "\x1b\x1b[A", {ch(27), sp(KeyName::Up)}},
    {"keypad Enter and digits", "\x1bOM\x1bOp\x1bOy\x1bOk", {ch(13), ch('0'), ch('9'), ch('+')}},
    {"unknown CSI is one key", "\x1b[99~x", {other, ch('x')}},
    {"unknown final letter", "\x1b[1;5Zx", {other, ch('x')}},
    {"private CSI is one key", "\x1b[?1;2cx", {other, ch('x')}},
    {"a stray control byte cuts a sequence", "\x1b[1\x01", {other, ch(1)}},
    {"a cut sequence at the end", "\x1b[1;5", {other}},
    {"UTF-8 letters to code page 437", "\xc3\xa9\xc3\xbc\xc2\xa3", {ch(130), ch(129), ch(156)}},
    {"UTF-8 block glyph", "\xe2\x96\x88", {ch(219)}},
    {"a character code page 437 lacks", "\xe2\x82\xac" "a", {other, ch('a')}},
    {"pictures of control bytes are no control keys", "\xe2\x99\xa5\xe2\x99\xaa\xe2\x8c\x82\xe2\x98\xbb",
     {other, other, other, other}},
    {"an emoji", "\xf0\x9f\x98\x80", {other}},
    {"a stray continuation byte", "\x80" "a", {other, ch('a')}},
    {"an overlong encoding", "\xc0\xaf", {other, other}},
    {"a cut UTF-8 character then ASCII", "\xc3" "a", {other, ch('a')}},
    {"bracketed paste typed as keys", "\x1b[200~hi\x1b[A\r\n\xc3\xa9\x1b[201~x",
     {ch('h'), ch('i'), ch('['), ch('A'), ch(13), ch(130), ch('x')}},
    {"paste line ends", "\x1b[200~a\nb\r\nc\x1b[201~", {ch('a'), ch(13), ch('b'), ch(13), ch('c')}},
    {"a paste that opens with LF after one that ended in CR", "\x1b[200~a\r\x1b[201~\x1b[200~\nb\x1b[201~",
     {ch('a'), ch(13), ch(13), ch('b')}},
};

TEST(TerminalKeys, SequencesGiveTheirKeys) {
    for (const Case& c : sequences) EXPECT_EQ(describe(terminalKeys(c.bytes)), describe(c.keys)) << c.what;
}

// Any split of the bytes into two reads gives the same keys as one read.
TEST(TerminalKeys, SplitReadsGiveTheSameKeys) {
    for (const Case& c : sequences) {
        // A row of n bytes is cut in n - 1 places: ESC[H ESC[F in five. One-byte rows are not cut
        // at all.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            // Each cut needs a new decoder, since a decoder keeps unfinished bytes from one feed
            // to the next.
            KeyDecoder d;
            std::vector<Key> keys;
            d.feed(c.bytes.substr(0, cut), keys);
            d.feed(c.bytes.substr(cut), keys);
            // Rows that end unfinished, such as ESC[1;5, give their last key only when the wait
            // runs out. For rows already complete this call must add nothing.
            d.timeout(keys);
            EXPECT_EQ(describe(keys), describe(c.keys)) << c.what << ", cut after " << cut;
        }
    }
}

TEST(TerminalKeys, HoldsACutSequenceUntilTheRestOrTheWaitRunsOut) {
    KeyDecoder d;
    std::vector<Key> keys;
    d.feed("\x1b", keys);
    EXPECT_TRUE(keys.empty());
    // A lone ESC may be the Esc key or the start of a sequence, so no key comes out yet and the
    // caller is told how long to wait for more.
    EXPECT_EQ(d.waitMs(), escWaitMs);
    d.feed("[1;", keys);
    EXPECT_TRUE(keys.empty());
    // Once [1; has followed the ESC, a sequence is under way and its own wait applies.
    EXPECT_EQ(d.waitMs(), sequenceWaitMs);
    d.feed("5D", keys);
    EXPECT_EQ(describe(keys), describe(std::vector{sp(KeyName::CtrlLeft)}));
    // Zero means that the sequence is complete and nothing is held back.
    EXPECT_EQ(d.waitMs(), 0);
}

TEST(TerminalKeys, AnEndlessSequenceIsCutIntoOneKey) {
    KeyDecoder d;
    std::vector<Key> keys;
    // None of these 202 bytes ends the sequence, so this exercises the decoder's own limit on how
    // much it takes before giving up.
    d.feed("\x1b[" + std::string(200, '1'), keys);
    d.timeout(keys);
    ASSERT_FALSE(keys.empty());
    for (const Key& k : keys) EXPECT_EQ(k, other);
    // Digits beyond the cut must be swallowed with the sequence, neither typed as ch('1') nor
    // counted as a second unknown key.
    EXPECT_EQ(keys.size(), 1u);
}

}  // namespace
}  // namespace gourdfray
