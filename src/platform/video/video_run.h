// A headless run made into a video: what the window would have shown at
// each 70 Hz frame of the run, beside the sound the WAV render gives.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "console/console.h"
#include "console/host.h"
#include "platform/audio/square_renderer.h"
#include "platform/picture/screen_picture.h"
#include "platform/recording/virtual_time.h"
#include "platform/video/video_file.h"

namespace gourdfray {

// The start of frame k on the video's time line, in ticks.
constexpr Ticks videoFrameStart(std::int64_t frame) { return frame * ticksPerSecond / videoFramesPerSecond; }

// Sits between the game and the run's host: it sees every wait (for sound,
// for a key, a script's {Wait}), the moments the clock is read and each
// scroll, and turns them into frames.
//
// The video's time line is the run's virtual time plus what the scrolls of
// the banner added: with pacing (no --fast-banner) each scroll is a frame of
// its own, as in the window, and the game goes on a frame later. A recording
// says where the game read the clock after those frames ({Shown}); the time
// it moves on by there is the time the frames took, so they are laid over it
// and the video keeps to the recording. A plain key script has no such time,
// and the frames push everything after them later, the sound as well.
class VideoRecorder {
public:
    // Only the frames that start within [from, to) of the video's time line
    // are written, and the sound beside them (a clip of a part of a game).
    VideoRecorder(VideoFile& file, const VgaFont& font, VirtualTime& time, int volume, bool pacedScrolls,
                  Ticks from = 0, Ticks to = std::numeric_limits<Ticks>::max());
    ~VideoRecorder();

    // The host the game is to run on: `inner`'s keys, clock, display and
    // sound, watched.
    Host wrap(const Host& inner);
    // The run is over: the frames and the sound up to its end.
    void end();

    std::int64_t framesMade() const { return nextFrame_; }
    // Hears, every few frames, how far the video's time line has come and
    // how many keys the game has taken.
    std::function<void(Ticks, std::int64_t)> progress;
    // After the last screen, the video holds it this long (within the clip).
    static constexpr Ticks heldAtEnd = ticksPerSecond;
    // How far the video's time line is ahead of the run's virtual time.
    Ticks offset() const { return offset_; }

private:
    class Keys;
    class Clock;
    class Screen;
    class Sound;

    // The time moved on without us being told: a reading took a recorded
    // instant ({Shown}, {At}); after paced scrolls it is the time they took.
    void catchUp();
    void readingMovedTo(Ticks to);
    // Frames up to `until` on the video's time line show `screen`.
    void showUntil(Ticks until, const ConsoleState& screen);
    void emit(std::int64_t frame, const ConsoleState& screen);
    // Nothing more is made: the file has failed, or the clip is over.
    bool done() const;
    void scrolling();
    void soundUpTo(Ticks until);

    VideoFile& file_;
    VirtualTime& time_;
    bool paced_;
    Ticks from_, to_;  // to_ is set at the end to where the pictures end
    ScreenPicture picture_;
    bool sentAny_ = false;
    Ticks seen_ = 0;            // the virtual time last seen
    Ticks offset_ = 0;          // video time = virtual time + offset
    std::int64_t nextFrame_ = 0;
    std::int64_t keysTaken_ = 0;
    std::optional<Ticks> offsetBeforeScrolls_;  // while scrolls wait for a reading

    SquareRenderer renderer_;

    std::unique_ptr<Keys> keys_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Sound> sound_;
};

}  // namespace gourdfray
