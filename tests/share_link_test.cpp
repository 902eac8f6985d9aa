// A recording as a link: the encoding, every way a link can be wrong, and
// the program's --share and its links read back by a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/options.h"
#include "platform/recording/share_link.h"
#include "support/program.h"

namespace gourdfray {
namespace {

TEST(Base64url, EncodesAndDecodesTheStandardVectorsWithTheUrlAlphabet) {
    struct Case {
        std::string bytes, text;
    };
    // RFC 4648's vectors, with no padding, and the two characters that differ
    // from plain base64.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg"}, Case{"fo", "Zm8"}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg"}, Case{"fooba", "Zm9vYmE"}, Case{"foobar", "Zm9vYmFy"},
                          Case{"\xFB\xFF", "-_8"}}) {
        // The last case reaches both characters special to this alphabet: FB FF is the bits 111110
        // 111111 1111, filled up with 00 to the digits 62, 63 and 60, which are "-", "_" and "8".
        EXPECT_EQ(base64urlEncode(c.bytes), c.text);
        EXPECT_EQ(base64urlDecode(c.text), c.bytes) << c.text;
    }
    // A link wrapped over lines in a mail still reads.
    EXPECT_EQ(base64urlDecode("Zm9v\r\n YmFy"), "foobar");
}

TEST(Base64url, RefusesWhatNoEncoderWrites) {
    char bad = 0;
    // "+" belongs to plain base64 only. The second argument is optional and receives the character
    // that was refused.
    EXPECT_FALSE(base64urlDecode("Zm9v+mFy", &bad));
    EXPECT_EQ(bad, '+');
    EXPECT_FALSE(base64urlDecode("Zm9vY"));  // one digit over: no whole byte
    // "Zg" is 011001 100000: the byte 01100110 and four spare zero bits. "Zh" ends in 100001, so a
    // spare bit is set. Taking it would give one byte two spellings.
    EXPECT_FALSE(base64urlDecode("Zh"));     // "Zg" with bits past the byte set
}

TEST(ShareLink, ARecordingComesBackExactlyFromItsLinkOrFragment) {
    std::string large;
    // About 289,000 characters in all, so the size limit that recordingFromLink uses when none is
    // passed must let a recording this long through.
    for (int i = 0; i < 20000; ++i) large += "{At " + std::to_string(i) + ".125}" + static_cast<char>('a' + i % 26);
    // The empty recording matters too: it must come back as an empty string, which is not the same
    // as the empty optional that means a refusal.
    for (const std::string& recording :
         {std::string(), std::string("{Start 12:00:00.00}Bob\n{Check 0123ABCD}"), std::string("\xE2\x98\xBB{{}"), large}) {
        // The base already has a fragment, "#old". It has to be replaced, since a second "#" would
        // leave the recording inside the old fragment.
        const std::string link = shareLink("https://example.org/gourdfray/#old", recording);
        // rfind with position 0 asks whether the link starts with this text. It is an ASSERT
        // because the steps below cut the link at its "#".
        ASSERT_EQ(link.rfind("https://example.org/gourdfray/#r1.", 0), 0u) << link.substr(0, 60);
        std::string error;
        EXPECT_EQ(recordingFromLink(link, error), recording) << error;
        const std::string fragment = link.substr(link.find('#'));
        EXPECT_EQ(recordingFromLink(fragment, error), recording) << error;
        EXPECT_EQ(recordingFromLink(fragment.substr(1), error), recording) << error;
        EXPECT_TRUE(looksLikeLink(link));
        EXPECT_TRUE(looksLikeLink(fragment.substr(1)));
    }
}

