// swfgen <folder>: writes the Flash widget suite's movies into <folder>/media/.
#include "SwfWriter.h"
#include "TestMovies.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv)
{
    // Exits with 2 on wrong arguments and with 1 when either file cannot be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: swfgen <folder>\n");
        return 2;
    }
    const std::filesystem::path media = std::filesystem::path(argv[1]) / "media";
    std::error_code ec;
    // Errors land in ec instead of throwing; a folder that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(media, ec);
    if (!moss::swfgen::writeFile((media / "positiontest.swf").string(), moss::swfgen::positionTestMovie()) ||
        !moss::swfgen::writeFile((media / "touch_buttons.swf").string(), moss::swfgen::touchButtonsMovie())) {
        std::fprintf(stderr, "swfgen: cannot write into %s\n", media.c_str());
        return 1;
    }
    return 0;
}
