// gourdfray: reads the command line and starts the front end it asks for.
#include <functional>
#include <iostream>

#include "platform/audio/audio.h"
#include "platform/audio/speaker.h"
#include "platform/audio/speaker_opening.h"
#include "platform/exit_status.h"
#include "platform/file_clash.h"
#include "platform/headless/headless.h"
#include "platform/options.h"
#include "platform/picture/vga_font.h"
#include "platform/replay/real_run.h"
#include "platform/settings/settings.h"
#include "platform/system/system.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"
#include "platform/outside_ending.h"
#include "platform/output_check.h"

using namespace gourdfray;

namespace {

using Play = std::function<int(SoundOutput*, RealTime&, std::function<void(const SoundSetting&)>, RealRun*)>;

// The player's settings, for a game in the terminal or the window.
SettingsFile* keptSettings = nullptr;

// The speaker on the steady clock; the game, its recordings and any
// --record or --replay on the game's clock, around `play` (the terminal or
// the window). A recording that fails, or a speaker that could not be
// opened, is told once the screen is the user's again, and for a recording
// the status says so. With `speakerBeside` the speaker opens while `play`
// starts (the window's first frame does not wait for it); the game's first
// sound does.
int withSound(const Options& options, const char* program, const Play& play, bool speakerBeside = false) {
    if (const std::string clash = findFileClash(options); !clash.empty()) {
        std::cerr << clash << "\n";
        return exitStatusBadInput;
    }
    if (const std::string unwritable = findUnwritableOutput(options); !unwritable.empty()) {
        std::cerr << unwritable << "\n";
        return exitStatusBadInput;
    }
    RealTime time;
    std::string error;
    const std::unique_ptr<RealRun> run = RealRun::open(options, time, error);
    if (!run) {
        std::cerr << "gourdfray: " << error << "\n";
        return exitStatusBadInput;
    }
    RecordingFaults faults;
    std::string noSound;
    int status;
    std::string speakerReport;
    {
        std::unique_ptr<SoundOutput> recordings = openRecordings(options, run->time(), error, &faults);
        if (!recordings && !error.empty()) {
            std::cerr << "gourdfray: " << error << "\n";
            return exitStatusBadInput;
        }
        // With --mute the device stays closed until Alt+M opens it.
        auto speaker =
            std::make_unique<SpeakerOpening>(time, options.volume, options.mute, !options.verbose, speakerBeside);
        SpeakerOpening* const loudness = speaker.get();
        if (!speakerBeside) loudness->speaker();
        std::vector<std::unique_ptr<SoundOutput>> outputs;
        outputs.push_back(std::move(speaker));
        outputs.push_back(std::move(recordings));
        const std::unique_ptr<SoundOutput> sound = fanOut(std::move(outputs));
        status = play(
            sound.get(), time,
            [loudness](const SoundSetting& s) {
                loudness->apply(s);
                if (!keptSettings) return;
                Settings changed;
                changed.volume = s.volume;
                changed.mute = s.muted;
                keptSettings->change(changed);
            },
            run.get());
        const Speaker* const played = loudness->speaker();
        // No device at the start, or none when Alt+M asked for the sound.
        noSound = played ? played->why() : loudness->why();
        speakerReport = played ? played->figures() : "Speaker: none, " + noSound;
    }
    if (!noSound.empty())
        std::cerr << "gourdfray: the game played without sound: " << noSound << ". " << program
                  << " --audio-check says more.\n";
    for (const std::string& line : faults.lines) std::cerr << line << "\n";
    if (keptSettings) {
        keptSettings->flush();
        if (const std::string warning = keptSettings->takeWarning(); !warning.empty())
            std::cerr << "gourdfray: warning: " << warning << "\n";
    }
    if (options.verbose) std::cerr << speakerReport << "\n";
    status = run->finish(std::cerr).value_or(status);
    return faults.failed && status == exitStatusEnded ? exitStatusBadInput : status;
}

std::optional<int> playInWindow(const Options& options, const char* program, bool asked);

int playInTerminal(const Options& options, const char* program) {
    // Without a terminal that can show the game nothing is opened: the
    // terminal's front end says what is wrong. Where the window stands in
    // for it, one line says why and the window opens.
    if (const std::optional<std::string> why = terminalCannotShowGame()) {
        if (options.terminal || !windowStandsInForTerminal()) return runTerminal(options);
        if (startedInTerminal()) std::cerr << *why << "; the game opens its window\n";
        return *playInWindow(options, program, true);
    }
    // Before the speaker starts a thread of its own (outside_ending.h).
    blockSentSignals();
    takeSentSignals();
    return withSound(options, program, [&](SoundOutput* sound, RealTime& time, auto soundChanged, RealRun* run) {
        return runTerminal(options, sound, &time, std::move(soundChanged), run);
    });
}

// --window, or started from a desktop's menu: a display and no terminal to
// type in. Nothing when the window cannot open and the terminal is to be
// tried instead.
std::optional<int> playInWindow(const Options& options, const char* program, bool asked) {
    if (!asked && (options.terminal || startedInTerminal() || !haveDisplay())) return std::nullopt;
    std::string error;
    std::string warning;
    const std::optional<VgaFont> font = loadChosenFont(options.fontFile, error, &warning);
    if (!font) {
        std::cerr << "gourdfray: " << error << "\n";
        return exitStatusBadInput;
    }
    if (!warning.empty()) std::cerr << "gourdfray: warning: " << warning << "\n";
    // Before SDL starts any thread of its own (outside_ending.h).
    blockSentSignals();
    const std::unique_ptr<GameWindow> window = GameWindow::open(options, *font, error);
    if (!window) {
        unblockSentSignals();
        if (!asked) return std::nullopt;
        std::cerr << "gourdfray: " << error << "; without --window the game plays in the terminal\n";
        return exitStatusBadInput;
    }
    takeSentSignals();
    if (!startedInTerminal()) leaveOwnConsole();
    window->whenViewChanges([](const WindowView& v) {
        if (!keptSettings) return;
        Settings changed;
        if (v.resized) {
            changed.windowWidth = v.width;
            changed.windowHeight = v.height;
        } else {
            changed.fullScreen = v.fullScreen;
        }
        keptSettings->change(changed, !v.resized);
    });
    const int status = withSound(
        options, program,
        [&](SoundOutput* sound, RealTime& time, auto soundChanged, RealRun* run) {
            return window->play(sound, time, std::move(soundChanged), run);
        },
        true);
    if (options.verbose) {
        const WindowFigures f = window->figures();
        std::cerr << "gourdfray: window: " << f.framesDrawn << " frames drawn, " << f.framesLate << " late, "
                  << f.wakeUps << " wake-ups" << (f.endedBy ? std::string("; ended: ") + f.endedBy : "") << "\n";
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = startProgram(argc, argv);
    std::vector<char*> args;
    for (const std::string& a : arguments) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    argv = args.data();
    std::string error;
    const std::optional<Options> options = parseOptions(int(arguments.size()), argv, error);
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
        if (!options->shareFile.empty()) return runShare(*options);
        int status;
        if (options->headless) {
            blockSentSignals();
            takeSentSignals();
            status = runHeadless(*options);
        } else {
            // A real game starts where the player left the settings; a file
            // that cannot be used is one line, and the game starts all the same.
            SettingsFile settings = SettingsFile::forThisUser(options->noSettings);
            std::string warning;
            const Options game = withSettings(*options, settings.load(warning));
            if (!warning.empty()) std::cerr << "gourdfray: warning: " << warning << "\n";
            keptSettings = &settings;
            if (const std::optional<int> shown = playInWindow(game, argv[0], game.window)) {
                status = *shown;
            } else {
                status = playInTerminal(game, argv[0]);
            }
            keptSettings = nullptr;
        }
        // Every output is closed: a signal that ended the game ends the program now.
        endIfSignalled();
        return status;
    } catch (const std::exception& e) {
        std::cerr << "gourdfray: " << e.what() << "\n";
        return exitStatusFault;
    }
}
