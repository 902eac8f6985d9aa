// A recording's file, written as the game goes, a piece at a time, each
// piece whole records: whatever stops the writing, the file reads back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gourdfray {

// The largest key script (and so recording) a run reads back.
inline constexpr std::uint64_t largestScriptBytes = 16 << 20;

class RecordingFile {
public:
    // Writes to `fd` (open for writing, emptied), which it closes.
    explicit RecordingFile(int fd);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Appends `piece`, or nothing once the writing has stopped. A write
    // that fails stops it, a file cut back to the pieces before; so does a
    // piece that would take the file past largestScriptBytes, which is not
    // written. False once stopped.
    bool write(std::string_view piece);
    // Why the writing stopped at a failed write (strerror), or empty.
    const std::string& failure() const { return failure_; }
    // It stopped at largestScriptBytes.
    bool full() const { return full_; }
    // Closes the file (a failure to is one too); once.
    void close();
    // The descriptor, for a signal's handler to add the ending; -1 once closed.
    int fd() const { return fd_; }
    std::uint64_t bytesWritten() const { return written_; }

private:
    int fd_;
    std::int64_t start_ = -1;  // a file's offset before the first piece; -1: no file
    std::uint64_t written_ = 0;
    std::string failure_;
    bool full_ = false;
};

// The line that tells of a recording that stopped at its largest size.
std::string recordingFullText(const std::string& path);

}  // namespace gourdfray
