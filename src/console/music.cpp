// playMusic: the PC music macro language, as much of it as the game's
// melodies use, read left to right straight into the tone schedule.
#include <cctype>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/sound.h"
#include "console/sound_schedule.h"

namespace gourdfray {

namespace {

// Kept from call to call for the whole run. Articulation is always normal
// and the mode always foreground: MF is the only mode command there is.
struct MusicSettings {
    int tempo = 120;         // quarter notes a minute, 32 to 255
    int defaultLength = 4;   // 1 a whole note, 4 a quarter, up to 64
    int octave = 4;          // 0 to 6
};

MusicSettings music;

// The semitones C to B of octave 6 in hertz; lower octaves halve them.
constexpr int octaveSixHz[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                                 5920, 6272, 6645, 7040, 7459, 7902};

// Semitone numbers of the plain letters A to G (C is 1, B is 12).
constexpr int letterSemitone[7] = {10, 12, 1, 3, 5, 6, 8};

// Divided by 2^(6 - octave), rounded half up: the last bit shifted out is
// added back.
int noteHz(int semitone, int octave) {
    const int shift = 6 - octave;
    const int value = octaveSixHz[semitone - 1];
    if (shift == 0) return value;
    return (value >> shift) + ((value >> (shift - 1)) & 1);
}

struct MusicReader {
    std::string_view text;
    std::size_t at = 0;
    std::size_t commandStart = 0;

    void skipBlanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    }
    // The next byte that is not a blank, upper-cased, or 0 at the end.
    char peek() {
        skipBlanks();
        return at < text.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])))
                                : '\0';
    }
    std::size_t lastDigit = 0;

    // The offending text runs from the command's start to `end`, or up to
    // and with the byte at hand.
    [[noreturn]] void fail(const std::string& why, std::size_t end = 0) {
        if (end == 0) end = at < text.size() ? at + 1 : at;
        throw ProgrammingError("playMusic(\"" + shown(text) + "\"): \"" +
                               shown(text.substr(commandStart, end - commandStart)) + "\" " + why);
    }
    // Bytes that would not show in a message (a zero byte would cut it
    // short) as \xNN.
    static std::string shown(std::string_view s) {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        for (char ch : s) {
            const auto b = static_cast<unsigned char>(ch);
            if (b >= 0x20 && b < 0x7F) {
                out += ch;
            } else {
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 0xF];
            }
        }
        return out;
    }
    // Up to four decimal digits, blanks allowed between them.
    std::optional<int> number() {
        int digits = 0;
        int value = 0;
        while (peek() >= '0' && peek() <= '9') {
            if (++digits > 4) fail("has a number of more than four digits");
            value = value * 10 + (text[at] - '0');
            lastDigit = at++;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }
    int numberIn(int low, int high, const char* what) {
        const std::optional<int> n = number();
        if (!n) fail(std::string("needs a number for its ") + what);
        if (*n < low || *n > high)
            fail(std::string("has ") + what + " " + std::to_string(*n) + " outside " +
                     std::to_string(low) + " to " + std::to_string(high),
                 lastDigit + 1);
        return *n;
    }
    int dots() {
        int count = 0;
        while (peek() == '.') {
            ++count;
            ++at;
        }
        return count;
    }
};

// A note or rest of length n (1 a whole note) with its dots, in units.
std::uint32_t lengthUnits(int n, int dotCount) {
    std::uint32_t units = 96'000u / static_cast<std::uint32_t>(music.tempo * n);
    std::uint32_t addition = units;
    for (int i = 0; i < dotCount; ++i) {
        addition /= 2;
        units += addition;
    }
    return units;
}

void playNote(MusicReader& in, char letter) {
    int semitone = letterSemitone[letter - 'A'];
    const char sign = in.peek();
    if (sign == '#' || sign == '+' || sign == '-') {
        ++in.at;
        const bool sharp = sign != '-';
        if ((sharp && (letter == 'B' || letter == 'E')) || (!sharp && (letter == 'C' || letter == 'F')))
            in.fail("is not a note", in.at);
        semitone += sharp ? 1 : -1;
    }
    const std::optional<int> given = in.number();
    if (given && *given > 64)
        in.fail("has length " + std::to_string(*given) + " outside 0 to 64", in.lastDigit + 1);
    const int n = given && *given != 0 ? *given : music.defaultLength;
    const std::uint32_t units = lengthUnits(n, in.dots());
    std::uint32_t sounding = units * 7 / 8;
    if (sounding == 0) sounding = 1;
    queueRecord(SoundKind::Tone, noteHz(semitone, music.octave), countsForUnits(sounding));
    if (units / 8 != 0) queueRecord(SoundKind::Gap, 0, countsForUnits(units / 8));
}

void playRest(MusicReader& in) {
    const int n = in.numberIn(0, 64, "length");
    const int dotCount = in.dots();
    if (n == 0) return;
    queueRecord(SoundKind::Rest, 0, countsForUnits(lengthUnits(n, dotCount)));
}

}  // namespace

void playMusic(std::string_view commands) {
    MusicReader in{commands};
    while (true) {
        const char c = in.peek();
        if (in.at == commands.size()) break;  // a zero byte is no end: it is refused below
        in.commandStart = in.at;
        ++in.at;
        switch (c) {
            case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
                playNote(in, c);
                break;
            case 'O': music.octave = in.numberIn(0, 6, "octave"); break;
            case 'L': music.defaultLength = in.numberIn(1, 64, "length"); break;
            case 'T': music.tempo = in.numberIn(32, 255, "tempo"); break;
            case 'P': playRest(in); break;
            case 'M':
                if (in.peek() != 'F') in.fail("is not a command of the game's melodies");
                ++in.at;
                break;
            default:
                --in.at;
                in.fail("is not a command of the game's melodies");
        }
    }
    waitWhileBusy();  // foreground: the only mode
}

void resetMusicSettings() { music = MusicSettings{}; }

}  // namespace gourdfray
