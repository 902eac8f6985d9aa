// A command run to its end: its exit status and what it wrote, standard
// output and standard error together.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace gourdfray::testing {

struct Finished {
    int status = -1;  // -1: it could not be started, or a signal ended it
    std::string output;
};

// Runs `args` (searched on PATH) with `extraEnvironment` ("NAME=value")
// added to this process's environment.
inline Finished runCommand(std::vector<std::string> args, std::vector<std::string> extraEnvironment = {}) {
    char outputPath[] = "/tmp/gourdfray-command-XXXXXX";
    const int outputFd = ::mkstemp(outputPath);
    Finished finished;
    if (outputFd < 0) return finished;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (std::string& e : extraEnvironment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outputFd);
    if (spawned == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) finished.status = WEXITSTATUS(status);
    } else {
        finished.output = args[0] + ": cannot be started (is its package installed?)";
    }
    std::ifstream in(outputPath, std::ios::binary);
    finished.output += std::string(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(outputPath);
    return finished;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace gourdfray::testing
