// The page of mossim serve: its files (platform/serve/page/), embedded into the binary at build
// time by EmbedPage.cmake, so the page needs nothing from the network or the disk.
#pragma once

#include <string_view>
#include <vector>

namespace moss::serve {

struct PageAsset {
    std::string_view path;        // "/index.html"
    std::string_view contentType; // "text/html; charset=utf-8"
    std::string_view content;
};

const std::vector<PageAsset> &pageAssets();

} // namespace moss::serve
