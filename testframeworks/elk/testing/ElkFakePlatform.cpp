/* The stand-in platform of the ELK framework's tests (see ElkFakePlatform.h). */
#include "ElkFakePlatform.h"

#include "xrt/IAppletList.h"
#include "xrt/IRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>

// Code under test reaches every helper through this pointer; the constructor points it at the
// platform's helpers_ table, so each helper call lands in the FakePlatform that was constructed
// last.
extern "C" const XRTHelpers *g_xrtHelpers;

namespace elk_testing {

namespace {

// The one platform that every free function below works on. The constructor sets it and the
// destructor clears it, so a second platform built while one is live becomes the target of every
// callback.
FakePlatform *g_current = nullptr;

// Dereferences g_current without a check, so helper-table and vtable callbacks must only run while
// a FakePlatform exists.
FakePlatform &P()
{
    return *g_current;
}

/* ---- helper table ------------------------------------------------------------------------- */

void *H_malloc(size_t n) { return P().alloc(n, true); }
// The allocation helpers route through FakePlatform so each block is recorded in blocks_ and
// failAllocAfter can make them fail. H_malloc asks for zeroed memory; H_strdup below does not.
void H_free(void *p) { P().free(p); }
void *H_realloc(void *p, size_t n) { return P().realloc(p, n); }
char *H_strdup(const char *s)
{
    // The length includes the terminator. When the tracked allocation fails, nothing is copied and
    // null is returned.
    size_t n = std::strlen(s) + 1;
    char *d = (char *)P().alloc(n, false);
    if (d) {
        std::memcpy(d, s, n);
    }
    return d;
}
// Tags a tracked block with "src:line" so liveOrigins() can say where a leaked block came from.
// The pointer is returned unchanged, so the call can wrap an allocation expression.
void *H_origin(void *p, const char *src, int line)
{
    P().label(p, src, line);
    return p;
}
// Counts units up to the first zero unit, not bytes.
int H_wstrlen(const XRTWChar *s)
{
    int n = 0;
    while (s[n]) {
        ++n;
    }
    return n;
}
// dstBytes is a byte count at two bytes per unit. At most units-1 characters are copied, each byte
// zero-extended, and the result is always terminated. For example, dstBytes 7 gives units 3, so at
// most 2 characters and then a zero. A size under 2 bytes leaves dst untouched.
XRTWChar *H_widen(const char *src, XRTWChar *dst, int dstBytes)
{
    int units = dstBytes / 2;
    if (units <= 0) {
        return dst;
    }
    int i = 0;
    for (; i < units - 1 && src[i]; ++i) {
        dst[i] = (unsigned char)src[i];
    }
    dst[i] = 0;
    return dst;
}
// Keeps only the low byte of each unit. dstBytes 1 writes just the terminator, and a size of zero
// or less leaves dst untouched.
char *H_narrow(const XRTWChar *src, char *dst, int dstBytes)
{
    if (dstBytes <= 0) {
        return dst;
    }
    int i = 0;
    for (; i < dstBytes - 1 && src[i]; ++i) {
        dst[i] = (char)src[i];
    }
    dst[i] = 0;
    return dst;
}
// Reports the test-settable platformVersion field and ignores all three arguments.
uint32_t H_version(void *, void *, void *) { return P().platformVersion; }
// Compares exactly; the tolerance argument is ignored.
XRTBool H_double_equal(double a, double b, int) { return a == b; }
// Formats into a 512-byte buffer, so vsnprintf truncates longer output. Each message is appended
// to traces instead of being printed, so tests can assert on it.
void H_dbgprintf(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    P().traces.push_back(buf);
}
// Fills with one fixed byte, so "random" output is the same on every run.
void H_random(void *buf, int size) { std::memset(buf, 0x5a, (size_t)size); }
// Reads the platform clock, truncated to 32 bits.
uint32_t H_uptime() { return (uint32_t)P().now(); }
// Ignores the seconds argument and always reports the same fixed date and time, so date-dependent
// output repeats from run to run.
void H_date(uint32_t, XRTDateTime *out)
{
    *out = XRTDateTime{2026, 12, 11, 17, 30, 5, 4};
}
// create() sets clsId here; H_current_applet hands out this one record.
XRTAppletRecord g_appletRecord;
const XRTAppletRecord *H_current_applet() { return &g_appletRecord; }
// Case-insensitive comparison through the POSIX strcasecmp/strncasecmp.
int H_stricmp(const char *a, const char *b) { return strcasecmp(a, b); }
int H_strnicmp(const char *a, const char *b, size_t n) { return strncasecmp(a, b, n); }
// Stops at the first differing unit or at a terminator both strings share, and returns the
// difference of those units. For example, "ab" against "ac" with n 2 returns 'b'-'c' = -1.
int H_wstrncmp(const XRTWChar *a, const XRTWChar *b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i] || !a[i]) {
            return (int)a[i] - (int)b[i];
        }
    }
    return 0;
}
// Never returns null. When c is absent, the result points at the terminating zero.
char *H_strchr_or_end(const char *s, int c)
{
    const char *p = std::strchr(s, c);
    return (char *)(p ? p : s + std::strlen(s));
}
// Lowercases ASCII letters only, in place.
char *H_strlower(char *s)
{
    for (char *p = s; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') {
            *p = (char)(*p - 'A' + 'a');
        }
    }
    return s;
}
// Returns the length vsnprintf would have produced, which exceeds size when the output was
// truncated.
int H_snprintf(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}
// Follows strlcpy: it returns strlen(src), so a result >= size means truncation, and size 0 writes
// nothing. For example, src "hello" with size 4 copies "hel" and returns 5.
size_t H_strlcpy(char *dst, const char *src, size_t size)
{
    size_t n = std::strlen(src);
    if (size) {
        size_t c = n < size - 1 ? n : size - 1;
        std::memcpy(dst, src, c);
        dst[c] = 0;
    }
    return n;
}
// When dst has no terminator within size, nothing is written and the result is size+strlen(src).
// Otherwise the copy appends into the remaining space. For example, dst "ab", size 5 and src "cde"
// give "abcd" and return 5.
size_t H_strlcat(char *dst, const char *src, size_t size)
{
    size_t d = strnlen(dst, size);
    if (d == size) {
        return size + std::strlen(src);
    }
    return d + H_strlcpy(dst + d, src, size - d);
}
// Wide counterpart of H_strlcat. It copies only while a slot for the terminator remains and writes
// the terminator only inside size. Like H_strlcat, it returns the existing length plus the full
// source length.
size_t H_wstrlcat(XRTWChar *dst, const XRTWChar *src, size_t size)
{
    size_t d = 0;
    while (d < size && dst[d]) {
        ++d;
    }
    size_t i = 0;
    for (; src[i] && d + i + 1 < size; ++i) {
        dst[d + i] = src[i];
    }
    if (d + i < size) {
        dst[d + i] = 0;
    }
    return d + (size_t)H_wstrlen(src);
}
// Records the requested delay instead of sleeping, so tests run instantly and can assert on the
// delays.
void H_pause(uint32_t ms) { P().pauses.push_back(ms); }
// Each diagnostic is appended to diags for later assertions.
void H_diag(uint32_t code, XRTClsId cls, uint32_t value) { P().diags.emplace_back(code, cls, value); }
// Returns the part after the last '/', or the whole path when there is no slash.
const char *H_file_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
int H_atoi(const char *s) { return std::atoi(s); }
long H_strtol(const char *s, char **end, int base) { return std::strtol(s, end, base); }

