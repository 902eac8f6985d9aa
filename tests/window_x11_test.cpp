// The window end to end on a real X server: keys typed through XTest, the
// window's pixels against the renderer's picture of the same screen, full
// screen, screenshots, and the ways the game ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "console/console.h"
#include "game/game_state.h"
#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "platform/recording/script_parser.h"
#include "platform/picture/png.h"
#include "platform/picture/screen_picture.h"
#include "support/wav.h"
#include "support/needs_tool.h"
#include "support/x_server.h"

namespace gourdfray {
namespace {

using namespace std::chrono_literals;
using testing::Screenshot;

// The screens a headless run of these keys shows at its waits.
std::vector<ConsoleState> headlessScreens(const char* keys) {
    ScriptError error;
    const std::optional<KeyScript> script = parseKeyScript(keys, error);
    EXPECT_TRUE(script) << error.what;
    std::vector<ConsoleState> screens;
    std::ostringstream dump;
    VirtualTime time(0);
    playHeadless(*script, time, dump, nullptr, gameLoop, nullptr, [&](const ConsoleState& s, int) {
        screens.push_back(s);
        return true;
    });
    return screens;
}

std::vector<Rgb> picture(const ConsoleState& s, const VgaFont& font, bool blinkOn, bool cursorOn) {
    std::vector<Rgb> p(std::size_t(pictureWidth) * pictureHeight);
    renderScreen(s, font, blinkOn, cursorOn, p.data());
    return p;
}

// The smallest rectangle holding every pixel that is not black.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Box&, const Box&) = default;
};
Box litBox(const Screenshot& s) {
    int left = s.width, right = -1, top = s.height, bottom = -1;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (!(s.at(x, y) == Rgb{0, 0, 0})) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? Box{} : Box{left, top, right - left + 1, bottom - top + 1};
}

std::string describe(const Box& b) {
    return std::to_string(b.w) + " x " + std::to_string(b.h) + " at " + std::to_string(b.x) + "," + std::to_string(b.y);
}

// What the window's tests drive the X server with.
constexpr const char* xTools = "Xvfb xdotool xwd xprop";
constexpr const char* xPackages = "xvfb xdotool x11-apps x11-utils";

class WindowOnX : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::optional<testing::XServer> x;
    VgaFont font;
    pid_t game = -1;

    void SetUp() override {
        GOURDFRAY_NEEDS_TOOL(xTools, xPackages);
        std::string pattern = ::testing::TempDir() + "gourdfray-window-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        x.emplace();
        ASSERT_TRUE(x->running()) << "no X server for the window's tests: " << x->error();
        std::string error;
        const std::optional<VgaFont> f = loadChosenFont("", error);
        ASSERT_TRUE(f) << error;
        font = *f;
    }
    void TearDown() override {
        if (game > 0) testing::waitForExit(game, 0ms);
        x.reset();
        std::filesystem::remove_all(dir);
    }

