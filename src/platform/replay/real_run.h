// A real front end's game as it can be recorded (--record FILE) and watched
// again (--replay FILE). The terminal and the window both play through one:
// it gives the game its clock and stands between the game and the front
// end's own keyboard and screen.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "console/host.h"
#include "platform/options.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/real_time.h"

namespace gourdfray {

class RealRun {
public:
    virtual ~RealRun() = default;

    // What the options ask for: a recording, a replay, or a plain game.
    // Null, with `error` set to one line, when the recording cannot be
    // written or the replay cannot be read or parsed.
    static std::unique_ptr<RealRun> open(const Options& options, RealTime& steady, std::string& error);

    // The clock for the game and for the recordings of its sound.
    virtual TimeSource& time() = 0;
    // The host to install, around the front end's keyboard and screen. In a
    // replay the keyboard is only watched for Ctrl+C (or Break), which
    // leaves; its other keys are dropped.
    virtual Host host(KeyQueue& keyboard, Display& screen, SoundOutput* sound) = 0;
    // After the game, once the front end has given the terminal back: says on `err` what the player should know (a
    // recording that could not be written, a replay whose screens differ
    // from the recorded ones). A status to end with instead of the game's,
    // if any.
    virtual std::optional<int> finish(std::ostream& err) = 0;
    // The game played so far as a recording, from any thread (the window's
    // clips are made from it); empty for a replay, which has its own.
    virtual std::string recordedSoFar() const { return {}; }

    // The game is being ended from outside (the window closed, or a signal
    // that the front end turns into an ending) with exit status `status`:
    // it ends at its next key, and a recording says where it ended instead
    // of writing a key nobody pressed. From any thread; the front end still
    // ends the game at its next sleep or scroll itself.
    virtual void endedFromOutside(int status) = 0;
    // A signal is ending the process at once (called from its handler, so
    // async-signal-safe): a recording writes where the game stood, with the
    // status a shell sees (128 + the signal's number).
    virtual void endingBySignal(int signal) = 0;
};

// A game recorded into `path` on any steady clock (tests drive one of
// their own); null, with `error` set, when the file cannot be written.
std::unique_ptr<RealRun> recordGame(const std::string& path, TimeSource& steady, std::string& error);

}  // namespace gourdfray
