/* Remote calls: how an interface is used from another process (or across any boundary the platform
 * puts between a caller and an object).
 *
 * The caller holds a proxy; the object's side holds a stub. Both come from the interface's
 * marshaller, a class whose class ID is the interface ID it marshals (interface
 * MOSS_IID_REMOTE_MARSHALLER). The platform connects them with a channel: the proxy turns each
 * operation into a call code and an argument block and invokes the channel; the channel carries
 * them over, presents them to the stub as a call object, and carries the stub's outputs and result
 * back.
 *
 * Call code, 32 bits:  bits 31..24 method number (0 is QueryInterface), 23..16 input buffers,
 * 15..8 output buffers, 7..4 input objects, 3..0 output objects. Stubs take the method number from
 * bits 28..24.
 *
 * Argument block: an array of RemoteArg, in this order: the input buffers, the output buffers, the
 * input objects, the output objects (as many of each as the code says).
 *   input buffer   buffer/size: the bytes to carry
 *   output buffer  buffer/size: where the answer goes and its capacity; the channel sets length
 *   input object   object: the object to pass (may be null)
 *   output object  object: set by the channel to a reference the caller owns, or null
 * Outputs are carried back whatever the result, so an answer of 38 still reports a needed size.
 *
 * Objects across a process boundary: an input object is presented on the far side as a stand-in
 * whose operation 3 (ISignal's Set) raises the original object in the caller's process; the
 * platform's remote transport carries no other kind of input object. Output objects are not
 * carried across a process boundary: the caller receives none.
 *
 * Results: the remote method's own result, or a transport error: 1 when the other side is gone,
 * 2 when the call cannot be carried (too large, out of memory), 14 for a malformed argument block.
 */
#ifndef SVC_IREMOTE_H
#define SVC_IREMOTE_H

#include "xrt/XRTBase.h"

#define MOSS_IID_REMOTE_MARSHALLER 0x0103A833u /* creates proxies and stubs of one interface */
#define MOSS_IID_REMOTE_STUB       0x010286A7u /* the object side of a remote interface */
#define MOSS_IID_REMOTE_CHANNEL    0x0106C505u /* the platform's channel (local to the caller) */
#define MOSS_IID_REMOTE_CALL       0x0106C506u /* one call as the stub sees it */

#define REMOTE_CALL_CODE(method, inBufs, outBufs, inObjs, outObjs)                                                     \
    (((uint32_t)(method) << 24) | ((uint32_t)(inBufs) << 16) | ((uint32_t)(outBufs) << 8) |                            \
     ((uint32_t)(inObjs) << 4) | (uint32_t)(outObjs))
#define REMOTE_CODE_METHOD(code)      (((uint32_t)(code) >> 24) & 0x1Fu)
#define REMOTE_CODE_IN_BUFFERS(code)  (((uint32_t)(code) >> 16) & 0xFFu)
#define REMOTE_CODE_OUT_BUFFERS(code) (((uint32_t)(code) >> 8) & 0xFFu)
#define REMOTE_CODE_IN_OBJECTS(code)  (((uint32_t)(code) >> 4) & 0xFu)
#define REMOTE_CODE_OUT_OBJECTS(code) ((uint32_t)(code)&0xFu)
#define REMOTE_CODE_ARG_COUNT(code)                                                                                    \
    (REMOTE_CODE_IN_BUFFERS(code) + REMOTE_CODE_OUT_BUFFERS(code) + REMOTE_CODE_IN_OBJECTS(code) +                     \
     REMOTE_CODE_OUT_OBJECTS(code))

typedef struct RemoteArg {
    void *buffer;    /* buffers: the bytes (input) or the place for the answer (output) */
    uint32_t size;   /* buffers: size of the input, capacity of the output */
    uint32_t length; /* output buffers: bytes answered */
    IBase *object;   /* objects */
} RemoteArg;

/* The channel a proxy talks through. */
typedef struct IRemoteChannel IRemoteChannel;
typedef struct IRemoteChannelVtbl {
    XRT_BASE_OPS(IRemoteChannel);
    XRTResult (*Invoke)(IRemoteChannel *self, uint32_t code, RemoteArg *args);
} IRemoteChannelVtbl;
struct IRemoteChannel {
    const IRemoteChannelVtbl *pvt;
};

