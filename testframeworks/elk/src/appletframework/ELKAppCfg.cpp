/* ELK's options file "elk.cfg", the module list (sorted, one entry per test module), module
 * discovery from the registry, and the run configuration the test agent keeps in
 * "fs:/~0x01010001/testconfig.mar". */
#include "ELKApp.h"

#include "xrt/IRegistry.h"

namespace {

const uint32_t kCfgBytes = sizeof(ELKConfig);
const int kConfigBufBytes = 20000; /* one configuration line, wide */
const int kConfigLineChars = 128;  /* what module marking looks at */
const int kValueBufBytes = 32;     /* a decimal value string, wide */
const uint16_t kFirstModuleLine = 1000;
const int kUnnamedReportChars = 256;

/* Opens "elk.cfg" with its record read into rec. A short or empty file is deleted (and, when the
 * caller may create, created anew with a zero record). Null when there is no usable file. */
IFile *Cfg_Open(ELKApp *app, ELKConfig *rec, XRTBool mayCreate)
{
    ELK_H->memset(rec, 0, sizeof(*rec));
    if (!app->fileMgr) {
        return nullptr;
    }
    IFile *file = IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_CFG, XRT_OFM_READWRITE);
    if (!file && mayCreate) {
        file = IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_CFG, XRT_OFM_CREATE);
    }
    if (!file) {
        return nullptr;
    }
    if (IFILE_Read(file, rec, kCfgBytes) == (int32_t)kCfgBytes) {
        IFILE_SeekStart(file);
        /* A session number out of its range is taken as 0, as setting one above 999 gives 0:
         * no log session is ever filed under a number the menus cannot show. */
        if (rec->session < 0 || rec->session > ELK_SESSION_MAX) {
            rec->session = 0;
        }
        return file;
    }
    ELK_H->memset(rec, 0, sizeof(*rec));
    IFILE_Release(file);
    IFILEMGR_Remove(app->fileMgr, ELK_FILE_CFG);
    if (!mayCreate) {
        return nullptr;
    }
    return IFILEMGR_OpenFile(app->fileMgr, ELK_FILE_CFG, XRT_OFM_CREATE);
}

/* Changes one field in the mirror and in the file. */
void Cfg_SetField(ELKApp *app, size_t offset, int32_t value)
{
    ELKConfig rec;
    IFile *file = Cfg_Open(app, &rec, 1);
    *(int32_t *)(void *)((char *)&app->cfg + offset) = value;
    *(int32_t *)(void *)((char *)&rec + offset) = value;
    if (file) {
        IFILE_Write(file, &rec, kCfgBytes);
        IFILE_Release(file);
    }
}

/* Name order of the module list: letter by letter, a-z folded to upper case. */
int Cfg_CompareNames(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        int ca = (unsigned char)*a;
        int cb = (unsigned char)*b;
        if (ca >= 'a' && ca <= 'z') {
            ca -= 'a' - 'A';
        }
        if (cb >= 'a' && cb <= 'z') {
            cb -= 'a' - 'A';
        }
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

/* Indices at or after `from` moved one place up: keep the run list pointing at the same modules. */
void Cfg_ShiftRunIndices(ELKApp *app, int32_t from)
{
    ELKModuleList *list = app->modules;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->entries[i].nextRun >= from) {
            ++list->entries[i].nextRun;
        }
    }
    if (app->runHead >= from) {
        ++app->runHead;
    }
    if (app->runTail >= from) {
        ++app->runTail;
    }
    if (app->nextUnqueued >= from) {
        ++app->nextUnqueued;
    }
}

/* Grows the array by one zeroed entry behind the last (not counted). */
void Cfg_AddSentinel(ELKApp *app)
{
    ELKModuleList *list = app->modules;
    ELKModuleEntry *grown =
        (ELKModuleEntry *)XRT_REALLOC(list->entries, sizeof(ELKModuleEntry) * (size_t)(list->count + 1));
    if (grown) {
        list->entries = grown;
        ELK_H->memset(&grown[list->count], 0, sizeof(ELKModuleEntry));
        grown[list->count].nextRun = ELK_NO_ENTRY;
    }
}

