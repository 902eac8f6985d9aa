// A real X server for the window's tests and benchmarks: Xvfb on a display number it picks
// itself, programs started on it with a deadline, screenshots through xwd,
// and a window manager's close request.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/picture/palette.h"
#include "support/wait.h"

extern char** environ;

namespace gourdfray::testing {

// The environment with these variables set (or, for an empty value, taken out).
inline std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

// Starts a program; its standard output and error go to the files named
// (empty: /dev/null), standard input comes from /dev/null.
inline pid_t startProgram(std::vector<std::string> args, const std::vector<std::string>& env,
                          const std::string& out = "", const std::string& err = "", int keepFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (std::string& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or nothing when the program has not ended by the
// deadline (it is then killed).
inline std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (got < 0) return std::nullopt;
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs a tool to its end and gives its standard output; nothing when it
// fails or hangs.
inline std::optional<std::string> runTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    char path[] = "/tmp/gourdfray-tool-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    const pid_t pid = startProgram(args, env, path);
    const std::optional<int> status = pid > 0 ? waitForExit(pid, std::chrono::seconds(10)) : std::nullopt;
    std::string out;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
        std::fclose(f);
    }
    ::unlink(path);
    if (status != 0) return std::nullopt;
    return out;
}

struct Screenshot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// xwd's format: a header of big-endian 32-bit fields, the window's name,
// the colour map, then the pixels (24-bit colour at 3 or 4 bytes a pixel).
inline std::optional<Screenshot> readXwd(const std::string& b) {
    auto field = [&](int i) {
        const std::size_t at = std::size_t(i) * 4;
        return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
    };
    if (b.size() < 100) return std::nullopt;
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                        bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14),
                        greenMask = field(15), blueMask = field(16), colours = field(19);
    // The root window of Xvfb comes at 3 bytes a pixel, windows at 4.
    const std::uint32_t pixelBytes = bitsPerPixel / 8;
    if (pixelBytes != 3 && pixelBytes != 4) return std::nullopt;
    const std::size_t data = headerSize + std::size_t(colours) * 12;
    if (b.size() < data + std::size_t(bytesPerLine) * height) return std::nullopt;
    auto channel = [](std::uint32_t v, std::uint32_t mask) {
        return std::uint8_t((v & mask) >> __builtin_ctz(mask));
    };
    Screenshot s{int(width), int(height), {}};
    s.pixels.reserve(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = data + std::size_t(y) * bytesPerLine + x * pixelBytes;
            std::uint32_t v = 0;
            for (std::uint32_t i = 0; i < pixelBytes; ++i)
                v |= std::uint32_t(std::uint8_t(b[at + i])) << (byteOrder == 0 ? 8 * i : 8 * (pixelBytes - 1 - i));
            s.pixels.push_back({channel(v, redMask), channel(v, greenMask), channel(v, blueMask)});
        }
    return s;
}

