// The game's picture as the video shows it, for judging a video's frames:
// a 720 x 400 screen (raw RGB, as `ffmpeg -f rawvideo -pix_fmt rgb24` gives
// a --png) scaled to the video's size as the window and the video scale it
// (platform/picture/scaling.h), either as RGB or as the YUV 4:2:0 planes
// the encoder is given (platform/video/video_planes.h).
//   sharp_frame rgb|yuv WIDTH HEIGHT [square] < screen.rgb > frame.raw
// video_share.sh builds it from the sources beside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/picture/scaling.h"
#include "platform/picture/screen_picture.h"
#include "platform/video/video_planes.h"

using namespace gourdfray;

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[1], "rgb") != 0 && std::strcmp(argv[1], "yuv") != 0)) {
        std::fprintf(stderr, "usage: sharp_frame rgb|yuv WIDTH HEIGHT [square] < screen.rgb > frame.raw\n");
        return 2;
    }
    const bool yuv = std::strcmp(argv[1], "yuv") == 0;
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const bool square = argc > 4 && std::strcmp(argv[4], "square") == 0;
    std::vector<Rgb> picture(std::size_t(pictureWidth) * pictureHeight);
    if (std::fread(picture.data(), sizeof(Rgb), picture.size(), stdin) != picture.size()) {
        std::fprintf(stderr, "sharp_frame: a 720 x 400 rgb24 screen is %zu bytes\n", picture.size() * 3);
        return 1;
    }
    if (yuv) {
        std::vector<std::uint8_t> y(std::size_t(width) * height), u(y.size() / 4), v(y.size() / 4);
        YuvPlanes planes;
        planes.data[0] = y.data(), planes.data[1] = u.data(), planes.data[2] = v.data();
        planes.linesize[0] = width, planes.linesize[1] = planes.linesize[2] = width / 2;
        VideoPlanes maker(width, height, square);
        maker.clear(planes);
        maker.update(picture.data(), 0, pictureHeight - 1, planes);
        std::fwrite(y.data(), 1, y.size(), stdout);
        std::fwrite(u.data(), 1, u.size(), stdout);
        std::fwrite(v.data(), 1, v.size(), stdout);
        return 0;
    }
    SharpScaler scaler;
    scaler.setLayout(layoutPicture(width, height, square));
    std::vector<std::uint32_t> pixels(std::size_t(width) * height, 0);
    scaler.draw(picture.data(), 0, pictureHeight - 1, pixels.data(), width, PixelFormat32{});
    std::vector<std::uint8_t> out(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        out[3 * i] = std::uint8_t(pixels[i] >> 16);
        out[3 * i + 1] = std::uint8_t(pixels[i] >> 8);
        out[3 * i + 2] = std::uint8_t(pixels[i]);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