XRTBool Cfg_OnRegistryEntry(void *context, const XRTRegistryEntry *reg)
{
    ELKApp *app = (ELKApp *)context;
    const char *name = reg ? reg->name : nullptr;
    const XRTClsId cls = reg ? reg->clsId : 0;
    if (!app->modules) {
        return 0; /* an earlier add failed: the list is gone */
    }
    if (name && ELK_H->strncmp(name, "elk:", 4) == 0) {
        ELKCfg_AddModule(app, cls, name + 4, 0);
    }
    return app->modules != nullptr;
}

} // namespace

extern "C" {

XRTBool ELKCfg_Read(ELKApp *app, ELKConfig *out)
{
    ELKConfig rec;
    IFile *file = Cfg_Open(app, &rec, 0);
    if (!file) {
        return 0;
    }
    IFILE_Release(file);
    *out = rec;
    return 1;
}

void ELKCfg_SetLogFilter(ELKApp *app, int32_t value)
{
    Cfg_SetField(app, offsetof(ELKConfig, logFilter), value);
}

void ELKCfg_SetRunOption(ELKApp *app, int32_t value)
{
    Cfg_SetField(app, offsetof(ELKConfig, runOption), value);
}

void ELKCfg_SetMode(ELKApp *app, int32_t value)
{
    Cfg_SetField(app, offsetof(ELKConfig, mode), value);
}

void ELKCfg_SetConfigured(ELKApp *app, int32_t value)
{
    Cfg_SetField(app, offsetof(ELKConfig, configured), value);
}

void ELKCfg_SetLogSession(ELKApp *app, int32_t logSession, int32_t session)
{
    ELKConfig rec;
    IFile *file = Cfg_Open(app, &rec, 1);
    rec.logSession = logSession;
    app->cfg.logSession = logSession;
    if (session != 0 && logSession != ELK_LOGSESSION_SINGLE) {
        if (session > ELK_SESSION_MAX || session < 0) {
            session = 0;
        }
        rec.session = session;
        app->cfg.session = session;
    }
    if (file) {
        IFILE_Write(file, &rec, kCfgBytes);
        IFILE_Release(file);
    }
    if (app->log) {
        IELKLOG_SetSession(app->log, ELKCfg_SessionValue(app));
    }
}

int32_t ELKCfg_SessionValue(ELKApp *app)
{
    ELKConfig rec;
    if (!ELKCfg_Read(app, &rec)) {
        return 0;
    }
    return rec.logSession != 0 ? rec.session : 0;
}

void ELKCfg_WriteDefaults(ELKApp *app)
{
    ELKCfg_SetRunOption(app, 0);
    ELKCfg_SetLogFilter(app, 0);
    ELKCfg_SetLogSession(app, ELK_LOGSESSION_SINGLE, 1);
    ELKCfg_SetMode(app, ELK_MODE_KERNEL);
}

ELKModuleList *ELKCfg_NewModuleList(ELKApp *app)
{
    ELKCfg_FreeModuleList(app);
    app->modules = (ELKModuleList *)XRT_MALLOC(sizeof(ELKModuleList));
    app->runHead = app->runTail = app->nextUnqueued = ELK_NO_ENTRY;
    return app->modules;
}

void ELKCfg_FreeModuleList(ELKApp *app)
{
    ELKModuleList *list = app->modules;
    if (!list) {
        return;
    }
    for (int32_t i = 0; i < list->count; ++i) {
        XRT_FREE(list->entries[i].selected);
    }
    XRT_FREE(list->entries);
    XRT_FREE(list);
    app->modules = nullptr;
    app->runHead = app->runTail = app->nextUnqueued = ELK_NO_ENTRY;
}

XRTBool ELKCfg_AddModule(ELKApp *app, XRTClsId cls, const char *name, int32_t value)
{
    ELKModuleList *list = app->modules;
    if (!list || !name) {
        return 0;
    }
    uint8_t userMode = 0;
    if (name[0] == 'u' && name[1] == ':') {
        name += 2;
        userMode = 1;
    }
    if (ELKMod_UserAppletClsId() != 0) {
        userMode = 1;
    }
    /* The entry keeps 31 characters: compare what will be kept, so that two names differing only
     * beyond that never make two entries that compare equal. */
    char kept[ELK_MODNAME_MAX];
    ELK_H->strlcpy(kept, name, sizeof(kept));

    int32_t at = list->count;
    for (int32_t i = 0; i < list->count; ++i) {
        int cmp = Cfg_CompareNames(list->entries[i].name, kept);
        if (cmp == 0) {
            return 1;
        }
        if (cmp > 0) {
            at = i;
            break;
        }
    }
    ELKModuleEntry *grown =
        (ELKModuleEntry *)XRT_REALLOC(list->entries, sizeof(ELKModuleEntry) * (size_t)(list->count + 1));
    if (!grown) {
        ELKCfg_FreeModuleList(app);
        return 0;
    }
    list->entries = grown;
    if (at < list->count) {
        Cfg_ShiftRunIndices(app, at);
        ELK_H->memmove(&grown[at + 1], &grown[at], sizeof(ELKModuleEntry) * (size_t)(list->count - at));
    }
    ELKModuleEntry *entry = &grown[at];
    ELK_H->memset(entry, 0, sizeof(*entry));
    entry->clsId = cls;
    entry->value = value;
    entry->queued = 0;
    entry->nextRun = ELK_NO_ENTRY;
    entry->userMode = userMode;
    ELK_H->strlcpy(entry->name, kept, sizeof(entry->name));
    ++list->count;
    return 1;
}

XRTBool ELKCfg_AddOwnModule(ELKApp *app)
{
    const char *name = ELKMod_ModuleName();
    if (!name || !name[0]) {
        /* A module without a name has no log of its own to write to (its log would be the hidden
         * ".elk"): it is left out, and ELKCfg_ReportUnnamedModule says why. */
        if (app->modules) {
            app->nextUnqueued = app->modules->count > 0 ? 0 : ELK_NO_ENTRY;
        }
        return app->modules != nullptr;
    }
    if (!ELKCfg_AddModule(app, ELKMod_TestModuleClsId(), name, 0)) {
        return 0;
    }
    app->nextUnqueued = 0;
    ELKCfg_MarkConfigured(app);
    return 1;
}

void ELKCfg_ReportUnnamedModule(ELKApp *app)
{
    const char *name = ELKMod_ModuleName();
    if (name && name[0]) {
        return;
    }
    const char *why = ELKMod_IdentityProblem();
    char text[kUnnamedReportChars];
    if (why && why[0]) {
        ELK_H->snprintf(text, sizeof(text), "Load modules failed: %s", why);
    } else {
        ELK_H->snprintf(text, sizeof(text), "Load modules failed: test module 0x%08X has no name",
                        (unsigned)ELKMod_TestModuleClsId());
    }
    ELKApp_Status(app, text);
}

ELKModuleList *ELKCfg_DiscoverModules(ELKApp *app)
{
    IRegistry *registry = nullptr;
    if (ISHELL_CreateInstance(ELK_SHELL(app), XRTCLSID_REGISTRY, &registry) != XRT_SUCCESS || !registry) {
        return nullptr;
    }
    if (ELKCfg_NewModuleList(app)) {
        IREGISTRY_Enumerate(registry, Cfg_OnRegistryEntry, app);
    }
    IREGISTRY_Release(registry);
    if (!app->modules) {
        ELKApp_Status(app, "No modules found");
        return nullptr;
    }
    Cfg_AddSentinel(app);
    app->nextUnqueued = app->modules->count > 0 ? 0 : ELK_NO_ENTRY;
    ELKCfg_MarkConfigured(app);
    return app->modules;
}

XRTBool ELKCfg_AddRegistryModules(ELKApp *app)
{
    IRegistry *registry = nullptr;
    if (!app->modules || ISHELL_CreateInstance(ELK_SHELL(app), XRTCLSID_REGISTRY, &registry) != XRT_SUCCESS ||
        !registry) {
        return 0;
    }
    IREGISTRY_Enumerate(registry, Cfg_OnRegistryEntry, app);
    IREGISTRY_Release(registry);
    if (!app->modules) {
        return 0;
    }
    Cfg_AddSentinel(app);
    if (app->nextUnqueued == ELK_NO_ENTRY) {
        for (int32_t i = 0; i < app->modules->count; ++i) {
            if (!app->modules->entries[i].queued) {
                app->nextUnqueued = i;
                break;
            }
        }
    }
    ELKCfg_MarkConfigured(app);
    return 1;
}

/* Deliverables with one test module keep the start-up list as it is; see XRTElkFactory.h. */
extern "C" __attribute__((weak)) XRTBool ELKMod_DiscoverInTestsMenu(void)
{
    return 0;
}

/* Deliverables with their identity built in have nothing to say about it; see XRTElkFactory.h. */
extern "C" __attribute__((weak)) const char *ELKMod_IdentityProblem(void)
{
    return nullptr;
}

void ELKCfg_MarkConfigured(ELKApp *app)
{
    if (!app->modules) {
        return;
    }
    XRTWChar *wide = (XRTWChar *)XRT_MALLOC(kConfigBufBytes);
    if (!wide) {
        return;
    }
    char line[kConfigLineChars + 1];
    for (uint32_t id = kFirstModuleLine; id <= 0xFFFF; ++id) {
        ELK_H->memset(wide, 0, kConfigBufBytes);
        if (ISHELL_LoadResString(ELK_SHELL(app), ELK_FILE_TESTCONFIG, (uint16_t)id, wide, kConfigBufBytes) <= 0) {
            break;
        }
        ELK_H->narrow(wide, line, (int)sizeof(line));
        line[kConfigLineChars] = 0;
        char *colon = ELK_H->strchr(line, ':');
        if (colon) {
            *colon = 0;
        }
        for (int32_t i = 0; i < app->modules->count; ++i) {
            if (ELK_H->stricmp(app->modules->entries[i].name, line) == 0) {
                app->modules->entries[i].cfgStringId = (uint16_t)id;
                break;
            }
        }
    }
    XRT_FREE(wide);
}

int32_t ELKCfg_FindModule(const ELKApp *app, const char *name)
{
    if (!app->modules || !name) {
        return ELK_NO_ENTRY;
    }
    for (int32_t i = 0; i < app->modules->count; ++i) {
        if (ELK_H->stricmp(app->modules->entries[i].name, name) == 0) {
            return i;
        }
    }
    return ELK_NO_ENTRY;
}

int32_t ELKCfg_FindModuleByClass(const ELKApp *app, XRTClsId cls)
{
    if (!app->modules) {
        return ELK_NO_ENTRY;
    }
    for (int32_t i = 0; i < app->modules->count; ++i) {
        if (app->modules->entries[i].clsId == cls) {
            return i;
        }
    }
    return ELK_NO_ENTRY;
}

XRTBool ELKCfg_Value(ELKApp *app, uint16_t id, int32_t *value)
{
    XRTWChar wide[kValueBufBytes / sizeof(XRTWChar)];
    ELK_H->memset(wide, 0, sizeof(wide));
    if (ISHELL_LoadResString(ELK_SHELL(app), ELK_FILE_TESTCONFIG, id, wide, (int)sizeof(wide)) <= 0) {
        ELK_STATUSF(app, "Error: failed LoadRes %d", (int)id);
        return 0;
    }
    wide[kValueBufBytes / sizeof(XRTWChar) - 1] = 0;
    char text[17];
    ELK_H->narrow(wide, text, (int)sizeof(text));
    text[16] = 0;
    *value = ELK_H->atoi(text);
    return 1;
}

char *ELKCfg_LoadString(ELKApp *app, uint16_t id, int32_t maxChars)
{
    XRTWChar *wide = (XRTWChar *)XRT_MALLOC(kConfigBufBytes);
    if (!wide) {
        return nullptr;
    }
    char *text = nullptr;
    if (ISHELL_LoadResString(ELK_SHELL(app), ELK_FILE_TESTCONFIG, id, wide, kConfigBufBytes) > 0) {
        wide[kConfigBufBytes / sizeof(XRTWChar) - 1] = 0;
        text = (char *)XRT_MALLOC((size_t)maxChars + 1);
        if (text) {
            ELK_H->narrow(wide, text, maxChars + 1);
            text[maxChars] = 0;
        }
    }
    XRT_FREE(wide);
    return text;
}

XRTBool ELKCfg_NamesCase(const char *cfg, const char *name)
{
    if (!cfg || !name) {
        return 0;
    }
    if (ELK_H->strstr(cfg, ":*")) {
        return 1;
    }
    char needle[ELK_NAME_MAX + 3];
    ELK_H->snprintf(needle, sizeof(needle), ":%s:", name);
    return ELK_H->strstr(cfg, needle) != nullptr;
}

} // extern "C"
