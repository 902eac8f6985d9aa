#include "platform/picture/vga_font.h"

#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "console/cp437.h"
#include "platform/system/system.h"

namespace gourdfray {

namespace {

// A console font is a few kilobytes; this keeps a gzip bomb or /dev/zero out.
constexpr std::size_t largestFontBytes = 4 << 20;

std::uint32_t le32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Which font glyph shows each character of code page 437 (its first one),
// gathered as the table is read: only those characters are kept, each found
// by a direct index, so a table of millions of entries is read in one pass.
struct UnicodeMap {
    // The characters of code page 437 are all in the Basic Multilingual
    // Plane; a slot for each one (bytes 0 and 32 share the blank).
    std::vector<std::int16_t> slotOf = std::vector<std::int16_t>(0x10000, -1);
    std::array<std::optional<std::uint32_t>, 256> glyphOfSlot{};

    UnicodeMap() {
        std::int16_t next = 0;
        for (const char32_t u : cp437Unicode)
            if (u < slotOf.size() && slotOf[u] < 0) slotOf[u] = next++;
    }
    void add(char32_t u, std::uint32_t glyph) {
        if (u >= slotOf.size() || slotOf[u] < 0) return;
        std::optional<std::uint32_t>& g = glyphOfSlot[std::size_t(slotOf[u])];
        if (!g) g = glyph;
    }
    std::optional<std::uint32_t> find(char32_t u) const {
        if (u >= slotOf.size() || slotOf[u] < 0) return std::nullopt;
        return glyphOfSlot[std::size_t(slotOf[u])];
    }
};

// PSF1: 16-bit characters per glyph, 0xFFFE starts the sequences, 0xFFFF ends the glyph.
bool readPsf1Table(std::string_view t, std::uint32_t glyphs, UnicodeMap& map) {
    std::size_t at = 0;
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        bool inSequences = false;
        for (;;) {
            if (at + 2 > t.size()) return false;
            const unsigned u = std::uint8_t(t[at]) | unsigned(std::uint8_t(t[at + 1])) << 8;
            at += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) inSequences = true;
            else if (!inSequences) map.add(u, g);
        }
    }
    return true;
}

// PSF2: UTF-8 characters per glyph, 0xFE starts the sequences, 0xFF ends the glyph.
bool readPsf2Table(std::string_view t, std::uint32_t glyphs, UnicodeMap& map) {
    std::size_t at = 0;
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        bool inSequences = false;
        for (;;) {
            if (at >= t.size()) return false;
            const auto b = std::uint8_t(t[at]);
            if (b == 0xFF) {
                ++at;
                break;
            }
            if (b == 0xFE) {
                inSequences = true;
                ++at;
                continue;
            }
            const Utf8Character c = decodeUtf8(t, at);
            if (!c.valid) return false;
            at += c.length;
            if (!inSequences) map.add(c.code, g);
        }
    }
    return true;
}

}  // namespace

