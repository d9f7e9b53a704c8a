/* IPort: a serial port (class XRTCLSID_SERIAL).
 *
 * One object is one connection at a time: Open names the port ("PORT1", "USB1", "Inc" for an
 * incoming connection a partner opens), Close ends it, and the object can be opened again.
 * Reads and writes never block: a write that cannot go on now answers XRT_PORT_WAIT and the caller
 * asks to be told (Writeable); a read with nothing there answers 0 and the caller asks to be told
 * (Readable). Readable and Writeable run the callback record once, from the event loop; while armed,
 * the record's cancel function (filled in by the port) disarms it.
 */
#ifndef XRT_IPORT_H
#define XRT_IPORT_H

#include "IShell.h"
#include "XRTBase.h"

#define XRTCLSID_SERIAL 0x01001042u
#define XRTIID_PORT     0x01001043u

/* Results of the port operations besides XRT_SUCCESS and counts. */
enum {
    XRT_PORT_ERROR = -1,       /* the operation failed; GetLastError says why */
    XRT_PORT_WAIT = -2,        /* not now: wait for Writeable (or, after Open, the open's progress) */
    XRT_PORT_ENOSUCHPORT = 39, /* Open: no port of that name */
    XRT_PORT_EINUSE = 40,      /* Open: a name was given while this object is already open */
    XRT_PORT_EDEVICE = 41,     /* the host device behind the port failed or went away */
    XRT_PORT_ENOTOPEN = 3073   /* the port is not open */
};

/* IOCtl codes. */
#define XRT_PORT_IOCTL_CONFIG   0x40140103u /* XRTPortConfig */
#define XRT_PORT_IOCTL_TRIGGERS 0x400C0101u /* XRTPortTriggers */

/* Flow control of XRTPortConfig. */
enum { XRT_PORT_FLOW_NONE = 0, XRT_PORT_FLOW_HARDWARE = 1, XRT_PORT_FLOW_SOFTWARE = 2 };

/* Line configuration: five 32-bit words. */
typedef struct XRTPortConfig {
    uint32_t baudRate;
    uint32_t dataBits; /* 5..8 */
    uint32_t stopBits; /* 1 or 2 */
    uint32_t flowControl;
    uint32_t reserved; /* 0 */
} XRTPortConfig;

/* Notification triggers: three 32-bit words. Readable runs when `readBytes` have arrived, or
 * `readTimeoutMs` after the first unread byte arrived with fewer there; writes are handed to the
 * device in pieces of at most `writeChunk` bytes (0: no limit). */
typedef struct XRTPortTriggers {
    uint32_t readTimeoutMs;
    uint32_t readBytes;
    uint32_t writeChunk;
} XRTPortTriggers;

typedef struct IPort IPort;
typedef struct IPortVtbl {
    XRT_BASE_OPS(IPort);
    /* (buffer, size) -> bytes read (0: nothing there), or XRT_PORT_ERROR. */
    int32_t (*Read)(IPort *self, char *buffer, int32_t size);
    void (*Readable)(IPort *self, XRTCallback *cb);
    /* Reason of the last XRT_PORT_ERROR (XRT_PORT_ENOTOPEN, XRT_PORT_EDEVICE, ...). */
    int32_t (*GetLastError)(IPort *self);
    /* (buffer, count) -> bytes written, XRT_PORT_WAIT, or XRT_PORT_ERROR. */
    int32_t (*Write)(IPort *self, const char *buffer, int32_t count);
    void (*Writeable)(IPort *self, XRTCallback *cb);
    /* (code, pointer to the code's record) -> result code. */
    int32_t (*IOCtl)(IPort *self, uint32_t code, void *record);
    int32_t (*Close)(IPort *self);
    /* (name) -> XRT_SUCCESS, XRT_PORT_WAIT (pending: Writeable runs when it progresses; call Open
     * with a null name to go on), or an error code. */
    int32_t (*Open)(IPort *self, const char *name);
} IPortVtbl;
struct IPort {
    const IPortVtbl *pvt;
};

#define IPORT_AddRef(p)                   ((p)->pvt->AddRef(p))
#define IPORT_Release(p)                  ((p)->pvt->Release(p))
#define IPORT_QueryInterface(p, iid, out) ((p)->pvt->QueryInterface((p), (iid), (out)))
#define IPORT_Read(p, b, n)               ((p)->pvt->Read((p), (b), (n)))
#define IPORT_Readable(p, cb)             ((p)->pvt->Readable((p), (cb)))
#define IPORT_GetLastError(p)             ((p)->pvt->GetLastError(p))
#define IPORT_Write(p, b, n)              ((p)->pvt->Write((p), (b), (n)))
#define IPORT_Writeable(p, cb)            ((p)->pvt->Writeable((p), (cb)))
#define IPORT_IOCtl(p, code, rec)         ((p)->pvt->IOCtl((p), (code), (void *)(rec)))
#define IPORT_Close(p)                    ((p)->pvt->Close(p))
#define IPORT_Open(p, name)               ((p)->pvt->Open((p), (name)))

#endif
