/*
 * Plays a key script on virtual time and turns it into a dump and, on request, sound, pictures, a
 * video and a new recording. runHeadless parses the script and checks the output names before it
 * opens any output, then has playHeadless install a host made of script keys, clock, display and
 * sound for the game to run on. One VirtualTime is shared by all that needs the time. Once the
 * game has ended, the outputs are finished and closed before the exit status is settled, since a
 * late write failure can still change it. runShare uses the same reading and parsing to print a
 * link.
 */
#include "platform/headless/headless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/sound.h"
#include "game/game_state.h"
#include "platform/audio/audio.h"
#include "platform/exit_status.h"
#include "platform/file_clash.h"
#include "platform/headless/dump.h"
#include "platform/outside_ending.h"
#include "platform/recording/recording_file.h"
#include "platform/recording/script_text.h"
#include "platform/output_check.h"
#include "platform/system/system.h"
#include "platform/picture/png_screens.h"
#include "platform/picture/vga_font.h"
#include "platform/recording/script_parser.h"
#include "platform/recording/script_text.h"
#include "platform/recording/share_link.h"
#include "platform/video/video_run.h"

namespace gourdfray {

namespace {

// A script larger than largestScriptBytes (recording_file.h) is surely not
// a key script (say /dev/zero): no recording is written larger.
constexpr std::size_t readBytes = 64 << 10;

// Every half second after the first two: how much of the script the video
// has come through (by its keys), and how many times faster than it plays.
std::function<void(Ticks, std::int64_t)> videoProgress(const std::string& name, const KeyScript& script) {
    // Counts the script's keys once beforehand, as the share done is keys taken over keys in all.
    std::int64_t keys = 0;
    std::size_t offset = 0, next = 0;
    while (const std::optional<ScriptItem> item = script.at(offset, next)) {
        keys += item->kind == ScriptItem::Kind::Key;
        offset = next;
    }
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    // Mutable because the copy of `last` inside the function moves on with each line shown.
    return [=](Ticks at, std::int64_t taken) mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - start < std::chrono::seconds(2) || now - last < std::chrono::milliseconds(500)) return;
        last = now;
        // With 30 s of video made after 6 s of work, the line says 5.0 times as fast. The two
        // second wait above also keeps `took` away from zero.
        const double made = double(at) / ticksPerSecond, took = std::chrono::duration<double>(now - start).count();
        char line[160];
        // The share stops at 99% because the video is not finished when its last key is taken, and
        // a script without keys shows 0 instead of dividing by zero. The line starts with a
        // carriage return and clears what is left of a longer one before it.
        std::snprintf(line, sizeof line, "\rgourdfray: %s: %.0f%% (%.1f s made, %.1f times as fast as it plays)\033[K",
                      name.c_str(), keys > 0 ? std::min(99.0, 100.0 * double(taken) / double(keys)) : 0.0, made, made / took);
        std::cerr << line << std::flush;
    };
}

// A script named by a link (or its fragment) where no file has that name.
bool namesLink(const std::string& path) {
    // An existing file wins over a link of the same spelling, and "-" is standard input in any
    // case.
    return path != "-" && looksLikeLink(path) && !identityOfPath(path);
}

std::string scriptName(const std::string& path) {
    return path == "-" ? "standard input" : namesLink(path) ? "the link" : path;
}

// The whole script, read before the game starts; nothing on a failure, with
// `error` saying why. Room for the largest script is asked for at once: the
// pages not filled cost nothing, and the text is never moved.
std::optional<std::string> readScript(const std::string& path, std::string& error) {
    // `error` must come in empty: it is what tells a failed read from a good one at the end.
    // Standard input is left open, other descriptors are closed here.
    const int fd = path == "-" ? STDIN_FILENO : openForReading(path);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    // One block beyond the limit is enough: the loop goes on only while the text is within the
    // limit, so it grows by at most readBytes past it.
    text.reserve(largestScriptBytes + readBytes);
    for (;;) {
        const std::size_t had = text.size();
        text.resize(had + readBytes);
        const ssize_t n = ::read(fd, text.data() + had, readBytes);
        // Kept at once, since the resize that follows may change errno.
        const int readError = errno;
        // Shrinks the text to what really arrived; a failed read counts as nothing, so that a
        // retry after EINTR starts at the same place.
        text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && readError == EINTR) continue;
        if (n < 0) error = std::strerror(readError);
        if (n <= 0) break;
        // A script of exactly the limit is taken; a single byte more is refused.
        if (text.size() > largestScriptBytes) {
            error = "larger than 16 MiB";
            break;
        }
    }
    if (fd != STDIN_FILENO) ::close(fd);
    if (!error.empty()) return std::nullopt;
    return text;
}

}  // namespace