    // gourdfray on the server, its pictures folder ours; the window's id.
    std::string startGame(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), GOURDFRAY_BINARY);
        env.try_emplace("XDG_PICTURES_DIR", dir.string());
        game = testing::startProgram(args, x->environment(env), (dir / "out").string(), (dir / "err").string());
        EXPECT_GT(game, 0);
        const std::optional<std::string> window = x->findWindow("Gourdfray");
        EXPECT_TRUE(window) << "no window appeared: " << err();
        return window.value_or("");
    }
    std::optional<int> gameEnds() {
        const std::optional<int> status = testing::waitForExit(game, 20s);
        game = -1;
        return status;
    }
    void type(const std::string& text) { EXPECT_TRUE(x->tool({"xdotool", "type", "--delay", "20", text})); }
    void key(const std::string& name) { EXPECT_TRUE(x->tool({"xdotool", "key", name})); }
    std::string err() {
        std::ifstream in(dir / "err");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Waits until `shows` holds for a screenshot of `window`; the last
    // screenshot either way.
    template <typename Shows>
    std::optional<Screenshot> waitFor(const std::string& window, Shows shows) {
        std::optional<Screenshot> last;
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < until) {
            last = x->screenshot(window);
            if (last && shows(*last)) return last;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // The window shows this screen pixel for pixel, in some phase of the
    // blinking and of the cursor.
    bool showsScreen(const std::string& window, const ConsoleState& screen) {
        std::vector<std::vector<Rgb>> phases;
        for (const bool blinkOn : {true, false})
            for (const bool cursorOn : {true, false}) phases.push_back(picture(screen, font, blinkOn, cursorOn));
        return waitFor(window, [&](const Screenshot& s) {
                   if (s.width != pictureWidth || s.height != pictureHeight) return false;
                   for (const auto& p : phases)
                       if (p == s.pixels) return true;
                   return false;
               })
            .has_value();
    }
};

// A name and a colour typed: at each prompt the window shows exactly the
// renderer's picture of the screen a headless run of the same keys shows;
// Ctrl+F5 saves the picture as shown; closing the window ends the game as
// QUIT does, the WAV complete.
TEST_F(WindowOnX, ShowsTheRenderersPictureOfEachScreenTyped) {
    const std::vector<ConsoleState> screens = headlessScreens("Bob\nred\n");
    ASSERT_EQ(screens.size(), 3u);  // name, colour, and the hit points at the end
    const std::string wav = (dir / "game.wav").string();
    const std::string window = startGame({"--window", "--square-pixels", "--wav", wav});
    ASSERT_FALSE(window.empty());

    EXPECT_TRUE(showsScreen(window, screens[0])) << "the name prompt";
    type("Bob");
    key("Return");
    EXPECT_TRUE(showsScreen(window, screens[1])) << "the colour prompt";
    type("red");
    key("Return");
    // The hit points are the clock's: the screen is another one than the headless run's.
    const std::vector<Rgb> colourPrompt = picture(screens[1], font, true, true);
    ASSERT_TRUE(waitFor(window, [&](const Screenshot& s) { return s.pixels != colourPrompt && litBox(s).h > 0; }));

    key("ctrl+F5");
    const auto saved = [&]() -> std::optional<std::filesystem::path> {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string().rfind("gourdfray-", 0) == 0 && entry.path().extension() == ".png")
                return entry.path();
        return std::nullopt;
    };
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!saved() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(saved()) << "no screenshot in the pictures folder";
    EXPECT_TRUE(waitFor(window, [&](const Screenshot&) {
        return x->tool({"xdotool", "getwindowname", window}).value_or("").rfind("Gourdfray - saved " + dir.string() + "/gourdfray-", 0) == 0;
    })) << "the title does not say where";
    std::string error;
    const std::optional<RgbImage> png = readPng(saved()->string(), error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width, pictureWidth);
    EXPECT_EQ(png->height, pictureHeight);
    EXPECT_TRUE(waitFor(window, [&](const Screenshot& s) { return s.pixels == png->pixels; }))
        << "the screenshot is not the picture shown";
    EXPECT_TRUE(waitFor(window, [&](const Screenshot&) {
        return x->tool({"xdotool", "getwindowname", window}).value_or("") == "Gourdfray\n";
    })) << "the title keeps the notice";

    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
    const testing::Wav w = testing::readWav(wav);
    ASSERT_GE(w.bytes.size(), 44u);
    EXPECT_EQ(w.tag(0), "RIFF");
    EXPECT_EQ(w.field(4, 4), w.bytes.size() - 8);
    EXPECT_EQ(w.field(40, 4), w.bytes.size() - 44);
    EXPECT_GT(w.samples.size(), 48'000u) << "the title's tune was recorded";
}

// The window is up with the game's first picture before SDL's video has
// started, and SDL then takes that same window over: the game makes and
// maps one window in all, which takes the keys typed as soon as it shows,
// before SDL listens, and closes as the window manager asks (the ask comes
// to the window's maker). SDL's start is made slow (its compose table read
// a hundred times over, half a second or more) so that the keys come first.
TEST_F(WindowOnX, OneWindowFromTheFirstPictureToTheEnd) {
    ::Display* d = XOpenDisplay(x->display().c_str());
    ASSERT_NE(d, nullptr);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    std::ofstream slow(dir / "slow.compose");
    for (int i = 0; i < 100; ++i) slow << "include \"%S/en_US.UTF-8/Compose\"\n";
    slow.close();
    const std::vector<ConsoleState> screens = headlessScreens("Bob\n");
    const std::string window = startGame({"--window", "--square-pixels"}, {{"XCOMPOSEFILE", (dir / "slow.compose").string()}});
    ASSERT_FALSE(window.empty());
    type("Bob");
    key("Return");
    EXPECT_TRUE(showsScreen(window, screens[1])) << "the colour prompt, the name typed at once taken";
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
    EXPECT_EQ(err(), "");
    std::vector<unsigned long> made, mapped;
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == CreateNotify) made.push_back(e.xcreatewindow.window);
        if (e.type == MapNotify) mapped.push_back(e.xmap.window);
    }
    XCloseDisplay(d);
    const std::vector<unsigned long> one{std::stoul(window)};
    EXPECT_EQ(made, one);
    EXPECT_EQ(mapped, one);
}

