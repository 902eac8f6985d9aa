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

// The frame: 1440 x 1080 (the 4:3 of the monitors, sharp), or with
// `squarePixels` the picture itself, 720 x 400.
struct VideoShape {
    int width = 0, height = 0;
};
VideoShape videoShape(bool squarePixels);

inline constexpr int videoFramesPerSecond = 70;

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
};

// Opens the file for the frames (written under a temporary name beside it
// until finish); nothing, with `error` the line to show, when it cannot be
// written or FFmpeg is not built in.
std::unique_ptr<VideoFile> openVideoFile(const std::string& path, bool squarePixels, std::string& error);

}  // namespace gourdfray
