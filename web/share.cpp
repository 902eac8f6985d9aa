#include "share.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/sound.h"
#include "platform/recording/check_digest.h"
#include "platform/recording/script_keys.h"
#include "platform/recording/script_parser.h"
#include "platform/recording/script_text.h"
#include "platform/recording/time_of_day.h"
#include "platform/replay/game_time.h"

extern "C" {
double gourdfray_page_now_ms();
void gourdfray_page_sleep_until(double ms, int changed);
}

namespace gourdfray {
namespace {

// How a replay ended, for the page's line (Playing: still, or as recorded).
enum class Outcome { Playing, RanOut, Left, Differs };

// The key side of a run: its keys from `take`, its waits told to `waits`
// (a key source and a display both hear of every wait).
template <class Run>
class KeysOf final : public KeySource {
public:
    KeysOf(Run& run, KeySource* waits) : run_(run), waits_(waits) {}
    std::optional<Key> nextKey() override { return run_.takeKey(); }
    void waiting(WaitKind kind) override {
        if (waits_) waits_->waiting(kind);
    }

private:
    Run& run_;
    KeySource* waits_;
};

Ticks pageNow() { return static_cast<Ticks>(gourdfray_page_now_ms() * (ticksPerSecond / 1000.0)); }

// The row the cursor stands on asks for the bean's name.
bool asksForName(const ConsoleState& screen) {
    if (screen.cursorRow < 1 || screen.cursorRow > screenRows) return false;
    std::string row;
    for (const Cell& c : screen.cells[std::size_t(screen.cursorRow - 1)]) row += char(c.glyph);
    return row.find("What is your bean's name") != std::string::npos;
}

// The game as it is played, written down as a key script that replays it.
class Recorder final : public Display {
public:
    explicit Recorder(const Host& plain)
        : plain_(plain), clock_(*plain.time, plain.time->timeOfDayHundredths()), heard_(digest_, plain.sound) {
        clock_.onScreenInstant = [this](Ticks at) { text += "{Shown " + secondsText(at) + "}"; };
        text = "{# gourdfray " GOURDFRAY_VERSION " recording; gourdfray --headless --keys FILE replays it}{Start " +
               timeOfDayText(clock_.startHundredths()) + "}";
    }
    Host host() { return {&keys_, &clock_, this, &heard_}; }

    std::optional<Key> takeKey() {
        std::optional<Key> k = plain_.keys->nextKey();
        if (!k) return k;
        const Ticks at = clock_.keyTaken();
        // Break from the page's keyboard is acted on at once: the replay does so too.
        const bool breaking = k->name == KeyName::Break;
        if (breaking) breakKeyTaken_ = true;
        text += "{At " + secondsText(at) + "}" + (breaking ? "{KeyboardBreak}" : scriptTextOf(*k));
        return k;
    }
    void waiting(WaitKind kind) override {
        const ConsoleState screen = snapshotConsole();
        // The name question again: a fight is over (told before the page hears of the wait).
        if (kind == WaitKind::Line && asksForName(screen) && ++nameQuestions_ > 1) ++fightsOver;
        plain_.display->waiting(kind);
        if (kind == WaitKind::End) return;
        if (placeOfBreak() != 0 && !breakKeyTaken_ && !breakWritten_) {
            breakWritten_ = true;
            text += breakAtText(placeOfBreak(), clock_.elapsed());
        }
        char check[20];
        std::snprintf(check, sizeof check, "{Check %08X}", digest_.take(screen));
        text += check;
    }
    int fightsOver = 0;
    void beforeScroll() override {
        plain_.display->beforeScroll();
        clock_.screenShown();
    }
    void bell() override { plain_.display->bell(); }

    std::string text;

private:
    Host plain_;
    KeysOf<Recorder> keys_{*this, plain_.keys};
    GameTime clock_;
    CheckDigest digest_;
    HeardSound heard_;
    bool breakKeyTaken_ = false, breakWritten_ = false;
    int nameQuestions_ = 0;
};

// A recording played again on its own virtual time, each instant of it
// waited for on the page's clock, as --replay does on the desktop. It stops
// at the first screen that is not the recorded one: never another fight.
class Replay final : public TimeSource, public Display {
public:
    Replay(KeyScript script, const Host& plain)
        : script_(std::move(script)), plain_(plain), keys_(script_, virtual_), heard_(keys_.digest(), plain.sound) {
        keys_.onEnding = [this] { waitUntil(virtual_.now()); };
    }
    Host host() {
        keys_.armPlaces();
        return {&keysOut_, this, this, &heard_};
    }