// A recorded game ended from outside at the hit points (SIGTERM, which ends
// the window's game as closing it does): the recording says so, not with a
// key nobody pressed, and its headless replay ends on that very screen with
// the real run's status and nothing to tell.
TEST_F(WindowOnX, AGameEndedBySigtermReplaysToItsLastScreen) {
    const std::string recording = (dir / "game.keys").string();
    const std::string window = startGame({"--window", "--square-pixels", "--record", recording});
    ASSERT_FALSE(window.empty());
    const auto checks = [&] {
        std::ifstream in(recording);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        int n = 0;
        for (std::size_t at = text.find("{Check "); at != std::string::npos; at = text.find("{Check ", at + 1)) ++n;
        return n;
    };
    const auto waitForChecks = [&](int n) {
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (checks() < n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
        return checks() >= n;
    };
    ASSERT_TRUE(waitForChecks(1)) << "the name prompt";
    type("Bob");
    key("Return");
    ASSERT_TRUE(waitForChecks(2)) << "the colour prompt";
    type("red");
    key("Return");
    ASSERT_TRUE(waitForChecks(3)) << "the hit points";
    // The recording so far, played headless, runs out at the hit points: the
    // screen the window is to show before the game is ended.
    const std::vector<ConsoleState> sofar = [&] {
        std::ifstream in(recording);
        return headlessScreens(std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }();
    ASSERT_EQ(sofar.size(), 3u);
    ASSERT_TRUE(showsScreen(window, sofar.back())) << "the hit points in the window";
    const std::optional<Screenshot> last = x->screenshot(window);
    ASSERT_TRUE(last);
    ASSERT_EQ(::kill(game, SIGTERM), 0);
    const std::optional<int> status = gameEnds();
    ASSERT_TRUE(status) << err();

    std::ifstream in(recording);
    const std::string recorded(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(recorded.find("{OtherKey}"), std::string::npos) << "a key nobody pressed";
    EXPECT_NE(recorded.find("{Ended " + std::to_string(*status) + " "), std::string::npos) << recorded;
    std::string error;
    const std::optional<KeyScript> script = loadKeyScript(recording, error);
    ASSERT_TRUE(script) << error;
    std::vector<ConsoleState> screens;
    std::ostringstream dump;
    VirtualTime time(0);
    ScriptChecks found;
    std::string ranOut;
    EXPECT_EQ(playHeadless(*script, time, dump, nullptr, gameLoop, &found,
                           [&](const ConsoleState& s, int) {
                               screens.push_back(s);
                               return true;
                           },
                           &ranOut),
              *status);
    EXPECT_EQ(found.failed, 0) << checksMessage(recording, found);
    EXPECT_EQ(ranOut, "") << "no key wait is left open";
    ASSERT_EQ(screens.size(), 3u) << "the name, the colour, and the end at the hit points";
    EXPECT_NE(screens.back().cells, screens[1].cells);
    bool same = false;
    for (const bool blinkOn : {true, false})
        for (const bool cursorOn : {true, false}) same = same || picture(screens.back(), font, blinkOn, cursorOn) == last->pixels;
    EXPECT_TRUE(same) << "the window's last picture is the replay's end";
}

// A recording of the window closed in the middle of a show, signed again
// by a headless run: the new one keeps where and when the game ended, and
// replays with the same status and nothing to tell, as the first does.
TEST_F(WindowOnX, AWindowClosedMidShowIsSignedAgainWithItsEnding) {
    const std::string recording = (dir / "game.keys").string(), signedAgain = (dir / "again.keys").string();
    const std::string window = startGame({"--window", "--square-pixels", "--record", recording});
    ASSERT_FALSE(window.empty());
    const auto count = [&](const std::string& what) {
        std::ifstream in(recording);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const auto waitForCount = [&](const std::string& what, int n) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (count(what) < n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
        return count(what) >= n;
    };
    ASSERT_TRUE(waitForCount("{Check ", 1)) << "the name prompt";
    type("VIXOR");
    key("Return");
    ASSERT_TRUE(waitForCount("{Check ", 2)) << "the colour prompt";
    type("red");
    key("Return");
    // The showcase's banners, each shown scroll by scroll.
    ASSERT_TRUE(waitForCount("{Shown ", 4)) << "the shows";
    ASSERT_TRUE(x->askToClose(window));
    ASSERT_EQ(gameEnds(), exitStatusEnded) << err();
    ASSERT_EQ(count("{Ended 0 "), 1);

    const auto run = [&](const std::string& args) {
        const int status = std::system((std::string(GOURDFRAY_BINARY) + " --headless " + args + " 2>" +
                                        (dir / "run.err").string()).c_str());
        std::ifstream in(dir / "run.err");
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                              std::string(std::istreambuf_iterator<char>(in), {}));
    };
    const auto replayed = run("--keys " + recording + " --dump " + (dir / "first.dump").string());
    EXPECT_EQ(replayed, std::make_pair(0, std::string()));
    EXPECT_EQ(run("--keys " + recording + " --dump /dev/null --record " + signedAgain), std::make_pair(0, std::string()));
    EXPECT_EQ(run("--keys " + signedAgain + " --dump " + (dir / "again.dump").string()),
              std::make_pair(0, std::string()));
    std::ifstream first(dir / "first.dump"), again(dir / "again.dump");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}),
              std::string(std::istreambuf_iterator<char>(again), {}))
        << "the same screens at the same times of day";
}

