// --video of the showcase (every superpower's show, its banners scrolling),
// run as a user runs it: how many times faster than the clip plays it is
// made, the program's peak memory, and the file's size a minute, for each
// format. Wall time, so the machine's load counts: compare medians.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/video/video_file.h"
#include "support/shell.h"

// POSIX leaves this declaration to the program. It stays outside the unnamed namespace, where it
// would name a different variable and not the C library's.
extern char** environ;

namespace {

// The -1 stays when the program could not be started or waited for, so the caller can tell that
// from a measured time.
struct Made {
    double seconds = -1;   // to make it
    double clipSeconds = 0;
    long peakKb = 0;
    long bytes = 0;
};

// Runs the program once and waits for it. The process id in the path keeps two benchmark processes
// off each other's file.
Made makeVideo(const std::string& name, bool fastBanner) {
    const std::string out = "/tmp/gourdfray-bench-" + std::to_string(::getpid()) + "-" + name;
    std::vector<std::string> args = {GOURDFRAY_BINARY, "--headless", "--keys",
                                     GOURDFRAY_SOURCE_DIR "/examples/showcase.keys", "--dump", "/dev/null",
                                     "--video", out};
    if (fastBanner) args.push_back("--fast-banner");
    // These pointers lead into the strings of args, so they are taken after its last push_back:
    // growing the vector could move the strings. The null ends the list for posix_spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Made made;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return made;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child alone, where RUSAGE_CHILDREN would mix in earlier runs
    // and ffprobe. Linux counts ru_maxrss in KiB.
    if (::wait4(pid, &status, 0, &usage) != pid) return made;
    made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    made.peakKb = usage.ru_maxrss;
    struct stat st{};
    if (::stat(out.c_str(), &st) == 0) made.bytes = st.st_size;
    // Runs after the clock has stopped, so probing is not timed, and before the unlink, as it
    // reads the file. If no number comes back, atof gives 0, which the caller reports as a
    // failure.
    const std::string length = gourdfray::testing::shell(
        "ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 " + out);
    made.clipSeconds = std::atof(length.c_str());
    ::unlink(out.c_str());
    return made;
}

void BM_ShowcaseVideo(benchmark::State& state, const char* name, bool fastBanner) {
    if (!gourdfray::videoBuiltIn()) {
        state.SkipWithError("built without FFmpeg's libraries");
        return;
    }
    Made made;
    std::vector<double> ratios, peaks;
    for (auto _ : state) {
        made = makeVideo(name, fastBanner);
        if (made.seconds < 0 || made.clipSeconds <= 0) state.SkipWithError("the video was not made");
        // Above 1 is faster than playing: a 60 s clip made in 20 s gives 3.
        ratios.push_back(made.clipSeconds / made.seconds);
        peaks.push_back(double(made.peakKb) / 1024);
    }
    // Takes a copy, so sorting leaves the caller's order alone. Five runs give v[2], three give
    // v[1].
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["clip_s"] = made.clipSeconds;
    state.counters["times_real_time_median"] = median(ratios);
    state.counters["peak_MB_median"] = median(peaks);
    // Size and length are the last run's: 5,000,000 bytes over 30 s make 10 MB a minute.
    state.counters["MB_a_minute"] = double(made.bytes) / 1e6 * 60 / made.clipSeconds;
}
// The fixed, odd iteration counts here and below give each median a true middle run.
BENCHMARK_CAPTURE(BM_ShowcaseVideo, mp4, "showcase.mp4", false)->Unit(benchmark::kSecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ShowcaseVideo, mp4_fast_banner, "showcase.mp4", true)->Unit(benchmark::kSecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ShowcaseVideo, webm, "showcase.webm", false)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ShowcaseVideo, webm_fast_banner, "showcase.webm", true)->Unit(benchmark::kSecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ShowcaseVideo, gif, "showcase.gif", false)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ShowcaseVideo, gif_fast_banner, "showcase.gif", true)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
