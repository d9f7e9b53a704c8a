/* The settings service: a factory (class XRTCLSID_SETTINGS, 0x0106E2A0) that opens a settings
 * store for a module, and the store, which answers text values by key.
 *
 * Open takes a configuration text of ';'-separated fields:
 *   "owner=0x010a45da;path=pinSettings.ini"
 * owner is the class ID (hex, with or without 0x) of a class whose module directory holds the
 * settings file; path is the file's name relative to that directory. The store reads the file once,
 * when it is opened; later changes to the file are seen by the next store that is opened. The file
 * format (INI style, keys named "Section/Key") is documented beside the service's code
 * (platform/components/settings/settings-format.md).
 *
 * Stores are read-only. Every result is a code: 0 success, 14 bad argument (malformed configuration
 * text, null pointers, a path that leaves the module directory), 17 malformed settings file,
 * 39 no such file or key, 38 buffer too small, 2 out of memory.
 */
#ifndef SVC_ISETTINGS_H
#define SVC_ISETTINGS_H

#include "xrt/XRTBase.h"

#define XRTCLSID_SETTINGS         0x0106E2A0u
#define MOSS_IID_SETTINGS_FACTORY 0x0106E2A1u
#define MOSS_IID_SETTINGS_STORE   0x0106E2A2u

/* "No such file or key": the code the platform uses for a name it does not know. */
#define MOSS_ENOSUCH 39

typedef struct ISettingsStore ISettingsStore;
typedef struct ISettingsStoreVtbl {
    XRT_BASE_OPS(ISettingsStore);
    /* Copies the value of `key` with its terminator into buf. needed (may be null) receives the
     * value's length + 1. A null buf or a capacity below that size answers 38 and leaves buf
     * untouched; an unknown key answers 39. */
    XRTResult (*Read)(ISettingsStore *self, const char *key, char *buf, int32_t capacity, int32_t *needed);
} ISettingsStoreVtbl;
struct ISettingsStore {
    const ISettingsStoreVtbl *pvt;
};

typedef struct ISettingsFactory ISettingsFactory;
typedef struct ISettingsFactoryVtbl {
    XRT_BASE_OPS(ISettingsFactory);
    /* Opens the store the configuration text names; the caller owns the store it receives. */
    XRTResult (*Open)(ISettingsFactory *self, const char *config, ISettingsStore **outStore);
} ISettingsFactoryVtbl;
struct ISettingsFactory {
    const ISettingsFactoryVtbl *pvt;
};

#define ISettingsFactory_Open(p, cfg, out)            ((p)->pvt->Open((p), (cfg), (out)))
#define ISettingsFactory_Release(p)                   ((p)->pvt->Release(p))
#define ISettingsStore_Read(p, key, buf, cap, needed) ((p)->pvt->Read((p), (key), (buf), (cap), (needed)))
#define ISettingsStore_Release(p)                     ((p)->pvt->Release(p))

#endif
