// What the page's screen reader hears: rows of text as the game completes
// them, never the art, the frames or the banner.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/web/spoken_lines.h"
#include "game/game.h"
#include "screens/screens.h"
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
        {"\xDB\xDB              G O U R D F R A Y         \xDB\xDB", "GOURDFRAY"},  // spaced out: a word
        {"                S-U-P-E-R-P-O-W-A-!-!-!", "SUPERPOWA!!!"},
        {"             E-V-I-L---S-U-P-E-R-P-O-W-A-!-!-!", "EVIL SUPERPOWA!!!"},
        {"SPACE-AGE GLASSES", "SPACE-AGE GLASSES"},  // a dash inside a word stays
        {"        Y  O  U         W  I  N        M  U  T  H  A       F  U  C  K  A !", "YOU WIN MUTHA FUCKA!"},
        {"Go A B", "Go A B"},
        // Pictures drawn in letters: the sleeper's Zs, eyes, a face.
        {"        ZzZzZzZzZ", ""},
        {"   i i        ii", ""},
        {"=0 0= Z z Z z Z z Z z Z", ""},
        {"\x02 <- Bob            Harry the Evil Spleen -> \x15", "<- Bob Harry the Evil Spleen ->"},
        {"Jos\x82 has 12 hit points.", "Jos\xC3\xA9 has 12 hit points."},  // é, as UTF-8
        {"*Break*", "*Break*"},
        {"___*__*_______*_*___*_______*____*____", ""},  // the ground
        {"  18                                19  ", ""},  // the hit points under the names
        {"\xDB\xDF\xDF\xDF\xDB \xB0\xB1\xB2 \xDC\xDC", ""},  // block art
        // A banner's rows: the phrase is said once for the screen, not by row.
        {"SUGARLIPS! SUGARLIPS! SUGARLIPS! SUGARLIPS! SUGARLIPS! SUGARLIPS! SUGARLIPS! SUGA", ""},
        {"LAVA BREATH! LAVA BREATH! LAVA BREATH! LAVA BREATH! LAVA BREATH! LAVA BREATH! LA", ""},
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
    // and drawn again with the same words (a screen drawn anew) is not.
    EXPECT_EQ(lines.next(rowOf("It's now Bob's turn.")), std::vector<std::string>{"It's now Bob's turn."});
    EXPECT_EQ(lines.next(rowOf("You pick some daisies.")), std::vector<std::string>{"You pick some daisies."});
    EXPECT_EQ(lines.next(rowOf("")), std::vector<std::string>{});
    EXPECT_EQ(lines.next(rowOf("You pick some daisies.")), std::vector<std::string>{});
}

TEST(WebSpokenLines, AShowsLineComingBackIsSaidOnceAShow) {
    SpokenLines lines;
    EXPECT_EQ(lines.next(rowOf("I Will Swallow Your Soul"), false), std::vector<std::string>{"I Will Swallow Your Soul"});
    EXPECT_EQ(lines.next(rowOf("Mwahaha"), false), std::vector<std::string>{"Mwahaha"});
    EXPECT_EQ(lines.next(rowOf("I Will Swallow Your Soul"), false), std::vector<std::string>{}) << "the show's next frame";
    EXPECT_EQ(lines.next(rowOf("It is now Bob's turn.")), std::vector<std::string>{"It is now Bob's turn."});
    EXPECT_EQ(lines.next(rowOf("I Will Swallow Your Soul"), false), std::vector<std::string>{"I Will Swallow Your Soul"})
        << "the next show";
}

TEST(WebSpokenLines, WhileTheGameGoesOnTheCursorsRowWaits) {
    SpokenLines lines;
    ConsoleState s = rowOf("Harry eats");
    s.cursorRow = 5;
    EXPECT_EQ(lines.next(s, false), std::vector<std::string>{}) << "a row still being printed";
    s = rowOf("Harry eats you raw.");
    s.cursorRow = 6;
    EXPECT_EQ(lines.next(s, false), std::vector<std::string>{"Harry eats you raw."});
}

// A screen of `word` printed over and over from the top, as the banner does.
ConsoleState bannerOf(std::string_view word, int rows) {
    ConsoleState s;
    for (int i = 0; i < rows * screenColumns; ++i)
        s.cell(1 + i / screenColumns, 1 + i % screenColumns).glyph = static_cast<std::uint8_t>(word[std::size_t(i) % word.size()]);
    return s;
}

TEST(WebSpokenLines, ABannerIsItsPhraseOnceAsLongAsItStands) {
    SpokenLines lines;
    EXPECT_EQ(lines.next(bannerOf(" WEIRD  BIRTHMARK! ", 3), false), std::vector<std::string>{"WEIRD BIRTHMARK!"});
    EXPECT_EQ(lines.next(bannerOf(" WEIRD  BIRTHMARK! ", 24), false), std::vector<std::string>{}) << "scrolled on";
    EXPECT_EQ(lines.next(ConsoleState{}, false), std::vector<std::string>{});
    EXPECT_EQ(lines.next(bannerOf("EVIL  POWER! ", 2), false), std::vector<std::string>{"EVIL POWER!"});
}

