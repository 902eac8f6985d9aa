// The programs the window's benchmarks set side by side on one Xvfb: this
// build, another build (GOURDFRAY_BASELINE), and DOSBox at its own prompt
// when it is installed (Debian's dosbox), each started as a program with
// the same environment and no audio device.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/x_server.h"

namespace gourdfray::testing {

struct WindowProgram {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::chrono::milliseconds settle;  // from its window to its prompt waiting
};

// A folder of its own for DOSBox's configuration, gone at the end.
struct PrivateHome {
    std::string path;
    PrivateHome() {
        char t[] = "/tmp/gourdfray-bench-home.XXXXXX";
        if (::mkdtemp(t)) path = t;
    }
    ~PrivateHome() {
        std::error_code e;
        if (!path.empty()) std::filesystem::remove_all(path, e);
    }
};

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        if (::access((std::filesystem::path(dirs.substr(at, end - at)) / program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// This build, GOURDFRAY_BASELINE's and DOSBox, those that are there.
inline std::vector<WindowProgram> windowPrograms(const std::string& home) {
    using namespace std::chrono_literals;
    std::vector<WindowProgram> out{{"gourdfray", {GOURDFRAY_BINARY, "--window"}, {}, 3500ms}};
    if (const char* baseline = std::getenv("GOURDFRAY_BASELINE"); baseline && *baseline)
        out.push_back({"baseline", {baseline, "--window"}, {}, 3500ms});
    if (onPath("dosbox") && !home.empty()) {
        WindowProgram dosbox{"dosbox", {"dosbox"}, {}, 2500ms};
        dosbox.env["HOME"] = home;
        out.push_back(dosbox);
    }
    return out;
}

// A benchmark counter's name made of a program's (formatted, where g++ 12
// warns falsely on the concatenation).
inline std::string counterName(const std::string& program, const char* format) {
    char name[128];
    std::snprintf(name, sizeof name, format, program.c_str());
    return name;
}

struct StartedWindow {
    pid_t pid = -1;
    ::Window window = 0;
    double mappedMs = 0;
    std::chrono::steady_clock::time_point start;
};

// Starts the program and waits (5 s at most) for its window to be mapped.
inline std::optional<StartedWindow> startWindowProgram(XServer& x, ::Display* d, const WindowProgram& program,
                                                       std::map<std::string, std::string> env = {}) {
    using Clock = std::chrono::steady_clock;
    for (const auto& [name, value] : program.env) env.try_emplace(name, value);
    const ::Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, True);  // events of earlier runs dropped
    StartedWindow s;
    s.start = Clock::now();
    s.pid = startProgram(program.args, x.environment(env));
    if (s.pid <= 0) return std::nullopt;
    const auto until = s.start + std::chrono::seconds(5);
    while (!s.window && Clock::now() < until) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && e.xmap.event == root && !s.window) {
                s.window = e.xmap.window;
                s.mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - s.start).count();
            }
        }
        if (!s.window) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            ::poll(&p, 1, 1);
        }
    }
    if (!s.window) {
        ::kill(s.pid, SIGTERM);
        waitForExit(s.pid, std::chrono::seconds(10));
        return std::nullopt;
    }
    return s;
}

inline void stopWindowProgram(pid_t pid) {
    ::kill(pid, SIGTERM);
    waitForExit(pid, std::chrono::seconds(10));
}

}  // namespace gourdfray::testing
