// --png DIR: every screen a headless run dumps, also as a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "platform/picture/screen_picture.h"

namespace gourdfray {

class PngScreens {
public:
    // The folder is made when it is not there (its parent must be); the font
    // is `fontFile` or the system's. Nothing on a failure, with `error` one
    // line saying why.
    // The pictures hold `limitBytes` at most (--max-output).
    static std::unique_ptr<PngScreens> open(const std::string& dir, const std::string& fontFile,
                                            std::string& error, std::uint64_t limitBytes = UINT64_MAX);

    // DIR/screen-NNNN.png, blinking cells in their on phase, the cursor
    // where it is shown. After a failure nothing more is written; the first
    // failure is kept in error(). False when the picture would take the
    // folder past its bound: it is not left there, and the run is to stop.
    bool write(const ConsoleState& screen, int number);
    const std::string& error() const { return error_; }
    // The screen whose picture did not fit; 0 while all have.
    int fullAt() const { return fullAt_; }

    PngScreens(std::string dir, const VgaFont& font, std::uint64_t limitBytes = UINT64_MAX)
        : dir_(std::move(dir)), font_(font), limit_(limitBytes) {}

private:
    std::string dir_;
    VgaFont font_;
    std::vector<Rgb> pixels_ = std::vector<Rgb>(std::size_t(pictureWidth) * pictureHeight);
    std::string error_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;  // bytes of the pictures so far
    int fullAt_ = 0;
};

}  // namespace gourdfray
