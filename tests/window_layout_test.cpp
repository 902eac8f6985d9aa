// Where the window puts the picture and how it scales it, the window's size
// at start, where Ctrl+F5 saves its screenshots, and when it may draw a
// frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/scaling.h"
#include "platform/picture/screen_picture.h"
#include "platform/realtime/frame_spacing.h"
#include "platform/window/screenshot.h"

namespace gourdfray {
namespace {

TEST(WindowLayout, ShowsThePictureAt43OrInWholeMultiplesCentredOnBlack) {
    struct Case {
        const char* what;
        int w, h;
        bool square;
        PictureLayout layout;
    };
    // Each layout is the target rectangle, then the size after the whole-number step. For 2880 x
    // 2160, 2160 / 400 = 5.4 is cut to 5, so 2000 rows are made by copying and the smooth step
    // stretches them to 2160. An odd margin is rounded down: 1439 - 720 = 719 gives x = 359.
    const std::vector<Case> cases = {
        {"720 x 540: rows stretched by a smooth step only", 720, 540, false, {{0, 0, 720, 540}, 720, 400}},
        {"1440 x 1080: twice, the rest smooth", 1440, 1080, false, {{0, 0, 1440, 1080}, 1440, 800}},
        {"a wide screen: black at the sides", 1920, 1080, false, {{240, 0, 1440, 1080}, 1440, 800}},
        {"a tall window: black above and below", 1000, 1200, false, {{0, 225, 1000, 750}, 720, 400}},
        {"HiDPI 2880 x 2160: four times across, five down", 2880, 2160, false, {{0, 0, 2880, 2160}, 2880, 2000}},
        {"smaller than 720 wide: shrunk smoothly", 360, 270, false, {{0, 0, 360, 270}, 720, 400}},
        {"square pixels at 1x", 720, 400, true, {{0, 0, 720, 400}, 720, 400}},
        {"square pixels: whole multiples only", 1600, 900, true, {{80, 50, 1440, 800}, 1440, 800}},
        {"square pixels just short of 2x", 1439, 900, true, {{359, 250, 720, 400}, 720, 400}},
        {"square pixels in a window under 720 x 400", 360, 400, true, {{0, 100, 360, 200}, 720, 400}},
    };
    for (const Case& c : cases) EXPECT_EQ(layoutPicture(c.w, c.h, c.square), c.layout) << c.what;
}

// The nearest-neighbour step never scales one way more than the target
// does, so no font row is doubled while its neighbour is not.
TEST(WindowLayout, TheWholeStepNeverOvershootsTheTarget) {
    // The steps of 37 and 41 mix odd and even sizes and give 103 widths by 55 heights, each with
    // both pixel shapes. The range starts below 720 x 400 so that shrinking is covered too.
    for (int w = 200; w <= 4000; w += 37)
        for (int h = 150; h <= 2400; h += 41)
            for (const bool square : {false, true}) {
                const PictureLayout l = layoutPicture(w, h, square);
                // A target narrower than 720 keeps a whole step of 1x and is shrunk by the smooth
                // step, so 720 is allowed even where it exceeds the target. The same goes for 400
                // rows below.
                ASSERT_TRUE(l.wholeWidth == 720 || l.wholeWidth <= l.target.w) << w << "x" << h;
                ASSERT_TRUE(l.wholeHeight == 400 || l.wholeHeight <= l.target.h) << w << "x" << h;
                ASSERT_EQ(l.wholeWidth % 720, 0);
                ASSERT_EQ(l.wholeHeight % 400, 0);
                ASSERT_LE(l.target.x + l.target.w, w);
                ASSERT_LE(l.target.y + l.target.h, h);
            }
}

// At 4:3 about the largest size that sits comfortably on the desktop, a
// whole multiple where one comes close; square pixels in whole multiples
// within four fifths of it.
TEST(WindowLayout, StartsLargeOnTheDesktop) {
    struct Case {
        int w, h;
        bool square;
        WindowSize size;
    };
    const std::vector<Case> cases = {
        {1920, 1080, false, {1296, 972}},  {1920, 1053, false, {1260, 945}},  {2560, 1440, false, {1728, 1296}},
        {1600, 1200, false, {1440, 1080}}, {3840, 2160, false, {2592, 1944}}, {800, 600, false, {720, 540}},
        {1024, 768, false, {920, 690}},    {640, 480, false, {576, 432}},     {1600, 900, false, {1080, 810}},
        {1920, 1080, true, {1440, 800}},   {1600, 900, true, {720, 400}},     {640, 480, true, {512, 284}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startingWindowSize(c.w, c.h, c.square), c.size) << c.w << "x" << c.h << " square " << c.square;
    for (const Case& c : cases) {
        const WindowSize s = startingWindowSize(c.w, c.h, c.square);
        EXPECT_LE(s.w, c.w);
        EXPECT_LE(s.h, c.h);
        if (!c.square) {
            EXPECT_EQ(s.w * 3, s.h * 4) << "4:3";
        }
    }
}

TEST(WindowLayout, ARememberedSizeFitsTheDesktop) {
    EXPECT_EQ(rememberedWindowSize(1000, 700, 1920, 1080), (WindowSize{1000, 700}));
    EXPECT_EQ(rememberedWindowSize(3000, 2000, 1920, 1080), (WindowSize{1920, 1080})) << "a larger desktop before";
    EXPECT_EQ(rememberedWindowSize(10, 5, 1920, 1080), (WindowSize{180, 100}));
}

// A picture whose every pixel differs from its neighbours, scaled.
struct Scaled {
    std::vector<Rgb> picture = std::vector<Rgb>(std::size_t(720) * 400);
    std::vector<std::uint32_t> out;
    int w, h;
    Scaled(int width, int height, bool square) : w(width), h(height) {
        // Red and green wrap at 256 but still change by 7 per column and 3 per line, and blue
        // flips at each step, so a copy that is off by one column or line cannot match.
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 720; ++x)
                picture[std::size_t(y) * 720 + x] = {std::uint8_t(x * 7), std::uint8_t(y * 3), std::uint8_t((x + y) & 1 ? 255 : 0)};
        // The filler has its top byte set and packed() leaves that byte zero, so a pixel the
        // scaler did not write can never pass for a right one.
        out.assign(std::size_t(w) * h, 0xDEADBEEF);
        SharpScaler scaler;
        scaler.setLayout(layoutPicture(w, h, square));
        scaler.draw(picture.data(), 0, 399, out.data(), w, PixelFormat32{});
    }
    // Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7: the pixel at 1,1 is {7, 3,
    // 0} and becomes 0x070300.
    static std::uint32_t packed(Rgb p) { return std::uint32_t(p.red) << 16 | std::uint32_t(p.green) << 8 | p.blue; }
    // How many rows of the target show exactly this picture line, unmixed, in column 0 .. w.
    int pureRows(int line, const PixelRect& t) const {
        int n = 0;
        for (int y = t.y; y < t.y + t.h; ++y) {
            bool all = true;
            for (int x = 0; x < 720 && all; ++x)
                all = out[std::size_t(y) * w + t.x + x * t.w / 720] == packed(picture[std::size_t(line) * 720 + x]);
            n += all;
        }
        return n;
    }
};

TEST(SharpScaler, WholeMultiplesAreExactCopies) {
    const Scaled s(1440, 800, true);
    // Halving both coordinates finds the source pixel, as each one fills a 2 x 2 block: 3,5 in the
    // window comes from 1,2 in the picture.
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1440; ++x)
            ASSERT_EQ(s.out[std::size_t(y) * 1440 + x], Scaled::packed(s.picture[std::size_t(y / 2) * 720 + x / 2]))
                << x << "," << y;
}

// At 4:3 every line of the picture takes about the same share of the
// window's height (the smooth step ripples a little; nearest-neighbour alone
// would give some lines one row and others two), and with room for two or
// more whole rows a line keeps rows of its own, unmixed.
TEST(SharpScaler, EveryLineTakesTheSameShareAt43) {
    struct Case {
        int w, h;
        int pureRowsAtLeast;
    };
    // The shares are 1.35, 2.7, 2.25 and 5.4 rows a line. The third window is wider than 4:3, so
    // its target is 1200 x 900.
    for (const Case& c : std::vector<Case>{{720, 540, 0}, {1440, 1080, 1}, {1600, 900, 1}, {2880, 2160, 4}}) {
        const PictureLayout layout = layoutPicture(c.w, c.h, false);
        const double share = double(layout.target.h) / 400;
        SharpScaler scaler;
        scaler.setLayout(layout);
        std::vector<std::uint32_t> out(std::size_t(c.w) * c.h);
        for (int line = 1; line < 399; line += 3) {
            std::vector<Rgb> picture(std::size_t(720) * 400, Rgb{0, 0, 0});
            for (int x = 0; x < 720; ++x) picture[std::size_t(line) * 720 + x] = {255, 255, 255};
            // The full range of lines is redrawn each time, because out is reused and would
            // otherwise still hold the previous white line.
            scaler.draw(picture.data(), 0, 399, out.data(), c.w, PixelFormat32{});
            double coverage = 0;
            int pure = 0;
            for (int y = layout.target.y; y < layout.target.y + layout.target.h; ++y) {
                // The lit line is white across its full width, so one column in the middle of the
                // target stands for the whole row. Black and white blend to grey, so the lowest
                // byte alone gives the brightness: rows of 255 and 89 add up to about 1.35.
                const std::uint32_t v = out[std::size_t(y) * c.w + layout.target.x + layout.target.w / 2];
                coverage += double(v & 0xFF) / 255;
                pure += (v & 0xFF) == 255;
            }
            // The tolerance is tight enough to reject plain nearest-neighbour at 720 x 540, where
            // a line gets one row or two: 0.35 or 0.65 away from 1.35.
            ASSERT_NEAR(coverage, share, 0.25) << c.w << "x" << c.h << " line " << line;
            ASSERT_GE(pure, c.pureRowsAtLeast) << c.w << "x" << c.h << " line " << line;
        }
    }
}

// A frame redraws only the lines given, and of those only the ones that
// changed: what it leaves must be what a fresh scaler draws of the whole
// picture. The pictures have what the shortcuts look for: runs of one
// colour, lines the same as the line above, lines left as they were.
TEST(SharpScaler, ABandRedrawnLeavesWhatAWholeDrawMakes) {
    auto text = [](int shift) {
        std::vector<Rgb> p(std::size_t(720) * 400, Rgb{0, 0, 170});
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 720; ++x) {
                const int cellRow = (y / 16 + shift) % 25, line = y % 16;
                // Blocks of whole cell rows (every line alike) and text-like
                // strokes that change from line to line.
                const bool lit = cellRow % 3 == 0 ? (x / 9 + cellRow) % 4 == 0
                                                  : ((x * 5 + line * 3 + cellRow) % 11) < 3 && x % 9 != 8;
                if (lit) p[std::size_t(y) * 720 + x] = {255, 255, std::uint8_t(85 * (cellRow % 3))};
            }
        return p;
    };
    struct Case {
        int w, h;
        bool square;
    };
    for (const Case& c : std::vector<Case>{{1013, 760, false}, {720, 540, false}, {1600, 1200, false}, {1440, 800, true}}) {
        const PictureLayout layout = layoutPicture(c.w, c.h, c.square);
        SharpScaler scaler;
        scaler.setLayout(layout);
        std::vector<std::uint32_t> out(std::size_t(c.w) * c.h, 0);
        std::vector<Rgb> picture = text(0);
        scaler.draw(picture.data(), 0, 399, out.data(), c.w, PixelFormat32{});
        // Scrolled by one and two rows of cells within a band, then a line
        // changed on its own, the band given wider than what changed.
        const std::vector<Rgb> one = text(1), two = text(2);
        struct Step {
            const std::vector<Rgb>* from;
            int first, last;
        };
        for (const Step& step : std::vector<Step>{{&one, 32, 351}, {&two, 16, 383}, {&two, 0, 399}}) {
            std::copy(step.from->begin() + step.first * 720, step.from->begin() + (step.last + 1) * 720,
                      picture.begin() + step.first * 720);
            if (step.first == 0) picture[std::size_t(200) * 720 + 300] = {1, 2, 3};
            const auto [begin, end] = scaler.draw(picture.data(), step.first, step.last, out.data(), c.w,
                                                  PixelFormat32{});
            SharpScaler fresh;
            fresh.setLayout(layout);
            std::vector<std::uint32_t> whole(std::size_t(c.w) * c.h, 0);
            fresh.draw(picture.data(), 0, 399, whole.data(), c.w, PixelFormat32{});
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    ASSERT_EQ(out[std::size_t(y) * c.w + x], whole[std::size_t(y) * c.w + x])
                        << c.w << "x" << c.h << " lines " << step.first << "-" << step.last << " at " << x << "," << y;
            ASSERT_LE(begin, end);
            ASSERT_GE(begin, layout.target.y);
            ASSERT_LE(end, layout.target.y + layout.target.h);
        }
        // Nothing changed: no row written.
        const auto [begin, end] = scaler.draw(picture.data(), 0, 399, out.data(), c.w, PixelFormat32{});
        EXPECT_EQ(begin, end) << c.w << "x" << c.h;
    }
}

class ScreenshotTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    // Static because variable() has no object to read it from. It therefore outlives each test,
    // and SetUp has to empty it.
    static inline std::map<std::string, std::string> environment;
    // Answers as getenv does, with null for a name that is not set. The pointer leads into the map
    // and is good until environment changes.
    static const char* variable(const char* name) {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    }
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gourdfray-shots-XXXXXX";
        // mkdtemp writes the folder's real name over the X's, so dir can be set from pattern after
        // this call and not before.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        environment.clear();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(ScreenshotTest, GoToThePicturesFolderOrTheCurrentOne) {
    const std::string home = (dir / "home").string();
    const std::string pictures = home + "/Bilder";
    std::filesystem::create_directories(pictures);
    std::filesystem::create_directories(home + "/.config");
    std::filesystem::create_directories(dir / "elsewhere");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. $HOME stands in it literally and has to be expanded by picturesFolder, which must
    // also pass over the comment and the desktop's entry.
    std::ofstream(home + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        std::string folder;
    };
    // The current folder, named in full for the title's notice.
    const std::string here = std::filesystem::current_path().string();
    // The fourth case points to a configuration folder that exists but lacks the file; the one
    // under HOME is then not consulted, although it would name a folder.
    const std::vector<Case> cases = {
        {"user-dirs.dirs under HOME", {{"HOME", home}}, pictures},
        {"XDG_PICTURES_DIR first", {{"HOME", home}, {"XDG_PICTURES_DIR", (dir / "elsewhere").string()}},
         (dir / "elsewhere").string()},
        {"a XDG_PICTURES_DIR that does not exist", {{"HOME", home}, {"XDG_PICTURES_DIR", (dir / "gone").string()}},
         pictures},
        {"XDG_CONFIG_HOME without user-dirs.dirs", {{"HOME", home}, {"XDG_CONFIG_HOME", (dir / "elsewhere").string()}}, here},
        {"no HOME at all", {}, here},
    };
    for (const Case& c : cases) {
        environment = c.variables;
        EXPECT_EQ(picturesFolder(variable), c.folder) << c.what;
    }
    std::filesystem::remove_all(pictures);
    // The last case left the environment empty, which leads to the current folder as well. HOME
    // must be back for this to test the missing folder.
    environment = {{"HOME", home}};
    EXPECT_EQ(picturesFolder(variable), here) << "the folder user-dirs.dirs names is gone";
}

