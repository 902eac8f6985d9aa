// A video file of the screen's pictures and the speaker's sound, through
// FFmpeg's libraries when the program was built with them. The container
// and codecs follow the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/picture/palette.h"

namespace gourdfray {

enum class VideoFormat : std::uint8_t {
    Mp4,   // H.264 and AAC
    WebM,  // VP9 and Opus
    Gif,   // the sixteen colours exactly, no sound
};

// By the name's ending (.mp4, .webm, .gif, in any case); nothing for others.
std::optional<VideoFormat> videoFormatOf(std::string_view path);

// The program was built with FFmpeg's libraries.
bool videoBuiltIn();

// How much the encoder may spend on a clip: less is a smaller file.
enum class VideoQuality : std::uint8_t { Small, Good, Best };

// What a video is made as; the defaults keep a clip that any site takes.
struct VideoSettings {
    bool squarePixels = false;  // 720 x 400 and its multiples, not 4:3
    int height = 0;             // lines; 0: 1080, or 400 with square pixels
    int framesPerSecond = 70;   // 70, 60 or 30, picked on the 70 Hz clock
    VideoQuality quality = VideoQuality::Good;
    std::uint64_t maxBytes = UINT64_MAX;  // --max-output: the file at most
};

// The frame: 4:3, the monitors' shape (1440 x 1080 by default), the picture
// scaled sharp as the window scales it; or with square pixels the picture
// itself or a whole multiple of it (720 x 400 by default).
struct VideoShape {
    int width = 0, height = 0;
};
VideoShape videoShape(const VideoSettings& settings);
VideoShape videoShape(bool squarePixels);
// What is wrong with the settings, in a few words, or empty.
std::string videoSettingsProblem(const VideoSettings& settings);

// The video's frames are those of the VGA text mode, 70 a second; a file
// at a lower rate takes the one shown at each of its own frames' instants.
inline constexpr int videoFramesPerSecond = 70;

// A still screen costs a constant frame rate's frames: a video holds at
// most this long (a part of a longer run is cut with --video-from and -to).
inline constexpr std::int64_t longestVideoSeconds = 60 * 60;

class VideoFile {
public:
    virtual ~VideoFile() = default;
    // The next frame, the 720 x 400 picture, in which only the lines from
    // `firstLine` to `lastLine` changed since the last frame (none when
    // `firstLine` > `lastLine`; the first frame must have all).
    virtual void frame(const Rgb* picture, int firstLine, int lastLine) = 0;
    // The next samples of the sound track (48 kHz mono); a GIF drops them.
    virtual void sound(const std::int16_t* samples, std::size_t n) = 0;
    // Ends the file and puts it in its place. False, with `error` the line
    // to show, when it could not be written; the file is then removed (a
    // device such as /dev/null is written in place and left alone).
    virtual bool finish(std::string& error) = 0;
    // The first write that failed, as the line to show; empty while none has.
    virtual const std::string& fault() const = 0;
    // Gives up the file with this line as its fault: nothing more is
    // written, and finish removes it.
    virtual void abandon(const std::string& why) = 0;
};

// Opens the file for the frames (written under a temporary name beside it
// until finish); nothing, with `error` the line to show, when it cannot be
// written or FFmpeg is not built in.
std::unique_ptr<VideoFile> openVideoFile(const std::string& path, const VideoSettings& settings, std::string& error);
std::unique_ptr<VideoFile> openVideoFile(const std::string& path, bool squarePixels, std::string& error);

}  // namespace gourdfray
