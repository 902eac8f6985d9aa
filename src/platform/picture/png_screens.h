// --png DIR: every screen a headless run dumps, also as a picture.
#pragma once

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
    static std::unique_ptr<PngScreens> open(const std::string& dir, const std::string& fontFile,
                                            std::string& error);

    // DIR/screen-NNNN.png, blinking cells in their on phase, the cursor
    // where it is shown. After a failure nothing more is written; the first
    // failure is kept in error().
    void write(const ConsoleState& screen, int number);
    const std::string& error() const { return error_; }

    PngScreens(std::string dir, const VgaFont& font) : dir_(std::move(dir)), font_(font) {}

private:
    std::string dir_;
    VgaFont font_;
    std::vector<Rgb> pixels_ = std::vector<Rgb>(std::size_t(pictureWidth) * pictureHeight);
    std::string error_;
};

}  // namespace gourdfray
