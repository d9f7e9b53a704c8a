/* File manager (class XRTCLSID_FILEMGR) and open files, over the device's fs:/ paths.
 *
 * Paths: "fs:/~/" is the calling module's directory, "fs:/~0x%08x/" that of the module declaring
 * the class ID, "fs:/shared/" the shared directory; a bare name lies in the caller's directory. */
#ifndef XRT_IFILEMGR_H
#define XRT_IFILEMGR_H

#include "XRTBase.h"

#define XRTCLSID_FILEMGR 0x01001003u

enum {
    XRT_OFM_READ = 1,      /* read an existing file */
    XRT_OFM_READWRITE = 2, /* read and write an existing file */
    XRT_OFM_CREATE = 4,    /* create (or truncate) and write */
    XRT_OFM_APPEND = 8     /* write at the end, creating the file when missing */
};

typedef struct XRTFileInfo {
    uint32_t size;
    uint32_t attrib;
    char name[64]; /* base name, cut to fit */
} XRTFileInfo;

typedef struct IFile IFile;
typedef struct IFileVtbl {
    XRT_BASE_OPS(IFile);
    int32_t (*Read)(IFile *self, void *buf, uint32_t size);        /* bytes read, 0 at the end */
    int32_t (*Write)(IFile *self, const void *buf, uint32_t size); /* bytes written; short when full */
    XRTResult (*SeekStart)(IFile *self);                           /* back to offset 0 */
    XRTResult (*Truncate)(IFile *self, uint32_t length);
    XRTResult (*GetInfo)(IFile *self, XRTFileInfo *out);
} IFileVtbl;
struct IFile {
    const IFileVtbl *pvt;
};

typedef struct IFileMgr IFileMgr;
typedef struct IFileMgrVtbl {
    XRT_BASE_OPS(IFileMgr);
    IFile *(*OpenFile)(IFileMgr *self, const char *path, uint32_t mode); /* null on failure */
    XRTResult (*Remove)(IFileMgr *self, const char *path);
    XRTResult (*Test)(IFileMgr *self, const char *path); /* 0 when it exists */
    XRTResult (*Rename)(IFileMgr *self, const char *oldPath, const char *newPath);
    XRTResult (*GetInfo)(IFileMgr *self, const char *path, XRTFileInfo *out);
    XRTResult (*MkDir)(IFileMgr *self, const char *path);
    XRTResult (*GetLastError)(IFileMgr *self);
    /* Starts listing a directory: dirsOnly 0 lists its files, non-zero its folders. 0 when the
     * directory can be listed. */
    XRTResult (*EnumInit)(IFileMgr *self, const char *dir, XRTBool dirsOnly);
    /* The next entry, in name order: true while one is reported. The record's name holds the path
     * to open it with (the directory as given, "/", the entry's name; cut to fit). */
    XRTBool (*EnumNext)(IFileMgr *self, XRTFileInfo *out);
} IFileMgrVtbl;
struct IFileMgr {
    const IFileMgrVtbl *pvt;
};

#define IFILEMGR_AddRef(p)               ((p)->pvt->AddRef(p))
#define IFILEMGR_Release(p)              ((p)->pvt->Release(p))
#define IFILEMGR_OpenFile(p, path, mode) ((p)->pvt->OpenFile((p), (path), (mode)))
#define IFILEMGR_Remove(p, path)         ((p)->pvt->Remove((p), (path)))
#define IFILEMGR_Test(p, path)           ((p)->pvt->Test((p), (path)))
#define IFILEMGR_Rename(p, a, b)         ((p)->pvt->Rename((p), (a), (b)))
#define IFILEMGR_GetInfo(p, path, out)   ((p)->pvt->GetInfo((p), (path), (out)))
#define IFILEMGR_MkDir(p, path)          ((p)->pvt->MkDir((p), (path)))
#define IFILEMGR_GetLastError(p)         ((p)->pvt->GetLastError(p))
#define IFILEMGR_EnumInit(p, dir, dirs)  ((p)->pvt->EnumInit((p), (dir), (dirs)))
#define IFILEMGR_EnumNext(p, out)        ((p)->pvt->EnumNext((p), (out)))

#define IFILE_AddRef(p)        ((p)->pvt->AddRef(p))
#define IFILE_Release(p)       ((p)->pvt->Release(p))
#define IFILE_Read(p, buf, n)  ((p)->pvt->Read((p), (buf), (n)))
#define IFILE_Write(p, buf, n) ((p)->pvt->Write((p), (buf), (n)))
#define IFILE_SeekStart(p)     ((p)->pvt->SeekStart(p))
#define IFILE_Truncate(p, n)   ((p)->pvt->Truncate((p), (n)))
#define IFILE_GetInfo(p, out)  ((p)->pvt->GetInfo((p), (out)))

/* GetLastError after a refused write: the device's file system is full. */
#define XRT_EFSFULL 0x0301

#endif
