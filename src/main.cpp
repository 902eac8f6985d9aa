// gourdfray: reads the command line and starts the front end it asks for.
#include <unistd.h>

#include <iostream>

#include "platform/audio/audio.h"
#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "platform/options.h"
#include "platform/picture/vga_font.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"

using namespace gourdfray;

namespace {

// The speaker and any recordings, on the real clock; null with a line on
// standard error when a recording's file cannot be written.
std::unique_ptr<SoundOutput> openSound(const Options& options, RealTime& time, bool& failed) {
    std::string error;
    std::unique_ptr<SoundOutput> recordings = openRecordings(options, time, error);
    failed = !recordings && !error.empty();
    if (failed) {
        std::cerr << "gourdfray: " << error << "\n";
        return nullptr;
    }
    std::vector<std::unique_ptr<SoundOutput>> outputs;
    outputs.push_back(openSpeaker(options, time));
    outputs.push_back(std::move(recordings));
    return fanOut(std::move(outputs));
}

int playInTerminal(const Options& options) {
    // Without a terminal there is nothing to play on: no device is opened.
    if (!haveTerminal()) return runTerminal(options);
    RealTime time;
    bool failed = false;
    const std::unique_ptr<SoundOutput> sound = openSound(options, time, failed);
    if (failed) return exitStatusBadInput;
    return runTerminal(options, sound.get(), &time);
}

// --window, or started from a desktop's menu: a display and no terminal to
// type in. Nothing when the window cannot open and the terminal is to be
// tried instead.
std::optional<int> playInWindow(const Options& options) {
    const bool asked = options.window;
    if (!asked && (options.terminal || ::isatty(STDIN_FILENO) || !haveDisplay())) return std::nullopt;
    std::string error;
    const std::optional<VgaFont> font = loadChosenFont(options.fontFile, error);
    if (!font) {
        std::cerr << "gourdfray: " << error << "\n";
        return exitStatusBadInput;
    }
    const std::unique_ptr<GameWindow> window = GameWindow::open(options, *font, error);
    if (!window) {
        if (!asked) return std::nullopt;
        std::cerr << "gourdfray: " << error << "; without --window the game plays in the terminal\n";
        return exitStatusBadInput;
    }
    RealTime time;
    bool failed = false;
    std::unique_ptr<SoundOutput> sound = openSound(options, time, failed);
    if (failed) return exitStatusBadInput;
    const int status = window->play(sound.get(), time);
    sound.reset();  // the recordings are complete now
    if (options.verbose) {
        const WindowFigures f = window->figures();
        std::cerr << "gourdfray: window: " << f.framesDrawn << " frames drawn, " << f.framesLate
                  << " late, " << f.wakeUps << " wake-ups\n";
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<Options> options = parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "gourdfray: " << error << "\n";
        return exitStatusBadInput;
    }
    if (options->help) {
        std::cout << helpText();
        return exitStatusEnded;
    }
    if (options->version) {
        std::cout << "gourdfray " GOURDFRAY_VERSION "\n";
        return exitStatusEnded;
    }
    try {
        if (options->audioCheck) return runAudioCheck(*options);
        if (options->headless) return runHeadless(*options);
        if (const std::optional<int> status = playInWindow(*options)) return *status;
        return playInTerminal(*options);
    } catch (const std::exception& e) {
        std::cerr << "gourdfray: " << e.what() << "\n";
        return exitStatusFault;
    }
}
