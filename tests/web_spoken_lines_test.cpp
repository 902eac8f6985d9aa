// What the page's screen reader hears: rows of text as the game completes
// them, never the art, the frames or the banner.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/web/spoken_lines.h"
#include "support/game_fixture.h"

namespace gourdfray::testing {
namespace {

// A screen with `text` (code page 437 bytes) on row 5 from column 1.
ConsoleState rowOf(std::string_view text) {
    ConsoleState s;
    for (std::size_t i = 0; i < text.size() && i < std::size_t(screenColumns); ++i)
        s.cell(5, int(i) + 1).glyph = static_cast<std::uint8_t>(text[i]);
    return s;
}

TEST(WebSpokenLines, RowsAsWords) {
    struct Case {
        const char* row;
        const char* spoken;
    };
    const Case cases[] = {
        {"\xDB\xDB  What is your bean's name?             \xDB\xDB", "What is your bean's name?"},
        {"\xDB\xDB              G O U R D F R A Y         \xDB\xDB", "G O U R D F R A Y"},
        {"\x02 <- Bob            Harry the Evil Spleen -> \x15", "<- Bob Harry the Evil Spleen ->"},
        {"Jos\x82 has 12 hit points.", "Jos\xC3\xA9 has 12 hit points."},  // é, as UTF-8
        {"*Break*", "*Break*"},
        {"___*__*_______*_*___*_______*____*____", ""},  // the ground
        {"  18                                19  ", ""},  // the hit points under the names
        {"\xDB\xDF\xDF\xDF\xDB \xB0\xB1\xB2 \xDC\xDC", ""},  // block art
        {"SUGARLIPS! SUGARLIPS! SUGARLIPS! SUGARLIPS! SUGARLIPS! SUG", ""},  // a banner's row
        {"LAVA BREATH! LAVA BREATH! LAVA BREATH! LAVA BREATH! LAVA", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(spokenText(rowOf(c.row), 5), c.spoken) << c.row;
}

TEST(WebSpokenLines, OnlyWhatChangedAndWhatARowGained) {
    SpokenLines lines;
    ConsoleState s = rowOf("What is your bean's name? ");
    EXPECT_EQ(lines.next(s), std::vector<std::string>{"What is your bean's name?"});
    EXPECT_EQ(lines.next(s), std::vector<std::string>{}) << "said again with nothing changed";
    s = rowOf("What is your bean's name? Bob");
    EXPECT_EQ(lines.next(s), std::vector<std::string>{"Bob"}) << "the answer typed after the prompt";
    s = rowOf("You pick some daisies.");
    s.cell(7, 1).glyph = 'O';
    s.cell(7, 2).glyph = 'K';
    EXPECT_EQ(lines.next(s), (std::vector<std::string>{"You pick some daisies.", "OK"})) << "top to bottom";
    // A message that comes back after another is heard again; a row cleared
    // and written again with the same words is too.
    EXPECT_EQ(lines.next(rowOf("It's now Bob's turn.")), std::vector<std::string>{"It's now Bob's turn."});
    EXPECT_EQ(lines.next(rowOf("You pick some daisies.")), std::vector<std::string>{"You pick some daisies."});
    EXPECT_EQ(lines.next(rowOf("")), std::vector<std::string>{});
    EXPECT_EQ(lines.next(rowOf("You pick some daisies.")), std::vector<std::string>{"You pick some daisies."});
}

class WebSpokenGame : public GameTest {
protected:
    // The lines heard at every wait of the journal, in order.
    std::vector<std::string> heard() const {
        SpokenLines spoken;
        std::vector<std::string> out;
        for (const Moment& m : journal)
            if (m.kind != Moment::Scroll)
                for (std::string& line : spoken.next(m.screen)) out.push_back(std::move(line));
        return out;
    }
};

// Each of `want` (patterns) among `heard`, in this order.
void expectHeardInOrder(const std::vector<std::string>& heard, const std::vector<std::string>& want) {
    std::size_t at = 0;
    for (const std::string& w : want) {
        const std::regex pattern(w);
        while (at < heard.size() && !std::regex_match(heard[at], pattern)) ++at;
        ASSERT_LT(at, heard.size()) << "not heard in order: " << w;
        ++at;
    }
}

// A whole game's screens at its waits, as the page speaks them.
TEST_F(WebSpokenGame, FromTheTitleToTheFirstTurns) {
    typeLine("Bob");
    typeLine("blue", {4, 2, 5});
    for (int k = 0; k < 4; ++k) pressKey({0});
    ASSERT_EQ(endStatus(gameLoop), 3);
    expectHeardInOrder(heard(), {
        "G O U R D F R A Y", "What is your bean's name\\?", "Bob", "What colour is your bean\\?", "blue",
        "Bob has \\d+ hit points\\.", "Harry has \\d+ hit points\\.", "Bob has [A-Z -]+\\.",
        "It's now Bob's turn\\. Press any key to view results\\.", ".+",
        "It is now Spleen's turn\\. Press any key to view results\\.",
    });
    for (const std::string& line : heard())
        for (const char* art : {"\xE2\x96\x88", "\xE2\x96\x80", "\xE2\x96\x84", "\xE2\x96\x93", "\xE2\x96\x91"})
            EXPECT_EQ(line.find(art), std::string::npos) << "block art heard: " << line;
}

TEST_F(WebSpokenGame, Break) {
    gameKeys.push(Key::character(3));
    pressKey();
    ASSERT_EQ(endStatus(gameLoop), 0);
    expectHeardInOrder(heard(), {"What is your bean's name\\?", "\\*Break\\*", "Hit any key to return to system"});
}

}  // namespace
}  // namespace gourdfray::testing
