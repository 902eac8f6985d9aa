// A game ended from outside: by a signal (TERM, HUP, ...), a terminal that
// has gone, a closed window. Every front end ends it the same way: the
// game's own thread stops at its next key wait, sleep or scroll, as at QUIT,
// and the run then closes every output as it does at any ending (the WAV's
// header, the sound log's last lines, the dump, the recording's ending), so
// that no output is cut short by one front end and kept whole by another.
// Only then does the program end by the signal, if one is to end it.
//
// No handler runs in the middle of the game's work: the signals sent from
// outside are blocked in every thread and taken one by one by a thread of
// our own, which hands each to the front end as plain code. On Windows the
// console's control events stand for them (outside_signals_windows.cpp):
// Ctrl+C and Ctrl+Break as INT, the console closing as TERM.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>

#include "console/host.h"

namespace gourdfray {

// On the main thread before any other thread starts (SDL's included), so
// that every thread has them blocked.
void blockSentSignals();
// Back as they were (the window could not open and the terminal plays).
void unblockSentSignals();
// Starts the thread that takes them (once); from then on each goes to
// `to`, on that thread, while one is set (routeSignals({}) holds them back
// again; one held meanwhile is handed on when the next one is set).
void takeSentSignals();
void routeSignals(std::function<void(int)> to);
// As though `signal` had been sent: the front end's own word for an ending
// from outside (the terminal has gone: SIGHUP).
void deliverSignal(int signal);

// Whether `signal` ends the game as closing the window does, with status 0
// (TERM and HUP; on Windows the console closing, as TERM), rather than the
// program by that signal.
bool endsLikeClosing(int signal);

// The program is to end by `signal` once every output is closed (the first
// one asked for stays).
void endBySignalLater(int signal);
// The status the program will end with: 0, or 128 + the signal it is to
// end by (what a recording writes as the game's ending).
int endingStatus();
// The signal that ended the game and that the program is to end by, once
// every output is closed: ends the program by it, or returns when there is
// none. A signal held back and never handed to a front end ends it too.
void endIfSignalled();

// The game's side of an ending from outside: asked for from any thread,
// acted on by the game's thread.
class OutsideEnding {
public:
    // The first ask wins; false when the game was already asked to end.
    // `wake` (if set) then runs, to wake a key wait.
    bool ask(int status);
    bool asked() const { return status_.load() >= 0; }
    std::function<void()> wake;

    // On the game's thread: once asked, the sound stops here and the game
    // ends with the status asked for.
    void endIfAsked();
    // The game ended at a scroll, before anything of its print was drawn
    // (else at a key wait or a sleep).
    bool endedAtScroll() const { return atScroll_; }
    // The host around `inner` that ends the game at its next key wait,
    // sleep or scroll once asked: its keys, time and display are this
    // object's own, which must outlive the game.
    // With `display` false the display stays `inner`'s: one that already
    // goes through screen() below.
    Host wrap(const Host& inner, bool display = true);
    // The display around `inner` alone, for a host made around it (a
    // recording hears an ending at a scroll as such).
    Display& screen(Display& inner);

private:
    class Keys final : public KeySource {
    public:
        explicit Keys(OutsideEnding& e) : e_(e) {}
        std::optional<Key> nextKey() override;
        void waiting(WaitKind kind) override { inner->waiting(kind); }
        KeySource* inner = nullptr;

    private:
        OutsideEnding& e_;
    };
    class Time final : public TimeSource {
    public:
        explicit Time(OutsideEnding& e) : e_(e) {}
        Ticks now() override { return inner->now(); }
        void sleepUntil(Ticks t) override;
        std::int32_t timeOfDayHundredths() override { return inner->timeOfDayHundredths(); }
        TimeSource* inner = nullptr;

    private:
        OutsideEnding& e_;
    };
    class Screen final : public Display {
    public:
        explicit Screen(OutsideEnding& e) : e_(e) {}
        void waiting(WaitKind kind) override { inner->waiting(kind); }
        void beforeScroll() override;
        void bell() override { inner->bell(); }
        Display* inner = nullptr;

    private:
        OutsideEnding& e_;
    };

    std::atomic<int> status_{-1};
    bool atScroll_ = false;
    Keys keys_{*this};
    Time time_{*this};
    Screen screen_{*this};
};

}  // namespace gourdfray