// Started with no options, no terminal and a display, as from a desktop's
// menu: the window. Alt+M mutes and says so in the title, and again brings
// the sound back; Ctrl+C at the prompt is Break, and the key after it ends
// the game with 0.
TEST_F(WindowOnX, OpensWithoutATerminalTakesTheSoundKeysAndBreaks) {
    const std::string window = startGame({});
    ASSERT_FALSE(window.empty());
    const auto titleIs = [&](const std::string& title) {
        return waitFor(window, [&](const Screenshot&) {
                   return x->tool({"xdotool", "getwindowname", window}).value_or("") == title + "\n";
               })
            .has_value();
    };
    key("alt+m");
    EXPECT_TRUE(titleIs("Gourdfray (muted)"));
    key("alt+m");
    EXPECT_TRUE(titleIs("Gourdfray"));
    type("Bo");
    key("ctrl+c");
    key("space");
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
}

// The title's frame lights rows 1 to 22 of 25 of the picture: at any 4:3
// size, the whole width and 22/25 of the height (give or take the line the
// smooth step lights a little), from the top left of where it is shown.
bool showsTheTitleIn(const Screenshot& s, const Box& where) {
    const Box lit = litBox(s);
    return lit.x == where.x && lit.y == where.y && lit.w == where.w && std::abs(lit.h - where.h * 352 / 400) <= 1;
}

// Alt+Enter: the whole screen, the picture at 4:3 as high as the screen and
// centred; F11 back to the window, the picture whole again; the game never
// sees either key. With a window manager that gives full screen (openbox),
// and on a bare X server, where the window takes the screen itself.
class WindowFullScreen : public WindowOnX, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowFullScreen, AltEnterFillsTheScreensHeightAt43AndF11ComesBackWhole) {
    if (GetParam()) {
        GOURDFRAY_NEEDS_TOOL("openbox", "openbox");
        ASSERT_TRUE(x->startWindowManager()) << "no window manager: install openbox";
    }
    const std::string window = startGame({"--window"});
    ASSERT_FALSE(window.empty());
    const auto windowed = [&](const Screenshot& s) { return showsTheTitleIn(s, {0, 0, s.width, s.height}); };
    EXPECT_TRUE(waitFor(window, windowed)) << describe(litBox(x->screenshot(window).value_or(Screenshot{})));
    const int width = x->screenshot(window).value_or(Screenshot{}).width;
    EXPECT_GT(width, 720) << "the window opens larger than the picture";
    key("alt+Return");
    // 1600 x 900: 1200 x 900 at 4:3, centred.
    EXPECT_TRUE(waitFor("root", [&](const Screenshot& s) { return showsTheTitleIn(s, {200, 0, 1200, 900}); }))
        << "full screen shows " << describe(litBox(x->screenshot("root").value_or(Screenshot{})));
    key("F11");
    EXPECT_TRUE(waitFor(window, [&](const Screenshot& s) { return s.width == width && windowed(s); }))
        << "back in the window: " << describe(litBox(x->screenshot(window).value_or(Screenshot{})));
    // Neither key reached the name prompt: QUIT is still the whole answer.
    type("quit");
    key("Return");
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
}

INSTANTIATE_TEST_SUITE_P(WindowOnX, WindowFullScreen, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderOpenbox" : "WithoutAWindowManager";
                         });

// The pointer over the picture hides after a moment without motion, and
// shows again when the mouse moves; in full screen too.
TEST_F(WindowOnX, ThePointerHidesWhileItRests) {
    const std::string window = startGame({"--window"});
    ASSERT_FALSE(window.empty());
    // Shown while the mouse keeps moving (each look moves it a little),
    // hidden once it rests.
    const auto pointerIs = [&](bool shown) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        for (int step = 0; std::chrono::steady_clock::now() < until; ++step) {
            if (shown) x->tool({"xdotool", "mousemove_relative", "--", step % 2 ? "-3" : "3", "0"});
            const std::optional<bool> shows = x->pointerShows();
            if (!shows) return false;
            if (*shows == shown) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full screen" : "in the window");
        if (full) key("alt+Return");
        EXPECT_TRUE(x->tool({"xdotool", "mousemove", "--window", window, "300", "200"}));
        EXPECT_TRUE(pointerIs(true)) << "shown as it moves";
        EXPECT_TRUE(pointerIs(false)) << "hidden at rest";
        EXPECT_TRUE(pointerIs(true)) << "shown again when the mouse moves";
    }
    type("quit");
    key("Return");
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
}

