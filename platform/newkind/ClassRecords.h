// Class-information records (kind 0x0102C306) as the device's module information files give them:
//
//   binary 0x0102C306 <class ID> words <flags> <placement> <reserved> <target class> <interface>
//
// five 32-bit words (20 bytes), or the first three only (12 bytes). The record of a class is taken
// from the module that declares the class, else from the first module (in catalog order) that
// carries one.
#pragma once

#include "core/ModuleCatalog.h"

#include <mod/ForwardingFactory.h>
#include <xrt/IModInfo.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace moss::newkind {

constexpr uint32_t kClassRecordKind = MOD_CLASSRECORD_KIND;

// The raw record bytes, or nullopt when no module information file has one for `cls`.
std::optional<std::vector<uint8_t>> findClassRecord(const ModuleCatalog &catalog, XRTClsId cls);

using ClassRecordLookup = std::function<std::optional<std::vector<uint8_t>>(XRTClsId cls)>;

// A module information object (count 1) that answers only the class-record query, from `lookup`;
// its other operations answer XRT_EUNSUPPORTED. Newer-kind modules get it when the platform has no
// full module information component.
IModInfo *makeClassRecordInfo(ClassRecordLookup lookup);

} // namespace moss::newkind