/* ---- object plumbing ---------------------------------------------------------------------- */

template <class Obj, class Vtbl>
struct Fake {
    const Vtbl *pvt;
    int32_t refs;
};

// Generates AddRef and QueryInterface for one interface. AddRef reads the count through the
// FakeObj layout, so every object struct used with this macro must begin with a vtable pointer
// followed by an int32_t count. QueryInterface always fails and nulls out. Release is written per
// type, because each type cleans up differently.
#define FAKE_BASE(Type)                                                                   \
    uint32_t Type##_AddRef(Type *self) { return (uint32_t)++((FakeObj *)(void *)self)->refs; } \
    XRTResult Type##_QI(Type *, XRTIid, void **out)                                       \
    {                                                                                     \
        if (out) {                                                                        \
            *out = nullptr;                                                               \
        }                                                                                 \
        return XRT_ECLASSNOTSUPPORT;                                                      \
    }

// The shared prefix layout that FAKE_BASE's AddRef relies on.
struct FakeObj {
    const void *pvt;
    int32_t refs;
};

/* ---- file manager ------------------------------------------------------------------------- */

struct FakeFile {
    const IFileVtbl *pvt;
    int32_t refs;
    // Owned by the object and closed on the last Release.
    std::FILE *fp;
    // Host path kept so GetInfo can ask the file system for the size.
    std::filesystem::path path;
};

FAKE_BASE(IFile)
uint32_t IFile_Release(IFile *self)
{
    FakeFile *f = (FakeFile *)(void *)self;
    if (--f->refs > 0) {
        return (uint32_t)f->refs;
    }
    std::fclose(f->fp);
    delete f;
    --P().liveObjects;
    return 0;
}
// Returns the number of bytes actually read, which is short at end of file.
int32_t File_Read(IFile *self, void *buf, uint32_t size)
{
    FakeFile *f = (FakeFile *)(void *)self;
    return (int32_t)std::fread(buf, 1, size, f->fp);
}
int32_t File_Write(IFile *self, const void *buf, uint32_t size)
{
    FakeFile *f = (FakeFile *)(void *)self;
    return (int32_t)std::fwrite(buf, 1, size, f->fp);
}
XRTResult File_SeekStart(IFile *self)
{
    FakeFile *f = (FakeFile *)(void *)self;
    return std::fseek(f->fp, 0, SEEK_SET) == 0 ? XRT_SUCCESS : XRT_EFAILED;
}
// Flushes first: ftruncate works on the descriptor, so stdio-buffered writes would otherwise reach
// the file after the truncation.
XRTResult File_Truncate(IFile *self, uint32_t len)
{
    FakeFile *f = (FakeFile *)(void *)self;
    std::fflush(f->fp);
    return ftruncate(fileno(f->fp), len) == 0 ? XRT_SUCCESS : XRT_EFAILED;
}
// Flushes so file_size sees buffered writes. Only size is filled, every other field stays zero,
// and the call reports success whatever file_size did.
XRTResult File_GetInfo(IFile *self, XRTFileInfo *out)
{
    FakeFile *f = (FakeFile *)(void *)self;
    std::fflush(f->fp);
    std::memset(out, 0, sizeof(*out));
    std::error_code ec;
    out->size = (uint32_t)std::filesystem::file_size(f->path, ec);
    return XRT_SUCCESS;
}
// Entries must follow IFileVtbl's field order, because callers dispatch by slot.
const IFileVtbl kFileVtbl = {IFile_AddRef, IFile_Release, IFile_QI, File_Read, File_Write,
                             File_SeekStart, File_Truncate, File_GetInfo};

struct FakeFileMgr {
    const IFileMgrVtbl *pvt;
    int32_t refs;
};
FAKE_BASE(IFileMgr)
uint32_t IFileMgr_Release(IFileMgr *self)
{
    FakeFileMgr *m = (FakeFileMgr *)(void *)self;
    if (--m->refs > 0) {
        return (uint32_t)m->refs;
    }
    delete m;
    --P().liveObjects;
    return 0;
}
// Maps the mode to an fopen mode. READ and READWRITE require an existing file, CREATE creates or
// truncates, and APPEND creates if needed. Unknown modes and fopen failures return null. Each file
// starts with one reference and counts in liveObjects.
IFile *FM_Open(IFileMgr *, const char *path, uint32_t mode)
{
    auto host = P().hostPath(path);
    const char *how = nullptr;
    std::error_code ec;
    const bool there = std::filesystem::exists(host, ec);
    switch (mode) {
    case XRT_OFM_READ: how = there ? "rb" : nullptr; break;
    case XRT_OFM_READWRITE: how = there ? "r+b" : nullptr; break;
    case XRT_OFM_CREATE: how = "w+b"; break;
    case XRT_OFM_APPEND: how = "ab"; break;
    default: break;
    }
    if (!how) {
        return nullptr;
    }
    std::FILE *fp = std::fopen(host.c_str(), how);
    if (!fp) {
        return nullptr;
    }
    ++P().liveObjects;
    return (IFile *)(void *)new FakeFile{&kFileVtbl, 1, fp, host};
}
// std::filesystem::remove returns false when nothing was removed, so a missing path gives
// XRT_EFAILED.
XRTResult FM_Remove(IFileMgr *, const char *path)
{
    std::error_code ec;
    return std::filesystem::remove(P().hostPath(path), ec) ? XRT_SUCCESS : XRT_EFAILED;
}
// Success means the mapped host path exists.
XRTResult FM_Test(IFileMgr *, const char *path)
{
    std::error_code ec;
    return std::filesystem::exists(P().hostPath(path), ec) ? XRT_SUCCESS : XRT_EFAILED;
}
XRTResult FM_Rename(IFileMgr *, const char *a, const char *b)
{
    std::error_code ec;
    std::filesystem::rename(P().hostPath(a), P().hostPath(b), ec);
    return ec ? XRT_EFAILED : XRT_SUCCESS;
}
// Fails when the size cannot be read, for example for a missing file; out is zeroed either way.
XRTResult FM_GetInfo(IFileMgr *, const char *path, XRTFileInfo *out)
{
    std::error_code ec;
    std::memset(out, 0, sizeof(*out));
    out->size = (uint32_t)std::filesystem::file_size(P().hostPath(path), ec);
    return ec ? XRT_EFAILED : XRT_SUCCESS;
}
// Creates missing parents as well. An already existing directory does not set ec, so it counts as
// success.
XRTResult FM_MkDir(IFileMgr *, const char *path)
{
    std::error_code ec;
    std::filesystem::create_directories(P().hostPath(path), ec);
    return ec ? XRT_EFAILED : XRT_SUCCESS;
}
// There is never an error code to report.
XRTResult FM_LastError(IFileMgr *) { return 0; }
const IFileMgrVtbl kFileMgrVtbl = {IFileMgr_AddRef, IFileMgr_Release, IFileMgr_QI, FM_Open, FM_Remove,
                                   FM_Test, FM_Rename, FM_GetInfo, FM_MkDir, FM_LastError};

