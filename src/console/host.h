// What the Console needs of the machine it runs on: keys, time, a place to
// show the screen and a place to send the sound. Each front end in
// platform/ provides one set; main.cpp wires it in with installHost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace gourdfray {

// Time is kept in ticks of the PC's timer chip, 1,193,180 a second. The
// speaker's driver counts in steps of 2,048 ticks ("counts").
using Ticks = std::int64_t;
inline constexpr Ticks ticksPerSecond = 1'193'180;
inline constexpr Ticks ticksPerCount = 2'048;

// One key press as the keyboard delivers it. Ordinary keys (letters, digits,
// Enter 13, Esc 27, Backspace 8, Tab 9, Ctrl with a letter 1 to 26) are
// KeyName::Char with their byte; everything else is a special key, which
// waitKey reports as byte 0.
enum class KeyName : std::uint8_t {
    Char,
    Up, Down, Left, Right,
    Home, End, PgUp, PgDn, Ins, Del,
    CtrlLeft, CtrlRight, CtrlEnd,
    Function,  // code holds 1 to 12
    Alt,       // code holds the letter
    Break,     // Ctrl+Break
    Other,     // any other special key
};

struct Key {
    KeyName name = KeyName::Char;
    std::uint8_t code = 0;

    static constexpr Key character(std::uint8_t byte) { return {KeyName::Char, byte}; }
    static constexpr Key special(KeyName n, std::uint8_t c = 0) { return {n, c}; }
    friend bool operator==(const Key&, const Key&) = default;
};

enum class WaitKind : std::uint8_t { Key, Line, End };

class KeySource {
public:
    virtual ~KeySource() = default;
    // Blocks until the next key; keys typed ahead come in order. Returns
    // nothing when no key will ever come again (a key script ran out).
    virtual std::optional<Key> nextKey() = 0;
    // The game is about to wait for a key or read a line (before nextKey),
    // or the program ends: a real keyboard uses it to know which keys were
    // pressed while the game was busy.
    virtual void waiting(WaitKind) {}
};

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Monotonic time since the program started.
    virtual Ticks now() = 0;
    // Returns once now() >= t.
    virtual void sleepUntil(Ticks t) = 0;
    // The local time of day in hundredths of a second since midnight.
    virtual std::int32_t timeOfDayHundredths() = 0;
};

// The screen model lives in the Console; a display only shows it
// (snapshotConsole in console.h gives a consistent copy).
class Display {
public:
    virtual ~Display() = default;
    // The game is about to wait for a key or to read a line, or the program
    // ends (End).
    virtual void waiting(WaitKind) {}
    // The window is about to scroll by one row.
    virtual void beforeScroll() {}
    // The console's bell (byte 7 printed, or a refused key at a prompt).
    virtual void bell() {}
};

// One record of the sound schedule. Rests are silent tone records (a tone of
// frequency 0 or a P in a melody); gaps are the silence after a note.
enum class SoundKind : std::uint8_t { Tone, Rest, Gap };

struct SoundRecord {
    SoundKind kind = SoundKind::Tone;
    int frequencyHz = 0;           // 0 for rests and gaps
    std::uint32_t lengthCounts = 0;
    Ticks start = 0;               // where on the time line it begins
    Ticks end() const { return start + Ticks(lengthCounts) * ticksPerCount; }
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // A record was added to the schedule; records come in time order.
    virtual void play(const SoundRecord&) = 0;
    // Everything still sounding or due after `at` is dropped (endProgram).
    virtual void silence(Ticks at) = 0;
    // The keyboard's bell at `at` (a key typed ahead beyond what waits):
    // a short beep beside the schedule, taking no time from it. Outputs of
    // the game's schedule alone (the WAV) leave it out.
    virtual void bell(Ticks) {}
};

struct Host {
    KeySource* keys = nullptr;
    TimeSource* time = nullptr;
    Display* display = nullptr;
    SoundOutput* sound = nullptr;  // may stay null: no sound, same pacing
};

void installHost(const Host& host);
const Host& host();

// Break (Ctrl+C, Ctrl+Break) pressed on a real keyboard, from the thread
// that reads it: the game stops at its next print, tone or wait, or at the
// key it is waiting for, and ends as Break at a prompt does. The sleeps of
// the sound are cut short for it only while a real keyboard is attached
// (attachKeyboard), so a run with no keyboard, such as a headless one,
// goes exactly as before.
void requestBreak();
// A Break was requested and the game has not yet acted on it.
bool breakRequested();
void attachKeyboard(bool attached);

// The game's places: every print, tone and wait it passes, where a real
// keyboard's Break may act, counted from the program's start (resetConsole
// starts again at 0). A recording says at which place a Break acted, and a
// replay acts there again. Readable from any thread, a signal's handler
// included.
std::uint64_t placesPassed();
// The place at which the Break now being acted on was acted on; 0 when none
// has been, or when it came as the key of a key or line wait.
std::uint64_t placeOfBreak();
// At the place numbered `place` (as placesPassed counts them), before the
// game goes on there, `action` runs: it may request a Break, or end the
// program by throwing ProgramEnd. A sleep just before that place ends at
// `at` at the latest, as the recorded one did when a Break cut it short.
// One action at a time; a new one takes the old one's place.
void atPlace(std::uint64_t place, Ticks at, std::function<void()> action);

}  // namespace gourdfray
