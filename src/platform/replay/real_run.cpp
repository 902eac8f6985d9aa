#include "platform/replay/real_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/exit_status.h"
#include "platform/headless/dump.h"
#include "platform/headless/headless.h"
#include "platform/headless/key_script.h"
#include "platform/replay/game_time.h"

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

// A game played on the front end's keyboard, on the game's clock; with a
// file, written down as it goes as a key script that replays it.
class PlayedRun final : public RealRun, Display {
public:
    PlayedRun(TimeSource& steady, std::FILE* file, std::string path)
        : clock_(steady, steady.timeOfDayHundredths()), file_(file), path_(std::move(path)) {
        if (!file_) return;
        clock_.onScreenInstant = [this](Ticks at) { write("{Shown " + secondsText(at) + "}"); };
        // No line end before the first key: in a script it would be Enter.
        write("{# gourdfray " GOURDFRAY_VERSION " recording; gourdfray --headless --keys FILE replays it}{Start " +
              timeOfDayText(clock_.startHundredths()) + "}");
        flush();
    }
    ~PlayedRun() override {
        if (file_) std::fclose(file_);
    }

    TimeSource& time() override { return clock_; }
    Host host(KeyQueue& keyboard, Display& screen, SoundOutput* sound) override {
        keyboard_ = &keyboard;
        keys_.keyboard = &keyboard;
        screen_ = &screen;
        return {&keys_, &clock_, this, sound};
    }
    std::optional<int> finish(std::ostream& err) override {
        if (!file_) return std::nullopt;
        flush();
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (failure_.empty() && !closed) failure_ = std::strerror(errno);
        if (failure_.empty()) return std::nullopt;
        err << "gourdfray: writing " << path_ << " failed: " << failure_ << "; the recording stops there\n";
        return exitStatusBadInput;
    }

    std::optional<Key> takeKey() {
        std::optional<Key> k = keyboard_->nextKey();
        if (!k) return k;
        const Ticks at = clock_.keyTaken();
        if (file_) {
            // Break from a real keyboard is acted on at once: the replay does so too.
            write("{At " + secondsText(at) + "}" + (k->name == KeyName::Break ? "{KeyboardBreak}" : scriptTextOf(*k)));
            // Key by key on the disk: a game ended by a signal keeps its keys.
            flush();
        }
        return k;
    }

    void waiting(WaitKind kind) override {
        screen_->waiting(kind);
        if (!file_ || kind == WaitKind::End) return;
        char check[20];
        std::snprintf(check, sizeof check, "{Check %08X}", screenDigest(snapshotConsole()));
        write(check);
        // On the disk while the game waits: whoever watches the file sees the wait.
        flush();
    }
    void beforeScroll() override {
        screen_->beforeScroll();
        clock_.screenShown();
    }
    void bell() override { screen_->bell(); }

private:
    void write(const std::string& text) {
        if (!file_ || !failure_.empty()) return;
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failure_ = std::strerror(errno);
    }
    void flush() {
        if (file_ && failure_.empty() && std::fflush(file_) != 0) failure_ = std::strerror(errno);
    }

    GameTime clock_;
    std::FILE* file_;
    std::string path_;
    std::string failure_;
    KeyQueue* keyboard_ = nullptr;
    Display* screen_ = nullptr;
    KeysOf<PlayedRun> keys_{*this};
};

// A recording played again at its own pace: the game runs on the script's
// virtual time, exactly as headless, and every instant of it is waited for
// on the steady clock.
class ReplayRun final : public RealRun, TimeSource, Display {
public:
    ReplayRun(RealTime& steady, KeyScript script, std::string path)
        : steady_(steady), script_(std::move(script)), path_(std::move(path)), keys_(script_, virtual_) {}

    TimeSource& time() override { return *this; }
    Host host(KeyQueue& keyboard, Display& screen, SoundOutput* sound) override {
        keyboard_ = &keyboard;
        keysOut_.keyboard = &keyboard;
        screen_ = &screen;
        return {&keysOut_, this, this, sound};
    }
    std::optional<int> finish(std::ostream& err) override {
        if (keys_.firstMismatch())
            err << "gourdfray: " << checksMessage(path_, {keys_.firstMismatch(), keys_.mismatches()}) << "\n";
        return std::nullopt;
    }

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
        keys_.screenScrolling();
    }
    void bell() override { screen_->bell(); }

private:
    // Until the steady clock reaches `t` (-1: for ever), dropping the keys
    // typed meanwhile; Ctrl+C ends the program there as the game's own end
    // does.
    void waitUntil(Ticks t) {
        do {
            const auto deadline = t < 0 ? RealTime::Clock::now() + std::chrono::hours(1) : steady_.toTimePoint(t);
            while (const std::optional<Key> k = keyboard_->nextKeyBy(deadline))
                if (*k == Key::character(3) || k->name == KeyName::Break) endProgram();
        } while (t < 0);
    }

    RealTime& steady_;
    KeyScript script_;
    std::string path_;
    VirtualTime virtual_;
    ScriptKeys keys_;
    KeyQueue* keyboard_ = nullptr;
    Display* screen_ = nullptr;
    KeysOf<ReplayRun> keysOut_{*this};
};

}  // namespace

std::unique_ptr<RealRun> RealRun::open(const Options& options, RealTime& steady, std::string& error) {
    if (!options.replayFile.empty()) {
        std::optional<KeyScript> script = loadKeyScript(options.replayFile, error, "the recording");
        if (!script) return nullptr;
        return std::make_unique<ReplayRun>(steady, std::move(*script), options.replayFile);
    }
    if (options.recordFile.empty()) return std::make_unique<PlayedRun>(steady, nullptr, "");
    return recordGame(options.recordFile, steady, error);
}

std::unique_ptr<RealRun> recordGame(const std::string& path, TimeSource& steady, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "we");
    if (!file) {
        error = "cannot write the recording " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<PlayedRun>(steady, file, path);
}

}  // namespace gourdfray
