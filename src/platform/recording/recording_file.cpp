/*
 * Appends whole pieces to a descriptor it owns and stops for good at the first failure or at the
 * size limit. The two are kept apart, in failure_ and full_, so that the caller can tell which it
 * was.
 */
#include "platform/recording/recording_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/system.h"

namespace gourdfray {

RecordingFile::RecordingFile(int fd) : fd_(fd), start_(writePosition(fd)) {}

RecordingFile::~RecordingFile() { close(); }

bool RecordingFile::write(std::string_view piece) {
    if (fd_ < 0 || full_ || !failure_.empty()) return false;
    // Checked before any byte goes out, so a refused piece leaves nothing behind; a file of
    // exactly the largest size is still allowed.
    if (written_ + piece.size() > largestScriptBytes) {
        full_ = true;
        return false;
    }
    std::size_t landed = 0;
    while (landed < piece.size()) {
        const ssize_t n = ::write(fd_, piece.data() + landed, piece.size() - landed);
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing counts as a full disk; trying again could loop forever.
        if (n <= 0) {
            failure_ = std::strerror(n < 0 ? errno : ENOSPC);
            // Half a record does not read back: the file ends after the last whole piece.
            if (landed > 0 && start_ >= 0) cutFile(fd_, start_ + std::int64_t(written_));
            return false;
        }
        landed += static_cast<std::size_t>(n);
    }
    // Counts finished pieces only, which the cut above relies on: with start_ 0, 100 bytes written
    // and 30 of the next 50 landed, the file goes back to 100.
    written_ += landed;
    return true;
}

void RecordingFile::close() {
    if (fd_ < 0) return;
    // An earlier failure is kept, being the reason the writing stopped.
    if (::close(fd_) != 0 && failure_.empty()) failure_ = std::strerror(errno);
    fd_ = -1;
}

std::string recordingFullText(const std::string& path) {
    return "gourdfray: the recording " + path +
           " has reached 16 MiB, the most a recording may hold to be read back; the recording stops there";
}

}  // namespace gourdfray