/* ---- ELKLog ------------------------------------------------------------------------------- */

struct FakeLog {
    const IELKLogVtbl *pvt;
    int32_t refs;
    // Numbered 1, 2, ... per platform from g_logInstances, so tests can tell log objects apart in
    // logCalls.
    int instance;
    // Number of recorded calls, which QueryState returns.
    uint32_t calls;
};
// Reset to zero by the FakePlatform constructor.
int g_logInstances = 0;

// Every recording log method funnels through here. It appends a LogCall with the instance, the
// operation name, the text (null becomes empty) and two integer arguments, and bumps calls.
void Rec(IELKLog *self, const char *op, const char *text = "", int64_t a = 0, int64_t b = 0)
{
    FakeLog *l = (FakeLog *)(void *)self;
    ++l->calls;
    P().logCalls.push_back(LogCall{l->instance, op, text ? text : "", a, b});
}
// Formats into a 1024-byte buffer, so longer messages are truncated.
std::string Fmt(const char *fmt, va_list ap)
{
    char buf[1024];
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    return buf;
}
FAKE_BASE(IELKLog)
uint32_t IELKLog_Release(IELKLog *self)
{
    // Also lowers liveLogs, so tests can check log objects separately from other objects.
    FakeLog *l = (FakeLog *)(void *)self;
    if (--l->refs > 0) {
        return (uint32_t)l->refs;
    }
    delete l;
    --P().liveLogs;
    --P().liveObjects;
    return 0;
}
XRTResult Log_Init(IELKLog *self, const char *file, const char *name, IELKExt *, ELKLogProgressFn, void *,
                   XRTBool append)
{
    // Records "file|name" as the text and the append flag as the first integer. The extension,
    // progress callback and its context are ignored.
    Rec(self, "Init", (std::string(file) + "|" + name).c_str(), append);
    return XRT_SUCCESS;
}
void Log_SetOption(IELKLog *self, int32_t f) { Rec(self, "SetOption", "", f); }
void Log_SetSession(IELKLog *self, int32_t s) { Rec(self, "SetSession", "", s); }
void Log_SetUserMode(IELKLog *self, XRTBool u) { Rec(self, "SetUserMode", "", u); }
void Log_Flush(IELKLog *self) { Rec(self, "Flush"); }
// Reports how many calls were recorded, not any logger state.
uint32_t Log_QueryState(IELKLog *self) { return ((FakeLog *)(void *)self)->calls; }
void Log_Cleanup(IELKLog *self, int32_t f) { Rec(self, "Cleanup", "", f); }
XRTBool Log_HandleEvent(IELKLog *self, uint16_t e, uint16_t w, XRTDWord)
{
    // Records the event code and word but never claims the event.
    Rec(self, "HandleEvent", "", e, w);
    return 0;
}
// Follows logFsFull, so tests can simulate a full file system.
XRTBool Log_Full(IELKLog *) { return P().logFsFull; }
void Log_WriteModVersion(IELKLog *self, const char *v) { Rec(self, "WriteModVersion", v); }
void Log_Start(IELKLog *self, int32_t r, int32_t n, const char *t) { Rec(self, "Start", t, r, n); }
void Log_LogStatus(IELKLog *self, int32_t s, const char *t) { Rec(self, "LogStatus", t, s); }
void Log_Log(IELKLog *self, const char *t) { Rec(self, "Log", t); }
void Log_LogF(IELKLog *self, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Rec(self, "LogF", Fmt(fmt, ap).c_str());
    va_end(ap);
}
void Log_LogNote(IELKLog *self, int32_t r, const char *t) { Rec(self, "LogNote", t, r); }
void Log_End(IELKLog *self) { Rec(self, "End"); }
void Log_Discard(IELKLog *self) { Rec(self, "Discard"); }
void Log_LogValue(IELKLog *self, const char *k, const char *v) { Rec(self, "LogValue", (std::string(k) + "=" + v).c_str()); }
void Log_LogInfo(IELKLog *self, const char *title, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Rec(self, "LogInfo", (std::string(title) + "|" + Fmt(fmt, ap)).c_str());
    va_end(ap);
}
// A null text is recorded as "(null)", unlike Rec's empty string. SetResultF records under the
// same "SetResult" name, so callsOf("SetResult") sees both forms.
void Log_SetResult(IELKLog *self, int32_t s, int32_t n, const char *t) { Rec(self, "SetResult", t ? t : "(null)", s, n); }
void Log_SetResultF(IELKLog *self, int32_t s, int32_t n, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Rec(self, "SetResult", Fmt(fmt, ap).c_str(), s, n);
    va_end(ap);
}
// Order must match IELKLogVtbl slot for slot.
const IELKLogVtbl kLogVtbl = {IELKLog_AddRef,   IELKLog_Release, IELKLog_QI,      Log_Init,
                              Log_SetOption,    Log_SetSession,  Log_SetUserMode, Log_Flush,
                              Log_QueryState,   Log_Cleanup,     Log_HandleEvent, Log_Full,
                              Log_WriteModVersion, Log_Start,    Log_LogStatus,   Log_Log,
                              Log_LogF,         Log_LogNote,     Log_End,         Log_Discard,
                              Log_LogValue,     Log_LogInfo,     Log_SetResult,   Log_SetResultF};

/* ---- display ------------------------------------------------------------------------------ */

struct FakeDisplay {
    const IDisplayVtbl *pvt;
    int32_t refs;
};
FAKE_BASE(IDisplay)
uint32_t IDisplay_Release(IDisplay *self)
{
    FakeDisplay *d = (FakeDisplay *)(void *)self;
    if (--d->refs > 0) {
        return (uint32_t)d->refs;
    }
    delete d;
    --P().liveObjects;
    return 0;
}
// Drawing calls have no effect; only the metrics below return values.
void D_Clear(IDisplay *) {}
XRTResult D_Text(IDisplay *, int, const XRTWChar *, int, int, int, const XRTRect *, uint32_t) { return 0; }
void D_Fill(IDisplay *, const XRTRect *, XRTColor) {}
void D_Frame(IDisplay *, const XRTRect *, XRTColor) {}
void D_Erase(IDisplay *, const XRTRect *) {}
void D_Update(IDisplay *) {}
// Fixed metrics keep layout arithmetic predictable: every font is 16 high and each character is 8
// wide, so 10 characters measure 80.
int D_FontHeight(IDisplay *, int) { return 16; }
int D_Measure(IDisplay *, int, const XRTWChar *, int n) { return n * 8; }
const IDisplayVtbl kDisplayVtbl = {IDisplay_AddRef, IDisplay_Release, IDisplay_QI, D_Clear, D_Text,
                                   D_Fill,          D_Frame,          D_Erase,     D_Update, D_FontHeight,
                                   D_Measure};

/* ---- menus -------------------------------------------------------------------------------- */

