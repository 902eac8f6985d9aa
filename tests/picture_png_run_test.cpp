// --png DIR in a headless run: every dumped screen as a picture, the title
// and the battle screens checked cell by cell against the dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/exit_status.h"
#include "platform/picture/png.h"
#include "platform/picture/screen_picture.h"
#include "support/cp437_text.h"
#include "support/program.h"
#include "support/psf_fixture.h"

namespace gourdfray {
namespace {

// One screen of the text dump. Both lists are filled in the order of the dump's lines, so row 1 is
// at index 0.
struct DumpedScreen {
    int cursorRow = 0, cursorColumn = 0;
    bool cursorShown = false;
    std::vector<std::string> glyphs;      // 25 rows of 80 code page 437 bytes
    std::vector<std::string> attributes;  // 25 rows of 160 hex digits
    std::uint8_t attribute(int row, int column) const {
        // Row and column count from 1 and a cell has two hex digits: column 3 is read from offset
        // 4, and "1F" there gives 31.
        return std::uint8_t(std::stoi(attributes[row - 1].substr((column - 1) * 2, 2), nullptr, 16));
    }
};

// Sorts the dump's lines by their shape; a line of no known shape is skipped. A "screen " line
// opens a new entry and the others fill the latest one, so it has to come before them.
std::vector<DumpedScreen> readDump(const std::string& dump) {
    std::vector<DumpedScreen> screens;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        // The order of these tests matters. A row of glyphs is UTF-8 and may happen to be 160
        // bytes long, so the '|' is looked for before the length that marks a row of attributes.
        if (line.rfind("screen ", 0) == 0) screens.emplace_back();
        else if (line.rfind("cursor ", 0) == 0)
            std::sscanf(line.c_str(), "cursor %d,%d", &screens.back().cursorRow, &screens.back().cursorColumn),
                screens.back().cursorShown = line.ends_with(" shown");
        else if (line.size() > 2 && line.front() == '|')
            screens.back().glyphs.push_back(testing::cp437(line.substr(1, line.size() - 2)));
        else if (line.size() == 160)
            screens.back().attributes.push_back(line);
    }
    return screens;
}

// The first cell of the picture that is not what the dump says, as text.
std::string firstWrongCell(const RgbImage& png, const DumpedScreen& dumped) {
    // Goes row by row from the top left, and an empty result means that no difference was found.
    // The picture must already be known to measure pictureWidth by pictureHeight, since the pixel
    // index is not checked here.
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const auto glyph = std::uint8_t(dumped.glyphs[row - 1][column - 1]);
            const std::uint8_t attribute = dumped.attribute(row, column);
            // A cursor column past the right edge, such as 81, is looked for in column 80.
            const bool cursorHere = dumped.cursorShown && dumped.cursorRow == row &&
                                    std::min(dumped.cursorColumn, screenColumns) == column;
            for (int line = 0; line < cellHeight; ++line)
                for (int x = 0; x < cellWidth; ++x) {
                    const bool ninth = x == 8;
                    // The font is 8 pixels wide, so the ninth column has no bit of its own. As on
                    // the VGA, glyphs 0xC0 to 0xDF repeat their eighth column there, which joins
                    // horizontal lines from cell to cell; for the others -1 stands for background.
                    // Glyph 0xC4 reads column 7 again, 0xB3 gets a blank.
                    const int fontColumn = ninth ? (glyph >= 0xC0 && glyph <= 0xDF ? 7 : -1) : x;
                    bool on = fontColumn >= 0 && ((testing::fixtureLine(glyph, line) >> (7 - fontColumn)) & 1);
                    // The dump does not tell the editor's mode: the underline is in both shapes.
                    if (cursorHere && line >= 13 && line <= 14) on = true;
                    if (cursorHere && line >= 8) continue;
                    const Rgb want = vgaPalette[on ? attributeForeground(attribute) : attributeBackground(attribute)];
                    // Pixels are stored line after line across the whole picture: the first pixel
                    // of row 2, column 3 is at cellHeight * pictureWidth + 2 * cellWidth.
                    const Rgb got = png.pixels[std::size_t((row - 1) * cellHeight + line) * pictureWidth +
                                               (column - 1) * cellWidth + x];
                    if (!(got == want)) return "row " + std::to_string(row) + " column " + std::to_string(column);
                }
        }
    return {};
}

// How a PNG file stores its pixels: from its header and its palette chunk.
struct PngLayout {
    int bitDepth = 0, colourType = 0;
    int paletteEntries = 0;  // 0 without a palette
};

