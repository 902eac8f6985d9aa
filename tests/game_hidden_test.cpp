#include <functional>
#include <limits>
#include <string>

#include "screens/screens.h"
#include "support/game_fixture.h"

namespace gourdfray::testing {
namespace {

enum class Show { None, OracleSeries, Showcase };

class HiddenTest : public GameTest {
protected:
    // What a hidden mode leaves for the battle screen that follows.
    void expectShowEnded() {
        EXPECT_EQ(gameState.skipBattle, 1);
        EXPECT_EQ(gameState.beanHp, 0);
        EXPECT_EQ(gameState.harryHp, 0);
        EXPECT_EQ(console().foreground, 0);
        EXPECT_EQ(console().background, 0);
    }
    // The keys a show waits for after the colour answer.
    void pressKeysFor(Show show) {
        const int keys = show == Show::OracleSeries ? 10 : show == Show::None ? 1 : 0;
        for (int k = 0; k < keys; ++k) pressKey();
    }
};

TEST_F(HiddenTest, OracleSeriesWaitsForAKeyAfterEachOfTenScreens) {
    for (int k = 0; k < 10; ++k) pressKey();
    ASSERT_EQ(endStatus(showOracleSeries), std::nullopt);
    std::vector<std::string_view> seen;
    std::size_t from = 0;
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (journal[i].kind != Moment::KeyWait) continue;
        for (std::string_view scene : scenesBetween(from, i)) seen.push_back(scene);
        seen.push_back("key");
        from = i;
    }
    std::vector<std::string_view> expected;
    for (int k = 0; k < 10; ++k) expected.insert(expected.end(), {oracleScene, "key"});
    EXPECT_EQ(seen, expected);
    expectShowEnded();
}

TEST_F(HiddenTest, ShowcasePlaysEveryPowerThenTheOracleWithoutAKey) {
    gameState.powerIndex = 3;  // the bean's own power plays no part
    ASSERT_EQ(endStatus(showPowerShowcase), std::nullopt);
    const std::vector<std::string_view> expected{
        "ATTRACTIVENESS! ", " FLATULENCE! ",   "FROG TONGUE! ", "LAVA BREATH! ",
        "SPACE-AGE  GLASSES! ", "SUGARLIPS! ", "THIRD EYE! ",   "VAMPIRISM! ",
        "WATERNOSE! ",      " WEIRD  BIRTHMARK! ", "EVIL  POWER! ", oracleScene,
    };
    EXPECT_EQ(scenesBetween(0, journal.size()), expected);
    EXPECT_TRUE(keyMoments().empty());
    expectShowEnded();
}

// A frame copies the screen under its lock, which a print lets go of only
// to let a frame show the screen before a scroll (and with the banner paced
// the game waits there for that frame). So the frames the terminal and the
// window can show of the showcase, its oracle's scene included, are the
// screens between operations and these: each must be the screen as it stood
// when its print began, cursor and all, never a print half done.
TEST_F(HiddenTest, EveryFrameOfTheShowcaseAndItsOracleStandsBetweenWholePrints) {
    struct Frames final : Display {
        void beforeScroll() override {
            ++shown;
            const ConsoleState now = snapshotConsole();
            if (placesPassed() != place || now.cells != whole.cells || now.cursorRow != whole.cursorRow ||
                now.cursorColumn != whole.cursorColumn)
                ++halfDone;
        }
        std::uint64_t place = 0;  // the last print, tone or wait begun
        ConsoleState whole;       // the screen as it stood then
        int shown = 0, halfDone = 0;
    } frames;
    // The screen at every place, before the game goes on there.
    std::function<void()> watch = [&] {
        frames.place = placesPassed();
        frames.whole = snapshotConsole();
        atPlace(frames.place + 1, std::numeric_limits<Ticks>::max(), watch);
    };
    atPlace(1, std::numeric_limits<Ticks>::max(), watch);
    installHost({&gameKeys, &time, &frames, &gameSound});
    ASSERT_EQ(endStatus(showPowerShowcase), std::nullopt);
    EXPECT_EQ(frames.halfDone, 0) << "of " << frames.shown << " frames before a scroll";
    EXPECT_GE(frames.shown, 11 * 100) << "every banner scrolls scroll by scroll";
    EXPECT_EQ(scenesBetween(0, journal.size()).back(), oracleScene);
}

TEST_F(HiddenTest, AnswersThatOpenAShow) {
    struct Case {
        const char* name;
        const char* colour;
        Show show;
    };
    // clang-format off
    constexpr Case cases[] = {
        {"VIXOR",  "Red",   Show::Showcase},
        {"vixor",  "RED",   Show::Showcase},
        {"VIXOR",  "GREEN", Show::None},
        {"VIXORS", "RED",   Show::None},
        {"z",      "7",     Show::OracleSeries},
        {"Z",      "7",     Show::OracleSeries},
        {"Z",      "07",    Show::None},
        {"ZZ",     "7",     Show::None},
        {"Y",      "7",     Show::None},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.colour);
        restart();
        typeLine(c.name);
        typeLine(c.colour);
        pressKeysFor(c.show);
        ASSERT_EQ(endStatus(createBean), std::nullopt);
        EXPECT_TRUE(gameKeys.empty());
        const std::vector<std::string_view> scenes = scenesBetween(0, journal.size());
        switch (c.show) {
            case Show::None:
                EXPECT_EQ(gameState.skipBattle, 0);
                EXPECT_GE(gameState.beanHp, 1);
                EXPECT_GE(gameState.harryHp, 12);
                EXPECT_TRUE(scenes.empty());
                break;
            case Show::OracleSeries:
                expectShowEnded();
                EXPECT_EQ(scenes, std::vector<std::string_view>(10, oracleScene));
                break;
            case Show::Showcase:
                expectShowEnded();
                ASSERT_EQ(scenes.size(), 12u);
                EXPECT_EQ(scenes.front(), "ATTRACTIVENESS! ");
                break;
        }
    }
}