struct FakeMenu {
    const IMenuCtlVtbl *pvt;
    int32_t refs;
    // Owned by the platform's menus vector, so it outlives the control and tests can inspect it
    // after release.
    FakeMenuState *state;
};
FakeMenuState *MS(IMenuCtl *self) { return ((FakeMenu *)(void *)self)->state; }
FAKE_BASE(IMenuCtl)
uint32_t IMenuCtl_Release(IMenuCtl *self)
{
    FakeMenu *m = (FakeMenu *)(void *)self;
    if (--m->refs > 0) {
        return (uint32_t)m->refs;
    }
    m->state->alive = false;
    delete m;
    --P().liveObjects;
    return 0;
}
// An inactive control handles nothing. On SELECT, the selected item's id and data are posted to
// the current applet as EVT_COMMAND through the shell, which puts them on the platform queue for
// run(). Any other key is consumed, and non-key events are not.
XRTBool M_Handle(IMenuCtl *self, uint16_t evt, uint16_t w, XRTDWord)
{
    FakeMenuState *s = MS(self);
    if (!s->active) {
        return 0;
    }
    if (evt == EVT_KEY && w == ELK_KEY_SELECT) {
        for (auto &item : s->items) {
            if (item.id == s->sel) {
                // AddItem keeps ids unique, so at most one post is made per key press.
                ISHELL_PostEvent(P().shell(), XRT_POST_ASYNC, P().appletCls_, EVT_COMMAND, item.id, item.data);
            }
        }
        return 1;
    }
    return evt == EVT_KEY;
}
XRTBool M_Redraw(IMenuCtl *) { return 1; }
void M_SetActive(IMenuCtl *self, XRTBool a) { MS(self)->active = a != 0; }
XRTBool M_IsActive(IMenuCtl *self) { return MS(self)->active; }
// A null rectangle leaves the stored one unchanged.
void M_SetRect(IMenuCtl *self, const XRTRect *r)
{
    if (r) {
        MS(self)->rect = *r;
    }
}
void M_GetRect(IMenuCtl *self, XRTRect *out) { *out = MS(self)->rect; }
XRTBool M_SetTitle(IMenuCtl *self, const XRTWChar *t)
{
    MS(self)->title = t ? std::u16string(t) : u"";
    return 1;
}
// Rejects a duplicate id with 0. The first item added becomes the selection.
XRTBool M_AddItem(IMenuCtl *self, uint16_t id, const XRTWChar *t, XRTDWord data)
{
    FakeMenuState *s = MS(self);
    for (auto &item : s->items) {
        if (item.id == id) {
            return 0;
        }
    }
    s->items.push_back({id, t ? std::u16string(t) : u"", data});
    if (s->items.size() == 1) {
        s->sel = id;
    }
    return 1;
}
// Returns 0 when no item has that id.
XRTBool M_SetItemText(IMenuCtl *self, uint16_t id, const XRTWChar *t)
{
    for (auto &item : MS(self)->items) {
        if (item.id == id) {
            item.text = t ? std::u16string(t) : u"";
            return 1;
        }
    }
    return 0;
}
// out is left untouched when the id is unknown.
XRTBool M_GetItemData(IMenuCtl *self, uint16_t id, XRTDWord *out)
{
    for (auto &item : MS(self)->items) {
        if (item.id == id) {
            *out = item.data;
            return 1;
        }
    }
    return 0;
}
// Unknown ids are ignored and the previous selection is kept.
void M_SetSel(IMenuCtl *self, uint16_t id)
{
    for (auto &item : MS(self)->items) {
        if (item.id == id) {
            MS(self)->sel = id;
        }
    }
}
uint16_t M_GetSel(IMenuCtl *self) { return MS(self)->sel; }
int32_t M_Count(IMenuCtl *self) { return (int32_t)MS(self)->items.size(); }
uint16_t M_ItemId(IMenuCtl *self, int32_t i)
{
    auto &items = MS(self)->items;
    // An index out of range yields id 0.
    return i >= 0 && (size_t)i < items.size() ? items[(size_t)i].id : 0;
}
// Clears the items, title and selection but keeps the active flag and rectangle.
void M_DeleteAll(IMenuCtl *self)
{
    MS(self)->items.clear();
    MS(self)->title.clear();
    MS(self)->sel = 0;
}
// Like DeleteAll, and also deactivates the control.
void M_Reset(IMenuCtl *self)
{
    M_DeleteAll(self);
    MS(self)->active = false;
}
const IMenuCtlVtbl kMenuVtbl = {IMenuCtl_AddRef, IMenuCtl_Release, IMenuCtl_QI,  M_Handle,      M_Redraw,
                                M_SetActive,     M_IsActive,       M_SetRect,    M_GetRect,     M_SetTitle,
                                M_AddItem,       M_SetItemText,    M_GetItemData, M_SetSel,     M_GetSel,
                                M_Count,         M_ItemId,         M_DeleteAll,  M_Reset};

/* ---- text boxes --------------------------------------------------------------------------- */

struct FakeText {
    const ITextCtlVtbl *pvt;
    int32_t refs;
    // Owned by the platform's texts vector, so the text stays inspectable after the control is
    // released.
    FakeTextState *state;
};
FakeTextState *TS(ITextCtl *self) { return ((FakeText *)(void *)self)->state; }
FAKE_BASE(ITextCtl)
uint32_t ITextCtl_Release(ITextCtl *self)
{
    FakeText *t = (FakeText *)(void *)self;
    if (--t->refs > 0) {
        return (uint32_t)t->refs;
    }
    // Marks the state dead on the last release.
    t->state->alive = false;
    delete t;
    --P().liveObjects;
    return 0;
}
// Never consumes an event.
XRTBool T_Handle(ITextCtl *, uint16_t, uint16_t, XRTDWord) { return 0; }
XRTBool T_Redraw(ITextCtl *) { return 1; }
void T_SetActive(ITextCtl *self, XRTBool a) { TS(self)->active = a != 0; }
XRTBool T_IsActive(ITextCtl *self) { return TS(self)->active; }
void T_SetRect(ITextCtl *self, const XRTRect *r) { TS(self)->rect = *r; }
void T_GetRect(ITextCtl *self, XRTRect *out) { *out = TS(self)->rect; }
void T_SetProps(ITextCtl *self, uint32_t p) { TS(self)->props = p; }
uint32_t T_GetProps(ITextCtl *self) { return TS(self)->props; }
XRTBool T_SetTitle(ITextCtl *self, const XRTWChar *t)
{
    TS(self)->title = t ? std::u16string(t) : u"";
    return 1;
}
XRTBool T_SetText(ITextCtl *self, const XRTWChar *t, int32_t n)
{
    // A negative n means the text is zero-terminated; otherwise exactly n units are taken. A null
    // text gives an empty string.
    TS(self)->text = t ? (n < 0 ? std::u16string(t) : std::u16string(t, (size_t)n)) : u"";
    // Every text shown is narrowed and appended to shownTexts, so tests can assert on everything
    // that was displayed.
    P().shownTexts.push_back(N(TS(self)->text));
    return 1;
}
void T_SetFont(ITextCtl *, int32_t) {}
// Keeps the rectangle and properties.
void T_Reset(ITextCtl *self)
{
    TS(self)->title.clear();
    TS(self)->text.clear();
    TS(self)->active = false;
}
const ITextCtlVtbl kTextVtbl = {ITextCtl_AddRef, ITextCtl_Release, ITextCtl_QI, T_Handle,   T_Redraw,
                                T_SetActive,     T_IsActive,       T_SetRect,   T_GetRect,  T_SetProps,
                                T_GetProps,      T_SetTitle,       T_SetText,   T_SetFont,  T_Reset};