int playHeadless(const KeyScript& script, std::int32_t startHundredths, std::ostream& dump,
                 SoundOutput* sound, void (*game)(), ScriptChecks* checks) {
    VirtualTime time(startHundredths);
    return playHeadless(script, time, dump, sound, game, checks);
}

int playHeadless(const KeyScript& script, VirtualTime& time, std::ostream& dump,
                 SoundOutput* sound, void (*game)(), ScriptChecks* checks,
                 const std::function<bool(const ConsoleState&, int)>& alsoShow, std::string* ranOut,
                 const std::function<void(const std::string&)>& rewrite,
                 const std::function<Host(const Host&)>& watch) {
    // Console, sound and game state are global, so they are set back here; otherwise a second run
    // in one process would start from the first one's state.
    resetConsole();
    resetSound();
    gameState = GameState{};
    ScriptKeys keys(script, time);
    keys.rewrite = rewrite;
    keys.armPlaces();
    DumpDisplay display(dump, time, &keys);
    display.alsoShow(alsoShow);
    HeardSound heard(keys.digest(), sound);
    // The host holds pointers to locals of this function, which is why an empty one is installed
    // again before returning.
    const Host plain{&keys, &time, &display, &heard};
    installHost(watch ? watch(plain) : plain);

    // A fault is assumed until ProgramEnd says otherwise, so a game that returns and one that
    // throws another exception both end with this status.
    int status = exitStatusFault;
    std::string fault;
    try {
        game();
        fault = "the game returned, which it never does";
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const std::exception& e) {
        fault = e.what();
    }
    // endProgram has silenced the speaker already; a script that ran out or
    // a fault stops it here, at the same instant of the time line.
    if (status != exitStatusEnded) stopSound();
    // Goes through the installed host and not `display` directly, so that whatever `watch` put in
    // between hears of the end too.
    host().display->waiting(WaitKind::End);
    dump.flush();
    // A recording that ends where the recorded game ended is no surprise and gets no line. The
    // unanswered wait is not dumped: after three dumped waits, the fourth finds no key left and
    // the end screen becomes number 4.
    if (ranOut && status == exitStatusScriptUsedUp && !keys.endedAsRecorded())
        *ranOut = std::string("the key script ran out while the game waited for ") +
                  (display.lastWait() == WaitKind::Line ? "a line" : "a key") + " at screen " +
                  std::to_string(display.screensWritten()) + " of the dump (the end screen)";
    installHost({});
    if (checks) *checks = {keys.firstMismatch(), keys.mismatches()};
    if (!fault.empty()) std::cerr << "gourdfray: " << fault << "\n";
    return status;
}

std::optional<std::string> readRecordingText(const std::string& path, std::string& error, const char* what) {
    if (namesLink(path)) {
        std::optional<std::string> text = recordingFromLink(path, error, largestScriptBytes);
        if (!text) error = std::string("cannot read ") + what + " in the link: " + error;
        return text;
    }
    std::optional<std::string> text = readScript(path, error);
    if (!text) error = std::string("cannot read ") + what + " " + scriptName(path) + ": " + error;
    return text;
}

std::optional<KeyScript> loadKeyScript(const std::string& path, std::string& error, const char* what) {
    // The text goes once it is parsed: the game plays from the packed script.
    const std::optional<std::string> text = readRecordingText(path, error, what);
    if (!text) return std::nullopt;
    ScriptError scriptError;
    std::optional<KeyScript> script = parseKeyScript(*text, scriptError);
    if (!script)
        error = scriptName(path) + ":" + std::to_string(scriptError.line) + ":" + std::to_string(scriptError.column) +
                ": " + scriptError.what;
    return script;
}

