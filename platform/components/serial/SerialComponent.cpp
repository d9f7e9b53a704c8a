// Registers the serial port (class 0x01001042): each object opens one of the device's lines by
// name (SerialLines.h); without a line table every name is unknown.
#include "SerialPort.h"

#include "core/ComponentRegistry.h"
#include "core/Platform.h"

namespace {

XRTResult makeSerialPort(const moss::ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *port = moss::serial::SerialPort::create(ctx.platform, ctx.caller);
    if (!port) return XRT_ENOMEMORY;
    *out = &port->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_SERIAL, "serial", makeSerialPort);
