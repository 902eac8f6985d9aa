#include "platform/replay/real_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "console/console.h"
#include "console/sound.h"
#include "platform/exit_status.h"
#include "platform/headless/dump.h"
#include "platform/headless/headless.h"
#include "platform/recording/script_keys.h"
#include "platform/recording/script_parser.h"
#include "platform/recording/script_text.h"
#include "platform/recording/recording_file.h"
#include "platform/replay/game_time.h"
#include "platform/system/system.h"

namespace gourdfray {

namespace {

// The key side of a run: its keys, and every wait told to the front end's
// keyboard too (the display hears of the waits on its own).
template <class Run>
class KeysOf final : public KeySource {
public:
    explicit KeysOf(Run& run) : run_(run) {}
    std::optional<Key> nextKey() override { return run_.takeKey(); }
    void waiting(WaitKind kind) override {
        if (keyboard) keyboard->waiting(kind);
    }
    KeyQueue* keyboard = nullptr;

private:
    Run& run_;
};

// Decimal digits into `out`, at least `least` of them; async-signal-safe.
char* putDigits(char* out, std::uint64_t v, int least = 1) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 || n < least);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// A game played on the front end's keyboard, on the game's clock; with a
// file, written down as it goes as a key script that replays it. Each piece
// goes to the file in one write as it happens, so that a game ended by a
// signal keeps all it did, and the signal's handler can add the ending.
class PlayedRun final : public RealRun, Display {
public:
    PlayedRun(TimeSource& steady, int fd, std::string path)
        : clock_(steady, steady.timeOfDayHundredths()), path_(std::move(path)) {
        if (fd >= 0) file_.emplace(fd);
        // Kept in memory whether or not a file is written, for the window's clips.
        clock_.onScreenInstant = [this](Ticks at) { write("{Shown " + secondsText(at) + "}"); };
        // No line end before the first key: in a script it would be Enter.
        write("{# gourdfray " GOURDFRAY_VERSION " recording; gourdfray --headless --keys FILE replays it}{Start " +
              timeOfDayText(clock_.startHundredths()) + "}");
    }

