// The memory of a headless run of a key script at the 16 MiB limit: the
// program's own peak resident set, as the kernel counts it for the child.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

namespace {

constexpr std::size_t scriptBytes = 16 << 20;

// Every byte a key, so the script holds as many keys as it can: typed at the
// name prompt, all but 255 of them refused with a bell.
std::string writeScript(char key) {
    const std::string path = "/tmp/gourdfray-bench-" + std::to_string(::getpid()) + ".keys";
    std::ofstream(path, std::ios::binary) << std::string(scriptBytes, key);
    return path;
}

// The child's peak resident set in kB, or -1. GOURDFRAY_BENCH_PROGRAM names
// another build to measure (an older one, to compare).
long peakKilobytes(const std::string& script) {
    const char* other = std::getenv("GOURDFRAY_BENCH_PROGRAM");
    std::string binary = other ? other : GOURDFRAY_BINARY;
    std::string headless = "--headless", keys = "--keys", dump = "--dump", nowhere = "/dev/null";
    std::string file = script;
    char* argv[] = {binary.data(), headless.data(), keys.data(), file.data(), dump.data(), nowhere.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return -1;
    return usage.ru_maxrss;
}

void BM_SixteenMebibyteScript(benchmark::State& state) {
    const std::string script = writeScript('x');
    long peak = 0;
    for (auto _ : state) {
        peak = peakKilobytes(script);
        if (peak < 0) state.SkipWithError("the program did not run");
    }
    ::unlink(script.c_str());
    state.counters["peak_kB"] = static_cast<double>(peak);
    state.counters["times_the_file"] = static_cast<double>(peak) * 1024 / scriptBytes;
}
BENCHMARK(BM_SixteenMebibyteScript)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
