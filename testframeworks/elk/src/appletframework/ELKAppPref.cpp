/* The files ELK keeps beside its results: the resume record "elk.pref" (written before a case that
 * may take the device away, read at the next start), the time stamp, the start marker "init.dat",
 * the debug file, and the opening of each test module's result log.
 *
 * Resume record layout (little-endian): 0 module class, 4 case index, 8 reserved, 12 continue
 * flag, 16 pass (16-bit), 18 repetition (16-bit), 20 cases run, 24 log state, 28 zero (16-bit),
 * 30 run flags, 31 argument string follows, 32 writer's applet class, 36 start user-mode applet,
 * 37 reserved; then, when byte 31 is 1, the length L (32-bit) and L + 1 bytes of text. */
#include "ELKApp.h"

namespace {

const uint32_t kPrefHead = 40;
/* No argument string ELK could have been started with comes near this; a longer length in a
 * record is a lie. */
const uint32_t kPrefArgsMax = 0x10000;
const uint32_t kDebugTruncateAt = 1024;

void Put32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

void Put16(unsigned char *p, uint16_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

uint32_t Get32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t Get16(const unsigned char *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

XRTBool WriteAll(IFile *file, const void *buf, uint32_t size)
{
    return IFILE_Write(file, buf, size) == (int32_t)size;
}

/* A copy of ELK's tokens for a test module: one block, the pointer array first, the texts after. */
char **CopyTokens(char **tokens, int32_t count)
{
    size_t bytes = sizeof(char *) * (size_t)(count + 1);
    for (int32_t i = 0; i < count; ++i) {
        bytes += ELK_H->strlen(tokens[i]) + 1;
    }
    char **copy = (char **)XRT_MALLOC(bytes);
    if (!copy) {
        return nullptr;
    }
    char *text = (char *)(copy + count + 1);
    for (int32_t i = 0; i < count; ++i) {
        size_t len = ELK_H->strlen(tokens[i]) + 1;
        ELK_H->memmove(text, tokens[i], len);
        copy[i] = text;
        text += len;
    }
    copy[count] = nullptr;
    return copy;
}

} // namespace

extern "C" {

XRTBool ELKPref_Save(ELKApp *app)
{
    ISHELL_PostEvent(ELK_SHELL(app), XRT_POST_TOFRONT, ELKApp_TestAgent(app), EVT_ELK_PREF_SAVED, 0, 0);

    IFile *file = app->fileMgr ? IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_PREF, XRT_OFM_READWRITE) : nullptr;
    if (!file && app->fileMgr) {
        file = IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_PREF, XRT_OFM_CREATE);
    }
    XRTBool ok = file != nullptr;
    if (file) {
        /* An older, longer record must not leave its tail behind this one. */
        IFILE_Truncate(file, 0);
        IFILE_SeekStart(file);

        unsigned char head[kPrefHead];
        ELK_H->memset(head, 0, sizeof(head));
        IELKLog *modLog = app->testModule ? ELKEXT_OBJ(app->testModule)->log : nullptr;
        const char *args = app->argsKept;
        Put32(head + 0, app->runningClsId);
        Put32(head + 4, (uint32_t)app->current);
        Put32(head + 12, app->continueNext ? 1u : 0u);
        Put16(head + 16, (uint16_t)app->pass);
        Put16(head + 18, (uint16_t)app->repetition);
        Put32(head + 20, (uint32_t)app->casesRun);
        Put32(head + 24, modLog ? IELKLOG_QueryState(modLog) : 0u);
        head[30] = app->runFlags;
        head[31] = args ? 1 : 0;
        Put32(head + 32, app->ownClsId);
        head[36] = app->startUserApplet;
        ok = WriteAll(file, head, kPrefHead);
        if (ok && args) {
            uint32_t len = (uint32_t)ELK_H->strlen(args);
            unsigned char lenBytes[4];
            Put32(lenBytes, len);
            ok = WriteAll(file, lenBytes, 4) && WriteAll(file, args, len + 1);
        }
        IFILE_Release(file);
    }
    if (!ok) {
        ELKApp_Status(app, "Could not save pref");
    }
    return ok;
}

XRTBool ELKPref_Read(ELKApp *app, ELKPref *out)
{
    ELK_H->memset(out, 0, sizeof(*out));
    if (!app->fileMgr) {
        return 0;
    }
    IFile *file = IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_PREF, XRT_OFM_READWRITE);
    if (!file) {
        return 0;
    }
    unsigned char head[kPrefHead];
    XRTBool ok = IFILE_Read(file, head, kPrefHead) == (int32_t)kPrefHead;
    if (ok) {
        out->moduleClsId = Get32(head + 0);
        out->current = (int32_t)Get32(head + 4);
        out->continueNext = Get32(head + 12) ? 1 : 0;
        out->pass = Get16(head + 16);
        out->repetition = Get16(head + 18);
        out->casesRun = (int32_t)Get32(head + 20);
        out->logState = Get32(head + 24);
        out->runFlags = head[30];
        out->appletClsId = Get32(head + 32);
        out->startUserApplet = head[36];
    }
    if (ok && head[31] == 1) {
        unsigned char lenBytes[4];
        XRTFileInfo info;
        ELK_H->memset(&info, 0, sizeof(info));
        ok = IFILE_Read(file, lenBytes, 4) == 4 && IFILE_GetInfo(file, &info) == XRT_SUCCESS;
        uint32_t len = ok ? Get32(lenBytes) : 0;
        /* The length comes from the file: it must fit what the file holds before it sizes anything. */
        if (ok && (len >= kPrefArgsMax || info.size < kPrefHead + 4 || len + 1 > info.size - kPrefHead - 4)) {
            ok = 0;
        }
        if (ok) {
            out->args = (char *)XRT_MALLOC(len + 1);
            ok = out->args && IFILE_Read(file, out->args, len + 1) == (int32_t)(len + 1);
            if (ok) {
                out->args[len] = 0;
            } else {
                XRT_FREE(out->args);
                out->args = nullptr;
            }
        }
    }
    IFILE_Release(file);
    return ok;
}

