// The command line of gourdfray.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gourdfray {

struct Options {
    bool help = false;
    bool version = false;

    // Headless runs.
    bool headless = false;
    std::string keysFile;               // "-" for standard input
    std::int32_t startHundredths = 0;   // --start-time HH:MM:SS.hh
    std::string dumpFile;               // empty: standard output

    // Sound.
    int volume = 40;                    // 0 to 100
    bool mute = false;
    bool audioCheck = false;
    std::string wavFile;
    std::string soundLogFile;

    // The superpower banner as fast as the machine prints.
    bool fastBanner = false;

    // Keyboard: drop keys pressed while the game is not waiting for one.
    bool noTypeAhead = false;
    // More to say: the audio libraries' own messages, the speaker's figures.
    bool verbose = false;

    // The window (the VGA text mode on the desktop) or the terminal.
    bool window = false;
    bool terminal = false;
    bool squarePixels = false;
    std::string fontFile;               // empty: the system's VGA font
    std::string pngDir;                 // headless: every dumped screen as a PNG
    std::string videoFile;              // headless: the run as a video (.mp4, .webm, .gif)
    // The video's lines (0: its default), frames a second and quality
    // (0 small, 1 good, 2 best).
    int videoHeight = 0;
    int videoFps = 70;
    int videoQuality = 1;
    // The part of the run the video shows, in ticks from its start.
    std::optional<std::int64_t> videoFromTicks, videoToTicks;
    // Headless: the most the dump, and the PNG folder's pictures, may hold.
    std::uint64_t maxOutputBytes = std::uint64_t{4} << 30;

    // Recordings of real games.
    std::string recordFile;
    std::string replayFile;

    // The settings file: left alone with --no-settings. --volume given on
    // the command line wins over it (--mute always does).
    bool noSettings = false;
    bool volumeGiven = false;
    // From the settings, for the window: full screen at start, and the size
    // it had when last closed (0: none kept).
    bool fullScreen = false;
    int windowWidth = 0, windowHeight = 0;
    // --share FILE: the link of a recording, on the page at shareBase.
    std::string shareFile;
    std::string shareBase;
};

// Where --share's links point when neither --share-base nor the
// environment's GOURDFRAY_SHARE_BASE says: the build's choice.
std::string defaultShareBase();

// Parses argv; on a bad command line returns nothing and sets `error` to one
// line that says what is wrong.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);


// A size as --max-output takes it: a whole number of bytes, or of K, M or G
// (1,024, 1,048,576, 1,073,741,824 bytes), from 1 to 1024G; and one shown
// the same way, in the largest unit that is whole.
std::optional<std::uint64_t> parseSize(std::string_view text);
std::string sizeText(std::uint64_t bytes);

// The text of --help.
std::string helpText();

}  // namespace gourdfray
