/*
 * Turns each console state into text and pushes it through a descriptor-backed stream that
 * remembers where its last whole screen ended. DumpDisplay tells the script of a wait first, then
 * formats the screen, asks the sink for room, writes and flushes, and only then marks the screen
 * whole. A failed write is cut back to that mark. Failures end the run by ProgramEnd, except at
 * the end screen.
 */
#include "platform/headless/dump.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/cp437.h"
#include "platform/exit_status.h"
#include "platform/recording/script_keys.h"
#include "platform/system/system.h"

namespace gourdfray {

std::string dumpScreen(const ConsoleState& screen, int number, WaitKind kind,
                       std::int32_t timeOfDayHundredths) {
    static constexpr const char* kindNames[] = {"key", "line", "end"};
    static_assert(static_cast<int>(WaitKind::Key) == 0 && static_cast<int>(WaitKind::End) == 2);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // At most three bytes a glyph, plus two bars and a newline a row; 11 is the length of
    // "attributes\n".
    out.reserve(64 + screenRows * (screenColumns * 3 + 3) + 11 + screenRows * (screenColumns * 2 + 1) + 1);
    out += "screen " + std::to_string(number) + " " + kindNames[static_cast<int>(kind)] + " " +
           timeOfDayText(timeOfDayHundredths) + "\n";
    out += "cursor " + std::to_string(screen.cursorRow) + "," +
           std::to_string(screen.cursorColumn) + (screen.cursorShown ? " shown\n" : " hidden\n");
    for (const auto& row : screen.cells) {
        char line[1 + screenColumns * 3 + 2 + 1];
        char* at = line;
        *at++ = '|';
        for (const Cell& c : row) {
            const Utf8Glyph& g = utf8Glyphs[c.glyph];
            // Copies the whole byte array but advances by the glyph's length, so the next glyph,
            // or the closing bar, overwrites the surplus.
            std::memcpy(at, g.bytes, sizeof g.bytes);
            at += g.length;
        }
        *at++ = '|';
        *at++ = '\n';
        out.append(line, static_cast<std::size_t>(at - line));
    }
    out += "attributes\n";
    for (const auto& row : screen.cells) {
        char line[screenColumns * 2 + 1];
        char* at = line;
        // High four bits first: attribute 0x1E becomes "1E".
        for (const Cell& c : row) {
            *at++ = hex[c.attribute >> 4];
            *at++ = hex[c.attribute & 0xF];
        }
        *at++ = '\n';
        out.append(line, sizeof line);
    }
    out += '\n';
    return out;
}

DumpSink::DumpSink(int fd, std::uint64_t limitBytes) : fd_(fd), limit_(limitBytes) {
    setp(buffer_, buffer_ + sizeof buffer_);
    start_ = writePosition(fd);
}

void DumpSink::screenWritten() {
    if (error_ != 0) return;
    wholeBytes_ = written_ + std::uint64_t(pptr() - pbase());
    ++wholeScreens_;
}

// Works only after a failure and on a real file: with 1000 bytes before the dump and 5000 in whole
// screens, the file is cut to 6000.
void DumpSink::cutToWholeScreens() {
    if (error_ == 0 || start_ < 0) return;
    cutFile(fd_, start_ + std::int64_t(wholeBytes_));
}

// Short writes go on from where they stopped and EINTR is retried; a write of nothing counts as
// EIO, or the loop would not end. The buffer is emptied on failure too, and error_ stays set, so
// later calls write nothing.
bool DumpSink::drain() {
    const char* at = pbase();
    while (error_ == 0 && at < pptr()) {
        const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
        if (n > 0) {
            at += n;
            written_ += std::uint64_t(n);
        } else if (n < 0 && errno == EINTR) continue;
        else error_ = n < 0 ? errno : EIO;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

DumpSink::int_type DumpSink::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    // Called with eof there is no character to store, only the flush; eof itself would mean
    // failure, hence not_eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DumpSink::sync() { return drain() ? 0 : -1; }

void DumpDisplay::waiting(WaitKind kind) {
    // End is not remembered, so that lastWait() can still say what the game was waiting for when
    // it stopped.
    if (kind != WaitKind::End) lastWait_ = kind;
    const ConsoleState screen = snapshotConsole();
    if (kind != WaitKind::End && keys_) {
        keys_->screenWaited(screen);
        if (keys_->exhausted()) return;
    }
    const std::string text = dumpScreen(screen, written_ + 1, kind, time_.timeOfDayHundredths());
    // A dump with a bound holds whole screens only.
    auto* sink = dynamic_cast<DumpSink*>(out_.rdbuf());
    if (sink && !sink->takes(text.size())) {
        // The end screen is asked for outside playHeadless's try block, so nothing may be thrown
        // for it.
        if (kind == WaitKind::End) return;
        throw ProgramEnd{exitStatusBadInput};
    }
    ++written_;
    // Flushed screen by screen: after a crash the dump still shows the way there.
    out_ << text << std::flush;
    if (sink) {
        if (out_) sink->screenWritten();
        else sink->cutToWholeScreens();
    }
    if (!out_ && kind != WaitKind::End) throw ProgramEnd{exitStatusBadInput};
    if (alsoShow_ && !alsoShow_(screen, written_) && kind != WaitKind::End) throw ProgramEnd{exitStatusBadInput};
}

void DumpDisplay::beforeScroll() {
    if (keys_) keys_->screenScrolling();
}

}  // namespace gourdfray
