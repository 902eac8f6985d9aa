// The presenter thread: frames on the 70 Hz clock into a pipe, read back through
// libvterm, one message a write so that each frame can be looked at on its
// own. Nothing here depends on how fast the machine is: the tests wait
// for frames to have been ticked, with a generous limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "platform/terminal/presenter.h"

#if __has_include(<vterm.h>)
#include "support/vterm_terminal.h"

namespace gourdfray {
namespace {

using namespace std::chrono_literals;
using testing::Vt;

class PresenterTest : public ::testing::Test {
protected:
    int pipeFds[2] = {-1, -1};
    Vt vt{25, 80};
    std::vector<std::u32string> rows23and24;  // after each frame

    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pipeFds), 0);
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        const int big = 4 << 20;  // a frame never waits for the reader
        ::setsockopt(pipeFds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        resetConsole();
        installHost({});
    }
    void TearDown() override {
        installHost({});
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }

    // Everything written so far goes to the terminal.
    std::size_t drain() {
        char buffer[65536];
        std::size_t total = 0;
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            vt.feed(std::string(buffer, static_cast<std::size_t>(n)));
            rows23and24.push_back(vt.rowText(23) + U"|" + vt.rowText(24));
            total += static_cast<std::size_t>(n);
        }
        return total;
    }

    static bool waitUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    Renderer renderer() { return Renderer({ColourMode::TrueColour, false}, 25, 80); }
};

std::u32string lineText(int i) {
    std::u32string s = U"line " + std::u32string(1, static_cast<char32_t>(U'0' + i));
    s.resize(80, U' ');
    return s;
}

// Each scroll of the window is seen: as the banner prints copy after copy,
// a frame shows each full row on row 24 before the next copy scrolls it up,
// though the game prints them all at once.
TEST_F(PresenterTest, EachScrollIsShownAsAFrameOfItsOwnBeforeItHappens) {
    Presenter presenter(pipeFds[1], renderer(), true);
    installHost({nullptr, nullptr, &presenter, nullptr});
    presenter.start();
    locate(24, 1);
    auto fullRow = [](int i) {
        std::string s = "line " + std::to_string(i);
        s.resize(80, ' ');
        return s;
    };
    for (int i = 0; i < 10; ++i) printText(fullRow(i));
    presenter.finish();
    drain();
    for (int i = 1; i < 10; ++i) {
        const std::u32string seen = lineText(i - 1) + U"|" + lineText(i);
        EXPECT_NE(std::find(rows23and24.begin(), rows23and24.end(), seen), rows23and24.end()) << "line " << i;
    }
}

// A line printed on row 24 scrolls the window with its own line end, as the
// oracle's ground does: no frame ever shows the line in place before it.
TEST_F(PresenterTest, NoFrameShowsHalfAPrint) {
    Presenter presenter(pipeFds[1], renderer(), true);
    installHost({nullptr, nullptr, &presenter, nullptr});
    presenter.start();
    locate(24, 1);
    for (int i = 0; i < 8; ++i) {
        printLine("line " + std::to_string(i));
        // Time for a frame or two between the prints.
        const std::uint64_t written = presenter.framesWritten();
        ASSERT_TRUE(waitUntil([&] { return presenter.framesWritten() > written; }));
    }
    presenter.finish();
    drain();
    const std::u32string blank(80, U' ');
    for (int i = 1; i < 8; ++i) {
        const std::u32string half = lineText(i - 1) + U"|" + lineText(i);
        EXPECT_EQ(std::find(rows23and24.begin(), rows23and24.end(), half), rows23and24.end()) << "line " << i;
        const std::u32string whole = lineText(i) + U"|" + blank;
        EXPECT_NE(std::find(rows23and24.begin(), rows23and24.end(), whole), rows23and24.end()) << "line " << i;
    }
}

TEST_F(PresenterTest, WithoutPacingNothingWaitsForTheDisplay) {
    Presenter presenter(pipeFds[1], renderer(), false);  // never started: a wait would never end
    installHost({nullptr, nullptr, &presenter, nullptr});
    locate(1, 1);
    for (int i = 0; i < 100; ++i) printLine("banner");
    EXPECT_EQ(snapshotConsole().scrolls, 100u - 23u);
    EXPECT_EQ(drain(), 0u);
}

TEST_F(PresenterTest, TheBellGoesOutWithTheNextFrame) {
    Presenter presenter(pipeFds[1], renderer(), true);
    presenter.start();
    ASSERT_TRUE(waitUntil([&] { return presenter.framesWritten() >= 1; }));
    drain();
    presenter.bell();
    ASSERT_TRUE(waitUntil([&] { drain(); return vt.bells > 0; }));
    EXPECT_EQ(vt.bells, 1);
    presenter.finish();
}

// The thread sleeps while the screen stands still: a print wakes it, and a
// blinking cell only at each change of its phase (16 frames, 229 ms).
TEST_F(PresenterTest, WakesOnlyForAChangeOrABlinkPhase) {
    Presenter presenter(pipeFds[1], renderer(), true);
    presenter.start();
    ASSERT_TRUE(waitUntil([&] { return presenter.framesWritten() >= 1; }));
    const std::uint64_t written = presenter.framesWritten();
    const std::uint64_t ticked = presenter.framesTicked();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(presenter.framesTicked(), ticked) << "a still screen wakes nothing";

    printText("x");
    ASSERT_TRUE(waitUntil([&] { return presenter.framesWritten() >= written + 1; })) << "a print is shown";
    setColour(7, 0);  // a colour is no change to what is seen
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(presenter.framesTicked(), ticked + 1);

    setColour(28, 1);  // blinking yellow on blue
    printText("*");
    ASSERT_TRUE(waitUntil([&] { return presenter.framesWritten() >= written + 4; }))
        << "the blinking cell goes on and off";
    const std::uint64_t blinkingFrom = presenter.framesTicked();
    std::this_thread::sleep_for(1s);
    EXPECT_LE(presenter.framesTicked() - blinkingFrom, 6u) << "about four phases in a second, nothing between";
    presenter.finish();
    drain();
    EXPECT_EQ(vt.rowText(1).substr(0, 2), U"x*") << "the last frame shows blinking cells on";
}

}  // namespace
}  // namespace gourdfray

#endif
