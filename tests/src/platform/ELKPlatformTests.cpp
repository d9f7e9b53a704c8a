/* The platform inventory suite ("Platform"), the test module of elkplatformtests: two automated
 * cases that walk every module installed on the device through the module information component
 * and log the class IDs the modules declare (applets, then exported classes). Only failures of the
 * platform calls are judged; the lists themselves are reported with status POSTPROGRESS.
 *
 * This file also fixes the deliverable's identity for the ELK framework: its class IDs (from its
 * header) and the module name. */
#include "ELKExt.h"
#include "ELKPlatformTests.h"
#include "XRTElkFactory.h"
#include "xrt/IModInfo.h"
#include "xrt/XRT.h"

namespace {

// Copied into the framework's name buffer by GetTestList and given to ELKMOD_IDENTITY; the runner
// selects the suite by this name, as in "-rs Platform,ApplicationsOnDevice".
const char kModuleName[] = "Platform";
// The suite's own module information file, from which GetTestList reads the version string.
const char kOwnMif[] = "elkplatformtests.mif";

// String resource 8 of that file holds the version text, such as 1.0.0; 258 bytes hold 129 wide
// characters, the last forced to zero, and the narrowed copy also has 129 characters.
const uint16_t kVersionStringId = 8;
const int kVersionWideBytes = 258;
const int kVersionChars = 129;
// Resource IDs read under XRT_RT_MODRECORD: 2 holds the applet records and 1 holds a plain list of
// class IDs.
const uint32_t kAppletRecordsId = 2;
const uint32_t kClassIdsId = 1;
// Each applet record is 20 bytes with its class ID in the first word, while an entry of the
// class-ID list is a single 4-byte word.
const uint32_t kAppletRecordBytes = 20;
// Room per listed ID: the longest piece AppendId writes, a separator plus a quoted eight-digit hex
// value, is 14 characters.
const uint32_t kTextBytesPerEntry = 16;
// An applet walk stops at the first record whose class ID is any of these, so later records of
// that module are not listed.
const XRTClsId kStopIds[] = {0x01084EE0u, 0x01042E62u, 0x01075558u};

/* The suite object: the framework's fields, then the suite's own. */
typedef struct PlatformSuite {
    // Kept first, because Suite turns the framework's IELKExt pointer straight into this struct.
    ELKExtObject base;
    // Filled by ReadModuleName; longer names are cut to 51 characters plus the terminator.
    char moduleName[52]; /* the module being reported */
    // Grows by one module's text plus ", " for each contributing module; FreeClassList empties it
    // around each walk.
    char *classList;     /* IDs of all modules of one walk, or null */
} PlatformSuite;

#define H g_xrtHelpers

PlatformSuite *Suite(IELKExt *ext)
{
    return (PlatformSuite *)(void *)ext;
}

// Logs a failed result that carries the walk's flag, so flag 1 and code 5 give "RESULT FAILED 1
// Err = 5"; the case goes on afterwards.
void ErrF(PlatformSuite *suite, int32_t flag, int32_t code)
{
    IELKLOG_SetResultF(suite->base.log, ELKLOG_FAILED, flag, "Err = %d", (int)code);
}

// Running out of memory is traced with the source line and logged as a failure with code 0.
void MallocFailed(PlatformSuite *suite, int32_t flag, int line)
{
    XRT_TRACE("%s:%d Malloc Failed", __FILE_NAME__, line);
    ErrF(suite, flag, 0);
}

// Called before and after each walk because both cases share one suite object; without it the
// second walk would start with the first walk's IDs.
void FreeClassList(PlatformSuite *suite)
{
    XRT_FREE(suite->classList);
    suite->classList = nullptr;
}

// Copies with memmove because words inside the resource buffer need not be aligned; the value
// keeps native byte order.
uint32_t WordAt(const unsigned char *p)
{
    uint32_t v;
    H->memmove(&v, p, sizeof(v));
    return v;
}

XRTBool IsStopId(XRTClsId cls)
{
    for (XRTClsId stop : kStopIds) {
        if (cls == stop) {
            return 1;
        }
    }
    return 0;
}

// Appends one quoted hex ID, with a ", " separator after the first, so 0x100 then 0x200 give
// "0x100", "0x200"; once the buffer is full, further IDs are dropped and snprintf cuts the last
// one short.
void AppendId(char *text, uint32_t capacity, XRTClsId cls)
{
    const size_t len = H->strlen(text);
    if (len + 1 >= capacity) {
        return;
    }
    H->snprintf(text + len, capacity - len, len == 0 ? "\"0x%x\"" : ", \"0x%x\"", (unsigned)cls);
}

// Asks for the size with a null buffer first, then reads the name into a buffer of exactly that
// size.
void ReadModuleName(PlatformSuite *suite, IModInfo *info, XRTModId mod, int32_t flag)
{
    /* A name that cannot be read leaves the info line without one rather than with another's. */
    suite->moduleName[0] = 0;
    uint32_t size = 0;
    XRTResult r = IMODINFO_GetModName(info, mod, nullptr, 0, &size);
    if (r != XRT_SUCCESS) {
        XRT_TRACE("GetModName Failed");
        ErrF(suite, flag, r);
        return;
    }
    if (size == 0) {
        return;
    }
    const uint32_t allocSize = size;
    char *name = (char *)XRT_MALLOC(allocSize);
    if (!name) {
        MallocFailed(suite, flag, __LINE__);
        return;
    }
    r = IMODINFO_GetModName(info, mod, name, allocSize, &size);
    if (r != XRT_SUCCESS) {
        XRT_TRACE("GetModName Failed");
        ErrF(suite, flag, r);
    } else {
        // Forces a terminator in case the platform filled the buffer without one.
        name[allocSize - 1] = 0;
        H->snprintf(suite->moduleName, sizeof(suite->moduleName), "%s", name);
    }
    XRT_FREE(name);
}

void ReportModule(PlatformSuite *suite, IModInfo *info, XRTModId mod, int32_t flag)
{
    // Flag 1 reads the applet records and flag 0 the class-ID list; the same flag marks every
    // result this walk logs.
    const uint32_t rscId = flag ? kAppletRecordsId : kClassIdsId;
    const uint32_t entryBytes = flag ? kAppletRecordBytes : 4;
    uint32_t size = 0;
    XRTResult r = IMODINFO_GetModRsc(info, mod, XRT_RT_MODRECORD, rscId, 0, nullptr, 0, &size);
    // A module without this resource is skipped without a log line, while any other failure is
    // logged and the module skipped.
    if (r == XRT_ENORESOURCE) {
        return;
    }
    if (r != XRT_SUCCESS) {
        XRT_TRACE("GetModRsc Failed");
        ErrF(suite, flag, r);
        return;
    }
    // A trailing partial entry is ignored, so 40 bytes of applet records give two entries.
    const uint32_t entries = size / entryBytes;
    if (entries == 0) {
        return; /* nothing declared */
    }
    unsigned char *rsc = (unsigned char *)XRT_MALLOC(size);
    if (!rsc) {
        MallocFailed(suite, flag, __LINE__);
        return;
    }
    uint32_t got = size;
    r = IMODINFO_GetModRsc(info, mod, XRT_RT_MODRECORD, rscId, 0, rsc, size, &got);
    if (r != XRT_SUCCESS) {
        XRT_TRACE("GetModRsc Failed");
        ErrF(suite, flag, r);
        XRT_FREE(rsc);
        return;
    }
    const uint32_t capacity = kTextBytesPerEntry * entries + 1;
    char *text = (char *)XRT_MALLOC(capacity);
    if (!text) {
        MallocFailed(suite, flag, __LINE__);
        XRT_FREE(rsc);
        return;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const XRTClsId cls = WordAt(rsc + i * entryBytes);
        // Both lists end at a marker: applet records at a stop ID, class IDs at zero or at a class
        // for which ISHELL_LookupClass returns nonzero, which in the tests is a class declared as
        // an applet.
        if (flag) {
            if (IsStopId(cls)) {
                break;
            }
        } else {
            XRTClassInfo classInfo;
            H->memset(&classInfo, 0, sizeof(classInfo));
            if (cls == 0 || ISHELL_LookupClass(suite->base.shell, cls, &classInfo)) {
                break;
            }
        }
        AppendId(text, capacity, cls);
    }

    const size_t textLen = H->strlen(text);
    const size_t listLen = suite->classList ? H->strlen(suite->classList) : 0;
    // The three extra bytes cover the ", " separator and the terminator; a module with no IDs
    // still creates the list, empty, when none exists yet.
    char *grown = (char *)XRT_REALLOC(suite->classList, listLen + textLen + 3);
    if (grown) {
        if (!suite->classList) {
            grown[0] = 0;
        }
        suite->classList = grown;
        if (textLen > 0) {
            H->strlcat(grown, text, listLen + textLen + 3);
            H->strlcat(grown, ", ", listLen + textLen + 3);
        }
    } else {
        /* The class list now lacks this module's IDs: the value it ends in would be incomplete. */
        MallocFailed(suite, flag, __LINE__);
    }
    // Drops the closing quote here and the opening one by printing from text + 1, so "0x100",
    // "0x200" is logged as 0x100", "0x200, the same shape as the summary value.
    if (textLen > 0) {
        text[textLen - 1] = 0;
        // The name is read only for modules that contribute IDs.
        ReadModuleName(suite, info, mod, flag);
        IELKLOG_LogInfo(suite->base.log, flag ? "Device App Info" : "Device Ext Info", "%s %s", suite->moduleName,
                        text + 1);
    }
    XRT_FREE(rsc);
    XRT_FREE(text);
}

// Lists the module IDs with a sizing call and a filling call, reports each module, then logs the
// joined IDs as one value and a POSTPROGRESS result; value and result are skipped when the
// component or the module list cannot be had.
void Walk(PlatformSuite *suite, int32_t flag)
{
    IModInfo *info = nullptr;
    XRTModId *ids = nullptr;
    uint32_t count = 0;
    XRTResult r = ISHELL_CreateInstance(suite->base.shell, XRTCLSID_ModInfo, &info);
    if (r != XRT_SUCCESS || !info) {
        ErrF(suite, flag, r != XRT_SUCCESS ? r : XRT_EFAILED);
        info = nullptr;
        goto done;
    }
    r = IMODINFO_GetModIds(info, nullptr, 0, &count);
    if (r != XRT_SUCCESS) {
        ErrF(suite, flag, r);
        goto done;
    }
    if (count > 0) {
        // The cap keeps the byte count of the ID array from overflowing when it is computed for
        // the allocation.
        if (count > 0x3FFFFFFFu || !(ids = (XRTModId *)XRT_MALLOC(sizeof(XRTModId) * count))) {
            MallocFailed(suite, flag, __LINE__);
            goto done;
        }
        uint32_t filled = count;
        if (IMODINFO_GetModIds(info, ids, count, &filled) != XRT_SUCCESS) {
            goto done;
        }
        // If fewer modules come back on the second call, only those filled in are walked.
        if (filled < count) {
            count = filled;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        ReportModule(suite, info, ids[i], flag);
    }
    {
        const char *value = "";
        if (suite->classList) {
            const size_t len = H->strlen(suite->classList);
            // Each module left a trailing ", " after its closing quote; cutting those three
            // characters and skipping the opening quote turns "0x1075561", "0x1087919", into
            // 0x1075561", "0x1087919.
            if (len >= 3) {
                suite->classList[len - 3] = 0;
                value = suite->classList + 1;
            }
        }
        IELKLOG_LogValue(suite->base.log, flag ? "DEVICE_APP_CLASSID" : "DEVICE_EXT_CLASSID", value);
        IELKLOG_SetResult(suite->base.log, ELKLOG_POSTPROGRESS, flag, nullptr);
    }
// Shared exit: releases the component if one was made and frees the ID array, while classList is
// left for the case function to free.
done:
    XRT_RELEASEIF(info);
    XRT_FREE(ids);
}

void ApplicationsOnDevice(IELKExt *ext)
{
    PlatformSuite *suite = Suite(ext);
    IELKLOG_Start(suite->base.log, 0, 1, "Applications On Device");
    FreeClassList(suite);
    Walk(suite, 1);
    FreeClassList(suite);
}

void ExtensionsOnDevice(IELKExt *ext)
{
    PlatformSuite *suite = Suite(ext);
    IELKLOG_Start(suite->base.log, 0, 1, "Extensions On Device");
    FreeClassList(suite);
    Walk(suite, 0);
    FreeClassList(suite);
}

// Lists the cases for the framework; the version is logged first, and when it cannot be read no
// list is returned, so no case runs.
ELKTestList *GetTestList(IELKExt *ext, char *nameBuf)
{
    if (!ext || !nameBuf) {
        XRT_TRACE("Framework not initialized. Bailing!");
        return nullptr;
    }
    PlatformSuite *suite = Suite(ext);
    XRTWChar *wide = (XRTWChar *)XRT_MALLOC(kVersionWideBytes);
    if (!wide) {
        IELKLOG_SetResult(suite->base.log, ELKLOG_FAILED, 0, "Failed to allocate memory");
        return nullptr;
    }
    if (ISHELL_LoadResString(suite->base.shell, kOwnMif, kVersionStringId, wide, kVersionWideBytes) <= 0) {
        IELKLOG_SetResult(suite->base.log, ELKLOG_FAILED, 0, "Failed to load mif file");
        XRT_FREE(wide);
        return nullptr;
    }
    // Terminates the last of the 129 wide characters in case the string fills the buffer.
    wide[kVersionWideBytes / 2 - 1] = 0;
    char version[kVersionChars];
    H->memset(version, 0, sizeof(version));
    H->narrow(wide, version, (int)sizeof(version));
    version[kVersionChars - 1] = 0;
    IELKLOG_WriteModVersion(suite->base.log, version);

    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    if (!list) {
        IELKLOG_SetResult(suite->base.log, ELKLOG_FAILED, 0, "Failed to allocate memory");
        XRT_FREE(wide);
        return nullptr;
    }
    // Both cases are automatic and take no data; if either cannot be added, the partial list is
    // freed.
    if (!ELKExt_AddTest(list, ApplicationsOnDevice, nullptr, ELK_KIND_AUTO, "ApplicationsOnDevice", 0, 0) ||
        !ELKExt_AddTest(list, ExtensionsOnDevice, nullptr, ELK_KIND_AUTO, "ExtensionsOnDevice", 0, 0)) {
        IELKLOG_SetResult(suite->base.log, ELKLOG_FAILED, 0, "Failed to allocate memory");
        ELKExt_FreeTestList(list);
        XRT_FREE(wide);
        return nullptr;
    }
    // The module name is written only once the list is complete.
    H->strlcpy(nameBuf, kModuleName, ELK_MODNAME_MAX);
    XRT_FREE(wide);
    return list;
}

void Abort(IELKExt *)
{
    /* The cases run to completion inside their run function: nothing is ever left running. */
}

} // namespace

// Binds the suite's class IDs and module name; creating an instance of any other class, even one
// the module information gives this deliverable, fails with XRT_EFAILED, as the tests check.
ELKMOD_IDENTITY(XRTCLSID_ELKPLATFORMTESTS_TESTMODULE, XRTCLSID_ELKPLATFORMTESTS_KERNELAPPLET,
                XRTCLSID_ELKPLATFORMTESTS_USERAPPLET, kModuleName)

ELKMOD_TEST_MODULE(PlatformSuite, GetTestList, Abort, nullptr)