TEST(ShareLink, ALinkWrongInAnyWayIsToldAndNeverReadAsAnotherRecording) {
    const std::string recording = "{# gourdfray recording}{Start 00:00:00.00}{Check FDC13087}Bob\n"
                                  "{At 1.250}{Check 207DE7CA}BLUE\n{At 2.000}{Check 8799F7C9} {At 3.5} ";
    // The fragment comes without "#" and starts with "r1.", the format's tag. The loop below
    // therefore starts at 3, and the cases further down put other tags before fragment.substr(3).
    const std::string fragment = linkFragment(recording);
    std::string error;
    // Every character of the packed part changed to every other one: told,
    // or (where it lands only on the unused bits of the deflated stream's
    // last byte, just before its 4-byte checksum) the same recording.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    int refused = 0;
    for (std::size_t at = 3; at < fragment.size(); ++at)
        for (const char c : alphabet) {
            if (c == fragment[at]) continue;
            std::string changed = fragment;
            changed[at] = c;
            const std::optional<std::string> read = recordingFromLink(changed, error);
            if (!read) {
                EXPECT_FALSE(error.empty());
                ++refused;
                continue;
            }
            ASSERT_EQ(*read, recording) << "character " << at << " as " << c << " read as another recording";
            // The one place where a change may go unnoticed lies near the end. The last deflated
            // byte and the 4 checksum bytes make 40 bits, with at most 4 filler bits after them:
            // 44 bits touch no more than 8 characters.
            EXPECT_GE(at + 8, fragment.size()) << "character " << at << " as " << c << " was not looked at";
        }
    // Guards against the loop proving nothing, as it would if the fragment held no more than its
    // tag.
    EXPECT_GT(refused, 0);
    // Cut anywhere.
    for (std::size_t size = 0; size < fragment.size(); ++size)
        EXPECT_FALSE(recordingFromLink(fragment.substr(0, size), error)) << size;

    struct Case {
        std::string link, says;
    };
    // The tag is "r", a number and a dot. Without one there is no recording to speak of; a number
    // above 1 is told as a newer format, and 0 as an unknown one. The last case is sound
    // base64url, so it gets past the decoding and fails only when it is unpacked.
    for (const Case& c : {
             Case{"https://example.org/gourdfray/", "holds no recording"},
             Case{"https://example.org/gourdfray/#", "holds no recording"},
             Case{"#x1." + fragment.substr(3), "holds no recording"},
             Case{"r2." + fragment.substr(3), "newer format (r2)"},
             Case{"r0." + fragment.substr(3), "(r0) is not one gourdfray knows"},
             Case{fragment + "%", "'%' is not a character"},
             Case{"r1." + base64urlEncode("not deflated at all"), "damaged"},
         }) {
        EXPECT_FALSE(recordingFromLink(c.link, error)) << c.link;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.link << ": " << error;
    }
    // What unpacks to more than a recording can be is refused, not unpacked.
    EXPECT_FALSE(recordingFromLink(linkFragment(std::string(1 << 20, 'a')), error, 1 << 16));
    // The 1,048,576 equal characters deflate to a short link, so its length gives no hint. The
    // limit of 65,536 has to be applied to what comes out of the unpacking.
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

TEST(ShareLink, TellsLinksFromFileNames) {
    for (const char* name : {"fight.rec", "examples/quit.keys", "-", "r1", "r.x", "rec.txt"})
        EXPECT_FALSE(looksLikeLink(name)) << name;
    // Anything with a "#" counts, and so does a bare "r", digits and a dot. The number is not
    // judged here: "r22.abc" is a link even though its format is not the one written today.
    for (const char* link : {"r1.eNpL", "#r1.eNpL", "http://127.0.0.1:8080/#r1.eNpL", "r22.abc", "page.html#xyz"})
        EXPECT_TRUE(looksLikeLink(link)) << link;
}

class ShareCommand : public testing::ProgramTest {};

TEST_F(ShareCommand, TheLinkOfARecordingReplaysToTheSameDump) {
    const std::string keys = GOURDFRAY_EXAMPLES "/whole-fight.keys";
    const std::string recording = (dir / "fight.rec").string();
    const testing::Ran recorded = run({"--headless", "--keys", keys, "--record", recording, "--dump", (dir / "d1").string()});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const testing::Ran shared = run({"--share", recording, "--share-base", "https://example.org/g/"});
    ASSERT_EQ(shared.status, 0) << shared.err;
    ASSERT_EQ(shared.out.rfind("https://example.org/g/#r1.", 0), 0u) << shared.out;
    ASSERT_EQ(shared.out.back(), '\n');
    // The newline that ends the output is not part of the link and must not reach --keys. The
    // ASSERT on the start of the output has already shown that there is a last character to drop.
    const std::string link = shared.out.substr(0, shared.out.size() - 1);
    EXPECT_LT(link.size(), 1000u);
    // The whole link, or only its fragment.
    for (const std::string& given : {link, link.substr(link.find('#') + 1)}) {
        const testing::Ran replayed = run({"--headless", "--keys", given, "--dump", (dir / "d2").string()});
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_EQ(replayed.err, "");
        // Equal dumps are the proof that the replay went as the recorded run did; a clean exit
        // alone would not show it.
        EXPECT_EQ(contents(dir / "d2"), contents(dir / "d1"));
    }
    // A link with a character changed is one line, and nothing runs.
    std::string changed = link;
    // Swaps in "B" where an "A" stands and "A" anywhere else, so the character really changes. The
    // middle of the link is inside the packed part, well clear of the last few characters where a
    // change can be harmless.
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
    const testing::Ran refused = run({"--headless", "--keys", changed, "--dump", (dir / "d3").string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("gourdfray: cannot read the key script in the link: it is damaged", 0), 0u) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
    // d3 is a name no earlier run wrote to, so its absence shows that the program stopped before
    // playing.
    EXPECT_FALSE(std::filesystem::exists(dir / "d3"));
}

TEST_F(ShareCommand, TheBaseComesFromTheOptionTheEnvironmentOrTheBuild) {
    const std::string recording = file("r.rec", "{Start 00:00:00.00}Bob\n");
    ::unsetenv("GOURDFRAY_SHARE_BASE");
    // The variable is removed first, or one set in the developer's shell would decide the result
    // in place of the build's default.
    EXPECT_EQ(run({"--share", recording}).out.rfind(defaultShareBase() + "#r1.", 0), 0u);
    ::setenv("GOURDFRAY_SHARE_BASE", "https://env.example/", 1);
    EXPECT_EQ(run({"--share", recording}).out.rfind("https://env.example/#r1.", 0), 0u);
    // The variable is still set at this point, so this also shows that the option wins over the
    // environment.
    EXPECT_EQ(run({"--share", recording, "--share-base", "https://opt.example/x.html"}).out.rfind("https://opt.example/x.html#r1.", 0), 0u);
    ::unsetenv("GOURDFRAY_SHARE_BASE");
}

TEST_F(ShareCommand, WhatIsNoRecordingOrNoCommandIsOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // "{Start 00:00:00.00}" takes up columns 1 to 19, so the unknown key begins at column 20, as
    // in the "1:20" of the first message.
    const std::string bad = file("bad.rec", "{Start 00:00:00.00}{Nonsense}");
    // Several cases pass the bad recording together with a wrong use of the options. Those must be
    // told about the options and not about {Nonsense}, so the command line is judged before the
    // recording's contents.
    for (const Case& c : {
             Case{{"--share", bad}, "bad.rec:1:20: unknown key name {Nonsense}"},
             Case{{"--share", (dir / "none.rec").string()}, "cannot read the recording"},
             Case{{"--share", bad, "--headless", "--keys", bad}, "--share prints a recording's link and plays nothing"},
             Case{{"--share-base", "https://example.org/"}, "--share-base says where"},
             Case{{"--share", bad, "--share-base", "https://example.org/a b"}, "a blank or a control character"},
         }) {
        const testing::Ran ran = run(c.args);
        EXPECT_EQ(ran.status, 2) << c.says;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        // Standard output stays empty on failure, so a script that captures the link never takes
        // an error message for one.
        EXPECT_EQ(ran.out, "");
    }
}

}  // namespace
}  // namespace gourdfray
