// A font file for the window (--font FILE), any bytes: a font of 8 or 9
// columns whose glyphs' lines use no more columns than it has, or one line
// that names the file and says what is wrong. Gzipped input goes through
// the file reader, which gunzips it, as a real --font does.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/picture/vga_font.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

void checkResult(const std::optional<VgaFont>& font, const std::string& error, const std::string& name) {
    if (!font) {
        check(error.rfind(name + ": ", 0) == 0, "a refusal that does not name the file: " + error);
        check(error.size() > name.size() + 2, "a refusal that says nothing");
        check(error.find('\n') == std::string::npos, "a refusal of more than one line: " + error);
        return;
    }
    check(font->columns == 8 || font->columns == 9, "a font of " + std::to_string(font->columns) + " columns");
    const unsigned beyond = ~((1u << font->columns) - 1);
    for (int b = 0; b < 256; ++b)
        for (int line = 0; line < glyphLines; ++line)
            check((font->glyphs[b][line] & beyond) == 0,
                  "glyph " + std::to_string(b) + " line " + std::to_string(line) + " is wider than the font");
}

// The bytes as a file of their own, without touching the disk.
std::optional<VgaFont> loadFromFile(const std::uint8_t* data, std::size_t size, std::string& error,
                                    std::string& name) {
    const int fd = memfd_create("font", MFD_CLOEXEC);
    check(fd >= 0, "no memory file for the font");
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = ::write(fd, data + at, size - at);
        check(n > 0, "cannot write the memory file");
        at += static_cast<std::size_t>(n);
    }
    name = "/proc/self/fd/" + std::to_string(fd);
    std::optional<VgaFont> font = loadVgaFont(name, error);
    ::close(fd);
    return font;
}

}  // namespace
}  // namespace gourdfray::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gourdfray;
    using namespace gourdfray::fuzz;
    std::string error;
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        std::string name;
        const std::optional<VgaFont> font = loadFromFile(data, size, error, name);
        checkResult(font, error, name);
        return 0;
    }
    const std::optional<VgaFont> font =
        parsePsfFont(std::string_view(reinterpret_cast<const char*>(data), size), "font.psf", error);
    checkResult(font, error, "font.psf");
    return 0;
}
