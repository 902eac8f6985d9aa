// The video's planes: the window's sharp-scaled picture in Y, Cb and Cr,
// remade only where lines changed; and the byte-long VP9 frames that show
// a still screen again, with the slot they name read from the encoder's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/picture/scaling.h"
#include "platform/picture/screen_picture.h"
#include "platform/video/video_planes.h"
#include "platform/video/vp9_repeat.h"

namespace gourdfray {
namespace {

// A frame's planes, in memory of their own.
struct Frame {
    Frame(int w, int h) : width(w), height(h), y(std::size_t(w) * h), u(y.size() / 4), v(y.size() / 4) {}
    YuvPlanes planes() {
        YuvPlanes p;
        p.data[0] = y.data(), p.data[1] = u.data(), p.data[2] = v.data();
        p.linesize[0] = width, p.linesize[1] = p.linesize[2] = width / 2;
        return p;
    }
    int width, height;
    std::vector<std::uint8_t> y, u, v;
};

// Every pixel a colour of its own: the dither the fight's ground has, at its worst.
std::vector<Rgb> noise(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Rgb> picture(std::size_t(pictureWidth) * pictureHeight);
    for (Rgb& p : picture) p = vgaPalette[random() % vgaPalette.size()];
    return picture;
}

struct Shape {
    int width, height;
    bool square;
};
const Shape shapes[] = {{1440, 1080, false}, {960, 720, false}, {640, 480, false}, {720, 400, true},
                        {1440, 800, true},   {1442, 1080, false} /* the picture one pixel in: odd */};

TEST(VideoPlanes, AreTheWindowsPictureInYCbCrEachColourTheMeanOfItsFourPixels) {
    const std::vector<Rgb> picture = noise(1);
    for (const Shape& s : shapes) {
        const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height);
        Frame frame(s.width, s.height);
        VideoPlanes planes(s.width, s.height, s.square);
        planes.clear(frame.planes());
        planes.update(picture.data(), 0, pictureHeight - 1, frame.planes());

        // What the window shows, made into BT.709's limited range here.
        SharpScaler scaler;
        scaler.setLayout(layoutPicture(s.width, s.height, s.square));
        std::vector<std::uint32_t> shown(std::size_t(s.width) * s.height, 0);
        scaler.draw(picture.data(), 0, pictureHeight - 1, shown.data(), s.width, PixelFormat32{});
        std::vector<double> wantY(shown.size()), wantU(shown.size()), wantV(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const double r = (shown[i] >> 16 & 0xFF) / 255.0, g = (shown[i] >> 8 & 0xFF) / 255.0,
                         b = (shown[i] & 0xFF) / 255.0;
            const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            wantY[i] = 16 + 219 * luma;
            wantU[i] = 128 + 224 * (b - luma) / 1.8556;
            wantV[i] = 128 + 224 * (r - luma) / 1.5748;
        }
        double worstY = 0, worstC = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const std::size_t i = std::size_t(y) * s.width + x;
                worstY = std::max(worstY, std::abs(frame.y[i] - wantY[i]));
            }
        for (int cy = 0; cy < s.height / 2; ++cy)
            for (int cx = 0; cx < s.width / 2; ++cx) {
                const std::size_t a = std::size_t(2 * cy) * s.width + 2 * cx, b = a + s.width;
                const std::size_t c = std::size_t(cy) * (s.width / 2) + cx;
                const double u = (wantU[a] + wantU[a + 1] + wantU[b] + wantU[b + 1]) / 4,
                             v = (wantV[a] + wantV[a + 1] + wantV[b] + wantV[b + 1]) / 4;
                worstC = std::max({worstC, std::abs(frame.u[c] - u), std::abs(frame.v[c] - v)});
            }
        // Both the window's pixels and the planes are rounded at each step
        // (the colours, across, down): a few of those halves add up. A
        // pixel from the wrong place is tens off.
        EXPECT_LE(worstY, 2.5) << name;
        EXPECT_LE(worstC, 2.5) << name;
    }
}

