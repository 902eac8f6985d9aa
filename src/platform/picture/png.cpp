#include "platform/picture/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gourdfray {

namespace {

// `format` is libpng's PNG_FORMAT_RGB or PNG_FORMAT_RGBA, `bytes` a pixel's size.
bool writePngAs(const std::string& path, int width, int height, const void* pixels, unsigned format, int bytes,
                std::string& error) {
    // Written beside it and then renamed: nobody ever sees half a picture.
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    const bool written = png_image_write_to_stdio(&image, file, 0, pixels, width * bytes, nullptr) != 0;
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = path + ": " + (!written ? std::string(image.message) : std::strerror(writeErrno));
        png_image_free(&image);
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const Rgb* pixels, std::string& error) {
    return writePngAs(path, width, height, pixels, PNG_FORMAT_RGB, 3, error);
}

bool writePng(const std::string& path, const RgbaImage& picture, std::string& error) {
    return writePngAs(path, picture.width, picture.height, picture.rgba.data(), PNG_FORMAT_RGBA, 4, error);
}

std::optional<RgbImage> readPng(const std::string& path, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(std::size_t(out.width) * out.height);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), out.width * 3, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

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
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), out.width * 4, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace gourdfray