// The parsed script is thrown away, as parsing serves only to refuse a bad recording; the link is
// made from the text as it was read.
int runShare(const Options& options) {
    std::string error;
    const std::optional<std::string> text = readRecordingText(options.shareFile, error, "the recording");
    ScriptError scriptError;
    if (text && !parseKeyScript(*text, scriptError))
        error = scriptName(options.shareFile) + ":" + std::to_string(scriptError.line) + ":" +
                std::to_string(scriptError.column) + ": " + scriptError.what;
    if (!text || !error.empty()) {
        std::cerr << "gourdfray: " << error << "\n";
        return exitStatusBadInput;
    }
    std::cout << shareLink(options.shareBase, *text) << "\n" << std::flush;
    // The flush before this brings out a full disk or a closed pipe, which buffered output would
    // hide until exit.
    if (!std::cout) {
        std::cerr << "gourdfray: writing the link to standard output failed\n";
        return exitStatusBadInput;
    }
    return exitStatusEnded;
}

// Gives the place of the first mismatch but the count of all: "1 check differs", "3 checks
// differ". The message leaves the exit status as it is.
std::string checksMessage(const std::string& path, const ScriptChecks& checks) {
    if (!checks.first) return {};
    return scriptName(path) + ":" + std::to_string(checks.first->line) + ":" + std::to_string(checks.first->column) +
           ": the screen or the sound before it is not the one recorded here (" + std::to_string(checks.failed) +
           (checks.failed == 1 ? " check differs" : " checks differ") + "); the game went on as the script says";
}

