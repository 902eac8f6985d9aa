#include "platform/headless/dump.h"

#include <cstdio>

#include "console/cp437.h"
#include "platform/headless/key_script.h"

namespace gourdfray {

std::string timeOfDayText(std::int32_t hundredths) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hundredths / 360'000,
                  hundredths / 6'000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}

std::string dumpScreen(const ConsoleState& screen, int number, WaitKind kind,
                       std::int32_t timeOfDayHundredths) {
    static constexpr const char* kindNames[] = {"key", "line", "end"};
    static_assert(static_cast<int>(WaitKind::Key) == 0 && static_cast<int>(WaitKind::End) == 2);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "screen " + std::to_string(number) + " " +
                      kindNames[static_cast<int>(kind)] + " " +
                      timeOfDayText(timeOfDayHundredths) + "\n";
    out += "cursor " + std::to_string(screen.cursorRow) + "," +
           std::to_string(screen.cursorColumn) + (screen.cursorShown ? " shown\n" : " hidden\n");
    for (const auto& row : screen.cells) {
        out += '|';
        for (const Cell& c : row) out += glyphUtf8(c.glyph);
        out += "|\n";
    }
    out += "attributes\n";
    for (const auto& row : screen.cells) {
        for (const Cell& c : row) {
            out += hex[c.attribute >> 4];
            out += hex[c.attribute & 0xF];
        }
        out += '\n';
    }
    out += '\n';
    return out;
}

void DumpDisplay::waiting(WaitKind kind) {
    if (kind != WaitKind::End && keys_ && keys_->exhausted()) return;
    out_ << dumpScreen(snapshotConsole(), ++written_, kind, time_.timeOfDayHundredths());
}

}  // namespace gourdfray