TEST(VideoPlanes, ChangedLinesRemakeTheRowsThatShowThemAndNoOthers) {
    const std::vector<Rgb> before = noise(2);
    std::vector<Rgb> after = before;
    const std::vector<Rgb> other = noise(3);
    // Two rows of cells, from a line inside the first to one inside the last.
    const int first = 37, last = 52;
    for (int line = first; line <= last; ++line)
        for (int x = 0; x < pictureWidth; ++x)
            after[std::size_t(line) * pictureWidth + x] = other[std::size_t(line) * pictureWidth + x];
    for (const Shape& s : shapes) {
        const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height);
        Frame whole(s.width, s.height), changed(s.width, s.height);
        VideoPlanes fresh(s.width, s.height, s.square), running(s.width, s.height, s.square);
        fresh.clear(whole.planes());
        fresh.update(after.data(), 0, pictureHeight - 1, whole.planes());
        running.clear(changed.planes());
        running.update(before.data(), 0, pictureHeight - 1, changed.planes());
        // A mark on every sample: those remade lose it.
        for (auto* plane : {&changed.y, &changed.u, &changed.v}) std::fill(plane->begin(), plane->end(), 0xEE);
        running.update(after.data(), first, last, changed.planes());

        // The rows of the frame that show those lines, by the window's own reckoning.
        const PictureLayout layout = layoutPicture(s.width, s.height, s.square);
        const std::vector<SharpScaler::Tap> rows = SharpScaler::taps(pictureHeight, layout.wholeHeight, layout.target.h);
        std::vector<bool> shows(std::size_t(s.height), false);
        for (int r = 0; r < layout.target.h; ++r) {
            const int second = rows[std::size_t(r)].weight ? std::min(rows[std::size_t(r)].first + 1, pictureHeight - 1)
                                                          : rows[std::size_t(r)].first;
            shows[std::size_t(layout.target.y + r)] = second >= first && rows[std::size_t(r)].first <= last;
        }
        int remade = 0, wrong = 0, touched = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const std::size_t i = std::size_t(y) * s.width + x;
                if (shows[std::size_t(y)]) remade += 1, wrong += changed.y[i] != whole.y[i];
                else touched += changed.y[i] != 0xEE;
            }
        for (int cy = 0; cy < s.height / 2; ++cy)
            for (int cx = 0; cx < s.width / 2; ++cx) {
                const std::size_t c = std::size_t(cy) * (s.width / 2) + cx;
                if (shows[std::size_t(2 * cy)] || shows[std::size_t(2 * cy + 1)])
                    wrong += (changed.u[c] != whole.u[c]) + (changed.v[c] != whole.v[c]);
                else touched += (changed.u[c] != 0xEE) + (changed.v[c] != 0xEE);
            }
        EXPECT_GT(remade, 0) << name;
        EXPECT_EQ(wrong, 0) << name << ": the rows remade are not the whole picture's";
        EXPECT_EQ(touched, 0) << name << ": rows that show no changed line were written";
    }
}

TEST(Vp9Repeat, TheSlotHoldingTheShownPictureIsReadFromTheFramesHeader) {
    struct Case {
        std::vector<std::uint8_t> frame;
        std::optional<int> slot;
        const char* what;
    };
    const std::vector<Case> cases = {
        // marker 10, profile 00, show existing 0, key 0, shown 1, resilient 0, then the sync code
        {{0x82, 0x49, 0x83, 0x42, 0x00}, 0, "a key frame refreshes every slot"},
        // ... inter 1, shown 1, resilient 0, context reset 00, refresh 00000100
        {{0x86, 0x01, 0x00, 0x00}, 2, "an inter frame stored in slot 2"},
        {{0x86, 0x01, 0xC0, 0x00}, 0, "stored in slots 0, 1 and 2: the first"},
        // resilient 1: no context reset; refresh 10000000
        {{0x87, 0x80, 0x00}, 7, "an error-resilient frame stored in slot 7"},
        {{0x86, 0x00, 0x00, 0x00}, std::nullopt, "a frame stored nowhere"},
        {{0x84, 0x01, 0x00, 0x00}, std::nullopt, "a hidden frame"},
        {{0xA6, 0x01, 0x00, 0x00}, std::nullopt, "profile 1"},
        {{0x8B}, std::nullopt, "a frame that itself shows a slot again"},
        {{0x86, 0x01, 0x00, 0xC1}, std::nullopt, "a superframe's index at the end"},
        {{0x86}, std::nullopt, "cut short before the refresh"},
        {{}, std::nullopt, "nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(vp9ShownSlot(c.frame.data(), c.frame.size()), c.slot) << c.what;
    // marker 10, profile 00, show existing 1, then the slot.
    EXPECT_EQ(vp9ShowExisting(0), 0x88);
    EXPECT_EQ(vp9ShowExisting(5), 0x8D);
}

}  // namespace
}  // namespace gourdfray