// The game after a show: its battle screen stands for no time at all, no
// fight and no flash, and the next game is an ordinary one.
TEST_F(HiddenTest, TheNextGameIsOrdinary) {
    for (auto [name, colour, show] : {std::tuple{"VIXOR", "Red", Show::Showcase},
                                      std::tuple{"z", "7", Show::OracleSeries}}) {
        SCOPED_TRACE(name);
        restart();
        typeLine(name);
        typeLine(colour);
        pressKeysFor(show);
        typeLine("Bob");
        typeLine("blue", {4, 2, 5});
        pressKey();  // the announcement; then the first prompt runs out of keys
        ASSERT_EQ(endStatus(gameLoop), 3);

        std::size_t nameLine = 0;  // game two's name prompt
        for (std::size_t i = 0, lines = 0; i < journal.size(); ++i)
            if (journal[i].kind == Moment::LineWait && ++lines == 3) nameLine = i;
        ASSERT_GT(nameLine, 0u);
        // Only the show's own keys before it: no fight, straight on to the title.
        std::size_t keysBefore = 0;
        for (std::size_t i = 0; i < nameLine; ++i) keysBefore += journal[i].kind == Moment::KeyWait;
        EXPECT_EQ(keysBefore, show == Show::OracleSeries ? 10u : 0u);
        EXPECT_EQ(textAt(journal[nameLine].screen, 3, 15, 20), "  G O U R D F R A Y ");
        EXPECT_EQ(journal[nameLine].game.skipBattle, 0);

        const Moment& prompt = *keyMoments().back();
        EXPECT_EQ(prompt.game.skipBattle, 0);
        EXPECT_EQ(textAt(prompt.screen, 3, 3, 4), " 14 ");
        EXPECT_EQ(textAt(prompt.screen, 3, 75, 4), " 14 ");
        EXPECT_EQ(textAt(prompt.screen, 18, 3, 20), "It's now Bob's turn.");
    }
}

TEST_F(HiddenTest, BattleScreenAfterAShowShowsNothingLeft) {
    typeLine("VIXOR");
    typeLine("Red");
    ASSERT_EQ(endStatus(createBean), std::nullopt);
    drawBattleScreen();
    EXPECT_EQ(textAt(2, 3, 6), "VIXOR ");
    EXPECT_EQ(textAt(3, 3, 3), " 0 ");
    EXPECT_EQ(textAt(3, 75, 3), " 0 ");
    const ConsoleState before = console();
    const std::size_t records = sound.records.size();
    EXPECT_EQ(endStatus(runBattle), std::nullopt);
    EXPECT_EQ(console().cells, before.cells);
    EXPECT_EQ(sound.records.size(), records);
}

}  // namespace
}  // namespace gourdfray::testing