std::optional<VgaFont> parsePsfFont(std::string_view bytes, const std::string& name, std::string& error) {
    auto fail = [&](const std::string& what) -> std::optional<VgaFont> {
        error = name + ": " + what;
        return std::nullopt;
    };
    std::uint32_t glyphs = 0, width = 0, height = 0, glyphBytes = 0;
    std::size_t dataAt = 0;
    bool hasTable = false;
    bool psf2 = false;
    if (bytes.size() >= 4 && bytes.substr(0, 2) == "\x36\x04") {
        const auto mode = std::uint8_t(bytes[2]);
        glyphs = (mode & 0x01) ? 512 : 256;
        hasTable = (mode & 0x06) != 0;
        width = 8;
        height = std::uint8_t(bytes[3]);
        glyphBytes = height;
        dataAt = 4;
    } else if (bytes.size() >= 32 && bytes.substr(0, 4) == "\x72\xB5\x4A\x86") {
        psf2 = true;
        const std::uint32_t headerBytes = le32(bytes, 8);
        hasTable = (le32(bytes, 12) & 1) != 0;
        glyphs = le32(bytes, 16);
        glyphBytes = le32(bytes, 20);
        height = le32(bytes, 24);
        width = le32(bytes, 28);
        if (headerBytes < 32 || headerBytes > bytes.size()) return fail("its PSF2 header is damaged");
        dataAt = headerBytes;
        if (width > 0 && width <= 32 && height <= 64 && glyphBytes != height * ((width + 7) / 8))
            return fail("its PSF2 header gives glyphs of an impossible size");
    } else {
        return fail("not a PSF font");
    }
    if ((width != 8 && width != 9) || height != glyphLines)
        return fail("its glyphs are " + std::to_string(width) + " by " + std::to_string(height) +
                    " pixels, not 8 or 9 by 16");
    if (glyphs < 256) return fail("it has " + std::to_string(glyphs) + " glyphs, not 256 or more");
    if (glyphs > 65536) return fail("its PSF2 header claims " + std::to_string(glyphs) + " glyphs");
    const std::size_t dataBytes = std::size_t(glyphs) * glyphBytes;
    if (bytes.size() - dataAt < dataBytes) return fail("it is cut short");

    UnicodeMap map;
    if (hasTable) {
        const std::string_view table = bytes.substr(dataAt + dataBytes);
        if (!(psf2 ? readPsf2Table(table, glyphs, map) : readPsf1Table(table, glyphs, map)))
            return fail("its Unicode table is damaged or cut short");
    }

    VgaFont font;
    font.columns = static_cast<int>(width);
    const std::uint32_t rowBytes = (width + 7) / 8;
    for (int b = 0; b < 256; ++b) {
        const std::uint32_t g = hasTable ? map.find(cp437Unicode[b]).value_or(b) : b;
        const std::string_view data = bytes.substr(dataAt + std::size_t(g) * glyphBytes, glyphBytes);
        for (int line = 0; line < glyphLines; ++line) {
            // Bits come leftmost first; a 9-column line's ninth is the top bit of its second byte.
            std::uint32_t bits = 0;
            for (std::uint32_t i = 0; i < rowBytes; ++i) bits = bits << 8 | std::uint8_t(data[line * rowBytes + i]);
            font.glyphs[b][line] = static_cast<std::uint16_t>(bits >> (rowBytes * 8 - width));
        }
    }
    return font;
}

std::optional<VgaFont> loadVgaFont(const std::string& path, std::string& error) {
    // gzread passes a file that is not gzipped through as it is.
    errno = 0;
    const int fd = openForReading(path);
    gzFile file = fd < 0 ? nullptr : gzdopen(fd, "rb");
    if (!file) {
        if (fd >= 0) ::close(fd);
        error = path + ": " + (errno ? std::strerror(errno) : "cannot be opened");
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const int n = gzread(file, buffer, sizeof buffer);
        if (n < 0) {
            const int readErrno = errno;
            int code = 0;
            // zlib's message names the file itself: it is named here once.
            std::string message = gzerror(file, &code);
            if (code == Z_ERRNO) message = std::strerror(readErrno);
            if (message.starts_with(path + ": ")) message.erase(0, path.size() + 2);
            error = path + ": " + message;
            gzclose(file);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > largestFontBytes) {
            gzclose(file);
            error = path + ": larger than any console font (over 4 MiB)";
            return std::nullopt;
        }
    }
    gzclose(file);
    return parsePsfFont(bytes, path, error);
}

const std::array<const char*, 4> systemFontPaths = {
    "/usr/share/consolefonts/default8x16.psf.gz",
    "/usr/share/kbd/consolefonts/default8x16.psfu.gz",
    "/usr/lib/kbd/consolefonts/default8x16.psfu.gz",
    "/usr/share/consolefonts/default8x16.psfu.gz",
};

// The copy the game's own install carries, made from the system's at build
// time, so that an installed game needs no font package.
#ifdef GOURDFRAY_FONT_FILE
const char* const installedFontPath = GOURDFRAY_FONT_FILE;
#else
const char* const installedFontPath = "";
#endif

std::string findSystemFont() {
    if (const std::string beside = besideProgram("pc-8x16.psf"); !beside.empty() && pathExists(beside)) return beside;
    if (*installedFontPath && ::access(installedFontPath, R_OK) == 0) return installedFontPath;
    for (const char* path : systemFontPaths)
        if (::access(path, R_OK) == 0) return path;
    return {};
}