// The settings stay: Alt+= twice says the volume in the title for a moment
// and is kept, with the window's size, in the configuration folder; the
// next start plays at that volume in a window of that size. A settings file
// that cannot be read is one warning line, and the game starts.
TEST_F(WindowOnX, TheVolumeAndTheSizeSetInPlayAreThereAtTheNextStart) {
    const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", (dir / "config").string()},
                                                    {"GOURDFRAY_NO_SETTINGS", ""}};
    const std::string settings = (dir / "config" / "gourdfray" / "settings").string();
    const auto titleIs = [&](const std::string& window, const std::string& title) {
        return waitFor(window, [&](const Screenshot&) {
                   return x->tool({"xdotool", "getwindowname", window}).value_or("") == title + "\n";
               })
            .has_value();
    };
    const auto settingsSay = [&](const std::string& line) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            std::ifstream in(settings);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            if (text.find(line + "\n") != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(50ms);
        }
    };
    std::string window = startGame({"--window"}, env);
    ASSERT_FALSE(window.empty());
    key("alt+equal");
    EXPECT_TRUE(titleIs(window, "Gourdfray - volume 50"));
    key("alt+equal");
    EXPECT_TRUE(titleIs(window, "Gourdfray - volume 60"));
    EXPECT_TRUE(settingsSay("volume = 60"));
    EXPECT_TRUE(titleIs(window, "Gourdfray")) << "the volume is told for a moment";
    ASSERT_TRUE(x->tool({"xdotool", "windowsize", window, "900", "675"}));
    EXPECT_TRUE(waitFor(window, [](const Screenshot& s) { return s.width == 900 && s.height == 675; }));
    type("quit");
    key("Return");
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
    EXPECT_EQ(err(), "");
    EXPECT_TRUE(settingsSay("window = 900x675"));

    window = startGame({"--window"}, env);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(waitFor(window, [](const Screenshot& s) { return s.width == 900 && s.height == 675; }))
        << "the size it had";
    key("alt+equal");
    EXPECT_TRUE(titleIs(window, "Gourdfray - volume 70")) << "up from the volume set before";
    type("quit");
    key("Return");
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();

    window = startGame({"--window", "--volume", "10"}, env);
    ASSERT_FALSE(window.empty());
    key("alt+minus");
    EXPECT_TRUE(titleIs(window, "Gourdfray - volume 0")) << "the command line wins";
    type("quit");
    key("Return");
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();

    std::filesystem::remove(settings);
    std::filesystem::create_directories(settings);
    window = startGame({"--window"}, env);
    ASSERT_FALSE(window.empty()) << err();
    type("quit");
    key("Return");
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
    EXPECT_EQ(err(), "gourdfray: warning: cannot read the settings in " + settings +
                         ": Is a directory; the game starts with its defaults\n")
        << "one line, and nothing changed in play to write";
}

