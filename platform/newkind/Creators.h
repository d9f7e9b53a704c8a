// The objects the forwarding factory of a newer-kind module works with on the platform side:
//   ObjectHolder     holds a created object until the requester takes it out by interface ID
//   request context  handed to a module's CreateInstance; offers the local creator
//                    (XRTIID_LocalCreator), which creates the class a record names in this process
#pragma once

#include <mod/ForwardingFactory.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace moss::newkind {

// A holder (count 1) that takes over `object`'s reference; null when out of memory (the object is
// then released).
ObjectHolder *makeObjectHolder(IBase *object);

// How a local creator finds the class to create for a forwarding class: the class-information
// record of `cls` (raw bytes as the module information file gives them), and a way to create.
struct LocalCreation {
    std::function<std::optional<std::vector<uint8_t>>(XRTClsId cls)> record;
    std::function<XRTResult(XRTClsId cls, void **out)> create;
};

// A request context (count 1) offering a local creator; null when out of memory.
IBase *makeRequestContext(LocalCreation creation);

// What the local creator creates for `cls`: the record's target class. XRT_ECLASSNOTSUPPORT when
// there is no record or the record names `cls` itself (creating it would forward to itself again).
XRTResult localTargetClass(const std::optional<std::vector<uint8_t>> &record, XRTClsId cls, XRTClsId *target);

} // namespace moss::newkind
