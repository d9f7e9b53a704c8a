/* The device configuration (class XRTCLSID_DEVICECONFIG): numbered items of the device's settings,
 * read as raw bytes. Item 7 is the class ID of the device's idle applet (0: none). */
#ifndef XRT_IDEVICECONFIG_H
#define XRT_IDEVICECONFIG_H

#include "XRTBase.h"

#define XRTCLSID_DEVICECONFIG 0x01001058u

enum { XRT_CFGITEM_IDLE_APPLET = 7 };

typedef struct IDeviceConfig IDeviceConfig;
typedef struct IDeviceConfigVtbl {
    XRT_BASE_OPS(IDeviceConfig);
    /* Copies item `item` into buffer: XRT_SUCCESS; XRT_EBADPARM without a buffer;
     * XRT_EFAILED for an item the device does not have; XRT_EBUFFERTOOSMALL when size is below the
     * item's size (nothing copied). */
    XRTResult (*GetItem)(IDeviceConfig *self, uint32_t item, void *buffer, int32_t size);
} IDeviceConfigVtbl;
struct IDeviceConfig {
    const IDeviceConfigVtbl *pvt;
};

#define IDEVICECONFIG_Release(p)                  ((p)->pvt->Release(p))
#define IDEVICECONFIG_GetItem(p, item, buf, size) ((p)->pvt->GetItem((p), (item), (buf), (size)))

#endif