void ELKPref_Delete(ELKApp *app)
{
    if (app->fileMgr) {
        IFILEMGR_Remove(app->fileMgr, ELK_FILE_PREF);
    }
}

void ELKPref_WriteTimeStamp(ELKApp *app)
{
    if (!app->fileMgr) {
        return;
    }
    XRTDateTime now;
    ELK_H->memset(&now, 0, sizeof(now));
    ELK_H->current_date(0, &now);
    IFile *file = IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_TIMESTAMP, XRT_OFM_READWRITE);
    if (!file) {
        file = IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_TIMESTAMP, XRT_OFM_CREATE);
    }
    if (!file) {
        XRT_TRACE("ALWAYS");
        XRT_TRACE("Failed to Open file %s", ELK_FILE_TIMESTAMP);
        return;
    }
    if (IFILE_Write(file, &now, sizeof(now)) != (int32_t)sizeof(now)) {
        XRT_TRACE("ALWAYS");
        XRT_TRACE("Failed to Write into file %s", ELK_FILE_TIMESTAMP);
    }
    IFILE_Release(file);
}

void ELKPref_WriteInitMarker(ELKApp *app)
{
    if (!app->fileMgr) {
        return;
    }
    IFile *file = IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_INIT, XRT_OFM_READWRITE);
    if (!file) {
        file = IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_INIT, XRT_OFM_CREATE);
    }
    if (!file) {
        return;
    }
    unsigned char bytes[4];
    Put32(bytes, ELK_H->uptime_ms());
    IFILE_SeekStart(file);
    IFILE_Write(file, bytes, 4);
    IFILE_Release(file);
}

void ELKPref_AppendDebug(ELKApp *app, const char *msg, XRTBool truncateWhenLong)
{
    if (!msg || app->tornDown) {
        return;
    }
    /* "ELK START" is shown before the applet has its own file manager: borrow one then. */
    IFileMgr *files = app->fileMgr;
    if (!files && (ISHELL_CreateInstance(ELK_SHELL(app), XRTCLSID_FILEMGR, &files) != XRT_SUCCESS || !files)) {
        return;
    }
    IFile *file = IFILEMGR_OpenFile(files, ELK_FILE_DEBUG, XRT_OFM_APPEND);
    if (!file) {
        /* The folders may be missing on a fresh device. */
        IFILEMGR_MkDir(files, "Shared");
        IFILEMGR_MkDir(files, "Shared/tvk");
        file = IFILEMGR_OpenFile(files, ELK_FILE_DEBUG, XRT_OFM_APPEND);
    }
    if (!file) {
        if (files != app->fileMgr) {
            IFILEMGR_Release(files);
        }
        return;
    }
    if (truncateWhenLong) {
        XRTFileInfo info;
        ELK_H->memset(&info, 0, sizeof(info));
        if (IFILE_GetInfo(file, &info) == XRT_SUCCESS && info.size >= kDebugTruncateAt) {
            IFILE_Truncate(file, 0);
        }
    }
    IFILE_Write(file, msg, (uint32_t)ELK_H->strlen(msg));
    IFILE_Write(file, "\n", 1);
    IFILE_Release(file);
    if (files != app->fileMgr) {
        IFILEMGR_Release(files);
    }
}

XRTBool ELKPref_OpenModuleLog(ELKApp *app, IELKExt *module, const char *name)
{
    ELKExtObject *ext = ELKEXT_OBJ(module);
    if (!ext->log) {
        ELKApp_Status(app, "Log Init Failed");
        ELKApp_PauseIfNewPlatform();
        return 0;
    }
    if (app->tokenCount > 0 && app->tokens) {
        char **copy = CopyTokens(app->tokens, app->tokenCount);
        if (!copy) {
            /* A module run without the arguments it was started with is not the run asked for. */
            ELKApp_Status(app, "Memory Alloc Failed");
            return 0;
        }
        XRT_FREE(ext->tokens);
        ext->tokens = copy;
        ext->tokenCount = app->tokenCount;
    }
    IELKLOG_SetSession(ext->log, ELKCfg_SessionValue(app));

    char logName[128];
    ELK_H->snprintf(logName, sizeof(logName), "%s.elk", name);
    ELK_H->strlower(logName);

    const XRTBool user = ELKApp_IsUserApplet(app);
    if (user && app->effMode == ELK_MODE_USER) {
        IELKLOG_SetUserMode(ext->log, 1);
        IELKLOG_Init(ext->log, logName, name, module, ELKTest_Progress, app, 0);
    } else {
        IELKLOG_SetUserMode(ext->log, user ? 1 : 0);
        IELKLOG_Init(ext->log, logName, name, module, ELKTest_Progress, app, app->appendLog);
    }
    if (IELKLOG_IsFileSystemFull(ext->log)) {
        ELKApp_FatalError(app, "MOSS File System Full");
        return 0;
    }
    return 1;
}

} // extern "C"