/* ---- registry, applet list, module information -------------------------------------------- */

struct FakeRegistry {
    const IRegistryVtbl *pvt;
    int32_t refs;
};
FAKE_BASE(IRegistry)
uint32_t IRegistry_Release(IRegistry *self)
{
    FakeRegistry *r = (FakeRegistry *)(void *)self;
    if (--r->refs > 0) {
        return (uint32_t)r->refs;
    }
    delete r;
    --P().liveObjects;
    return 0;
}
XRTResult R_Enum(IRegistry *, XRTRegistryEnumFn fn, void *ctx)
{
    // Walks P().registry in its own order with an empty third field, stops as soon as fn returns
    // 0, and reports success in every case.
    for (auto &[name, cls] : P().registry) {
        XRTRegistryEntry entry{name.c_str(), cls, ""};
        if (!fn(ctx, &entry)) {
            break;
        }
    }
    return XRT_SUCCESS;
}
XRTResult R_Find(IRegistry *, const char *name, XRTClsId *out)
{
    // Returns the first entry whose name matches; out is untouched on failure.
    for (auto &[n, cls] : P().registry) {
        if (n == name) {
            *out = cls;
            return XRT_SUCCESS;
        }
    }
    return XRT_EFAILED;
}
uint32_t R_Count(IRegistry *) { return (uint32_t)P().registry.size(); }
const IRegistryVtbl kRegistryVtbl = {IRegistry_AddRef, IRegistry_Release, IRegistry_QI, R_Enum, R_Find, R_Count};

struct FakeAppletList {
    const IAppletListVtbl *pvt;
    int32_t refs;
};
FAKE_BASE(IAppletList)
uint32_t IAppletList_Release(IAppletList *self)
{
    FakeAppletList *r = (FakeAppletList *)(void *)self;
    if (--r->refs > 0) {
        return (uint32_t)r->refs;
    }
    delete r;
    --P().liveObjects;
    return 0;
}
// Lists exactly one applet while one exists and none otherwise.
uint32_t AL_Count(IAppletList *) { return P().applet_ ? 1u : 0u; }
XRTResult AL_Get(IAppletList *, uint32_t i, XRTClsId *out)
{
    // A null out or an index past the count gives XRT_EBADPARM. AL_Count ignores its argument, so
    // nullptr is fine here.
    if (!out || i >= AL_Count(nullptr)) {
        return XRT_EBADPARM;
    }
    *out = P().appletCls_;
    return XRT_SUCCESS;
}
const IAppletListVtbl kAppletListVtbl = {IAppletList_AddRef, IAppletList_Release, IAppletList_QI, AL_Count, AL_Get};

struct FakeModInfo {
    const IModInfoVtbl *pvt;
    int32_t refs;
};
FAKE_BASE(IModInfo)
uint32_t IModInfo_Release(IModInfo *self)
{
    FakeModInfo *r = (FakeModInfo *)(void *)self;
    if (--r->refs > 0) {
        return (uint32_t)r->refs;
    }
    delete r;
    --P().liveObjects;
    return 0;
}
// Linear search by id; returns nullptr when the id is absent.
const FakeModInfoModule *FindMod(XRTModId id)
{
    for (auto &m : P().modInfo) {
        if (m.id == id) {
            return &m;
        }
    }
    return nullptr;
}
XRTResult MI_Ids(IModInfo *, XRTModId *ids, uint32_t count, uint32_t *outCount)
{
    // An injected modInfoIdsError takes priority over everything else.
    if (P().modInfoIdsError) {
        return P().modInfoIdsError;
    }
    auto &mods = P().modInfo;
    // A null ids array is a size query: outCount receives the total number of modules.
    if (!ids) {
        if (outCount) {
            *outCount = (uint32_t)mods.size();
        }
        return XRT_SUCCESS;
    }
    // Copies at most count ids. With 3 modules and count 2, the first two are copied and outCount
    // is 2.
    uint32_t n = std::min<uint32_t>(count, (uint32_t)mods.size());
    for (uint32_t i = 0; i < n; ++i) {
        ids[i] = mods[i].id;
    }
    if (outCount) {
        *outCount = n;
    }
    return XRT_SUCCESS;
}
XRTResult MI_Rsc(IModInfo *, XRTModId mod, uint32_t type, uint32_t id, uint32_t, void *buf, uint32_t size,
                 uint32_t *outSize)
{
    // An unknown module gives XRT_EFAILED before any injected rscError is checked.
    const FakeModInfoModule *m = FindMod(mod);
    if (!m) {
        return XRT_EFAILED;
    }
    if (m->rscError) {
        return m->rscError;
    }
    auto it = m->records.find(id);
    // Only the XRT_RT_MODRECORD type with a known id is served; anything else is XRT_ENORESOURCE.
    if (type != XRT_RT_MODRECORD || it == m->records.end()) {
        return XRT_ENORESOURCE;
    }
    // outSize always gets the full record size, even when buf is smaller. A 10-byte record with
    // size 4 copies 4 bytes and reports 10.
    if (outSize) {
        *outSize = (uint32_t)it->second.size();
    }
    if (buf) {
        std::memcpy(buf, it->second.data(), std::min<size_t>(size, it->second.size()));
    }
    return XRT_SUCCESS;
}
XRTResult MI_Name(IModInfo *, XRTModId mod, char *buf, uint32_t size, uint32_t *outSize)
{
    const FakeModInfoModule *m = FindMod(mod);
    if (!m) {
        return XRT_EFAILED;
    }
    if (m->nameError) {
        return m->nameError;
    }
    // The reported size counts the terminator. The copy uses H_strlcpy, so it is truncated to size
    // and always terminated.
    if (outSize) {
        *outSize = (uint32_t)m->name.size() + 1;
    }
    if (buf && size) {
        H_strlcpy(buf, m->name.c_str(), size);
    }
    return XRT_SUCCESS;
}
// Lookups by class or name always fail, and class records are never available.
XRTResult MI_FromClass(IModInfo *, XRTClsId, XRTModId *) { return XRT_EFAILED; }
XRTResult MI_FromName(IModInfo *, const char *, XRTModId *) { return XRT_EFAILED; }
XRTResult MI_ClassRecord(IModInfo *, uint32_t, XRTClsId, void *, uint32_t, uint32_t *) { return XRT_ECLASSNOTSUPPORT; }
const IModInfoVtbl kModInfoVtbl = {IModInfo_AddRef, IModInfo_Release, IModInfo_QI, MI_Ids, MI_Rsc,
                                   MI_Name,         MI_FromClass,     MI_FromName, MI_ClassRecord};

/* ---- shell -------------------------------------------------------------------------------- */

struct FakeShell {
    // base comes first, so an IShell pointer can be cast back to FakeShell.
    IShell base;
    int32_t refs;
};
struct FakeModuleObj {
    IModule base;
    int32_t refs;
};

// Only counts. The shell is a static global that is never freed, and the constructor resets its
// count to 1.
uint32_t S_AddRef(IShell *self) { return (uint32_t)++((FakeShell *)(void *)self)->refs; }
uint32_t S_Release(IShell *self) { return (uint32_t)--((FakeShell *)(void *)self)->refs; }