/* One call as the stub receives it. Indexes count within their kind (input buffer 0, 1 ...). */
typedef struct IRemoteCall IRemoteCall;
typedef struct IRemoteCallVtbl {
    XRT_BASE_OPS(IRemoteCall);
    XRTResult (*GetCode)(IRemoteCall *self, uint32_t *outCode);
    /* Copies input buffer `index` into dst; *outSize (may be null) receives its size. A capacity
     * below the size answers 38 and copies nothing; an index the call does not have answers 14. */
    XRTResult (*GetInBuffer)(IRemoteCall *self, uint32_t index, void *dst, uint32_t capacity, uint32_t *outSize);
    /* The capacity of output buffer `index`. */
    XRTResult (*GetOutCapacity)(IRemoteCall *self, uint32_t index, uint32_t *outCapacity);
    /* Answers output buffer `index` with `length` bytes; more than its capacity answers 38. */
    XRTResult (*SetOutBuffer)(IRemoteCall *self, uint32_t index, const void *data, uint32_t length);
    /* Input object `index` (a reference for the caller; null when the caller passed none). */
    XRTResult (*GetInObject)(IRemoteCall *self, uint32_t index, IBase **out);
    /* Answers output object `index`; the call takes a reference of its own (null clears it). */
    XRTResult (*SetOutObject)(IRemoteCall *self, uint32_t index, IBase *object);
} IRemoteCallVtbl;
struct IRemoteCall {
    const IRemoteCallVtbl *pvt;
};

/* The object side of a remote interface: carries out calls on its target. */
typedef struct IRemoteStub IRemoteStub;
typedef struct IRemoteStubVtbl {
    XRT_BASE_OPS(IRemoteStub);
    XRTResult (*Invoke)(IRemoteStub *self, IRemoteCall *call);
} IRemoteStubVtbl;
struct IRemoteStub {
    const IRemoteStubVtbl *pvt;
};

/* The marshaller of one interface (class ID = the interface's ID). */
typedef struct IRemoteMarshaller IRemoteMarshaller;
typedef struct IRemoteMarshallerVtbl {
    XRT_BASE_OPS(IRemoteMarshaller);
    /* A proxy of the interface that calls through `channel` (it keeps a reference). */
    XRTResult (*CreateProxy)(IRemoteMarshaller *self, IRemoteChannel *channel, IBase **outProxy);
    /* A stub that carries out calls on `target` (it keeps a reference). */
    XRTResult (*CreateStub)(IRemoteMarshaller *self, IBase *target, IRemoteStub **outStub);
} IRemoteMarshallerVtbl;
struct IRemoteMarshaller {
    const IRemoteMarshallerVtbl *pvt;
};

#define IRemoteChannel_Invoke(p, code, args)          ((p)->pvt->Invoke((p), (code), (args)))
#define IRemoteCall_GetCode(p, out)                   ((p)->pvt->GetCode((p), (out)))
#define IRemoteCall_GetInBuffer(p, i, dst, cap, size) ((p)->pvt->GetInBuffer((p), (i), (dst), (cap), (size)))
#define IRemoteCall_GetOutCapacity(p, i, out)         ((p)->pvt->GetOutCapacity((p), (i), (out)))
#define IRemoteCall_SetOutBuffer(p, i, data, len)     ((p)->pvt->SetOutBuffer((p), (i), (data), (len)))
#define IRemoteCall_GetInObject(p, i, out)            ((p)->pvt->GetInObject((p), (i), (out)))
#define IRemoteCall_SetOutObject(p, i, obj)           ((p)->pvt->SetOutObject((p), (i), (obj)))
#define IRemoteStub_Invoke(p, call)                   ((p)->pvt->Invoke((p), (call)))
#define IRemoteMarshaller_CreateProxy(p, ch, out)     ((p)->pvt->CreateProxy((p), (ch), (out)))
#define IRemoteMarshaller_CreateStub(p, target, out)  ((p)->pvt->CreateStub((p), (target), (out)))

#endif
