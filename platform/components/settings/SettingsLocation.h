// Where a settings store lives: the owner class whose module directory holds the file, and the
// file's path inside that directory. Parsed from the configuration text a module hands the
// settings service, e.g. "owner=0x010a45da;path=pinSettings.ini".
#pragma once

#include <xrt/XRTBase.h>

#include <optional>
#include <string>
#include <string_view>

namespace moss::settings {

struct SettingsLocation {
    XRTClsId owner = 0;
    std::string path; // relative to the owner's module directory, '/'-separated

    // Fields are separated by ';' and written name=value; spaces around names and values are
    // ignored, empty fields are skipped. Both "owner" (hex class ID, "0x" optional, not 0) and
    // "path" are required, each once; any other field name is refused. The path must stay inside
    // the module directory: no absolute path, no "..", no empty or "." components, no backslash.
    // Returns nothing and a reason on malformed text.
    static std::optional<SettingsLocation> parse(std::string_view config, std::string &reason);
};

} // namespace moss::settings
