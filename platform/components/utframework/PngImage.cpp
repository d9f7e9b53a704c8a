/*
 * Reads and writes PNG files through libpng's simplified API, converting between its packed 8-bit
 * RGB rows and Picture's 0x00RRGGBB pixels. Every failure returns with a reason in error that
 * names the path.
 */
#include "PngImage.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace moss::ut {

namespace {
using File = std::unique_ptr<FILE, int (*)(FILE *)>;
// Caps each side so the RGB buffer stays at most 4096 × 4096 × 3 bytes, 48 MiB.
constexpr int kMaxSide = 4096;
} // namespace

std::optional<Picture> readPng(const std::filesystem::path &path, std::string &error) {
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = path.string() + ": cannot be opened";
        return std::nullopt;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file.get())) {
        error = path.string() + ": not a PNG (" + image.message + ")";
        return std::nullopt;
    }
    // A zero side is refused as well as an oversized one.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        error = path.string() + ": picture size out of range";
        return std::nullopt;
    }
    // Asking for RGB makes libpng convert grey, palette and 16-bit input. Alpha is composited on
    // the white background given below.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    png_color white{255, 255, 255};
    // A row stride of 0 means the rows are packed back to back, as PNG_IMAGE_SIZE sized the
    // buffer.
    if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) {
        error = path.string() + ": damaged PNG (" + image.message + ")";
        png_image_free(&image);
        return std::nullopt;
    }
    Picture p;
    p.width = int(image.width);
    p.height = int(image.height);
    p.pixels.resize(size_t(p.width) * p.height);
    // Each pixel takes three bytes with red highest, so bytes 12 34 56 become 0x123456.
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return p;
}

bool writePng(const std::filesystem::path &path, const Picture &picture, std::string &error) {
    std::error_code ec;
    // Errors from creating the directory are ignored; if the directory is still missing, the write
    // fails with libpng's message.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        rgb[3 * i] = uint8_t(picture.pixels[i] >> 16);
        rgb[3 * i + 1] = uint8_t(picture.pixels[i] >> 8);
        rgb[3 * i + 2] = uint8_t(picture.pixels[i]);
    }
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = path.string() + ": cannot be written (" + image.message + ")";
        return false;
    }
    return true;
}

} // namespace moss::ut
