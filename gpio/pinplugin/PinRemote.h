// The remote form of the plug-in interface: marshaller, proxy and stub, and the layout of the
// argument blocks they agree on.
//
// Every input buffer is one or two 32-bit words (the stub reads each into an 8-byte block):
//   QueryInterface (0)               in0: interface ID (4 bytes)           out object 0
//   get configuration (1),           in0: {capacity - 1, 0}                out0: the characters
//   get state string (5)             in1: {buffer given, needed given}     out1: text length (4 bytes)
//   set input / output pin (2, 3)    in0: {pin, state}
//   get pin (4)                      in0: {pin, state given}               out0: the state (1 byte)
//   set change signal (6)                                                  in object 0: the signal
//   get pin count (7)                in0: {count given, 0}                 out0: the count (4 bytes)
//   get pin types / states (8, 9)    in0: {capacity, 0}                    out0: the bytes
//                                    in1: {buffer given, length given}     out1: the count (4 bytes)
// The "given" words carry whether the caller passed that pointer, so the plug-in answers a remote
// caller exactly as it answers a local one.
#pragma once

#include <mod/HostEnvironment.h>
#include <pin/IPinPlugin.h>
#include <svc/IRemote.h>

// The marshaller of PIN_IID_PLUGIN (class XRTCLSID_PINMARSHALLER).
XRTResult PinMarshaller_New(HostEnvironment *env, void **out);

// The two creators the marshaller hands the environment to.
XRTResult PinRemoteProxy_New(HostEnvironment *env, IRemoteChannel *channel, IBase **outProxy);
XRTResult PinRemoteStub_New(HostEnvironment *env, IBase *target, IRemoteStub **outStub);

// An input block as the stub reads it.
struct PinRemoteWords {
    int32_t first;
    int32_t second;
};

#define PIN_REMOTE_METHOD_QUERYINTERFACE   0
#define PIN_REMOTE_METHOD_GETCONFIGURATION 1
#define PIN_REMOTE_METHOD_SETINPUTPIN      2
#define PIN_REMOTE_METHOD_SETOUTPUTPIN     3
#define PIN_REMOTE_METHOD_GETPIN           4
#define PIN_REMOTE_METHOD_GETSTATESTRING   5
#define PIN_REMOTE_METHOD_SETCHANGESIGNAL  6
#define PIN_REMOTE_METHOD_GETPINCOUNT      7
#define PIN_REMOTE_METHOD_GETPINTYPES      8
#define PIN_REMOTE_METHOD_GETPINSTATES     9
