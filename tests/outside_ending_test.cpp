// A game ended from outside (a signal, the terminal gone, the Windows console
// closed) while it waits for a key, reads a line, sleeps for its sound or
// scrolls: it ends there with the status asked for, and a recording says it
// ended so.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/real_time.h"
#include "platform/replay/real_run.h"
#include "platform/outside_ending.h"

namespace gourdfray {
namespace {

enum class Where { KeyWait, LineWait, Sleep, Scroll };

// Tells the test, once, that the game has come to the place it ends at.
class Arrival {
public:
    void arrived() {
        if (!told_.exchange(true)) promise_.set_value();
    }
    void await() { promise_.get_future().wait(); }

private:
    std::atomic<bool> told_{false};
    std::promise<void> promise_;
};

struct TellingDisplay final : Display {
    Arrival* arrival = nullptr;
    void waiting(WaitKind kind) override {
        if (kind != WaitKind::End) arrival->arrived();
    }
};

// The steady clock, telling when the game first sleeps.
struct TellingTime final : TimeSource {
    RealTime real;
    Arrival* arrival = nullptr;
    Ticks now() override { return real.now(); }
    void sleepUntil(Ticks t) override {
        arrival->arrived();
        real.sleepUntil(t);
    }
    std::int32_t timeOfDayHundredths() override { return real.timeOfDayHundredths(); }
};

constexpr float minuteOfClockTicks = 18.2f * 60;

struct Ended {
    std::optional<int> status;  // nothing: the game went past where it was to end
    Ticks after = 0;            // how long the game's part took, on its clock
    int linesPrinted = 0;
    bool atScroll = false;
    bool secondAskTaken = true;
};

// The game's part of each case, on its own thread: it ends by ProgramEnd.
Ended play(Where where, TimeSource& time) {
    Ended e;
    const Ticks start = time.now();
    try {
        switch (where) {
            case Where::KeyWait: waitKey(); break;
            case Where::LineWait: promptLine("What is your bean's name"); break;
            case Where::Sleep:
                // The third minute-long tone waits for the first to end.
                for (int i = 0; i < 3; ++i) tone(440, minuteOfClockTicks);
                break;
            case Where::Scroll:
                // Line ends of their own, as the banner's: each scroll is shown.
                for (; e.linesPrinted < 40; ++e.linesPrinted) {
                    printText("a line");
                    lineEnd();
                }
                break;
        }
    } catch (const ProgramEnd& end) {
        e.status = end.status;
    }
    e.after = time.now() - start;
    return e;
}

// As the front ends do: the display wrapped first, so that a recording
// around it hears an ending at a scroll, and a key wait woken by a key that
// is nobody's.
Ended endFromOutside(Where where, int status, RealRun* run = nullptr) {
    resetConsole();
    Arrival arrival;
    TellingTime time;
    time.arrival = &arrival;
    TellingDisplay display;
    display.arrival = &arrival;
    KeyQueue keys;
    OutsideEnding ending;
    ending.wake = [&keys] { keys.push({Key::special(KeyName::Other)}); };
    Display& shown = ending.screen(display);
    const Host inner = run ? run->host(keys, shown, nullptr) : Host{&keys, &time, &shown, nullptr};
    installHost(ending.wrap(inner, false));
    const auto ask = [&] {
        if (ending.asked()) return false;
        if (run) run->endedFromOutside(status);
        return ending.ask(status);
    };
    // Before a scroll the ending is asked for first: the Console asks the
    // screen before every scroll, so the game ends at the first.
    if (where == Where::Scroll) ask();
    std::future<Ended> game = std::async(std::launch::async, [&] { return play(where, *inner.time); });
    bool secondAskTaken = false;
    if (where != Where::Scroll) {
        arrival.await();
        EXPECT_TRUE(ask());
    }
    // A second ending asked for changes nothing.
    secondAskTaken = ending.ask(status + 1);
    Ended e = game.get();
    e.atScroll = ending.endedAtScroll();
    e.secondAskTaken = secondAskTaken;
    installHost({});
    resetConsole();
    return e;
}

TEST(OutsideEnding, EndsTheGameWhereverItWaits) {
    for (Where where : {Where::KeyWait, Where::LineWait, Where::Sleep, Where::Scroll}) {
        SCOPED_TRACE(static_cast<int>(where));
        // 0 as a closed window or console ends it; 143 as SIGTERM in the terminal.
        const int status = where == Where::Sleep ? 143 : 0;
        const Ended e = endFromOutside(where, status);
        EXPECT_EQ(e.status, std::optional<int>(status));
        EXPECT_FALSE(e.secondAskTaken);
        EXPECT_EQ(e.atScroll, where == Where::Scroll);
        // Long before the sound it waited for was due.
        if (where == Where::Sleep) {
            EXPECT_LT(e.after, 60 * ticksPerSecond);
        }
        // The line end on the window's last row is the first scroll.
        if (where == Where::Scroll) {
            EXPECT_EQ(e.linesPrinted, windowLastRow - 1) << "ended at the first scroll";
        }
    }
}

TEST(OutsideEnding, ARecordingSaysTheGameEndedSo) {
    char pattern[] = "/tmp/gourdfray-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string path = (dir / "game.keys").string();
    RealTime steady;
    std::string error;
    {
        std::unique_ptr<RealRun> run = recordGame(path, steady, error);
        ASSERT_TRUE(run) << error;
        EXPECT_EQ(endFromOutside(Where::KeyWait, 0, run.get()).status, std::optional<int>(0));
        std::ostringstream err;
        EXPECT_EQ(run->finish(err), std::nullopt) << err.str();
    }
    std::ifstream in(path);
    const std::string recording(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(recording.find("{Ended 0 "), std::string::npos) << recording;
    // The key that woke the wait is nobody's: it is not recorded.
    EXPECT_EQ(recording.find("{Other}"), std::string::npos) << recording;
    std::filesystem::remove_all(dir);
}

// A signal sent while no front end takes them (between the window failing
// to open and the terminal starting, say) is not lost: the first one waits
// for the next route.
TEST(OutsideEnding, ASignalSentBetweenFrontEndsWaitsForTheNext) {
    routeSignals({});
    deliverSignal(SIGTERM);
    deliverSignal(SIGINT);
    std::vector<int> got;
    routeSignals([&](int signal) { got.push_back(signal); });
    EXPECT_EQ(got, std::vector<int>{SIGTERM});
    deliverSignal(SIGINT);
    EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGINT}));
    routeSignals({});
    deliverSignal(SIGTERM);  // held again, and handed to nobody
    routeSignals([&](int signal) { got.push_back(signal); });
    routeSignals({});
    EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));
}

}  // namespace
}  // namespace gourdfray