// Creates an object whose only state is the vtable and one reference, and counts it in
// liveObjects.
template <class T, class V>
XRTResult Hand(void **out, const V *vtbl)
{
    ++P().liveObjects;
    *out = new T{vtbl, 1};
    return XRT_SUCCESS;
}

XRTResult S_Create(IShell *self, XRTClsId cls, void **out)
{
    if (!out) {
        return XRT_EBADPARM;
    }
    *out = nullptr;
    FakePlatform &p = P();
    // Checked before anything else, so a test can make any class fail to create.
    if (p.refuseClasses.count(cls)) {
        return XRT_ECLASSNOTSUPPORT;
    }
    switch (cls) {
    case XRTCLSID_FILEMGR: return Hand<FakeFileMgr>(out, &kFileMgrVtbl);
    case XRTCLSID_DISPLAY: return Hand<FakeDisplay>(out, &kDisplayVtbl);
    case XRTCLSID_REGISTRY: return Hand<FakeRegistry>(out, &kRegistryVtbl);
    case XRTCLSID_APPLETLIST: return Hand<FakeAppletList>(out, &kAppletListVtbl);
    case XRTCLSID_ModInfo: return Hand<FakeModInfo>(out, &kModInfoVtbl);
    case XRTCLSID_ELKLOG: {
        ++p.liveObjects;
        ++p.liveLogs;
        *out = new FakeLog{&kLogVtbl, 1, ++g_logInstances, 0};
        return XRT_SUCCESS;
    }
    case XRTCLSID_MENUCTL:
    case XRTCLSID_SOFTKEYCTL: {
        p.menus.push_back(std::make_unique<FakeMenuState>());
        FakeMenuState *s = p.menus.back().get();
        s->cls = cls;
        // Softkey controls start at the menuRect that S_Device reports; other menus cover the
        // whole screen S_Device reports.
        s->rect = cls == XRTCLSID_SOFTKEYCTL ? XRTRect{0, 200, 176, 20} : XRTRect{0, 0, 176, 220};
        ++p.liveObjects;
        *out = new FakeMenu{&kMenuVtbl, 1, s};
        return XRT_SUCCESS;
    }
    case XRTCLSID_TEXTCTL: {
        p.texts.push_back(std::make_unique<FakeTextState>());
        ++p.liveObjects;
        *out = new FakeText{&kTextVtbl, 1, p.texts.back().get()};
        return XRT_SUCCESS;
    }
    default: break;
    }
    // These classes go to the module's factory before the scripts check, so a script registered
    // under one of them is never used.
    if (cls == kKernelApplet || cls == kUserApplet || cls == kOwnModule) {
        return ELKMod_ClassFactory(cls, self, p.module(), out);
    }
    if (p.scripts.count(cls)) {
        return CreateScriptedModule(cls, self, nullptr, out);
    }
    // Every class not handled above also goes to the module's factory.
    return ELKMod_ClassFactory(cls, self, p.module(), out);
}
XRTBool S_Lookup(IShell *, XRTClsId cls, XRTClassInfo *out)
{
    // Only classes in appletClasses are known. For those, the info is zeroed except clsId and
    // kind.
    if (!P().appletClasses.count(cls)) {
        return 0;
    }
    if (out) {
        std::memset(out, 0, sizeof(*out));
        out->clsId = cls;
        out->kind = 1;
    }
    return 1;
}
XRTResult S_Start(IShell *, XRTClsId cls, const char *args)
{
    // Records the class and args ("(null)" for null) and returns startAppletResult without
    // launching anything.
    P().started.emplace_back(cls, args ? args : "(null)");
    return P().startAppletResult;
}
XRTResult S_Close(IShell *, int all)
{
    // Only records the request. The stop is delivered later by deliverClose, from start() or
    // run(), after the current handler has returned.
    P().closeRequests.push_back(all);
    P().closePending_ = true;
    return XRT_SUCCESS;
}
XRTBool S_Post(IShell *, uint32_t flags, XRTClsId cls, uint16_t evt, uint16_t w, XRTDWord dw)
{
    FakePlatform &p = P();
    PostedEvent e{flags, cls, evt, w, dw};
    // Every post is recorded in posted. Only events addressed to the live current applet are
    // queued for run(), and all other events are dropped after recording.
    p.posted.push_back(e);
    if (cls == p.appletCls_ && p.applet_) {
        p.queue_.push_back(e);
    } else if (evt == EVT_ELK_PROMPT && dw) {
        /* Nobody runs this record: free it the way the applet would. */
        g_xrtHelpers->free((void *)dw);
    }
    return 1;
}
XRTResult S_SetTimer(IShell *, int32_t ms, XRTTimerFn fn, void *ctx)
{
    FakePlatform &p = P();
    auto &t = p.timers_;
    // Removes any timer with the same fn and ctx first, so setting it again reschedules it instead
    // of adding a second one.
    t.erase(std::remove_if(t.begin(), t.end(), [&](auto &x) { return x.fn == fn && x.ctx == ctx; }), t.end());
    // A negative delay counts as 0. seq breaks ties, so timers due at the same time fire in the
    // order they were set.
    t.push_back({p.now_ + (uint64_t)(ms < 0 ? 0 : ms), ++p.seq_, fn, ctx});
    return XRT_SUCCESS;
}
XRTResult S_CancelTimer(IShell *, XRTTimerFn fn, void *ctx)
{
    auto &t = P().timers_;
    t.erase(std::remove_if(t.begin(), t.end(), [&](auto &x) { return x.fn == fn && x.ctx == ctx; }), t.end());
    return XRT_SUCCESS;
}
// Removes every pending entry for cb and clears pfnCancel, as run() does before firing it.
void CancelCallback(XRTCallback *cb)
{
    auto &v = P().callbacks_;
    v.erase(std::remove(v.begin(), v.end(), cb), v.end());
    cb->pfnCancel = nullptr;
}
void S_Schedule(IShell *, XRTCallback *cb)
{
    // Lets the client cancel through the record. run() fires scheduled callbacks first in, first
    // out.
    cb->pfnCancel = CancelCallback;
    P().callbacks_.push_back(cb);
}
// Reports the last created class; releaseApplet does not clear appletCls_.
XRTClsId S_Active(IShell *) { return P().appletCls_; }
XRTClsId S_Handler(IShell *, uint32_t, const char *) { return 0; }
// Only the screen size and menuRect are filled; every other field stays zero.
void S_Device(IShell *, XRTDeviceInfo *out)
{
    std::memset(out, 0, sizeof(*out));
    out->cxScreen = 176;
    out->cyScreen = 220;
    out->menuRect = XRTRect{0, 200, 176, 20};
}
int S_LoadRes(IShell *, const char *file, uint16_t id, XRTWChar *buf, int bytes)
{
    // Looks up by (file, id) with a null file treated as "". bytes is the buffer size, and fewer
    // than 2 bytes leave no room for a terminator, so 0 is returned.
    auto it = P().resStrings.find({file ? file : "", id});
    if (it == P().resStrings.end() || bytes < 2) {
        return 0;
    }
    // Copies at most bytes/2-1 units and returns the count. A 5-unit string with bytes 8 copies 3
    // units plus the terminator and returns 3.
    size_t units = std::min<size_t>(it->second.size(), (size_t)bytes / 2 - 1);
    std::memcpy(buf, it->second.data(), units * 2);
    buf[units] = 0;
    return (int)units;
}
const IShellVtbl kShellVtbl = {S_AddRef, S_Release, S_Create,   S_Lookup, S_Start,  S_Close,  S_Post,
                               S_SetTimer, S_CancelTimer, S_Schedule, S_Active, S_Handler, S_Device, S_LoadRes};

