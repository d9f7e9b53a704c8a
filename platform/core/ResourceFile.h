// What a module information file (or a resource file in the same format) says: the module's name,
// kind and library, the classes it declares, its registry entries and handlers, and its resources
// (wide strings by ID, binary records by type and ID). The text format is in doc/mif-format.md.
#pragma once

#include <xrt/XRTBase.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace moss {

enum class ClassKind { Applet, Class };

struct DeclaredClass {
    XRTClsId clsId = 0;
    ClassKind kind = ClassKind::Class;
    std::string name; // optional label for listings
};

struct RegistryEntry {
    std::string name; // e.g. "elk:Platform"
    XRTClsId clsId = 0;
    std::string value; // optional free text
};

struct HandlerEntry {
    uint32_t type = 0;
    std::string key; // compared without regard to letter case
    XRTClsId clsId = 0;
};

struct ResourceFile {
    // Module statements (absent from plain resource files).
    std::string module;  // "module" statement; empty when not given
    std::string kind;    // "kind" statement; empty when not given (older kind)
    std::string library; // "library" statement; empty when not given
    std::vector<DeclaredClass> classes;
    std::vector<RegistryEntry> registry;
    std::vector<HandlerEntry> handlers;

    std::map<uint16_t, std::u16string> strings;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> binaries; // (type, id) -> bytes

    const std::u16string *string(uint16_t id) const {
        auto it = strings.find(id);
        return it == strings.end() ? nullptr : &it->second;
    }
    const std::vector<uint8_t> *binary(uint32_t type, uint32_t id) const {
        auto it = binaries.find({type, id});
        return it == binaries.end() ? nullptr : &it->second;
    }
};

// The binary resource type under which a module lists its classes (derived from its class
// statements unless the file gives these resources itself): id 1 holds the exported class IDs as
// 32-bit words, id 2 one 20-byte record per applet whose first word is the class ID.
constexpr uint32_t kClassListResourceType = 0x5000;
constexpr uint32_t kExportedClassesResourceId = 1;
constexpr uint32_t kAppletRecordsResourceId = 2;
constexpr size_t kAppletRecordSize = 20;

} // namespace moss