// Numbers under names, as the battle screen shows the hit points.
ConsoleState hitPoints(const char* bean, const char* harry) {
    ConsoleState s;
    const auto put = [&](int row, int column, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) s.cell(row, column + int(i)).glyph = std::uint8_t(text[i]);
    };
    put(2, 3, "Bob");
    put(2, 58, "Harry the Evil Spleen");
    put(3, 3, bean);
    put(3, 75, harry);
    return s;
}

TEST(WebSpokenLines, EachChangeOfANumberUnderANameIsSaidWithTheName) {
    SpokenLines lines;
    EXPECT_EQ(lines.next(hitPoints(" 15", " 12")), std::vector<std::string>{"Bob Harry the Evil Spleen"})
        << "the first numbers are the ones the game has just said";
    EXPECT_EQ(lines.next(hitPoints(" 15", " 9")), std::vector<std::string>{"Harry the Evil Spleen has 9 hit points."});
    EXPECT_EQ(lines.next(ConsoleState{}), std::vector<std::string>{});
    EXPECT_EQ(lines.next(hitPoints("-2", " 9")), std::vector<std::string>{"Bob has -2 hit points."})
        << "drawn again: only what changed";
    EXPECT_EQ(lines.next(hitPoints("-2", " 9"), true, {{"Bob", -2}, {"Harry the Evil Spleen", 1}}),
              std::vector<std::string>{"Harry the Evil Spleen has 1 hit point."})
        << "known before the screen shows it";
}

class WebSpokenGame : public GameTest {
protected:
    // The lines heard at every wait of the journal, in order.
    std::vector<std::string> heard() const {
        SpokenLines spoken;
        std::vector<std::string> out;
        // The page speaks at every wait, and at the scrolls and sleeps of a
        // show (the records queued stand for the sleeps here).
        for (const Moment& m : journal) {
            const bool complete = m.kind != Moment::Scroll && m.kind != Moment::Sound;
            const std::vector<Fighter> fighters{{m.game.beanName, m.game.beanHp},
                                                {"Harry the Evil Spleen", m.game.harryHp}};
            for (std::string& line : spoken.next(m.screen, complete, fighters)) out.push_back(std::move(line));
        }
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
        "GOURDFRAY", "What is your bean's name\\?", "Bob", "What colour is your bean\\?", "blue",
        "Bob has \\d+ hit points\\.", "Harry has \\d+ hit points\\.", "Bob has [A-Z -]+\\.",
        "It's now Bob's turn\\. Press any key to view results\\.", ".+",
        "It is now Spleen's turn\\. Press any key to view results\\.",
    });
    for (const std::string& line : heard())
        for (const char* art : {"\xE2\x96\x88", "\xE2\x96\x80", "\xE2\x96\x84", "\xE2\x96\x93", "\xE2\x96\x91"})
            EXPECT_EQ(line.find(art), std::string::npos) << "block art heard: " << line;
}

// A whole fight with a superpower: the outcome as a word, the banner's
// phrase once, the names and credits not again after it, the hit points as
// they change, and the end.
TEST_F(WebSpokenGame, AFightWithASuperpowerToTheEnd) {
    gameState.beanName = "Bob";
    gameState.colourWord = "blue";
    gameState.beanHp = 15;
    gameState.harryHp = 3;
    gameState.powerIndex = 0;  // SUGARLIPS!: 3 off Harry
    drawBattleScreen();
    pressKey({8});  // the prompt: a superpower
    pressKey();     // after the message: the power runs
    pressKey();     // its last picture
    ASSERT_EQ(endStatus(runBattle), std::nullopt) << "the fight won";
    const std::vector<std::string> all = heard();
    expectHeardInOrder(all, {
        "It's now Bob's turn\\. Press any key to view results\\.", "SUPERPOWA!!!", "SUGARLIPS!",
        "Harry the Evil Spleen has 0 hit points\\.", "YOU WIN MUTHA FUCKA!",
    });
    const auto count = [&](std::string_view line) { return std::count(all.begin(), all.end(), line); };
    EXPECT_EQ(count("Bob Harry the Evil Spleen"), 1);
    EXPECT_EQ(count("GOURDFRAY - one bean against Harry the Evil Spleen, in blocks and beeps"), 1);
    EXPECT_EQ(count("SUGARLIPS!"), 1);
    EXPECT_EQ(count("YOU WIN MUTHA FUCKA!"), 1);
    for (const std::string& line : all) EXPECT_EQ(line.find("S-U-P"), std::string::npos) << line;
}

TEST_F(WebSpokenGame, Break) {
    gameKeys.push(Key::character(3));
    pressKey();
    ASSERT_EQ(endStatus(gameLoop), 0);
    expectHeardInOrder(heard(), {"What is your bean's name\\?", "\\*Break\\*", "Hit any key to return to system"});
}

}  // namespace
}  // namespace gourdfray::testing