TEST_F(ScreenshotTest, AreNamedByDateAndTimeAndNeverReplaceOne) {
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate what getenv returned; from here on zone serves just to
    // tell whether TZ was set.
    const std::string savedZone = zone ? zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::time_t when = 1'798'032'305;  // 2026-12-23 13:25:05 UTC
    const std::string first = screenshotPath(dir.string(), when);
    EXPECT_EQ(first, dir.string() + "/gourdfray-2026-12-23-132505.png");
    // Creating the file is what takes the name. With the time unchanged, the next calls must then
    // go on to -2 and -3.
    std::ofstream(first) << "taken";
    const std::string second = screenshotPath(dir.string(), when);
    EXPECT_EQ(second, dir.string() + "/gourdfray-2026-12-23-132505-2.png");
    std::ofstream(second) << "taken";
    EXPECT_EQ(screenshotPath(dir.string(), when), dir.string() + "/gourdfray-2026-12-23-132505-3.png");
    // An unset TZ must be unset again, as an empty value would mean UTC and not the system's own
    // zone.
    if (zone) ::setenv("TZ", savedZone.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace gourdfray

namespace gourdfray {
namespace {

// Ctrl+F5 saves the picture as the screen shows it: at 4:3, 720 x 540, each
// picture line stretched by 1.35 and the columns as they are; with square
// pixels the picture itself.
TEST(ScreenshotImage, IsThePictureAt43OrAsItIs) {
    const Rgb red{0xAA, 0, 0}, blue{0, 0, 0xAA}, black{0, 0, 0};
    std::vector<Rgb> picture(std::size_t(pictureWidth) * pictureHeight, black);
    // The top row of cells red, and column 0 of the picture blue all the way down.
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            picture[std::size_t(y) * pictureWidth + x] = x == 0 ? blue : y < 16 ? red : black;
    const ScreenshotImage square = screenshotImage(picture.data(), true);
    EXPECT_EQ(square.width, 720);
    EXPECT_EQ(square.height, 400);
    EXPECT_EQ(square.pixels, picture);

    const ScreenshotImage shot = screenshotImage(picture.data(), false);
    // A wrong size has to stop the test here, since at() computes its index from the width without
    // checking bounds.
    ASSERT_EQ(shot.width, 720);
    ASSERT_EQ(shot.height, 540);
    const auto at = [&](int x, int y) { return shot.pixels[std::size_t(y) * shot.width + x]; };
    // 16 lines become 21.6: lines 0 to 20 red, 21 a blend, 22 on black.
    for (int y : {0, 10, 20}) EXPECT_EQ(at(360, y), red) << "line " << y;
    EXPECT_NE(at(360, 21), red);
    EXPECT_NE(at(360, 21), black);
    for (int y : {22, 300, 539}) EXPECT_EQ(at(360, y), black) << "line " << y;
    // The width stays 720, so blue must not spread into column 1, and blending a column of one
    // colour downwards must leave it unchanged.
    for (int y : {0, 270, 539}) {
        EXPECT_EQ(at(0, y), blue) << "line " << y;
        EXPECT_NE(at(1, y), blue) << "line " << y;
    }
}

using namespace std::chrono_literals;
using Shown = FrameSpacing::Shown;
constexpr auto period = FrameClock::period;

// After a frame that only turned the cursor's blink, a key's echo is drawn
// at once; after a frame that showed a change, it waits for that frame to
// be a period old, as a phase frame waits for any frame to be. Any frame
// waits for the one before the last to be two periods old.
TEST(FrameSpacing, AKeysEchoRightAfterABlinkIsNotHeld) {
    const FrameClock::Clock::time_point t0{};
    const auto us = [](auto d) { return std::chrono::duration_cast<std::chrono::microseconds>(d); };
    struct Case {
        const char* what;
        std::vector<std::pair<std::chrono::microseconds, Shown>> frames;
        std::chrono::microseconds key;                // when the key's echo is there to draw
        FrameClock::Clock::time_point echo, phase;  // when it is drawn; the earliest a phase frame may be
    };
    const std::vector<Case> cases = {
        {"the first frame: at once", {}, 0us, t0, FrameClock::Clock::time_point::min()},
        {"a key 0.1 ms after the cursor's blink, the last change 100 ms ago: at once",
         {{0ms, Shown::Change}, {100ms, Shown::PhaseOnly}}, 100100us, t0 + 100100us, t0 + 100ms + period},
        {"blinks only since the start: at once", {{0ms, Shown::PhaseOnly}, {114ms, Shown::PhaseOnly}}, 114100us,
         t0 + 114100us, t0 + 114ms + period},
        {"a key 0.1 ms after a frame that showed a change: a period after it",
         {{0ms, Shown::Change}, {100ms, Shown::Change}}, 100100us, t0 + 100ms + period, t0 + 100ms + period},
        {"a key right after a blink a period after a change: two periods after the change",
         {{100ms, Shown::Change}, {100ms + us(period), Shown::PhaseOnly}}, 100ms + us(period) + 100us,
         t0 + 100ms + FrameSpacing::twoPeriods, t0 + 100ms + FrameSpacing::twoPeriods},
        {"a key right after an echo drawn early: two periods after the blink",
         {{0ms, Shown::Change}, {100ms, Shown::PhaseOnly}, {100100us, Shown::Change}}, 101ms,
         t0 + 100ms + FrameSpacing::twoPeriods, t0 + 100ms + FrameSpacing::twoPeriods},
    };
    for (const Case& c : cases) {
        FrameSpacing spacing;
        for (const auto& [at, shown] : c.frames) spacing.drawn(t0 + at, shown);
        EXPECT_EQ(std::max(t0 + c.key, spacing.earliest(true)), c.echo) << c.what;
        EXPECT_EQ(spacing.earliest(false), c.phase) << c.what;
    }
}

// The window's loop as it draws, on a clock of its own in steps of 50 us:
// the cursor's phase turns every 8 frames of the clock; a key's echo is a
// change, drawn as soon as the spacing lets it, the phase with it. After
// each frame drawn at `t`, `nextKey` says when the next key lands.
struct DrawnFrames {
    std::vector<FrameClock::Clock::time_point> frames, changes;
    std::vector<FrameClock::Clock::duration> waits;  // each key's, from landing to its frame
    std::vector<FrameClock::Clock::duration> waitsAfterBlink;  // the keys that landed within a period of a blink frame
};
using Next = std::function<FrameClock::Clock::time_point(FrameClock::Clock::time_point t, bool lastWasBlink,
                                                         FrameClock::Clock::time_point nextBlink)>;
DrawnFrames drawFor(std::chrono::seconds length, const Next& nextKey) {
    const FrameClock clock{FrameClock::Clock::time_point{}};
    FrameSpacing spacing;
    DrawnFrames out;
    std::uint64_t phaseShown = ~std::uint64_t(0);
    std::optional<FrameClock::Clock::time_point> keyAt;
    auto keyDue = clock.epoch + 100ms;
    bool lastWasBlink = false, afterBlink = false;
    for (auto t = clock.epoch; t < clock.epoch + length; t += 50us) {
        const std::uint64_t phase = clock.frameAt(t) / 8;
        if (!keyAt && t >= keyDue) {
            keyAt = t;
            afterBlink = lastWasBlink && t - out.frames.back() < period;
        }
        if (keyAt && t >= spacing.earliest(true)) {
            spacing.drawn(t, Shown::Change);
            out.frames.push_back(t), out.changes.push_back(t), out.waits.push_back(t - *keyAt);
            if (afterBlink) out.waitsAfterBlink.push_back(t - *keyAt);
            keyDue = nextKey(t, false, clock.startOf((phase + 1) * 8));
            keyAt.reset(), phaseShown = phase, lastWasBlink = false;
        } else if (phase != phaseShown && t >= spacing.earliest(false)) {
            spacing.drawn(t, Shown::PhaseOnly);
            out.frames.push_back(t);
            phaseShown = phase, lastWasBlink = true;
            if (!keyAt) keyDue = std::min(keyDue, nextKey(t, true, clock.startOf((phase + 1) * 8)));
        }
    }
    return out;
}

// Keys typed as a person types them, 30 to 44 ms apart, off the clock's
// beat: each one that lands right after the cursor's blink is drawn at once.
TEST(FrameSpacing, KeysTypedRightAfterABlinkAreDrawnAtOnce) {
    int i = 0;
    FrameClock::Clock::time_point typed = FrameClock::Clock::time_point{} + 100ms;
    const DrawnFrames d = drawFor(10s, [&](auto, bool lastWasBlink, auto) {
        if (!lastWasBlink) typed += 30ms + 1370us * (i++ % 11);
        return typed;
    });
    ASSERT_GT(d.waitsAfterBlink.size(), 20u);
    for (const auto wait : d.waitsAfterBlink) EXPECT_EQ(wait, 0us);
    for (const auto wait : d.waits) EXPECT_EQ(wait, 0us);
}

// Keys as fast as can be: each lands right after a frame, and one held back
// for a blink due within a period lands right after that blink (the keys
// that can come early). No second holds more than 70 frames, changes stay
// a period apart, and no key waits more than two periods.
TEST(FrameSpacing, AFastStreamOfKeysStaysAt70FramesASecond) {
    const DrawnFrames d = drawFor(5s, [](auto t, bool lastWasBlink, auto nextBlink) {
        return lastWasBlink || nextBlink > t + 50us + period ? t + 50us : FrameClock::Clock::time_point::max();
    });
    std::size_t busiest = 0;
    for (auto from = d.frames.begin(); from != d.frames.end(); ++from)
        busiest = std::max(busiest, std::size_t(std::lower_bound(from, d.frames.end(), *from + 1s) - from));
    EXPECT_LE(busiest, 70u);
    EXPECT_GE(busiest, 69u) << "the keys kept the frames coming";
    for (std::size_t i = 1; i < d.changes.size(); ++i) ASSERT_GE(d.changes[i] - d.changes[i - 1], period) << i;
    EXPECT_GT(d.waitsAfterBlink.size(), 20u);
    for (const auto wait : d.waits) ASSERT_LE(wait, 2 * period + 50us);
}

}  // namespace
}  // namespace gourdfray
