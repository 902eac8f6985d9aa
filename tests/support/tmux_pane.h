// A real terminal for a test: one tmux pane ("game") on a tmux server of the
// test's own, running a command in a folder of the test's own. The server and
// its socket go with it; so does the folder, unless the test failed, when
// it is kept to be looked at.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "support/shell.h"

namespace gourdfray::testing {

class TmuxPane {
public:
    // `command` is run by sh in the folder, in a pane of columns x rows.
    // `name` tells this test's servers and folders from any other's.
    TmuxPane(const std::string& name, const std::string& command, int columns = 80, int rows = 25)
        : socket_("gourdfray-" + std::to_string(::getpid()) + "-" + name) {
        std::string folder = (std::filesystem::temp_directory_path() / (socket_ + "-XXXXXX")).string();
        if (!::mkdtemp(folder.data())) return;
        dir_ = folder;
        std::ofstream(dir_ / "tmux.conf") << "set -g status off\nset -g default-terminal tmux-256color\n";
        int status = -1;
        tmux("-f " + shellQuoted((dir_ / "tmux.conf").string()) + " new-session -d -s game -c " +
                 shellQuoted(dir_.string()) + " -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                 shellQuoted(command),
             &status);
        started_ = status == 0;
        socketPath_ = display("#{socket_path}");
        if (!socketPath_.empty()) socketPath_.pop_back();  // the line's end
    }
    ~TmuxPane() {
        tmux("kill-server");
        std::error_code ignored;
        if (!socketPath_.empty()) std::filesystem::remove(socketPath_, ignored);  // tmux leaves it behind
        if (!dir_.empty() && !::testing::Test::HasFailure()) std::filesystem::remove_all(dir_, ignored);
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool started() const { return started_; }
    const std::filesystem::path& dir() const { return dir_; }

    std::string tmux(const std::string& args, int* status = nullptr) const {
        return shell("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " " + args + " 2>/dev/null", status);
    }
    std::string display(const std::string& format) const { return tmux("display -p -t game " + shellQuoted(format)); }
    // The pane's text, and with its colours and attributes as escapes.
    std::string text() const { return tmux("capture-pane -p -N -t game"); }
    std::string capture() const { return tmux("capture-pane -p -e -N -t game"); }
    bool showing(const std::string& s) const { return text().find(s) != std::string::npos; }
    bool cursorShown() const { return display("#{cursor_flag}") == "1\n"; }

    // Keys by tmux's names ("Enter", "C-c"), and text typed as it stands.
    void send(const std::string& keys) const { tmux("send-keys -t game " + keys); }
    void type(const std::string& text) const { tmux("send-keys -t game -l " + shellQuoted(text)); }

    std::string file(const std::string& name) const { return readFile(dir_ / name); }
    // A command that writes its status to `status` has ended.
    bool ended() const {
        std::error_code none;
        return std::filesystem::file_size(dir_ / "status", none) > 0 && !none;
    }
    // The game's process: the child of the pane's shell.
    pid_t gamePid() const { return childOf(std::atoi(display("#{pane_pid}").c_str())); }

private:
    std::string socket_, socketPath_;
    std::filesystem::path dir_;
    bool started_ = false;
};

}  // namespace gourdfray::testing