// Counts only, like the shell; the module is a static global.
uint32_t Mod_AddRef(IModule *self) { return (uint32_t)++((FakeModuleObj *)(void *)self)->refs; }
uint32_t Mod_Release(IModule *self) { return (uint32_t)--((FakeModuleObj *)(void *)self)->refs; }
// Creation through the module goes straight to the module's factory, with no refuseClasses or
// scripts check.
XRTResult Mod_Create(IModule *self, IShell *shell, XRTClsId cls, void **out)
{
    return ELKMod_ClassFactory(cls, shell, self, out);
}
void Mod_Free(IModule *) {}
const IModuleVtbl kModuleVtbl = {Mod_AddRef, Mod_Release, Mod_Create, Mod_Free};

// Process-wide objects handed out by shell() and module(); the constructor resets their counts.
FakeShell g_shell{{&kShellVtbl}, 1};
FakeModuleObj g_module{{&kModuleVtbl}, 1};

} // namespace

/* ---- FakePlatform ------------------------------------------------------------------------- */

FakePlatform::FakePlatform()
{
    ResetScripts();
    g_current = this;
    // mkdtemp replaces the X's with a unique name, giving each platform its own root directory.
    char tmpl[] = "/tmp/elk-fake-XXXXXX";
    root_ = mkdtemp(tmpl);
    // The three areas that hostPath maps file-system paths into.
    std::filesystem::create_directories(root_ / "own");
    std::filesystem::create_directories(root_ / "agent");
    std::filesystem::create_directories(root_ / "shared");
    // Value-initialized, so any slot not assigned below is null.
    helpers_ = XRTHelpers{};
    helpers_.memmove = std::memmove;
    helpers_.memset = std::memset;
    helpers_.strcpy = std::strcpy;
    helpers_.strcat = std::strcat;
    helpers_.strcmp = std::strcmp;
    helpers_.strlen = std::strlen;
    // The lambda adapts strchr, whose C++ overloads return const char* for const input, to the
    // table's char* signature; strstr below is handled the same way.
    helpers_.strchr = [](const char *s, int c) { return (char *)std::strchr(s, c); };
    helpers_.wstrlen = H_wstrlen;
    helpers_.widen = H_widen;
    helpers_.narrow = H_narrow;
    helpers_.malloc = H_malloc;
    helpers_.free = H_free;
    helpers_.realloc = H_realloc;
    helpers_.platform_version = H_version;
    helpers_.atoi = H_atoi;
    helpers_.double_equal = H_double_equal;
    helpers_.dbgprintf = H_dbgprintf;
    helpers_.random_fill = H_random;
    helpers_.uptime_ms = H_uptime;
    helpers_.current_date = H_date;
    helpers_.current_applet = H_current_applet;
    helpers_.strtol = H_strtol;
    helpers_.strncmp = std::strncmp;
    helpers_.stricmp = H_stricmp;
    helpers_.strnicmp = H_strnicmp;
    helpers_.strstr = [](const char *h, const char *n) { return (char *)std::strstr(h, n); };
    helpers_.memcmp = std::memcmp;
    helpers_.wstrncmp = H_wstrncmp;
    helpers_.strdup = H_strdup;
    helpers_.strchr_or_end = H_strchr_or_end;
    helpers_.strlower = H_strlower;
    helpers_.snprintf = H_snprintf;
    helpers_.strlcpy = H_strlcpy;
    helpers_.strlcat = H_strlcat;
    helpers_.wstrlcat = H_wstrlcat;
    helpers_.set_alloc_origin = H_origin;
    helpers_.pause_ms = H_pause;
    helpers_.diag_event = H_diag;
    helpers_.path_file_name = H_file_name;
    g_xrtHelpers = &helpers_;
    // These globals survive between tests, so counts and log numbering restart here.
    g_shell.refs = 1;
    g_module.refs = 1;
    g_logInstances = 0;
}

