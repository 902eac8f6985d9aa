// A console on virtual time with listed keys, a display that keeps a copy of
// the screen at every wait and a sound output that keeps every record.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "game/game_state.h"
#include "platform/recording/virtual_time.h"

namespace gourdfray::testing {

struct Waited {
    WaitKind kind;
    ConsoleState screen;
};

class KeepingDisplay final : public Display {
public:
    void waiting(WaitKind kind) override { waits.push_back({kind, snapshotConsole()}); }
    void beforeScroll() override {
        ++scrollsSeen;
        scrollsShown.push_back(snapshotConsole());
    }
    void bell() override { ++bells; }
    std::vector<Waited> waits;
    int scrollsSeen = 0;
    std::vector<ConsoleState> scrollsShown;  // the screen a frame shows before each
    int bells = 0;
};

class KeepingSound final : public SoundOutput {
public:
    void play(const SoundRecord& r) override { records.push_back(r); }
    void silence(Ticks at) override { silencedAt.push_back(at); }
    std::vector<SoundRecord> records;
    std::vector<Ticks> silencedAt;
};

class ConsoleTest : public ::testing::Test {
protected:
    VirtualTime time{0};
    ListedKeys keys;
    KeepingDisplay display;
    KeepingSound sound;

    void SetUp() override {
        resetConsole();
        resetSound();
        gameState = GameState{};
        installHost({&keys, &time, &display, &sound});
    }
    void TearDown() override {
        resetSound();
        installHost({});
    }

    // Queues typed text key by key; '\n' is Enter.
    void type(std::string_view text) {
        for (char ch : text) keys.push(Key::character(ch == '\n' ? 13 : static_cast<std::uint8_t>(ch)));
    }
    void press(KeyName name, std::uint8_t code = 0) { keys.push(Key::special(name, code)); }

    static std::string textAt(const ConsoleState& s, int row, int column, int length) {
        std::string out;
        for (int c = column; c < column + length; ++c) out += static_cast<char>(s.cell(row, c).glyph);
        return out;
    }
    std::string textAt(int row, int column, int length) const {
        return textAt(console(), row, column, length);
    }
    std::string rowText(int row) const { return textAt(row, 1, screenColumns); }
    std::uint8_t attributeAt(int row, int column) const { return console().cell(row, column).attribute; }
};

}  // namespace gourdfray::testing
