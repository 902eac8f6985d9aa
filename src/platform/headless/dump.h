// The dump of a headless run: the whole screen, glyphs and attributes, each
// time the game waits for a key or a line and once when the program ends.
// The format is described in this folder's README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

#include "console/console.h"
#include "platform/recording/time_of_day.h"

namespace gourdfray {

class ScriptKeys;

// One screen of the dump, its blank line included.
std::string dumpScreen(const ConsoleState& screen, int number, WaitKind kind,
                       std::int32_t timeOfDayHundredths);

// Where a dump goes: straight to a file descriptor, so that a write that
// fails (a full disk, a pipe whose reader has gone) is seen with its reason.
// After a failure nothing more is written and the stream on it goes bad.
// It holds at most `limitBytes` (--max-output): a DumpDisplay on it writes
// no screen that would go past, and ends the run there instead.
class DumpSink final : public std::streambuf {
public:
    explicit DumpSink(int fd, std::uint64_t limitBytes = UINT64_MAX);
    ~DumpSink() override { sync(); }
    // The errno of the write that failed; 0 while none has.
    int error() const { return error_; }

    // A screen has gone out whole: a write that fails later cuts a file
    // back to here, so that the dump ends with a whole screen (a full disk).
    void screenWritten();
    // After a failed write: a file is cut back to the end of its last whole
    // screen. How many whole screens the dump holds.
    void cutToWholeScreens();
    int wholeScreens() const { return wholeScreens_; }

    // Whether `bytes` more still fit within the bound; if not, it is full.
    bool takes(std::size_t bytes) {
        if (!full_ && written_ + std::uint64_t(pptr() - pbase()) + bytes <= limit_) return true;
        full_ = true;
        return false;
    }
    // A screen did not fit.
    bool full() const { return full_; }
    std::uint64_t limit() const { return limit_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool drain();

    int fd_;
    int error_ = 0;
    std::int64_t start_ = -1;        // a file's offset before the dump; -1: no file
    std::uint64_t wholeBytes_ = 0;   // of the whole screens written
    int wholeScreens_ = 0;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
    bool full_ = false;
    char buffer_[64 * 1024];
};

class DumpDisplay final : public Display {
public:
    // With `keys`, a wait that no key of the script is left for is not
    // dumped: the end dump that follows shows that screen. The script also
    // hears of every wait and scroll, for the checks and instants a
    // recording holds. A screen that cannot be written, or that would take
    // a DumpSink past its bound, ends the run (ProgramEnd with status 2):
    // nothing after it could be seen. So does `alsoShow` answering false.
    DumpDisplay(std::ostream& out, TimeSource& time, ScriptKeys* keys = nullptr)
        : out_(out), time_(time), keys_(keys) {}

    void waiting(WaitKind kind) override;
    void beforeScroll() override;
    int screensWritten() const { return written_; }
    // Called with every screen dumped and its number (--png); false ends
    // the run.
    void alsoShow(std::function<bool(const ConsoleState&, int)> show) { alsoShow_ = std::move(show); }
    // What the game last waited for (Key or Line), End before any wait.
    WaitKind lastWait() const { return lastWait_; }

private:
    std::ostream& out_;
    TimeSource& time_;
    ScriptKeys* keys_;
    int written_ = 0;
    std::function<bool(const ConsoleState&, int)> alsoShow_;
    WaitKind lastWait_ = WaitKind::End;
};

}  // namespace gourdfray