int runHeadless(const Options& options) {
    // A signal sent from outside ends the game at its next wait and the run
    // closes every output as at any ending (outside_ending.h); before the
    // game starts there is nothing to close and it ends the program at once.
    OutsideEnding ending;
    // Atomic because the signal route reads it while the run sets it.
    std::atomic<bool> playing{false};
    routeSignals([&](int signal) {
        endBySignalLater(signal);
        if (!playing) endIfSignalled();
        // The usual shell convention: signal 2 gives status 130, signal 15 gives 143.
        ending.ask(128 + signal);
    });
    // The route refers to `ending` and `playing`. Declared after them, this is destroyed before
    // them, so on every return the route is gone while both still exist.
    struct Unroute {
        ~Unroute() { routeSignals({}); }
    } unroute;
    std::string error;
    const std::optional<KeyScript> script = loadKeyScript(options.keysFile, error);
    if (!script) {
        std::cerr << "gourdfray: " << error << "\n";
        return exitStatusBadInput;
    }
    // Must come before any output is opened, or two names for one file would write over each
    // other, or over the script.
    if (const std::string clash = findFileClash(options); !clash.empty()) {
        std::cerr << clash << "\n";
        return exitStatusBadInput;
    }
    if (const std::string unwritable = findUnwritableOutput(options); !unwritable.empty()) {
        std::cerr << unwritable << "\n";
        return exitStatusBadInput;
    }

    if (!options.videoFile.empty()) {
        // A still screen costs frames: a script whose own time alone takes
        // the clip past the longest a video holds is refused before anything.
        const Ticks from = options.videoFromTicks.value_or(0);
        // The clip ends at the script's own end or at --video-to, whichever is earlier. A script
        // of 90 minutes with --video-from at 60 minutes counts as 30 minutes.
        const Ticks to = std::min(scriptTimeOf(*script), options.videoToTicks.value_or(std::numeric_limits<Ticks>::max()));
        if (to - from > longestVideoSeconds * ticksPerSecond) {
            std::cerr << "gourdfray: the video would run past " << longestVideoSeconds / 3600
                      << " hour, the longest one holds: the key script's pauses and instants alone take it to "
                      << secondsText(to - from) << " s (--video-from and --video-to make a part of it)\n";
            return exitStatusBadInput;
        }
    }

    std::unique_ptr<PngScreens> pngs;
    if (!options.pngDir.empty()) {
        pngs = PngScreens::open(options.pngDir, options.fontFile, error, options.maxOutputBytes);
        if (!pngs) {
            std::cerr << "gourdfray: " << error << "\n";
            return exitStatusBadInput;
        }
    }

    // The video's file is opened before anything runs, so that a name that
    // cannot be written is told at once.
    std::optional<VgaFont> videoFont;
    std::unique_ptr<VideoFile> video;
    if (!options.videoFile.empty()) {
        videoFont = loadChosenFont(options.fontFile, error);
        VideoSettings settings;
        settings.squarePixels = options.squarePixels;
        settings.height = options.videoHeight;
        settings.framesPerSecond = options.videoFps;
        settings.quality = static_cast<VideoQuality>(options.videoQuality);
        settings.maxBytes = options.maxOutputBytes;
        // If the font could not be loaded, `video` stays null and `error` holds the font's reason,
        // so one test covers both failures.
        if (videoFont) video = openVideoFile(options.videoFile, settings, error);
        if (!video) {
            std::cerr << "gourdfray: " << error << "\n";
            return exitStatusBadInput;
        }
    }

    // --record: the script written again as it plays, its checks made anew.
    std::unique_ptr<RecordingFile> record;
    // Stays empty without --record, and playHeadless gets it that way.
    std::function<void(const std::string&)> rewrite;
    if (!options.recordFile.empty()) {
        const int recordFd = openForWriting(options.recordFile);
        if (recordFd < 0) {
            std::cerr << "gourdfray: cannot write the recording " << options.recordFile << ": " << std::strerror(errno)
                      << "\n";
            return exitStatusBadInput;
        }
        record = std::make_unique<RecordingFile>(recordFd);
        rewrite = [&](const std::string& text) { record->write(text); };
        // Written before the game starts, so that it heads the recording. The start is chosen as
        // for the clock below, the script's own before the option's, or the replay would begin at
        // another time of day.
        rewrite("{# gourdfray " GOURDFRAY_VERSION " recording, its checks made anew by a headless run}{Start " +
                timeOfDayText(script->startHundredths.value_or(options.startHundredths)) + "}");
    }

    const bool toStandardOutput = options.dumpFile.empty() || options.dumpFile == "-";
    const std::string dumpName = toStandardOutput ? std::string("standard output") : options.dumpFile;
    int fd = STDOUT_FILENO;
    if (!toStandardOutput) {
        fd = openForWriting(options.dumpFile);
        if (fd < 0) {
            std::cerr << "gourdfray: cannot write the dump file " << options.dumpFile << ": "
                      << std::strerror(errno) << "\n";
            return exitStatusBadInput;
        }
    }
    // These outlive the block below: the sink is gone by the time its results are reported, after
    // the dump has been closed.
    int status;
    std::string ranOut;
    int dumpError;
    bool dumpFull;
    int dumpScreens;
    RecordingFaults faults;
    {
        DumpSink sink(fd, isNullDevice(fd) ? UINT64_MAX : options.maxOutputBytes);
        std::ostream dump(&sink);

        VirtualTime time(script->startHundredths.value_or(options.startHundredths));
        // A recording that fails is told at once; the game goes on without it.
        faults.report = [](const std::string& line) { std::cerr << line << std::endl; };
        // Null has two meanings: with an empty `error` no sound output was asked for, with a text
        // in it opening one failed.
        std::unique_ptr<SoundOutput> sound = openRecordings(options, time, error, &faults);
        if (!sound && !error.empty()) {
            std::cerr << "gourdfray: " << error << "\n";
            // Nothing has been put in the sink yet, so its destructor, which runs after this
            // close, has nothing to write to the descriptor.
            if (!toStandardOutput) ::close(fd);
            return exitStatusBadInput;
        }
        std::function<bool(const ConsoleState&, int)> alsoShow;
        if (pngs) alsoShow = [&](const ConsoleState& screen, int number) { return pngs->write(screen, number); };
        ScriptChecks checks;
        std::optional<VideoRecorder> recorder;
        std::function<Host(const Host&)> watch;
        if (video) {
            recorder.emplace(*video, *videoFont, time, options.volume, !options.fastBanner,
                             options.videoFromTicks.value_or(0),
                             options.videoToTicks.value_or(std::numeric_limits<Ticks>::max()));
            // A render that takes a while tells how far it is on a terminal.
            if (::isatty(STDERR_FILENO)) recorder->progress = videoProgress(options.videoFile, *script);
        }
        // `ending` is wrapped around the recorder's host, or around the plain one when there is no
        // video.
        watch = [&](const Host& plain) { return ending.wrap(recorder ? recorder->wrap(plain) : plain); };
        // From here a signal no longer ends the program at once but is left to `ending`, as there
        // are now outputs to close.
        playing = true;
        status = playHeadless(*script, time, dump, sound.get(), gameLoop, &checks, alsoShow, &ranOut, rewrite, watch);
        // Ended by a signal: the recording says where, as a real game's does.
        if (record && ending.asked())
            record->write(endedText(status, placesPassed() + (ending.endedAtScroll() ? 0 : 1), time.now()));
        if (recorder) {
            recorder->end();
            if (recorder->progress) std::cerr << "\r\033[K" << std::flush;
            // A video cut short by a signal is not kept: its hidden file goes.
            if (ending.asked()) video->abandon("the run was ended from outside");
            // After a signal the video was abandoned on purpose, so a failure to finish it is not
            // told. Otherwise the fault is only noted, and the remaining outputs are still closed
            // and reported before it decides the status.
            if (!video->finish(error) && !ending.asked()) {
                std::cerr << "gourdfray: " << error << "\n";
                faults.failed = true;
            }
        }
        if (checks.first) std::cerr << "gourdfray: " << checksMessage(options.keysFile, checks) << "\n";
        sound.reset();  // the WAV's last samples and sizes are written now
        // The last text must be out before the sink is asked how it fared, and its answers are
        // copied before it is destroyed.
        dump.flush();
        dumpError = sink.error();
        dumpFull = sink.full();
        dumpScreens = sink.wholeScreens();
    }
    // A close can bring a write error that came late. It stands before the test of dumpError so
    // that the file is closed in any case, while the earlier error is the one kept.
    if (!toStandardOutput && ::close(fd) != 0 && dumpError == 0) dumpError = errno;
    // From here the first failure found sets the status and ends the reporting. The tests are
    // needed even though a failed screen ends the game by itself: at the end screen nothing is
    // thrown, and `status` would still be the game's own.
    if (record) {
        record->close();
        if (!record->failure().empty()) {
            std::cerr << "gourdfray: writing " << options.recordFile << " failed: " << record->failure()
                      << "; the recording stops there\n";
            return exitStatusBadInput;
        }
        if (record->full()) {
            std::cerr << recordingFullText(options.recordFile) << "\n";
            return exitStatusBadInput;
        }
    }
    if (dumpFull) {
        std::cerr << "gourdfray: the dump to " << dumpName << " has reached --max-output "
                  << sizeText(options.maxOutputBytes) << "; the run stops here, the dump whole up to there\n";
        return exitStatusBadInput;
    }
    // Only told: the status for a script that ran out is already in `status`, and a dump or
    // picture failure below may still replace it.
    if (!ranOut.empty()) std::cerr << "gourdfray: " << ranOut << "\n";
    if (dumpError != 0) {
        // The dump was cut back when the write failed, so with four whole screens it says "after
        // screen 4, whole".
        std::cerr << "gourdfray: writing the dump to " << dumpName << " failed: " << std::strerror(dumpError)
                  << "; the dump stops "
                  << (dumpScreens == 0 ? std::string("before its first screen")
                                       : "after screen " + std::to_string(dumpScreens) + ", whole")
                  << "\n";
        return exitStatusBadInput;
    }
    // fullAt gives the number of the screen that no longer fitted, and zero while none has been
    // refused.
    if (pngs && pngs->fullAt()) {
        std::cerr << "gourdfray: the pictures in " << options.pngDir << " have reached --max-output "
                  << sizeText(options.maxOutputBytes) << " at screen " << pngs->fullAt()
                  << "; the run stops here, the pictures before it whole\n";
        return exitStatusBadInput;
    }
    if (pngs && !pngs->error().empty()) {
        std::cerr << "gourdfray: " << pngs->error() << "\n";
        return exitStatusBadInput;
    }
    // A failed sound recording or video did not stop the game, so it overrides the game's status
    // only here.
    return faults.failed ? exitStatusBadInput : status;
}

}  // namespace gourdfray
