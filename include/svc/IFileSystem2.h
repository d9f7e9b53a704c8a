/* The file system (XRTCLSID_FileSystem2): opens device paths as ports.
 *
 * Modes: "r" read, "w" write (create or truncate), "a" append, and "Dn" a directory listing: the
 * names of the directory's entries (files and folders, not "." or ".."), sorted, each ended by a NUL
 * byte, read from the port like a file. Read answers the bytes read, 0 at the end, negative on error.
 */
#ifndef SVC_IFILESYSTEM2_H
#define SVC_IFILESYSTEM2_H

#include "../xrt/XRTBase.h"

#define XRTCLSID_FileSystem2 0x0102B7A0u
#define XRTIID_FilePort1     0x0102B7A1u

#define FS2_E_NOTFOUND 0x0102B7A2 /* no such file or directory */
#define FS2_E_FULL     0x0102B7A3 /* the device is full */

typedef struct FilePortStat {
    int64_t size;
    int32_t isDirectory;
} FilePortStat;

typedef struct IFilePort1 IFilePort1;
typedef struct IFilePort1Vtbl {
    XRT_BASE_OPS(IFilePort1);
    int32_t (*Read)(IFilePort1 *self, void *buffer, int32_t size);
    int32_t (*Write)(IFilePort1 *self, const void *buffer, int32_t size);
    XRTResult (*Stat)(IFilePort1 *self, FilePortStat *out);
} IFilePort1Vtbl;
struct IFilePort1 {
    const IFilePort1Vtbl *pvt;
};

typedef struct IFileSystem2 IFileSystem2;
typedef struct IFileSystem2Vtbl {
    XRT_BASE_OPS(IFileSystem2);
    XRTResult (*Open)(IFileSystem2 *self, const char *path, const char *mode, IFilePort1 **out);
} IFileSystem2Vtbl;
struct IFileSystem2 {
    const IFileSystem2Vtbl *pvt;
};

#define IFileSystem2_Release(p)               ((p)->pvt->Release(p))
#define IFileSystem2_Open(p, path, mode, out) ((p)->pvt->Open((p), (path), (mode), (out)))
#define IFilePort1_Release(p)                 ((p)->pvt->Release(p))
#define IFilePort1_Read(p, b, n)              ((p)->pvt->Read((p), (b), (n)))
#define IFilePort1_Write(p, b, n)             ((p)->pvt->Write((p), (b), (n)))
#define IFilePort1_Stat(p, s)                 ((p)->pvt->Stat((p), (s)))

#endif