class XServer {
public:
    // Xvfb picks a free display number and says which (-displayfd).
    explicit XServer(const std::string& screen = "1600x900x24") {
        int fds[2];
        if (::pipe(fds) != 0) {
            error_ = "no pipe";
            return;
        }
        pid_ = startProgram({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                            environmentWith({}), "", "", fds[1]);
        ::close(fds[1]);
        if (pid_ <= 0) {
            error_ = "cannot run Xvfb (Debian's xvfb package)";
            ::close(fds[0]);
            return;
        }
        std::string number;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, std::size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            error_ = "Xvfb did not start";
            return;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer() {
        if (windowManager_ > 0) {
            ::kill(windowManager_, SIGTERM);
            waitForExit(windowManager_, std::chrono::seconds(5));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            waitForExit(pid_, std::chrono::seconds(5));
        }
    }
    bool running() const { return !display_.empty(); }
    // The server goes away under its clients, as when a session ends.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitForExit(pid_, std::chrono::seconds(5));
        pid_ = -1;
    }

    // Full screen is the window manager's to give: Openbox (Debian's
    // openbox), once it manages windows. Openbox names itself on the root
    // window before it has finished starting, and a window mapped in between
    // is never mapped at all (on a busy machine the game's window was so
    // lost now and then), so the wait is for a window of our own to be
    // taken in and framed.
    bool startWindowManager() {
        windowManager_ = startProgram({"openbox", "--sm-disable"}, environment());
        return windowManager_ > 0 && managesWindows(std::chrono::seconds(60));
    }
    const std::string& error() const { return error_; }
    const std::string& display() const { return display_; }

    // The environment of a program on this server: no other display, no
    // audio device (unless `more` names an audio driver, or "" for SDL's own
    // choice).
    std::vector<std::string> environment(std::map<std::string, std::string> more = {}) const {
        more["DISPLAY"] = display_;
        more["WAYLAND_DISPLAY"] = "";
        more["SDL_VIDEODRIVER"] = "x11";
        more.try_emplace("SDL_AUDIODRIVER", "dummy");
        // The user's own settings are never read or written from here.
        more.try_emplace("GOURDFRAY_NO_SETTINGS", "1");
        more["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" GOURDFRAY_SOURCE_DIR "/tests/support/system_libraries.lsan";
        return environmentWith(more);
    }

    std::optional<std::string> tool(const std::vector<std::string>& args) const { return runTool(args, environment()); }

    // The window of that title, waiting for it to be mapped. Asked again and
    // again rather than with xdotool's --sync: Debian 12's xdotool gives up
    // on the whole search when any window goes away in the middle of it.
    std::optional<std::string> findWindow(const std::string& title,
                                          std::chrono::seconds limit = std::chrono::seconds(60)) const {
        std::optional<std::string> found;
        waitUntil(
            [&] {
                const auto out = tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
                if (out && !out->empty()) found = out->substr(0, out->find('\n'));
                return found.has_value();
            },
            limit, std::chrono::milliseconds(50));
        return found;
    }

    std::optional<Screenshot> screenshot(const std::string& window) const {
        const auto out = window == "root" ? tool({"xwd", "-silent", "-root"}) : tool({"xwd", "-silent", "-id", window});
        return out ? readXwd(*out) : std::nullopt;
    }

    // What a window manager sends when the close button is pressed.
    bool askToClose(const std::string& window) const;

    // A window of our own is framed by the window manager within the limit.
    bool managesWindows(std::chrono::seconds limit) const;

    // Whether the pointer, where it is, shows any pixel (XFixes' cursor
    // image); nothing when that cannot be asked.
    std::optional<bool> pointerShows() const;

private:
    pid_t pid_ = -1;
    pid_t windowManager_ = -1;
    std::string display_;
    std::string error_;
};

}  // namespace gourdfray::testing

// Xlib last: its macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

inline bool gourdfray::testing::XServer::askToClose(const std::string& window) const {
    ::Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = ::Window(std::stoul(window));
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, e.xclient.window, False, NoEventMask, &e) != 0;
    XCloseDisplay(d);
    return sent;
}

inline bool gourdfray::testing::XServer::managesWindows(std::chrono::seconds limit) const {
    ::Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    const ::Window root = DefaultRootWindow(d);
    const ::Window probe = XCreateSimpleWindow(d, root, 0, 0, 16, 16, 0, 0, 0);
    // Told when the probe is taken in (reparented) or mapped.
    XSelectInput(d, probe, StructureNotifyMask);
    const auto until = std::chrono::steady_clock::now() + limit;
    auto nextRequest = std::chrono::steady_clock::now();
    bool framed = false;
    while (!framed && std::chrono::steady_clock::now() < until) {
        // A request made while the manager was still starting is lost: ask
        // again now and then until one is heard.
        if (std::chrono::steady_clock::now() >= nextRequest) {
            XMapWindow(d, probe);
            nextRequest = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        }
        XFlush(d);
        // Until the server says something of the probe, or the next request is due.
        if (XPending(d) == 0) {
            const auto due = std::min(nextRequest, until) - std::chrono::steady_clock::now();
            pollfd connection{ConnectionNumber(d), POLLIN, 0};
            ::poll(&connection, 1, int(std::max<std::int64_t>(
                                       std::chrono::ceil<std::chrono::milliseconds>(due).count(), 0)));
        }
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
        }
        ::Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, probe, &rootOut, &parent, &children, &count)) {
            if (children) XFree(children);
            XWindowAttributes a{};
            framed = parent != root && XGetWindowAttributes(d, probe, &a) && a.map_state == IsViewable;
        }
    }
    XDestroyWindow(d, probe);
    XCloseDisplay(d);
    return framed;
}

inline std::optional<bool> gourdfray::testing::XServer::pointerShows() const {
    ::Display* d = XOpenDisplay(display_.c_str());
    if (!d) return std::nullopt;
    std::optional<bool> shows;
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
        shows = false;
        for (int i = 0; i < int(image->width) * int(image->height); ++i)
            if (image->pixels[i] >> 24) shows = true;  // ARGB: any alpha
        XFree(image);
    }
    XCloseDisplay(d);
    return shows;
}

namespace gourdfray::testing {

// A window manager that takes every request to map a window and lets it go,
// as Openbox does while it is still starting: no window ever shows.
class MapRequestSwallower {
public:
    explicit MapRequestSwallower(const XServer& x) : display_(XOpenDisplay(x.display().c_str())) {
        if (!display_) return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
        XSync(display_, False);
    }
    ~MapRequestSwallower() {
        if (display_) XCloseDisplay(display_);
    }
    MapRequestSwallower(const MapRequestSwallower&) = delete;
    MapRequestSwallower& operator=(const MapRequestSwallower&) = delete;
    bool holding() const { return display_ != nullptr; }

private:
    ::Display* display_;
};

}  // namespace gourdfray::testing

#undef None
