// The dump: one screen in its exact form, and which waits get one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/headless/dump.h"
#include "platform/recording/script_keys.h"
#include "platform/recording/script_parser.h"
#include "platform/recording/virtual_time.h"

namespace gourdfray {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class DumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetConsole();
        installHost({});
    }
    void TearDown() override { resetConsole(); }
};

// Blinking red on blue at the end of row 3, ending in the pending wrap, with
// glyphs of one, two and three UTF-8 bytes.
TEST_F(DumpTest, writesGlyphsAttributesAndThePendingWrapCursor) {
    locate(3, 75);
    setColour(20, 1);
    printText("AB\xDB\x02\xB0\x82");  // A B █ ☻ ░ é
    ASSERT_EQ(console().cursorColumn, 81);

    const std::vector<std::string> lines =
        linesOf(dumpScreen(snapshotConsole(), 7, WaitKind::Key, 4'320'055));
    ASSERT_EQ(lines.size(), 1u + 1 + 25 + 1 + 25 + 1);
    EXPECT_EQ(lines[0], "screen 7 key 12:00:00.55");
    EXPECT_EQ(lines[1], "cursor 3,81 hidden");
    const std::string blankRow = "|" + std::string(80, ' ') + "|";
    EXPECT_EQ(lines[2], blankRow);
    EXPECT_EQ(lines[4], "|" + std::string(74, ' ') + "AB\xE2\x96\x88\xE2\x98\xBB\xE2\x96\x91\xC3\xA9|");
    EXPECT_EQ(lines[26], blankRow);
    EXPECT_EQ(lines[27], "attributes");
    EXPECT_EQ(lines[28], repeated("07", 80));
    EXPECT_EQ(lines[30], repeated("07", 74) + repeated("94", 6));
    EXPECT_EQ(lines[52], repeated("07", 80));
    EXPECT_EQ(lines[53], "");
}

TEST_F(DumpTest, namesTheWaitAndTheCursor) {
    console().cursorShown = true;
    locate(25, 1);
    setColour(15, 2);
    clearScreen();
    const std::vector<std::string> lines =
        linesOf(dumpScreen(snapshotConsole(), 1, WaitKind::Line, 0));
    EXPECT_EQ(lines[0], "screen 1 line 00:00:00.00");
    EXPECT_EQ(lines[1], "cursor 1,1 shown");
    EXPECT_EQ(lines[28], repeated("2F", 80));
    EXPECT_EQ(linesOf(dumpScreen(snapshotConsole(), 12, WaitKind::End, 8'639'999))[0],
              "screen 12 end 23:59:59.99");
}

TEST(TimeOfDayTextTest, writesHoursMinutesSecondsAndHundredths) {
    EXPECT_EQ(timeOfDayText(0), "00:00:00.00");
    EXPECT_EQ(timeOfDayText(372'309), "01:02:03.09");
    EXPECT_EQ(timeOfDayText(8'639'999), "23:59:59.99");
}

// The time of day of a headless run: the start plus the time gone by, cut to
// hundredths, starting again at midnight, however long the script has waited.
TEST(VirtualTimeTest, givesTheStartPlusTheTimeGoneByCutToHundredths) {
    struct Case {
        std::int32_t start;
        Ticks elapsed;
        std::int32_t timeOfDay;
    };
    constexpr Ticks day = 86'400 * ticksPerSecond;
    const Case cases[] = {
        {0, 0, 0},
        {0, 11'931, 0},                          // 0.00999 s
        {0, 11'932, 1},
        {4'320'055, 33 * ticksPerCount, 4'320'060},  // 12:00:00.55 and one tick of tone
        {8'639'999, 11'932, 0},                  // past midnight
        {100, day, 100},
        {100, 1'000'000 * day + 3 * ticksPerSecond / 2, 250},  // a million days of {Wait 86400}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " + " << c.elapsed);
        VirtualTime time(c.start);
        time.advance(c.elapsed);
        EXPECT_EQ(time.timeOfDayHundredths(), c.timeOfDay);
    }
}

// A wait with no key left for it shows the screen the end dump shows: it is
// written once, as the end.
TEST_F(DumpTest, leavesTheLastWaitToTheEndDump) {
    ScriptError error;
    auto script = parseKeyScript("a{Wait 2}", error);
    ASSERT_TRUE(script);
    VirtualTime time(100);
    ScriptKeys keys(*script, time);
    std::ostringstream out;
    DumpDisplay display(out, time, &keys);

    display.waiting(WaitKind::Key);
    ASSERT_TRUE(keys.nextKey());
    display.waiting(WaitKind::Line);
    EXPECT_FALSE(keys.nextKey());
    display.waiting(WaitKind::End);

    std::vector<std::string> headers;
    for (const std::string& line : linesOf(out.str()))
        if (line.rfind("screen ", 0) == 0) headers.push_back(line);
    EXPECT_EQ(headers, (std::vector<std::string>{"screen 1 key 00:00:01.00", "screen 2 end 00:00:03.00"}));
    EXPECT_EQ(display.screensWritten(), 2);
}

}  // namespace
}  // namespace gourdfray
