// The terminal front end's costs: the bytes a frame writes, the presenter's
// time for a frame, its CPU while the game waits for a key, and the memory
// of a real run. The battle screen drawn over the title is in
// screens_bench.cpp.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/renderer.h"

namespace gourdfray {
namespace {

const TerminalKind truecolour{ColourMode::TrueColour, false};

// A screen with something different in every cell: the worst case.
ConsoleState busyScreen(unsigned seed) {
    ConsoleState s;
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            seed = seed * 1103515245u + 12345u;
            s.cell(row, column) = Cell{static_cast<std::uint8_t>(176 + (seed >> 8) % 48),
                                       static_cast<std::uint8_t>((seed >> 16) % 128)};
        }
    return s;
}

// A screen as the game prints one: 24 lines of text in a few colours.
ConsoleState printedScreen(int lines) {
    installHost({});
    resetConsole();
    locate(1, 1);
    for (int i = 0; i < lines; ++i) {
        setColour(1 + i % 15, i % 3);
        std::string line = "SUGARLIPS! SUGARLIPS! SUGARLIPS! SUGARLIPS! line " + std::to_string(i);
        line.resize(screenColumns, ' ');
        printText(line);
    }
    return snapshotConsole();
}

void unchangedFrame(benchmark::State& state) {
    const ConsoleState screen = printedScreen(24);
    Renderer r(truecolour, 25, 80);
    std::string out;
    r.frame(screen, true, out);
    for (auto _ : state) {
        out.clear();
        r.frame(screen, true, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(unchangedFrame);

// One cell changes its glyph (a hit-point digit), or its glyph and both
// colours (the worst case in 24-bit colour).
void oneChangedCell(benchmark::State& state) {
    const bool newColours = state.range(0) != 0;
    ConsoleState screen = printedScreen(24);
    Renderer r(truecolour, 25, 80);
    std::string out;
    r.frame(screen, true, out);
    const Cell before = screen.cell(12, 40);
    Cell after{'7', newColours ? makeAttribute(14, 4) : before.attribute};
    std::size_t bytes = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        screen.cell(12, 40) = flip ? after : before;
        out.clear();
        r.frame(screen, true, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(oneChangedCell)->Arg(0)->Arg(1)->ArgName("newColours");

// One scroll of a full window as the banner does it, against drawing the
// same screen on a terminal that shows nothing yet.
void scrollAgainstRepaint(benchmark::State& state) {
    const ConsoleState before = printedScreen(24);
    const ConsoleState after = printedScreen(25);
    std::string out;
    std::size_t scrollBytes = 0, repaintBytes = 0;
    for (auto _ : state) {
        Renderer r(truecolour, 25, 80);
        out.clear();
        r.frame(before, true, out);
        out.clear();
        r.frame(after, true, out);
        scrollBytes = out.size();
        Renderer fresh(truecolour, 25, 80);
        out.clear();
        fresh.frame(after, true, out);
        repaintBytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["scrollBytes"] = static_cast<double>(scrollBytes);
    state.counters["repaintBytes"] = static_cast<double>(repaintBytes);
    state.counters["ratio"] = static_cast<double>(scrollBytes) / static_cast<double>(repaintBytes);
}
BENCHMARK(scrollAgainstRepaint);

// What the presenter does for a frame in which every cell changed: copy the
// model, work out the difference, write it (to /dev/null).
void fullScreenChangeFrame(benchmark::State& state) {
    const ConsoleState screens[2] = {busyScreen(1), busyScreen(2)};
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Renderer r(truecolour, 25, 80);
    std::string out;
    out.reserve(64 * 1024);
    int which = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        console() = screens[which];
        which ^= 1;
        state.ResumeTiming();
        const ConsoleState model = snapshotConsole();
        out.clear();
        r.frame(model, true, out);
        writeAll(devNull, out);
        bytes = out.size();
    }
    ::close(devNull);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(fullScreenChangeFrame)->Unit(benchmark::kMicrosecond);

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The presenter at 70 Hz while the game waits for a key: a screen of text,
// with a row of blinking cells or without.
void waitingForAKey(benchmark::State& state) {
    const bool blinking = state.range(0) != 0;
    installHost({});
    resetConsole();
    for (int row = 1; row <= 24; ++row) {
        setColour(row % 15 + 1, 0);
        printText(std::string(80, '\xDB'));
    }
    if (blinking) {
        locate(18, 10);
        setColour(30, 1);
        printText("It's now Bo's turn.  Press a key.");
    }
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    double cpu = 0, frames = 0, written = 0;
    for (auto _ : state) {
        Presenter p(devNull, Renderer(truecolour, 25, 80), true);
        p.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the first frame is drawn
        const double cpuStart = cpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        const std::uint64_t ticked = p.framesTicked(), writtenStart = p.framesWritten();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpu = (cpuSeconds() - cpuStart) / wall * 100.0;
        frames = static_cast<double>(p.framesTicked() - ticked);
        written = static_cast<double>(p.framesWritten() - writtenStart);
        p.finish();
    }
    ::close(devNull);
    state.counters["cpuPercent"] = cpu;
    state.counters["framesTicked"] = frames;
    state.counters["framesWritten"] = written;
}
BENCHMARK(waitingForAKey)->Arg(0)->Arg(1)->ArgName("blinking")->Iterations(1)->Unit(benchmark::kSecond);

// The superpower banner's 1,000 words with each scroll shown as a frame of
// its own (the default), on /dev/null: how long the banner stands.
void pacedBanner(benchmark::State& state) {
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    double scrolls = 0;
    for (auto _ : state) {
        installHost({});
        resetConsole();
        Presenter p(devNull, Renderer(truecolour, 25, 80), true);
        installHost({nullptr, nullptr, &p, nullptr});
        p.start();
        locate(1, 1);
        for (int word = 0; word < 1000; ++word) {
            setColour(roundToInt(randomUnit() * 10 + 5));
            printText("SUGARLIPS! ");
        }
        scrolls = static_cast<double>(console().scrolls);
        installHost({});
        p.finish();
    }
    ::close(devNull);
    state.counters["scrolls"] = scrolls;
}
BENCHMARK(pacedBanner)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

std::string gameBinary() {
    char self[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + "gourdfray";
}

long statusField(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// gourdfray on a pseudo-terminal of 80 x 25, at its first name prompt.
void terminalRunMemory(benchmark::State& state) {
    long rss = -1, peak = -1;
    for (auto _ : state) {
        int master = -1;
        winsize size{25, 80, 0, 0};
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("COLORTERM", "truecolor", 1);
            const std::string binary = gameBinary();
            ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0) {
            state.SkipWithError("forkpty failed");
            return;
        }
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char buffer[65536];
        while (seen.find("bean's name?") == std::string::npos && std::chrono::steady_clock::now() < until) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        rss = statusField(pid, "VmRSS:");
        peak = statusField(pid, "VmHWM:");
        [[maybe_unused]] ssize_t w = ::write(master, "quit\r", 5);
        // Keep reading so the game's last frames never block on a full pty.
        for (int status = 0; ::waitpid(pid, &status, WNOHANG) == 0;) [[maybe_unused]] ssize_t r = ::read(master, buffer, sizeof buffer);
        ::close(master);
        if (seen.find("bean's name?") == std::string::npos) state.SkipWithError("the name prompt never came");
    }
    state.counters["rssKiB"] = static_cast<double>(rss);
    state.counters["peakKiB"] = static_cast<double>(peak);
}
BENCHMARK(terminalRunMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace gourdfray
