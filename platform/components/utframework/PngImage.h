// Pictures as 0x00RRGGBB pixels, read from and written to PNG files (reference images, actual and
// difference pictures of an image comparison).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace moss::ut {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // row after row
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Any PNG (grey, palette, 16-bit, alpha composited on white) as RGB; nullopt with a reason.
std::optional<Picture> readPng(const std::filesystem::path &path, std::string &error);
bool writePng(const std::filesystem::path &path, const Picture &picture, std::string &error);

} // namespace moss::ut
