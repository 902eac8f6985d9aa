// Ctrl+Alt+F5 in the window: a clip of what is played, as emulators record
// one. Nothing is filmed while it records: the game's recording (kept for
// every game played) says all, and on the second press a headless run of
// it makes the video from the first press to the second, in a process of
// its own at a low priority, while the game plays on.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "console/host.h"
#include "platform/options.h"

namespace gourdfray {

class ClipRecorder {
public:
    // `program` makes the video (the window's own program); `folder` is where
    // clips go.
    ClipRecorder(const Options& options, std::string program, std::string folder);
    ~ClipRecorder();

    // Starts or ends a clip at `now` (the game's steady clock since the
    // program started); `recording` is the game's recording so far, empty
    // when there is none (a replay). The title's notice.
    std::string toggle(Ticks now, const std::string& recording);
    bool recording() const { return from_.has_value(); }
    // A clip is being made.
    bool making() const { return child_ > 0; }
    // Once the clip is made (or could not be), what the title says.
    std::optional<std::string> finished();

private:
    Options options_;
    std::string program_;
    std::string folder_;
    std::optional<Ticks> from_;
    pid_t child_ = -1;
    std::string script_, messages_, clip_;
};

// The videos folder: XDG_VIDEOS_DIR, or the one user-dirs.dirs names, else
// ~/Videos, else the current folder, named in full. `variable` reads the
// environment (nullptr: not set).
std::string videosFolder(const char* (*variable)(const char*));

}  // namespace gourdfray