// Walks the chunks without decoding any pixels, so the tests can see how a picture was stored and
// not just what it shows.
PngLayout layoutOf(const std::string& bytes) {
    PngLayout l;
    // PNG numbers are big-endian. Each char goes through uint8_t first, because a negative one
    // would otherwise spread its sign over the higher bytes.
    const auto number = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    // The first chunk follows the 8 bytes of the signature. The condition keeps the reads of
    // length and type inside the file.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = number(at);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR") {
            // The chunk's data starts at offset 8 with width and height, 4 bytes each, which puts
            // the bit depth at 16 and the colour type at 17.
            l.bitDepth = std::uint8_t(bytes[at + 16]);
            l.colourType = std::uint8_t(bytes[at + 17]);
        }
        // A palette entry is 3 bytes: a chunk of 48 bytes holds 16 colours.
        if (type == "PLTE") l.paletteEntries = int(length / 3);
        // Length, type and CRC take 4 bytes each around the data, and the length counts the data
        // alone.
        at += 12 + length;
    }
    return l;
}

class PngRunTest : public testing::ProgramTest {
protected:
    // Writes the made-up font into the test's folder and returns its path. Its lines come from
    // fixtureLine(), the same function firstWrongCell() asks, so the pictures can be checked
    // without a font installed on the system.
    std::string font() {
        const std::string path = (dir / "fixture.psf.gz").string();
        testing::writeGzip(path, testing::psfBytes({}));
        return path;
    }
};

TEST_F(PngRunTest, writesEveryDumpedScreenAsItsPicture) {
    const std::string keys = file("game.keys", "Bob\nblue\n   ");
    const std::string dump = (dir / "game.dump").string();
    const std::string pngs = (dir / "shots").string();  // made by the run
    const testing::Ran ran =
        run({"--headless", "--keys", keys, "--dump", dump, "--png", pngs, "--font", font()});
    ASSERT_EQ(ran.status, exitStatusScriptUsedUp) << ran.err;
    const std::vector<DumpedScreen> screens = readDump(contents(dump));
    // Has to stop the test when it fails, as screens[4] is read below.
    ASSERT_EQ(screens.size(), 6u);
    // The title at the name prompt (cursor shown), then the battle screen.
    EXPECT_NE(screens[0].glyphs[2].find("G O U R D F R A Y"), std::string::npos);
    EXPECT_TRUE(screens[0].cursorShown);
    EXPECT_NE(screens[4].glyphs[1].find("Harry the Evil Spleen"), std::string::npos);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        char name[32];
        // Files are numbered from 1 and the list from 0, so screens[0] belongs to screen-0001.png.
        std::snprintf(name, sizeof name, "screen-%04zu.png", i + 1);
        std::string error;
        const std::optional<RgbImage> png = readPng((dir / "shots" / name).string(), error);
        ASSERT_TRUE(png) << error;
        ASSERT_EQ(png->width, pictureWidth);
        ASSERT_EQ(png->height, pictureHeight);
        EXPECT_EQ(firstWrongCell(*png, screens[i]), "") << name;
        const PngLayout layout = layoutOf(contents(dir / "shots" / name));
        EXPECT_EQ(layout.colourType, 3) << name << ": a palette";
        // Four bits can number 16 entries, hence the upper limit on the palette below.
        EXPECT_EQ(layout.bitDepth, 4) << name;
        EXPECT_GE(layout.paletteEntries, 2) << name;
        EXPECT_LE(layout.paletteEntries, 16) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "shots" / "screen-0007.png"));
}

// --max-output bounds the pictures: the one that would take the folder past
// it is not left there, the run stops with status 2 and one line, and the
// pictures before it are whole, the same as an unbounded run's.
TEST_F(PngRunTest, stopsAtTheBoundWithThePicturesBeforeItWhole) {
    const std::string keys = file("game.keys", "Bob\nblue\n   ");
    // The unbounded run gives both the sizes to set the bound by and the files to compare with.
    // Keys and font are the same in the two runs, so the pictures should match byte for byte.
    const testing::Ran free = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--png",
                                   (dir / "free").string(), "--font", font()});
    ASSERT_EQ(free.status, exitStatusScriptUsedUp) << free.err;
    auto picture = [&](const char* folder, int n) {
        char name[32];
        std::snprintf(name, sizeof name, "screen-%04d.png", n);
        return dir / folder / name;
    };
    std::uintmax_t firstThree = 0;
    for (int n = 1; n <= 3; ++n) firstThree += std::filesystem::file_size(picture("free", n));
    // One byte too little for the fourth picture: with three files of 100 bytes and a fourth of
    // 120 the limit is 419, where four pictures need 420. The first three still fit.
    const std::uintmax_t limit = firstThree + std::filesystem::file_size(picture("free", 4)) - 1;

    const std::string bounded = (dir / "bounded").string();
    const testing::Ran ran = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--png", bounded,
                                  "--font", font(), "--max-output", std::to_string(limit)});
    EXPECT_EQ(ran.status, exitStatusBadInput);
    EXPECT_EQ(ran.err, "gourdfray: the pictures in " + bounded + " have reached --max-output " +
                           std::to_string(limit) + " at screen 4; the run stops here, the pictures before it whole\n");
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(contents(picture("bounded", n)), contents(picture("free", n))) << n;
    // The folder is listed in full, so a partly written fourth picture under any name would show.
    // directory_iterator gives no fixed order, hence the sort.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(bounded)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"screen-0001.png", "screen-0002.png", "screen-0003.png"}));
}