FakePlatform::~FakePlatform()
{
    // Releases the applet first, so the frees it makes on release still go through the tracked
    // heap. Blocks left after that are freed directly with std::free.
    releaseApplet();
    for (auto &[p, info] : blocks_) {
        std::free(p);
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    // Cleared last, after the applet release, which may still call back through P().
    g_current = nullptr;
}

FakePlatform &FakePlatform::current()
{
    return *g_current;
}

IShell *FakePlatform::shell()
{
    return &g_shell.base;
}

IModule *FakePlatform::module()
{
    return &g_module.base;
}

void *FakePlatform::alloc(size_t n, bool zero)
{
    // A negative failAllocAfter disables failure. Otherwise allocations numbered failAllocAfter
    // and beyond fail, and the counter still advances. With a value of 2, the first two succeed
    // and every later one returns null.
    if (failAllocAfter >= 0 && allocCount_ >= failAllocAfter) {
        ++allocCount_;
        return nullptr;
    }
    ++allocCount_;
    // A zero-byte request still gets a 1-byte block, so the pointer is non-null and unique. The
    // requested size is recorded, and the origin stays empty until label() is called.
    void *p = zero ? std::calloc(1, n ? n : 1) : std::malloc(n ? n : 1);
    blocks_[p] = {n, ""};
    return p;
}

void *FakePlatform::realloc(void *p, size_t n)
{
    // A null pointer behaves as a non-zeroing alloc.
    if (!p) {
        return alloc(n, false);
    }
    // Uses the same failure budget as alloc.
    if (failAllocAfter >= 0 && allocCount_ >= failAllocAfter) {
        ++allocCount_;
        return nullptr;
    }
    ++allocCount_;
    auto it = blocks_.find(p);
    if (it == blocks_.end()) {
        ADD_FAILURE() << "realloc of a block the heap does not know";
        return nullptr;
    }
    // Tracking moves to the new address and keeps the block's origin label.
    std::string origin = it->second.second;
    blocks_.erase(it);
    void *q = std::realloc(p, n ? n : 1);
    blocks_[q] = {n, origin};
    return q;
}

void FakePlatform::free(void *p)
{
    // Null is ignored. An unknown pointer, such as a second free, is reported as a test failure
    // and not passed to std::free.
    if (!p) {
        return;
    }
    auto it = blocks_.find(p);
    if (it == blocks_.end()) {
        ADD_FAILURE() << "free of a block the heap does not know";
        return;
    }
    blocks_.erase(it);
    std::free(p);
}

void FakePlatform::label(void *p, const char *src, int line)
{
    // Pointers the heap does not track are ignored.
    auto it = blocks_.find(p);
    if (it != blocks_.end()) {
        it->second.second = std::string(src) + ":" + std::to_string(line);
    }
}

// One entry per live block, empty for unlabelled blocks, in blocks_ order.
std::vector<std::string> FakePlatform::liveOrigins() const
{
    std::vector<std::string> out;
    for (auto &[p, info] : blocks_) {
        out.push_back(info.second);
    }
    return out;
}

std::filesystem::path FakePlatform::hostPath(const std::string &fsPath) const
{
    // Returns the remainder after the prefix, or an empty string when the prefix is absent.
    auto strip = [](const std::string &s, const std::string &prefix) {
        return s.compare(0, prefix.size(), prefix) == 0 ? s.substr(prefix.size()) : std::string();
    };
    // A prefix with nothing after it yields an empty remainder, so it falls through the later
    // checks. For example, "fs:/shared/a.txt" maps to root/shared/a.txt, while "fs:/shared/" alone
    // maps to root/own/fs:/shared/.
    if (auto rest = strip(fsPath, "fs:/~0x01010001/"); !rest.empty()) {
        return root_ / "agent" / rest;
    }
    if (auto rest = strip(fsPath, "fs:/shared/"); !rest.empty()) {
        return root_ / "shared" / rest;
    }
    if (auto rest = strip(fsPath, "fs:/~/"); !rest.empty()) {
        return root_ / "own" / rest;
    }
    // Any other path, including a bare name, is placed under own exactly as written.
    return root_ / "own" / fsPath;
}

std::string FakePlatform::readFile(const std::string &fsPath) const
{
    // A missing file yields an empty string.
    std::ifstream in(hostPath(fsPath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void FakePlatform::writeFile(const std::string &fsPath, const std::string &bytes)
{
    auto path = hostPath(fsPath);
    // Creates parent directories, then overwrites any existing file.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool FakePlatform::exists(const std::string &fsPath) const
{
    std::error_code ec;
    return std::filesystem::exists(hostPath(fsPath), ec);
}

std::vector<std::string> FakePlatform::debugLines() const
{
    std::vector<std::string> lines;
    // Splits the debug file at newlines; a missing file gives no lines.
    std::istringstream in(readFile(ELK_FILE_DEBUG));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool FakePlatform::create(XRTClsId cls)
{
    void *obj = nullptr;
    // Calls the factory directly, not S_Create, so refuseClasses does not apply here.
    if (ELKMod_ClassFactory(cls, shell(), module(), &obj) != XRT_SUCCESS || !obj) {
        return false;
    }
    applet_ = (IApplet *)obj;
    appletCls_ = cls;
    // Lets current_applet report the created class.
    g_appletRecord.clsId = cls;
    return true;
}

bool FakePlatform::start(XRTClsId cls, const char *args, uint16_t startWord)
{
    if (!create(cls)) {
        return false;
    }
    // The start record lives on this stack frame, so it is valid only during the EVT_APP_START
    // call.
    XRTAppStart record{};
    record.clsId = cls;
    record.args = args;
    bool handled = send(EVT_APP_START, startWord, (XRTDWord)&record);
    // A close the applet requested while starting is delivered at once. The result is whether the
    // start event was handled, and false when creation failed.
    if (closePending_) {
        deliverClose();
    }
    return handled;
}

bool FakePlatform::send(uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    // Without a live applet, nothing is delivered and the event counts as unhandled.
    if (!applet_) {
        return false;
    }
    bool handled = IAPPLET_HandleEvent(applet_, evt, wParam, dwParam) != 0;
    return handled;
}

void FakePlatform::deliverClose()
{
    // The flag is cleared first, so a close requested again during EVT_APP_STOP stays pending.
    closePending_ = false;
    if (!applet_) {
        return;
    }
    // The applet may clear this byte during EVT_APP_STOP to refuse the close, in which case it
    // stays alive.
    uint8_t close = 1;
    send(EVT_APP_STOP, 0, (XRTDWord)&close);
    if (close) {
        releaseApplet();
    }
}

void FakePlatform::releaseApplet()
{
    if (applet_) {
        IApplet *a = applet_;
        // applet_ is cleared before Release, so code reached during release sees no applet: S_Post
        // stops queuing and AL_Count reports 0.
        applet_ = nullptr;
        IAPPLET_Release(a);
    }
    // Queued events are dropped because no applet can receive them; timers and callbacks are kept.
    queue_.clear();
}

void FakePlatform::run(int maxSteps)
{
    // Each step does one unit of work, in priority order: a pending close, the oldest queued
    // event, the oldest scheduled callback, then the earliest timer. The loop stops when nothing
    // is left, the applet is gone, or maxSteps is reached.
    for (int step = 0; step < maxSteps && applet_; ++step) {
        if (closePending_) {
            deliverClose();
            continue;
        }
        if (!queue_.empty()) {
            PostedEvent e = queue_.front();
            queue_.erase(queue_.begin());
            send(e.evt, e.wParam, e.dwParam);
            continue;
        }
        if (!callbacks_.empty()) {
            XRTCallback *cb = callbacks_.front();
            callbacks_.erase(callbacks_.begin());
            // pfnCancel is cleared before the notify, so the callback can schedule itself again
            // and S_Schedule will re-arm it.
            cb->pfnCancel = nullptr;
            cb->pfnNotify(cb->pNotifyData);
            continue;
        }
        if (!timers_.empty()) {
            // Earliest due time wins, and seq breaks ties in setting order.
            auto it = std::min_element(timers_.begin(), timers_.end(), [](auto &a, auto &b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            Timer t = *it;
            timers_.erase(it);
            // Timers do not wait: the virtual clock jumps to the due time and only ever moves
            // forward.
            if (t.due > now_) {
                now_ = t.due;
            }
            t.fn(t.ctx);
            continue;
        }
        break;
    }
    // A close requested by the last step, or left pending when maxSteps ran out, is still
    // delivered.
    if (closePending_) {
        deliverClose();
    }
}

FakeMenuState *FakePlatform::lastMenu(XRTClsId cls)
{
    // Searches newest first, so the result is the most recently created live control of that
    // class, or nullptr.
    for (auto it = menus.rbegin(); it != menus.rend(); ++it) {
        if ((*it)->cls == cls && (*it)->alive) {
            return it->get();
        }
    }
    return nullptr;
}

int FakePlatform::posts(uint16_t evt, XRTClsId cls) const
{
    int n = 0;
    for (auto &e : posted) {
        // cls 0 matches any target. With two EVT_COMMAND posts to different classes,
        // posts(EVT_COMMAND, 0) is 2.
        n += e.evt == evt && (cls == 0 || e.cls == cls);
    }
    return n;
}

std::vector<LogCall> FakePlatform::callsOf(const std::string &op) const
{
    std::vector<LogCall> out;
    // Keeps recording order.
    for (auto &c : logCalls) {
        if (c.op == op) {
            out.push_back(c);
        }
    }
    return out;
}

std::u16string W(const char *s)
{
    std::u16string out;
    for (; *s; ++s) {
        // Each byte becomes one zero-extended unit, so only single-byte text converts faithfully.
        out.push_back((unsigned char)*s);
    }
    return out;
}

std::string N(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s) {
        // Keeps the low byte of each unit, so units above 0xFF lose information.
        out.push_back((char)c);
    }
    return out;
}

} // namespace elk_testing