    TimeSource& time() override { return clock_; }
    Host host(KeyQueue& keyboard, Display& screen, SoundOutput* sound) override {
        keyboard_ = &keyboard;
        keys_.keyboard = &keyboard;
        screen_ = &screen;
        heard_.emplace(digest_, sound);
        return {&keys_, &clock_, this, &*heard_};
    }
    std::string recordedSoFar() const override {
        std::lock_guard lock(keptLock_);
        return kept_;
    }
    std::optional<int> finish(std::ostream& err) override {
        if (!file_) return std::nullopt;
        if (outsideStatus_ >= 0) {
            // Ended at a key, or in a sleep: before the place after the last
            // one passed; at a scroll, which comes before anything of its
            // print is drawn: before that print's own place.
            write(endedText(outsideStatus_, placesPassed() + (endedAtScroll_ ? 0 : 1), clock_.elapsed()));
        }
        sealed_ = true;
        file_->close();
        if (!file_->failure().empty())
            err << "gourdfray: writing " << path_ << " failed: " << file_->failure() << "; the recording stops there\n";
        else if (file_->full())
            err << recordingFullText(path_) << "\n";
        else
            return std::nullopt;
        return exitStatusBadInput;
    }
    void endedFromOutside(int status) override {
        int none = -1;
        outsideStatus_.compare_exchange_strong(none, status);
    }
    void endingBySignal(int signal) override {
        if (!file_ || file_->fd() < 0 || sealed_.exchange(true)) return;
        // A piece being written from another thread is let finish (the
        // handler on the writing thread itself waits a moment for nothing).
        for (int i = 0; i < 100 && writing_.load() > 0; ++i) pause(1);
        const Ticks at = clock_.elapsed();
        const std::uint64_t ns =
            std::uint64_t(at / ticksPerSecond) * 1'000'000'000 + std::uint64_t(at % ticksPerSecond) * 1'000'000'000 / ticksPerSecond;
        char text[96];
        char* p = text;
        for (const char* c = "{Ended "; *c; ++c) *p++ = *c;
        p = putDigits(p, static_cast<std::uint64_t>(128 + signal));
        *p++ = ' ';
        p = putDigits(p, placesPassed() + 1);
        *p++ = ' ';
        p = putDigits(p, ns / 1'000'000'000);
        *p++ = '.';
        p = putDigits(p, ns % 1'000'000'000, 9);
        *p++ = '}';
        [[maybe_unused]] const ssize_t n = ::write(file_->fd(), text, static_cast<std::size_t>(p - text));
    }

    std::optional<Key> takeKey() {
        std::optional<Key> k = keyboard_->nextKey();
        if (!k) return k;
        if (const int status = outsideStatus_.load(); status >= 0) {
            // The key that woke the wait is the front end's, not the player's.
            // The game ends now, not when the wait began: its time (and the
            // sound's record of it) goes on to this instant.
            clock_.keyTaken();
            stopSound();
            throw ProgramEnd{status};
        }
        const Ticks at = clock_.keyTaken();
        // Break from a real keyboard is acted on at once: the replay does so too.
        const bool breaking = k->name == KeyName::Break;
        if (breaking) breakKeyTaken_ = true;
        write("{At " + secondsText(at) + "}" + (breaking ? "{KeyboardBreak}" : scriptTextOf(*k)));
        return k;
    }

    void waiting(WaitKind kind) override {
        screen_->waiting(kind);
        if (kind == WaitKind::End) return;
        // A Break acted on in the middle of a show: where, and when.
        if (placeOfBreak() != 0 && !breakKeyTaken_ && !breakWritten_) {
            breakWritten_ = true;
            write(breakAtText(placeOfBreak(), clock_.elapsed()));
        }
        char check[20];
        std::snprintf(check, sizeof check, "{Check %08X}", digest_.take(snapshotConsole()));
        write(check);
    }
    void beforeScroll() override {
        try {
            screen_->beforeScroll();
        } catch (const ProgramEnd&) {
            endedAtScroll_ = true;
            throw;
        }
        clock_.screenShown();
    }
    void bell() override { screen_->bell(); }

private:
    void write(const std::string& text) {
        {
            std::lock_guard lock(keptLock_);
            kept_ += text;
        }
        if (!file_) return;
        ++writing_;
        if (!sealed_.load()) file_->write(text);
        --writing_;
    }

    GameTime clock_;
    mutable std::mutex keptLock_;
    std::string kept_;  // everything written, also with no file
    std::optional<RecordingFile> file_;  // --record's
    std::string path_;
    KeyQueue* keyboard_ = nullptr;
    Display* screen_ = nullptr;
    KeysOf<PlayedRun> keys_{*this};
    CheckDigest digest_;
    std::optional<HeardSound> heard_;
    bool breakKeyTaken_ = false, breakWritten_ = false, endedAtScroll_ = false;
    std::atomic<int> outsideStatus_{-1};
    // After the ending is written nothing more is; writes in flight, for
    // the signal's handler to let finish.
    std::atomic<bool> sealed_{false};
    std::atomic<int> writing_{0};
};

// A recording played again at its own pace: the game runs on the script's
// virtual time, exactly as headless, and every instant of it is waited for
// on the steady clock. The viewer's Break leaves at once, wherever the game
// is.
class ReplayRun final : public RealRun, TimeSource, Display {
public:
    ReplayRun(RealTime& steady, KeyScript script, std::string path)
        : steady_(steady), script_(std::move(script)), path_(std::move(path)), keys_(script_, virtual_) {
        keys_.onEnding = [this] { waitUntil(virtual_.now()); };
    }

    TimeSource& time() override { return *this; }
    Host host(KeyQueue& keyboard, Display& screen, SoundOutput* sound) override {
        keyboard.onlyWatchForBreak([this] { leave(exitStatusEnded); });
        keysOut_.keyboard = &keyboard;
        screen_ = &screen;
        heard_.emplace(keys_.digest(), sound);
        keys_.armPlaces();
        return {&keysOut_, this, this, &*heard_};
    }
    std::optional<int> finish(std::ostream& err) override {
        if (keys_.firstMismatch())
            err << "gourdfray: " << checksMessage(path_, {keys_.firstMismatch(), keys_.mismatches()}) << "\n";
        return std::nullopt;
    }
    // The viewer closed the window: the replay ends at once, as at Break.
    void endedFromOutside(int status) override { leave(status); }
    void endingBySignal(int) override {}

    std::optional<Key> takeKey() {
        std::optional<Key> k = keys_.nextKey();
        // At the recording's end the last screen stays until Ctrl+C.
        waitUntil(k ? virtual_.now() : Ticks{-1});
        return k;
    }

    Ticks now() override { return virtual_.now(); }
    void sleepUntil(Ticks t) override {
        virtual_.sleepUntil(t);
        waitUntil(virtual_.now());
    }
    std::int32_t timeOfDayHundredths() override { return virtual_.timeOfDayHundredths(); }

    void waiting(WaitKind kind) override {
        screen_->waiting(kind);
        if (kind != WaitKind::End) keys_.screenWaited(snapshotConsole());
    }
    void beforeScroll() override {
        screen_->beforeScroll();
        leaveIfAsked();
        keys_.screenScrolling();
    }
    void bell() override { screen_->bell(); }

private:
    // Until the steady clock reaches `t` (-1: for ever), or the viewer
    // leaves: then the program ends there, silent, as the game's own end
    // does.
    void waitUntil(Ticks t) {
        {
            std::unique_lock lock(mutex_);
            if (t < 0) changed_.wait(lock, [&] { return left_; });
            else changed_.wait_until(lock, steady_.toTimePoint(t), [&] { return left_; });
        }
        leaveIfAsked();
    }
    void leave(int status) {
        {
            std::lock_guard lock(mutex_);
            if (!left_) leftWith_ = status;
            left_ = true;
        }
        changed_.notify_all();
    }
    void leaveIfAsked() {
        int status;
        {
            std::lock_guard lock(mutex_);
            if (!left_) return;
            status = leftWith_;
        }
        stopSound();
        throw ProgramEnd{status};
    }

    RealTime& steady_;
    KeyScript script_;
    std::string path_;
    VirtualTime virtual_;
    ScriptKeys keys_;
    Display* screen_ = nullptr;
    KeysOf<ReplayRun> keysOut_{*this};
    std::optional<HeardSound> heard_;
    std::mutex mutex_;
    bool left_ = false;
    int leftWith_ = exitStatusEnded;
    std::condition_variable changed_;
};

}  // namespace

std::unique_ptr<RealRun> RealRun::open(const Options& options, RealTime& steady, std::string& error) {
    if (!options.replayFile.empty()) {
        std::optional<KeyScript> script = loadKeyScript(options.replayFile, error, "the recording");
        if (!script) return nullptr;
        return std::make_unique<ReplayRun>(steady, std::move(*script), options.replayFile);
    }
    if (options.recordFile.empty()) return std::make_unique<PlayedRun>(steady, -1, "");
    return recordGame(options.recordFile, steady, error);
}

std::unique_ptr<RealRun> recordGame(const std::string& path, TimeSource& steady, std::string& error) {
    const int fd = openForWriting(path);
    if (fd < 0) {
        error = "cannot write the recording " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<PlayedRun>(steady, fd, path);
}

}  // namespace gourdfray
