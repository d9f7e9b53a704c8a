/* Base of the binary contract for newer-kind modules.
 *
 * A newer-kind module receives no helper table. It exports exactly two entries, IMod_New and
 * ModImage_SymbolFixup; the platform binds its 16 import slots by name, then asks it for a module
 * object and creates instances through that object by 32-bit class ID. Objects follow the same
 * rules as the older kind: the first field points to the function table, AddRef / Release /
 * QueryInterface come first, results are 32-bit codes with 0 for success, nothing throws across a
 * table. The result codes are the platform-wide ones of xrt/XRTBase.h.
 */
#ifndef MOD_BASE_H
#define MOD_BASE_H

#include "../xrt/XRTBase.h"

/* Exported module entries: the only symbols a newer-kind image makes visible. */
#define MOD_EXPORT XRT_EXPORT

#ifdef __cplusplus
#define MOD_BEGIN_C extern "C" {
#define MOD_END_C   }
#else
#define MOD_BEGIN_C
#define MOD_END_C
#endif

/* Interface IDs (the base interface XRTIID_BASE, the contract's XRTIID_IQI, is in xrt/XRTBase.h). */
#define XRTIID_IMod                 0x0102BBA1u /* module object */
#define XRTIID_HostEnvironment      0x0102346Du /* the environment handed to every module */
#define XRTIID_WeakReferenceSource  0x0104709Eu /* hands out weak references */
#define XRTIID_WeakReferenceSource2 0x0105A9C0u /* the same operations under a second ID */
#define XRTIID_SingletonRegistry    0x0102FA3Eu /* per-environment table of singleton entries */
#define XRTIID_LocalCreator         0x0106D4D2u /* creates a class in the caller's process */

/* Record kind of the class-information record asked of the module information component. */
#define MOD_CLASSRECORD_KIND 0x0102C306u

#endif