// A window manager that lets the window's map request go (Openbox does so
// while it is still starting): the window never shows, but the game is not
// stuck waiting for it; it plays on, and SIGTERM ends it as closing the
// window does.
TEST_F(WindowOnX, AWindowThatIsNeverMappedLeavesTheGameFreeToEnd) {
    const testing::MapRequestSwallower manager(*x);
    ASSERT_TRUE(manager.holding());
    const std::string recording = (dir / "game.keys").string();
    game = testing::startProgram({GOURDFRAY_BINARY, "--window", "--record", recording}, x->environment(),
                                 (dir / "out").string(), (dir / "err").string());
    ASSERT_GT(game, 0);
    // At the name prompt the recording has its first check.
    const auto prompted = [&] {
        std::ifstream in(recording);
        return std::string(std::istreambuf_iterator<char>(in), {}).find("{Check ") != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!prompted() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(prompted()) << "the game did not go on: " << err();
    ASSERT_EQ(::kill(game, SIGTERM), 0);
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
}

// SIGINT, as Ctrl+C in the terminal that started the window sends it, is
// Break, in the title's tune as at a prompt: "*Break*", and the next key
// ends the game (without Break the name prompt would take it).
TEST_F(WindowOnX, SigintIsBreak) {
    const std::string recording = (dir / "game.keys").string();
    const std::string window = startGame({"--window", "--record", recording});
    ASSERT_FALSE(window.empty());
    ::kill(game, SIGINT);
    // "*Break*", then "Hit any key to return to system": the recording has the
    // Break and, after it, the wait for that key.
    const auto breakShown = [&] {
        std::ifstream in(recording);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        const std::size_t at = text.find("Break");
        return at != std::string::npos && text.find("{Check ", at) != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!breakShown() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(breakShown()) << "no Break in the recording";
    int status = 0;
    ASSERT_EQ(::waitpid(game, &status, WNOHANG), 0) << "the signal ended the game, not the key after it";
    key("space");
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
}

// The window comes up before the audio device is opened, and the game's
// first tone waits for the device: on SDL's disk driver the title's tune
// reaches it whole from its first note, note for note as a headless run
// renders it.
TEST_F(WindowOnX, TheTitleTuneReachesTheDeviceWholeFromItsFirstNote) {
    const std::string keys = (dir / "keys").string();
    std::ofstream(keys) << "{Wait 1}QUIT\n";
    const std::string headlessWav = (dir / "headless.wav").string();
    const pid_t headless = testing::startProgram(
        {GOURDFRAY_BINARY, "--headless", "--keys", keys, "--dump", "/dev/null", "--wav", headlessWav}, x->environment());
    ASSERT_EQ(testing::waitForExit(headless, 20s), exitStatusEnded);
    const std::vector<std::size_t> expected = testing::soundingRuns(testing::readWav(headlessWav).samples);
    ASSERT_EQ(expected.size(), 33u);

    const std::string device = (dir / "device.raw").string();
    game = testing::startProgram({GOURDFRAY_BINARY, "--window"},
                                 x->environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", device}}),
                                 (dir / "out").string(), (dir / "err").string());
    const std::optional<std::string> window = x->findWindow("Gourdfray");
    ASSERT_TRUE(window) << err();
    const auto given = [&] {
        std::ifstream in(device, std::ios::binary);
        const std::string raw(std::istreambuf_iterator<char>(in), {});
        std::vector<std::int16_t> samples(raw.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(std::uint8_t(raw[2 * i]) | (std::uint8_t(raw[2 * i + 1]) << 8));
        return samples;
    };
    // The tune, 3.15 s, and the silence after its last note: as long as it takes.
    const auto until = std::chrono::steady_clock::now() + 60s;
    const auto tuneGiven = [&] {
        const std::vector<std::int16_t> s = given();
        std::size_t silence = 0;
        while (silence < s.size() && s[s.size() - 1 - silence] == 0) ++silence;
        return testing::soundingRuns(s).size() >= expected.size() && silence >= 4'800;
    };
    while (!tuneGiven() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(x->askToClose(*window));
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
    const std::vector<std::int16_t> samples = given();
    const std::vector<std::size_t> heard = testing::soundingRuns(samples);
    ASSERT_EQ(heard.size(), expected.size()) << samples.size() << " samples given to the device; " << err();
    EXPECT_NEAR(double(heard.front()), double(expected.front()), 48.0) << "the first note whole, within 1 ms";
}

// Keys typed ahead while the title's tune plays: 15 wait for the game, and
// each one more rings the bell, a beep the sound log shows.
TEST_F(WindowOnX, TheSixteenthKeyTypedAheadRingsTheBell) {
    const std::string log = (dir / "sound.log").string();
    const std::string window = startGame({"--window", "--sound-log", log});
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(x->tool({"xdotool", "type", "--delay", "5", "abcdefghijklmnopqrs"}));
    const auto bells = [&] {
        std::ifstream in(log);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find(" bell 800") != std::string::npos) ++n;
        return n;
    };
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (bells() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(gameEnds(), exitStatusEnded) << err();
    EXPECT_EQ(bells(), 4) << "19 keys typed ahead";
}

// Every way the game can be ended from outside ends it as closing the
// window does, each on a server of its own and all at once: status 0 (or,
// for a signal that ends a program by itself, by that signal), nothing said
// on standard error (no Xlib message, and under ThreadSanitizer no race as
// the program ends with SDL's audio thread running), the WAV whole.
TEST(WindowEndedFromOutsideThreaded, EndsAsClosingTheWindowDoes) {
    GOURDFRAY_NEEDS_TOOL(xTools, xPackages);
    struct Case {
        const char* what;
        bool midShow;  // in the showcase (VIXOR, RED), else in the title's tune
        std::function<void(testing::XServer&, pid_t, const std::string& window)> end;
        int status;
    };
    const auto signal = [](int s) { return [s](testing::XServer&, pid_t game, const std::string&) { ::kill(game, s); }; };
    const auto xdotool = [](const char* command) {
        return [command](testing::XServer& x, pid_t, const std::string& window) { x.tool({"xdotool", command, window}); };
    };
    const std::vector<Case> cases = {
        {"SIGHUP", false, signal(SIGHUP), exitStatusEnded},
        {"SIGTERM", false, signal(SIGTERM), exitStatusEnded},
        {"SIGUSR1", false, signal(SIGUSR1), 128 + SIGUSR1},
        {"destroyed by another client mid-show", true, xdotool("windowclose"), exitStatusEnded},
        {"its connection killed", false, xdotool("windowkill"), exitStatusEnded},
        {"the X server gone", false, [](testing::XServer& x, pid_t, const std::string&) { x.stop(); }, exitStatusEnded},
    };
    std::vector<std::thread> runs;
    for (const Case& c : cases)
        runs.emplace_back([&c] {
            char pattern[] = "/tmp/gourdfray-ended-XXXXXX";
            ASSERT_NE(::mkdtemp(pattern), nullptr);
            const std::filesystem::path dir = pattern;
            testing::XServer x;
            ASSERT_TRUE(x.running()) << x.error();
            const std::string wav = (dir / "game.wav").string();
            const pid_t game = testing::startProgram({GOURDFRAY_BINARY, "--window", "--wav", wav}, x.environment(), "",
                                                     (dir / "err").string());
            const std::optional<std::string> window = x.findWindow("Gourdfray");
            ASSERT_TRUE(window) << c.what;
            if (c.midShow) {
                std::this_thread::sleep_for(3500ms);  // the tune is over: the name prompt
                for (const char* answer : {"VIXOR", "RED"}) {
                    x.tool({"xdotool", "type", "--delay", "20", answer});
                    x.tool({"xdotool", "key", "Return"});
                }
            }
            // Half a second of the game's sound written at least, however busy
            // the machine; the WAV keeps it all when the game is ended.
            const auto written = [&] {
                std::error_code error;
                const auto size = std::filesystem::file_size(wav, error);
                return error ? std::uintmax_t{0} : size;
            };
            const auto until = std::chrono::steady_clock::now() + 30s;
            while (written() < 44 + 48'000 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(20ms);
            const std::uintmax_t before = written();
            c.end(x, game, *window);
            EXPECT_EQ(testing::waitForExit(game, 20s), c.status) << c.what;
            std::ifstream in(dir / "err");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "") << c.what;
            const testing::Wav w = testing::readWav(wav);
            ASSERT_GE(w.bytes.size(), 44u) << c.what;
            EXPECT_EQ(w.field(4, 4), w.bytes.size() - 8) << c.what;
            EXPECT_EQ(w.field(40, 4), w.bytes.size() - 44) << c.what;
            EXPECT_GE(w.bytes.size(), before) << c.what << ": the sound written before the end is kept";
            EXPECT_GT(w.samples.size(), 24'000u) << c.what << ": half a second of the game at least";
            std::filesystem::remove_all(dir);
        });
    for (std::thread& t : runs) t.join();
}

// Closing the window, as the window manager's Alt+F4 does, in the title's
// tune, at the name prompt and right after Ctrl+F5: a hundred times, ten
// servers at once, never an X error and always status 0. Ctrl+F5 saves the
// picture at 4:3.
TEST(WindowCloses, AHundredTimesUnderOpenboxWithStatus0) {
    GOURDFRAY_NEEDS_TOOL(std::string(xTools) + " openbox", std::string(xPackages) + " openbox");
    constexpr int servers = 10, gamesEach = 10;
    std::mutex mutex;
    std::vector<std::string> failures;
    int shotsAt43 = 0, shots = 0;
    std::vector<std::thread> runs;
    for (int server = 0; server < servers; ++server)
        runs.emplace_back([&] {
            char pattern[] = "/tmp/gourdfray-closes-XXXXXX";
            if (!::mkdtemp(pattern)) return;
            const std::filesystem::path dir = pattern;
            testing::XServer x;
            const bool ready = x.running() && x.startWindowManager();
            for (int game = 0; game < gamesEach; ++game) {
                const char* when = game % 3 == 0 ? "in the tune" : game % 3 == 1 ? "at the prompt" : "after Ctrl+F5";
                std::string failure;
                if (!ready) {
                    failure = "no X server with openbox: " + x.error();
                } else {
                    const pid_t pid = testing::startProgram({GOURDFRAY_BINARY, "--window"},
                                                            x.environment({{"XDG_PICTURES_DIR", dir.string()}}), "",
                                                            (dir / "err").string());
                    const std::optional<std::string> window = x.findWindow("Gourdfray");
                    if (game % 3 == 1) std::this_thread::sleep_for(3500ms);
                    if (game % 3 == 2) x.tool({"xdotool", "key", "ctrl+F5"});
                    x.tool({"xdotool", "key", "alt+F4"});
                    const std::optional<int> status = testing::waitForExit(pid, 20s);
                    std::ifstream in(dir / "err");
                    const std::string err(std::istreambuf_iterator<char>(in), {});
                    if (!window) failure = "no window";
                    else if (status != exitStatusEnded) failure = "status " + (status ? std::to_string(*status) : "none: killed");
                    if (!err.empty()) failure += (failure.empty() ? "" : "; ") + err;
                }
                std::lock_guard lock(mutex);
                if (!failure.empty()) failures.push_back(std::string(when) + ": " + failure);
            }
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                if (entry.path().extension() != ".png") continue;
                std::string error;
                const std::optional<RgbImage> png = readPng(entry.path().string(), error);
                std::lock_guard lock(mutex);
                ++shots;
                if (png && png->width == 720 && png->height == 540) ++shotsAt43;
            }
            std::filesystem::remove_all(dir);
        });
    for (std::thread& t : runs) t.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << servers * gamesEach << " closes failed; the first: "
                                  << (failures.empty() ? "" : failures.front());
    EXPECT_GT(shots, 0);
    EXPECT_EQ(shotsAt43, shots) << "every screenshot 720 x 540";
}

TEST(WindowWithoutDisplay, SaysWhyInOneLineWithStatus2) {
    char pattern[] = "/tmp/gourdfray-nodisplay-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "bad.psf") << "hello";
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string says;
        // An SDL that falls back on no driver of its own fails at once: the
        // game's line then ends in SDL's reason, whatever its words.
        std::string orSays = "";
    };
    const std::string suppressions = "print_suppressions=0:suppressions=" GOURDFRAY_SOURCE_DIR "/tests/support/system_libraries.lsan";
    const std::map<std::string, std::string> noDisplay = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"LSAN_OPTIONS", suppressions}};
    const std::vector<Case> cases = {
        {{"--window"}, noDisplay,
         "gourdfray: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set); without --window the "
         "game plays in the terminal\n"},
        {{"--window", "--font", (dir / "bad.psf").string()}, noDisplay,
         "gourdfray: " + (dir / "bad.psf").string() + ": not a PSF font\n"},
        {{"--window"}, {{"DISPLAY", ":999"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}, {"LSAN_OPTIONS", suppressions}},
         "gourdfray: cannot open a window (SDL_VIDEODRIVER=x11, DISPLAY=:999): "},
        // A stale DISPLAY, a bogus WAYLAND_DISPLAY: SDL would fall back on
        // its offscreen driver and the game play unseen.
        {{"--window"}, {{"DISPLAY", ":999"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"LSAN_OPTIONS", suppressions}},
         "gourdfray: no display to open a window on (DISPLAY=:999): none answered, and SDL's offscreen driver shows "
         "nothing; without --window the game plays in the terminal\n",
         "gourdfray: cannot open a window (DISPLAY=:999): "},
        {{"--window"},
         {{"DISPLAY", ":999"}, {"WAYLAND_DISPLAY", "wayland-99"}, {"XDG_RUNTIME_DIR", ""}, {"SDL_VIDEODRIVER", ""},
          {"LSAN_OPTIONS", suppressions}},
         "gourdfray: no display to open a window on (DISPLAY=:999, WAYLAND_DISPLAY=wayland-99): none answered, and "
         "SDL's offscreen driver shows nothing; without --window the game plays in the terminal\n",
         "gourdfray: cannot open a window (DISPLAY=:999, WAYLAND_DISPLAY=wayland-99): "},
        // A display, but the terminal asked for: without one, the terminal's message.
        {{"--terminal"}, {{"DISPLAY", ":999"}, {"LSAN_OPTIONS", suppressions}},
         "gourdfray: the game needs a terminal; see --help for --headless\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), GOURDFRAY_BINARY);
        const pid_t pid = testing::startProgram(args, testing::environmentWith(c.env), "", (dir / "err").string());
        // Well within a second on an idle machine; the margin is for a busy one.
        EXPECT_EQ(testing::waitForExit(pid, 20s), exitStatusBadInput) << c.says;
        std::ifstream in(dir / "err");
        const std::string err(std::istreambuf_iterator<char>(in), {});
        const bool saysOther = !c.orSays.empty() && err.rfind(c.orSays, 0) == 0;
        if (!saysOther) {
            EXPECT_EQ(err.substr(0, c.says.size()), c.says);
        }
        // SDL's reason, where the line ends in one: there, and on that line.
        const std::string& prefix = saysOther ? c.orSays : c.says;
        if (prefix.back() == ' ' && err.rfind(prefix, 0) == 0) {
            EXPECT_GT(err.size(), prefix.size() + 1) << "no reason after " << prefix;
        }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        if (!err.empty()) {
            EXPECT_EQ(err.back(), '\n') << err;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gourdfray
