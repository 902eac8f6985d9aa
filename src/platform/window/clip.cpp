/*
 * Makes a video of play by replaying it, not by capturing frames. The first toggle() only stores
 * the time in from_; the second writes the game's recording to a temporary script and spawns
 * program_ headless on it, with the two times as the video's bounds. From then on child_ holds the
 * process, and finished() has to be polled until it collects the child, deletes the temporary
 * files and returns the notice. from_ being set means recording, child_ above 0 means the video is
 * being made.
 */
#include "platform/window/clip.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/recording/script_text.h"
#include "platform/window/screenshot.h"

extern char** environ;

namespace gourdfray {

ClipRecorder::ClipRecorder(const Options& options, std::string program, std::string folder)
    : options_(options), program_(std::move(program)), folder_(std::move(folder)) {}

ClipRecorder::~ClipRecorder() {
    // The clip is finished by its own process, also after the game has ended.
    if (!script_.empty() && child_ <= 0) ::unlink(script_.c_str());
}

std::string ClipRecorder::toggle(Ticks now, const std::string& recording) {
    if (recording.empty()) return "no clip of a replay: make one with --headless --keys FILE --video FILE";
    if (!from_) {
        // One child at a time: script_, messages_ and clip_ hold the names of a single run.
        if (making()) return "a clip is still being made";
        from_ = now;
        return "recording a clip; Ctrl+Alt+F5 or Ctrl+Shift+F5 ends it";
    }
    // At least one tick long, so the end lies after the start: presses both at 100 give 100 to
    // 101.
    const Ticks from = *from_, to = std::max(now, from + 1);
    // Reset before anything can fail, so after an error the next press starts a new clip.
    from_.reset();

    // The game up to now, its time moved on to the end of the clip.
    // Where the user keeps temporary files; /tmp when TMPDIR does not say.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = folder + (folder.back() == '/' ? "" : "/") + "gourdfray-clip-XXXXXX";
    // mkstemp creates the file and puts its real name in place of the X's, in pattern itself.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return std::string("no clip: ") + std::strerror(errno);
    const std::string script = recording + "{At " + secondsText(wholeMillisecondAtOrBefore(to)) + "}";
    const bool written = ::write(fd, script.data(), script.size()) == ssize_t(script.size());
    ::close(fd);
    script_ = pattern;
    if (!written) return "no clip: the recording could not be written to " + folder;
    messages_ = script_ + ".err";
    clip_ = screenshotPath(folder_, std::time(nullptr), ".mp4");

    std::vector<std::string> args = {program_, "--headless", "--keys", script_, "--dump", "/dev/null",
                                     "--video", clip_, "--video-from", secondsText(wholeMillisecondAtOrBefore(from)),
                                     "--video-to", secondsText(wholeMillisecondAtOrBefore(to)),
                                     "--volume", std::to_string(options_.volume)};
    if (options_.squarePixels) args.push_back("--square-pixels");
    if (options_.fastBanner) args.push_back("--fast-banner");
    if (!options_.fontFile.empty()) args.insert(args.end(), {"--font", options_.fontFile});
    // argv points into the strings of args, so args must not change from here until the spawn; the
    // null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // What the child says on stderr lands in this file, where finished() looks for the reason of a
    // failure.
    posix_spawn_file_actions_addopen(&actions, 2, messages_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The game's signals stay the game's: the clip is made to the end.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    // A spawned process inherits the signal mask, so it gets an empty one; a process group of its
    // own keeps a Ctrl+C in the terminal from reaching it.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int e = posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number and need not set errno.
    if (e != 0) return std::string("no clip: ") + std::strerror(e);
    child_ = pid;
    // The game's own frames and sound come first.
    ::setpriority(PRIO_PROCESS, id_t(pid), 10);
    return "making the clip";
}

std::optional<std::string> ClipRecorder::finished() {
    if (child_ <= 0) return std::nullopt;
    int status = 0;
    // WNOHANG makes this a poll: 0 means the child still runs. The exit status is not looked at;
    // the messages and the clip file decide the result.
    const pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == 0) return std::nullopt;
    child_ = -1;
    ::unlink(script_.c_str());
    script_.clear();
    std::ifstream in(messages_);
    std::string line, videoLine;
    // The game waiting for a key at the clip's end is no fault; the video's own line is.
    while (std::getline(in, line))
        if (line.find("video") != std::string::npos) videoLine = line;
    ::unlink(messages_.c_str());
    struct stat st{};
    if (videoLine.empty() && ::stat(clip_.c_str(), &st) == 0) return "clip saved: " + clip_;
    if (videoLine.rfind("gourdfray: ", 0) == 0) videoLine = videoLine.substr(11);
    return "no clip: " + (videoLine.empty() ? std::string("it could not be made") : videoLine);
}

std::string videosFolder(const char* (*variable)(const char*)) {
    return userFolder("XDG_VIDEOS_DIR", "Videos", variable);
}

}  // namespace gourdfray
