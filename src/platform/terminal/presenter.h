// The presenter: a thread that shows the Console's model on the terminal, as
// the difference from the frame before, in one write a frame, on the frames
// of the 70 Hz clock. It sleeps while nothing it shows can change, and wakes
// for a change of the model, a blink phase (only while something blinks), a
// new size, a redraw or the bell; never to find nothing to do. It is also the
// game's Display: the banner waits for it before each scroll, and the bell
// goes out with the next frame.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/host.h"
#include "platform/realtime/frame_clock.h"
#include "platform/terminal/renderer.h"

namespace gourdfray {

class Presenter final : public Display {
public:
    // Frames go to `fd`. With `paceScrolls`, beforeScroll waits until the
    // screen as it is has been shown, so that every scroll is a frame of its
    // own; without it nothing waits. `onWriteFailure` runs on the presenter's
    // thread when the terminal has gone away.
    Presenter(int fd, Renderer renderer, bool paceScrolls, std::function<void()> onWriteFailure = {});
    ~Presenter() override;

    void start();
    // Stops the thread, then shows the model once more (blinking cells on).
    void finish();

    void waiting(WaitKind) override {}
    void beforeScroll() override;
    void bell() override;

    // From the terminal's owner: a new size (SIGWINCH), or contents that are
    // no longer known (back from a suspension).
    void resize(int rows, int columns);
    void redraw();
    // Held while a frame is written; whoever takes it keeps frames out.
    std::mutex& outputMutex() { return outputMutex_; }

    int shownRows();
    // The terminal row of the picture's last row.
    int bottomRow();
    // Frames looked at (each a wake-up of the thread) and frames written.
    std::uint64_t framesTicked() const { return ticks_.load(); }
    std::uint64_t framesWritten() const { return written_.load(); }
    std::uint64_t bytesWritten() const { return bytes_.load(); }

private:
    void run();
    // Shows the model; true when something on it blinks.
    bool present(bool blinkOn);
    // Something to show: what the thread waits for (under mutex_).
    bool somethingToShow() const;
    // From the game's thread when the model changed.
    void screenChanged();

    int fd_;
    Renderer renderer_;     // the presenter's thread only, or the caller's after finish
    std::function<void()> onWriteFailure_;
    std::string buffer_;

    const bool paceScrolls_;
    ScrollPacing pacing_;
    std::mutex mutex_;      // guards what follows down to the condition variable
    bool stopping_ = false;
    int newRows_ = 0, newColumns_ = 0;
    bool redraw_ = false;
    int bells_ = 0;
    std::uint64_t scrollsAsked_ = 0;   // beforeScroll calls with pacing on
    std::uint64_t scrollsShown_ = 0;   // the pacing's requests the last frame answered
    std::uint64_t changesShown_ = ~std::uint64_t(0);  // screenChanges() at the last frame
    std::condition_variable changed_;
    std::atomic<bool> asleep_{false};  // the thread waits on changed_

    std::mutex outputMutex_;
    std::atomic<std::uint64_t> ticks_{0};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> bytes_{0};
    std::thread thread_;
};

// Writes all of `bytes`, going on after interruptions; false when the
// terminal is gone.
bool writeAll(int fd, std::string_view bytes);

}  // namespace gourdfray
