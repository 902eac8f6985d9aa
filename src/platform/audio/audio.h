// Where the game's sound goes: the speaker through SDL2, a WAV recording, a
// log of the records, or several of these at once. main.cpp picks them from
// the command line and installs the result as the host's sound output.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/host.h"
#include "platform/options.h"
#include "platform/realtime/real_time.h"

namespace gourdfray {

// The speaker, rendered a little behind `clock`. Null when --mute is given
// or no audio device can be opened; `why` (if given) then says which. The
// game plays on silent with the same pacing either way.
std::unique_ptr<SoundOutput> openSpeaker(const Options& options, RealTime& clock,
                                         std::string* why = nullptr);

// What the speaker did, on one line (records late, dropped and cut, the
// latency and the device's drift), for --verbose; empty for any output but
// the speaker.
std::string speakerFigures(const SoundOutput* output);

// How the recordings' files fare while the game plays. A write that fails
// (a full disk, a closed pipe) stops that recording, its file left whole up
// to there; each such failure, and a WAV that reaches its largest size, is
// one line told to `report` at once, or kept in `lines` while there is no
// `report` (a terminal run says them once the terminal is put back).
struct RecordingFaults {
    std::function<void(const std::string& line)> report;
    std::vector<std::string> lines;
    bool failed = false;  // a write failed: the run ends with status 2

    void tell(const std::string& line, bool failure);
};

// Everything played, as a 16-bit 48 kHz mono WAV rendered from the schedule
// itself, on `time`, the clock the game runs on (on virtual time the same
// file on every run), at --volume (--mute silences the speaker only). Null,
// with `error` set, when the file cannot be opened; a first write that
// fails stops the recording as a later one does. A file that cannot seek
// (a pipe) is written as a stream: one header of unknown length, then the
// samples. A file stops at 4 GiB, the largest a WAV can say (12 hours).
std::unique_ptr<SoundOutput> openWav(const std::string& path, TimeSource& time, int volume,
                                     std::string& error, RecordingFaults* faults = nullptr);

// The keyboard's bell as the speaker plays it: a beep of 800 Hz for 100 ms.
inline constexpr int bellHz = 800;
inline constexpr Ticks bellTicks = ticksPerSecond / 10;

// One line per record: "<start> <length> <tone|rest|gap> <frequency>", start
// and length in driver counts since the program started; the keyboard's
// bell as "<at> <length> bell 800".
std::unique_ptr<SoundOutput> openSoundLog(const std::string& path, std::string& error,
                                          RecordingFaults* faults = nullptr);

// The recordings the command line asks for (--wav, --sound-log), as one
// output; null when it asks for none or, with `error` set, when a file
// cannot be written.
std::unique_ptr<SoundOutput> openRecordings(const Options& options, TimeSource& time,
                                            std::string& error, RecordingFaults* faults = nullptr);

// Hands every record to each of `outputs` in turn.
std::unique_ptr<SoundOutput> fanOut(std::vector<std::unique_ptr<SoundOutput>> outputs);

// gourdfray --audio-check: plays a short scale and prints which audio driver
// and device played it, or why none could be opened. Returns the exit status.
int runAudioCheck(const Options& options);

}  // namespace gourdfray