    std::optional<Key> takeKey() {
        std::optional<Key> k = keys_.nextKey();
        if (!k) end(Outcome::RanOut);
        waitUntil(virtual_.now());
        return k;
    }
    void waiting(WaitKind kind) override {
        plain_.display->waiting(kind);
        if (kind == WaitKind::End) return;
        keys_.screenWaited(snapshotConsole());
        if (keys_.mismatches() > 0) end(Outcome::Differs);
    }

    Ticks now() override { return virtual_.now(); }
    void sleepUntil(Ticks t) override {
        virtual_.sleepUntil(t);
        waitUntil(virtual_.now());
    }
    std::int32_t timeOfDayHundredths() override { return virtual_.timeOfDayHundredths(); }

    void beforeScroll() override {
        plain_.display->beforeScroll();
        leaveIfAsked();
        keys_.screenScrolling();
    }
    void bell() override { plain_.display->bell(); }
    void leave() { left_ = true; }
    Outcome outcome = Outcome::Playing;

private:
    [[noreturn]] void end(Outcome how) {
        outcome = how;
        stopSound();
        throw ProgramEnd{0};
    }
    void leaveIfAsked() {
        if (left_) end(Outcome::Left);
    }
    // Until the page's clock reaches `t`; the viewer may leave meanwhile.
    void waitUntil(Ticks t) {
        const double ms = double(t) * 1000.0 / double(ticksPerSecond);
        while (!left_ && pageNow() < t) gourdfray_page_sleep_until(std::min(ms, gourdfray_page_now_ms() + 250), 1);
        leaveIfAsked();
    }

    KeyScript script_;
    Host plain_;
    VirtualTime virtual_;
    ScriptKeys keys_;
    KeysOf<Replay> keysOut_{*this, nullptr};
    HeardSound heard_;
    bool left_ = false;
};

std::optional<KeyScript> replayScript;
std::string replayError;
std::optional<Recorder> recorder;
std::optional<Replay> replay;

}  // namespace

Host sharedHost(const Host& plain) {
    if (replayScript) {
        replay.emplace(std::move(*replayScript), plain);
        replayScript.reset();
        return replay->host();
    }
    recorder.emplace(plain);
    return recorder->host();
}

bool replayTakesKey(const DomKey& key, int& use) {
    if (!replay || replay->outcome != Outcome::Playing) return false;
    use = 4;
    if (key.use == DomKeyUse::FullScreen) use = 2;
    if (key.use == DomKeyUse::Game && key.key.name == KeyName::Break) {
        replay->leave();
        use = 3;
    }
    return true;
}

}  // namespace gourdfray

using namespace gourdfray;

extern "C" {

// A recording to watch instead of a game, before main runs: 1 when it
// parses, else 0 and the line that says why in gourdfray_replay_error.
EMSCRIPTEN_KEEPALIVE int gourdfray_set_replay(const char* text) {
    ScriptError error;
    replayScript = parseKeyScript(text, error);
    if (replayScript) return 1;
    replayError = "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.what;
    return 0;
}
EMSCRIPTEN_KEEPALIVE const char* gourdfray_replay_error() { return replayError.c_str(); }

// The game played so far, as --record writes it; empty in a replay.
EMSCRIPTEN_KEEPALIVE const char* gourdfray_recording() { return recorder ? recorder->text.c_str() : ""; }

// Fights played to their end so far (the name question come again).
EMSCRIPTEN_KEEPALIVE int gourdfray_fights_over() { return recorder ? recorder->fightsOver : 0; }

// How the replay stands: 0 none, 1 playing (or, once the game has ended,
// ended as recorded), 3 the recording ran out at a wait, 4 the viewer
// left, 5 a screen was not the recorded one.
EMSCRIPTEN_KEEPALIVE int gourdfray_replay_state() {
    if (!replay) return 0;
    switch (replay->outcome) {
        case Outcome::Playing: return 1;
        case Outcome::RanOut: return 3;
        case Outcome::Left: return 4;
        case Outcome::Differs: return 5;
    }
    return 0;
}

}  // extern "C"