TEST_F(PngRunTest, refusesAFontOrFolderItCannotUseBeforeAnythingRuns) {
    const std::string keys = file("game.keys", "quit\n");
    const std::string notAFont = file("not-a-font.psf", "hello");
    // An ordinary file where --png expects a folder.
    const std::string aFile = file("a-file", "");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Three refusals: a font that is no font, a path taken by a file, and a folder whose parent
    // "no" does not exist. The whole of the error output is compared, so a second line would fail
    // the test.
    const std::vector<Case> cases = {
        {{"--png", (dir / "shots").string(), "--font", notAFont},
         "gourdfray: " + notAFont + ": not a PSF font\n"},
        {{"--png", aFile, "--font", font()}, "gourdfray: --png needs a folder, and " + aFile + " is not one\n"},
        {{"--png", (dir / "no" / "shots").string(), "--font", font()},
         "gourdfray: cannot make the folder " + (dir / "no" / "shots").string() +
             " for --png: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--keys", keys, "--dump", (dir / "dump").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing::Ran ran = run(args);
        EXPECT_EQ(ran.status, exitStatusBadInput);
        EXPECT_EQ(ran.err, c.says);
        // The dump is asked for in each run, so its absence shows that the refusal came before it
        // was opened.
        EXPECT_FALSE(std::filesystem::exists(dir / "dump")) << c.says;
    }
}

// Any picture comes back pixel for pixel: one of 16 colours or fewer as a
// palette of those, 4 bits a pixel (an odd width leaves half a byte), and
// one of more as RGB.
TEST_F(PngRunTest, aPictureReadBackIsThePictureWritten) {
    // The layout lists bit depth, colour type and palette entries: {4, 3, 16} is a palette of 16
    // at 4 bits, {8, 2, 0} is plain RGB at 8 bits a channel.
    struct Case {
        const char* name;
        int width, height, colours;
        PngLayout layout;
    };
    for (const Case& c : {Case{"sixteen", 720, 400, 16, {4, 3, 16}}, Case{"odd width", 9, 3, 3, {4, 3, 3}},
                          Case{"one colour", 4, 4, 1, {4, 3, 1}}, Case{"seventeen", 17, 2, 17, {8, 2, 0}}}) {
        SCOPED_TRACE(c.name);
        std::vector<Rgb> pixels(std::size_t(c.width) * c.height);
        for (std::size_t k = 0; k < pixels.size(); ++k) {
            // Mixes the colours so that each of them turns up. With 17 colours pixel 7 gives 49 +
            // 1 = 50, and 50 % 17 = 16, the one number past the palette, which becomes Rgb{1, 2,
            // 3} and forces the RGB form.
            const int colour = int((k * 7 + k / 5) % std::size_t(c.colours));
            pixels[k] = colour < 16 ? vgaPalette[colour] : Rgb{1, 2, 3};
        }
        const std::string path = (dir / "picture.png").string();
        std::string error;
        ASSERT_TRUE(writePng(path, c.width, c.height, pixels.data(), error)) << error;
        // The layout is checked apart from the pixels, since a picture stored in the wrong form
        // could still read back correctly.
        const PngLayout layout = layoutOf(contents(path));
        EXPECT_EQ(layout.bitDepth, c.layout.bitDepth);
        EXPECT_EQ(layout.colourType, c.layout.colourType);
        EXPECT_EQ(layout.paletteEntries, c.layout.paletteEntries);
        const std::optional<RgbImage> back = readPng(path, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->width, c.width);
        EXPECT_EQ(back->height, c.height);
        EXPECT_TRUE(back->pixels == pixels);
    }
}

}  // namespace
}  // namespace gourdfray