std::vector<int> misshapenFrameGlyphs(const VgaFont& font) {
    // The leftmost eight columns of each line: a ninth is the font's own.
    const auto line = [&](int glyph, int l) { return unsigned(font.glyphs[glyph][l] >> (font.columns - 8)) & 0xFFu; };
    const auto lines = [&](int glyph, auto test) {
        int n = 0;
        for (int l = 0; l < glyphLines; ++l) n += test(line(glyph, l)) ? 1 : 0;
        return n;
    };
    const auto full = [](unsigned bits) { return bits == 0xFF; };
    const auto empty = [](unsigned bits) { return bits == 0; };
    // A half block: full lines on one side, empty ones on the other, about half of each.
    const auto halfBlock = [&](int glyph, bool lower) {
        int changes = 0;
        for (int l = 0; l < glyphLines; ++l) {
            const unsigned bits = line(glyph, l);
            if (!full(bits) && !empty(bits)) return false;
            if (l > 0 && full(bits) != full(line(glyph, l - 1))) ++changes;
        }
        const int n = lines(glyph, full);
        return changes == 1 && full(line(glyph, lower ? glyphLines - 1 : 0)) && n >= 6 && n <= 10;
    };
    // A shade: the share of its pixels that are set.
    const auto shade = [&](int glyph, int percent) {
        int set = 0;
        for (int l = 0; l < glyphLines; ++l) set += std::popcount(line(glyph, l));
        const int share = set * 100 / (8 * glyphLines);
        return share >= percent - 10 && share <= percent + 10;
    };
    // An upright line: every scan line the same, a few columns set.
    const auto upright = [&](int glyph) {
        const unsigned first = line(glyph, 0);
        return first != 0 && std::popcount(first) <= 6 && lines(glyph, [&](unsigned b) { return b == first; }) == glyphLines;
    };
    // A level line: `count` full scan lines, the rest empty.
    const auto level = [&](int glyph, int count) {
        return lines(glyph, full) == count && lines(glyph, empty) == glyphLines - count;
    };
    const std::pair<int, bool> checks[] = {
        {0xDB, lines(0xDB, full) == glyphLines},  // █
        {0xDC, halfBlock(0xDC, true)},             // ▄
        {0xDF, halfBlock(0xDF, false)},            // ▀
        {0xB0, shade(0xB0, 25)},                   // ░
        {0xB1, shade(0xB1, 50)},                   // ▒
        {0xB2, shade(0xB2, 75)},                   // ▓
        {0xB3, upright(0xB3)},                     // │
        {0xBA, upright(0xBA)},                     // ║
        {0xC4, level(0xC4, 1)},                    // ─
        {0xCD, level(0xCD, 2)},                    // ═
    };
    std::vector<int> misshapen;
    for (const auto& [glyph, right] : checks)
        if (!right) misshapen.push_back(glyph);
    return misshapen;
}

std::optional<VgaFont> loadChosenFont(const std::string& fontFile, std::string& error, std::string* warning) {
    std::string path = fontFile;
    if (path.empty()) path = findSystemFont();
    if (path.empty()) {
        std::vector<std::string> searched(systemFontPaths.begin(), systemFontPaths.end());
        if (*installedFontPath) searched.insert(searched.begin(), installedFontPath);
        if (const std::string beside = besideProgram("pc-8x16.psf"); !beside.empty())
            searched.insert(searched.begin(), beside);
        std::string places;
        for (std::size_t i = 0; i < searched.size(); ++i)
            places += (i == 0 ? "" : i + 1 == searched.size() ? " or " : ", ") + searched[i];
        error = "the PC's font is not installed (looked for " + places +
                "); install the console-data package, or name a PSF font with --font FILE";
        return std::nullopt;
    }
    std::optional<VgaFont> font = loadVgaFont(path, error);
    if (!font || !warning) return font;
    warning->clear();
    const std::vector<int> misshapen = misshapenFrameGlyphs(*font);
    if (!misshapen.empty()) {
        std::string bytes;
        for (std::size_t i = 0; i < misshapen.size(); ++i) bytes += (i == 0 ? "" : ", ") + std::to_string(misshapen[i]);
        *warning = path + ": the glyphs of the frames' blocks and lines are missing or out of place (bytes " + bytes +
                   "); the game is drawn with it as it is";
    }
    return font;
}

}  // namespace gourdfray
