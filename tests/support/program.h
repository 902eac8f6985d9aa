// The built program run as a user runs it, from a temporary folder of its
// own: its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace gourdfray::testing {

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
    long peakKb = 0;  // the most memory the program held (its peak resident set)
};

class ProgramTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gourdfray-headless-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string file(const std::string& name, const std::string& contents) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs gourdfray with these arguments; standard input from `input`
    // (a file name) or /dev/null.
    Ran run(std::vector<std::string> args, const std::string& input = "/dev/null") {
        const std::string outPath = (dir / "stdout").string();
        const std::string errPath = (dir / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        args.insert(args.begin(), GOURDFRAY_BINARY);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Ran ran;
        // No display either: without a terminal the program would open its window there.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("DISPLAY=", 0) != 0 && std::string_view(*e).rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        const int spawned = posix_spawn(&pid, GOURDFRAY_BINARY, &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return ran;
        int status = 0;
        struct rusage usage{};
        if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
        ran.peakKb = usage.ru_maxrss;
        ran.out = contents(outPath);
        ran.err = contents(errPath);
        return ran;
    }
};

}  // namespace gourdfray::testing
