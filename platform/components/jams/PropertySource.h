// What a jams_IProperty object reads and writes: the install, an installed suite or a session.
#pragma once

#include <xrt/XRTBase.h>

#include <string>

namespace moss::jams {

class PropertySource {
public:
    virtual ~PropertySource() = default;
    // 0 and the value, or 1 when there is no such property.
    virtual XRTResult getProperty(const std::string &name, std::string &value) = 0;
    // 0 when taken; 1 unknown, read-only or a value it refuses; 13 when nothing can change now.
    virtual XRTResult setProperty(const std::string &name, const std::string &value) = 0;
};

} // namespace moss::jams
