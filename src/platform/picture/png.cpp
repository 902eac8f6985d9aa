#include "platform/picture/png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/system.h"

namespace gourdfray {

namespace {

// The colours of a picture, if there are at most 16 of them, in the order
// they first appear, and each pixel's place among them.
struct Indexed {
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> rows;  // two pixels a byte, the left one high
    int rowBytes = 0;
};

// A run of one colour costs a single palette search, because `last` and `lastIndex` carry over
// from pixel to pixel and from row to row.
std::optional<Indexed> indexColours(int width, int height, const Rgb* pixels) {
    Indexed out;
    // Rounded up for an odd width: 5 pixels take 3 bytes, and the low half of the third stays 0.
    out.rowBytes = (width + 1) / 2;
    // Must start as zeros, since the loop ORs each half byte into place.
    out.rows.assign(std::size_t(out.rowBytes) * height, 0);
    Rgb last{};
    int lastIndex = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb p = pixels[std::size_t(y) * width + x];
            // Until a pixel has been looked up, `last` is only a default value; without the test
            // of lastIndex, a first pixel equal to it would be stored with index -1.
            if (lastIndex < 0 || !(p == last)) {
                const auto found = std::find(out.palette.begin(), out.palette.end(), p);
                if (found == out.palette.end()) {
                    // Four bits can name the places 0 to 15 and no more, so one further colour
                    // ends the attempt.
                    if (out.palette.size() == 16) return std::nullopt;
                    out.palette.push_back(p);
                }
                lastIndex = int(std::find(out.palette.begin(), out.palette.end(), p) - out.palette.begin());
                last = p;
            }
            // Even x goes to the high half: places 3 and 10 side by side make the byte 0x3A.
            out.rows[std::size_t(y) * out.rowBytes + x / 2] |= std::uint8_t(lastIndex << (x % 2 ? 0 : 4));
        }
    return out;
}

// libpng reports an error by a long jump out of the call that failed.
void pngFailed(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    // libpng does not allow its error handler to return. Control resumes at the setjmp in
    // writeIndexed, where the text stored above is already in `message`.
    png_longjmp(png, 1);
}
// Given to libpng so that warnings are dropped; its default handler would print them to standard
// error.
void pngWarned(png_structp, png_const_charp) {}

// libpng's errors longjmp back to the setjmp here: a frame of its own that
// holds no object with a destructor and changes nothing after setjmp.
bool writeIndexedRows(std::FILE* file, int width, int height, std::vector<png_bytep>& rows,
                      std::vector<png_color>& palette, const PngCompression& how,
                      std::string& message) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, pngFailed, pngWarned);
    if (!png) {
        message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (message.empty()) message = "out of memory";
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_set_compression_level(png, how.level);
    png_set_compression_strategy(png, how.strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, how.filters);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The picture as a palette PNG of 4 bits a pixel.
bool writeIndexed(std::FILE* file, int width, int height, const Indexed& picture, const PngCompression& how,
                  std::string& message) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(picture.rows.data() + std::size_t(y) * picture.rowBytes);
    std::vector<png_color> palette;
    for (const Rgb& c : picture.palette) palette.push_back({c.red, c.green, c.blue});
    return writeIndexedRows(file, width, height, rows, palette, how, message);
}

// Through libpng's simplified writer: `format` is PNG_FORMAT_RGB or
// PNG_FORMAT_RGBA, `bytes` a pixel's size.
bool writeSimplified(std::FILE* file, int width, int height, const void* pixels, unsigned format, int bytes,
                     std::string& message) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    // The row stride is positive, which means top row first: 720 RGB pixels give 2160. The 0 asks
    // for no conversion to 8 bits, as the samples already are.
    const bool written = png_image_write_to_stdio(&image, file, 0, pixels, width * bytes, nullptr) != 0;
    if (!written) message = image.message;
    png_image_free(&image);
    return written;
}

// `write` fills a file beside `path`, which then takes its place.
template <class Write>
bool writeBeside(const std::string& path, const Write& write, std::string& error) {
    // Written beside it and then renamed: nobody ever sees half a picture.
    const std::string part = path + ".part";
    std::FILE* file = openStream(part, "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string message;
    errno = 0;
    bool written = write(file, message);
    // A write the file refused (a full disk) is told by its own errno, not
    // by libpng's word for it; most come only as the buffer goes out, at
    // the flush or the close.
    if (written && std::fflush(file) != 0) written = false;
    const bool refused = std::ferror(file) != 0;
    if (refused) message = std::strerror(errno);
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) message = std::strerror(errno);
    if (!written || !closed) {
        error = path + ": " + message;
        std::remove(part.c_str());
        return false;
    }
    if (!replaceFile(part, path)) {
        error = path + ": " + std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const Rgb* pixels, std::string& error) {
    return writePng(path, width, height, pixels, PngCompression{}, error);
}

bool writePng(const std::string& path, int width, int height, const Rgb* pixels, const PngCompression& how,
              std::string& error) {
    return writeBeside(
        path,
        [&](std::FILE* file, std::string& message) {
            if (const std::optional<Indexed> indexed = indexColours(width, height, pixels))
                return writeIndexed(file, width, height, *indexed, how, message);
            return writeSimplified(file, width, height, pixels, PNG_FORMAT_RGB, 3, message);
        },
        error);
}

// `rgba` must hold width * height * 4 bytes: the writer goes by the two sizes and does not check
// the vector.
bool writePng(const std::string& path, const RgbaImage& picture, std::string& error) {
    return writeBeside(
        path,
        [&](std::FILE* file, std::string& message) {
            return writeSimplified(file, picture.width, picture.height, picture.rgba.data(), PNG_FORMAT_RGBA, 4,
                                   message);
        },
        error);
}

std::optional<RgbImage> readPng(const std::string& path, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads the header only, which gives the width and height that the buffer is sized by.
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return std::nullopt;
    }
    // Set between the two steps: it tells libpng what to convert to, whatever the file's own
    // colour type and depth.
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(std::size_t(out.width) * out.height);
    // No background colour is given, so libpng lays partly transparent pixels over what the buffer
    // already holds, the freshly made pixels. A successful finish releases libpng's state itself.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), out.width * 3, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// Works as readPng does, but keeps the alpha channel, so nothing is composited.
std::optional<RgbaImage> readRgbaPng(const std::string& path, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // Four bytes a pixel, in step with the stride of width * 4 below; changing the format means
    // changing both.
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), out.width * 4, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace gourdfray
