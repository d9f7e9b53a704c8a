/* A small device-side loader for newer-kind device images, run on an ARM target (or under an ARM
 * emulator): maps the image's loadable segment at a base of its own, applies the relative
 * relocations and binds the import slots by symbol name to its own stand-ins of the 16 platform
 * services, then calls IMod_New (the entry point) with a stand-in environment, creates the given
 * class through the module object, asks it for the component-test interface and prints its name.
 *
 *   arm-image-loader IMAGE CLASS-ID     prints "<name>" on success, exit 0
 * Exit 1 when a step fails (with a line on stderr), 2 on a usage error or an unreadable image. */
#define _DEFAULT_SOURCE
#include <elf.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <mod/IMod.h>
#include <rdx/IRdxTest.h>

/* ---- stand-ins of the platform services (one thread: no locking needed) ----------------------- */

static int32_t sAtomicAdd(volatile int32_t *c, int32_t d)
{
    /* Returns the value after adding d. Exchange and the compare functions below return the value
       before the change. */
    return *c += d;
}
static int32_t sAtomicExchange(volatile int32_t *t, int32_t v)
{
    int32_t o = *t;
    *t = v;
    return o;
}
static int32_t sAtomicCompareAndExchange(volatile int32_t *t, int32_t v, int32_t cmp)
{
    int32_t o = *t;
    if (o == cmp) *t = v;
    return o;
}
/* Adds d only when the value differs from cmp, and returns the old value either way. With *t = 3,
   cmp 0 and d -1, *t becomes 2 and 3 is returned. With *t = 0 nothing changes and 0 is returned. */
static int32_t sAtomicCompareOrAdd(volatile int32_t *t, int32_t cmp, int32_t d)
{
    int32_t o = *t;
    if (o != cmp) *t = o + d;
    return o;
}
static void sDbgMessage(const char *text, int32_t level, const char *source, int32_t line)
{
    fprintf(stderr, "[%d] %s:%d: %s\n", (int)level, source ? source : "?", (int)line, text ? text : "");
}
static void sDbgEvent(uint32_t code, uint32_t a, uint32_t b)
{
    fprintf(stderr, "event 0x%x %u %u\n", code, a, b);
}
static void sDbgBreak(void)
{
    fprintf(stderr, "break requested\n");
}
/* Single slots for the thread and process contexts, written and read by the four functions below. */
static void *sTls, *sPls;
static void *sTlsGet(void)
{
    return sTls;
}
static XRTResult sTlsSet(void *c)
{
    sTls = c;
    return 0;
}
static void *sPlsGet(void)
{
    return sPls;
}
static XRTResult sPlsSet(void *c)
{
    sPls = c;
    return 0;
}
/* Always reports that no environment is current, and clears *out when it is given. */
static XRTResult sEnvGetCurrent(HostEnvironment **out)
{
    if (out) *out = 0;
    return XRT_ENOTBOUND;
}
static XRTResult sEnvCreateInstance(XRTClsId cls, void **out)
{
    (void)cls;
    if (out) *out = 0;
    return XRT_ECLASSNOTSUPPORT;
}
static XRTResult sEnvInit(HostEnvironment *e, uint32_t f, HostEnvironment **p)
{
    (void)e;
    (void)f;
    if (p) *p = 0;
    return 0;
}
static void *sTlsQueryInterface(XRTIid iid)
{
    (void)iid;
    return 0;
}
static int32_t sDbgMessageId(uint32_t id, int32_t level, const char *s, int32_t line, uintptr_t arg)
{
    (void)id;
    (void)level;
    (void)s;
    (void)line;
    (void)arg;
    return 0;
}

/* Names compared by strcmp with the symbol of each R_ARM_ABS32 relocation. A symbol missing from
   this table ends the run with exit 1. */
static const struct {
    const char *symbol;
    void *address;
} kServices[] = {
    {"atomic_atomic_Add", (void *)sAtomicAdd},
    {"atomic_atomic_Exchange", (void *)sAtomicExchange},
    {"atomic_atomic_CompareAndExchange", (void *)sAtomicCompareAndExchange},
    {"atomic_atomic_CompareOrAdd", (void *)sAtomicCompareOrAdd},
    {"dbg_dbg_Message", (void *)sDbgMessage},
    {"dbg_dbg_Event", (void *)sDbgEvent},
    {"dbg_dbg_Break", (void *)sDbgBreak},
    {"tls_tls_GetContext", (void *)sTlsGet},
    {"tls_tls_SetContext", (void *)sTlsSet},
    {"pls_pls_GetContext", (void *)sPlsGet},
    {"pls_pls_SetContext", (void *)sPlsSet},
    {"env_env_GetCurrent", (void *)sEnvGetCurrent},
    {"env_env_CreateInstance", (void *)sEnvCreateInstance},
    {"env_env_Init", (void *)sEnvInit},
    {"tls_tls_QueryInterface", (void *)sTlsQueryInterface},
    {"dbg_dbg_MessageId", (void *)sDbgMessageId},
};

/* ---- a stand-in environment: blocks from the C heap, each with its size in front -------------- */

static int sLiveBlocks;

/* Each block carries its requested size in a size_t header placed just before the pointer handed
   out. Size 0 frees the block, and growth zero-fills the new tail: growing a 256-byte block to 512
   clears bytes 256 to 511. */
static XRTResult envRealloc(HostEnvironment *self, int32_t size, void **block)
{
    (void)self;
    if (!block || size < 0) return XRT_EBADPARM;
    /* Steps back from the caller's pointer to the header so that realloc and free receive the
       address the C heap returned. */
    size_t *old = *block ? (size_t *)*block - 1 : 0;
    if (size == 0) {
        if (old) {
            free(old);
            --sLiveBlocks;
        }
        *block = 0;
        return 0;
    }
    size_t oldSize = old ? old[0] : 0;
    size_t *fresh = realloc(old, sizeof(size_t) + (size_t)size);
    if (!fresh) return XRT_ENOMEMORY;
    if ((size_t)size > oldSize) memset((char *)(fresh + 1) + oldSize, 0, (size_t)size - oldSize);
    /* sLiveBlocks rises only for fresh blocks and falls only on frees. main reports any nonzero
       count at exit. */
    if (!old) ++sLiveBlocks;
    fresh[0] = (size_t)size;
    *block = fresh + 1;
    return 0;
}
static XRTResult envReallocTagged(HostEnvironment *self, int32_t size, void **block, const char *tag)
{
    (void)tag;
    return envRealloc(self, size, block);
}
/* Clears *out first so envRealloc allocates a fresh block instead of treating a leftover pointer
   as an old one. */
static XRTResult envAlloc(HostEnvironment *self, int32_t size, void **out)
{
    if (!out) return XRT_EBADPARM;
    *out = 0;
    return envRealloc(self, size, out);
}
/* Fixed answers: the environment is a static object that is never freed, so its references are not
   counted. */
static uint32_t envAddRef(HostEnvironment *self)
{
    (void)self;
    return 2;
}
static uint32_t envRelease(HostEnvironment *self)
{
    (void)self;
    return 1;
}
static XRTResult envQuery(HostEnvironment *self, XRTIid iid, void **out)
{
    /* No weak references: the module keeps the environment as a plain pointer. */
    if (iid == XRTIID_BASE || iid == XRTIID_HostEnvironment) {
        *out = self;
        return 0;
    }
    *out = 0;
    return XRT_ECLASSNOTSUPPORT;
}
static XRTResult envCreate(HostEnvironment *self, XRTClsId cls, void **out)
{
    (void)self;
    (void)cls;
    *out = 0;
    return XRT_ECLASSNOTSUPPORT;
}
static XRTResult envCleanup(HostEnvironment *self, ModCleanupFn fn, void *ctx)
{
    (void)self;
    (void)fn;
    (void)ctx;
    return 0;
}

static const HostEnvironmentVtbl kEnvTable = {envAddRef,        envRelease, envQuery,  envRealloc,
                                              envReallocTagged, envAlloc,   envCreate, envCleanup};
/* Only the vtable pointer is set. Every other field of the static environment is zero. */
static HostEnvironment sEnv = {&kEnvTable};

/* ---- mapping the image ---------------------------------------------------------------------- */

static int fail(const char *what)
{
    fprintf(stderr, "arm-image-loader: %s\n", what);
    return 1;
}

typedef XRTResult (*ModEntry)(HostEnvironment *env, XRTIid iid, IMod **out);

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: arm-image-loader IMAGE CLASS-ID\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    /* The comma expression prints the message through fail, then returns 2 instead of fail's 1. */
    if (!f) return fail("cannot open the image"), 2;
    /* The image is read into a static 4 MiB buffer, and anything beyond that is not read. The
       bounds checks below compare against the bytes actually read. */
    static unsigned char file[4 << 20];
    size_t size = fread(file, 1, sizeof file, f);
    fclose(f);
    Elf32_Ehdr eh;
    if (size < sizeof eh) return fail("short image"), 2;
    memcpy(&eh, file, sizeof eh);
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) || eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_machine != EM_ARM)
        return fail("not a 32-bit ARM image"), 2;
    /* The whole program header table must lie within the bytes read. */
    if (eh.e_phoff + (size_t)eh.e_phnum * sizeof(Elf32_Phdr) > size) return fail("program headers out of the file"), 2;
    const Elf32_Phdr *ph = (const Elf32_Phdr *)(file + eh.e_phoff);
    const Elf32_Phdr *load = 0, *dynamic = 0;
    /* When several segments match, the last PT_LOAD and the last PT_DYNAMIC are kept. Only that
       one loadable segment is mapped. */
    for (int i = 0; i < eh.e_phnum; ++i) {
        if (ph[i].p_type == PT_LOAD) load = &ph[i];
        if (ph[i].p_type == PT_DYNAMIC) dynamic = &ph[i];
    }
    if (!load || !dynamic || load->p_offset + load->p_filesz > size || load->p_filesz > load->p_memsz)
        return fail("no usable loadable and dynamic segments"), 2;
    /* Maps from image address 0 to the end of the segment, so every virtual address becomes an
       offset from base. Anonymous memory comes zero-filled, which covers the part of p_memsz
       beyond p_filesz. */
    size_t span = load->p_vaddr + load->p_memsz;
    unsigned char *base = mmap(0, span, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return fail("cannot map the image");
    memcpy(base + load->p_vaddr, file + load->p_offset, load->p_filesz);

    const Elf32_Sym *symtab = 0;
    const char *strtab = 0;
    const Elf32_Rel *rel = 0;
    uint32_t relsz = 0;
    /* Dynamic entries hold image addresses, so each pointer is rebased by base. The scan stops at
       DT_NULL. */
    for (const Elf32_Dyn *d = (const Elf32_Dyn *)(base + dynamic->p_vaddr); d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB) symtab = (const Elf32_Sym *)(base + d->d_un.d_ptr);
        if (d->d_tag == DT_STRTAB) strtab = (const char *)(base + d->d_un.d_ptr);
        if (d->d_tag == DT_REL) rel = (const Elf32_Rel *)(base + d->d_un.d_ptr);
        if (d->d_tag == DT_RELSZ) relsz = d->d_un.d_val;
    }
    if (!symtab || !strtab) return fail("no symbol table");
    int bound = 0;
    /* Only Elf32_Rel entries are walked. Their addend is the word already stored at r_offset,
       which is why both cases add to *word. */
    for (uint32_t i = 0; rel && i < relsz / sizeof *rel; ++i) {
        uint32_t *word = (uint32_t *)(base + rel[i].r_offset);
        uint32_t type = ELF32_R_TYPE(rel[i].r_info);
        /* A relative word holds an image address. Adding the load base turns 0x1234 at base
           0x40000000 into 0x40001234. */
        if (type == R_ARM_RELATIVE) {
            *word += (uint32_t)(uintptr_t)base;
        } else if (type == R_ARM_ABS32) {
            /* The symbol's name is taken from the string table at st_name. That name, not the
               symbol value, selects the local function whose address is added. */
            const char *name = strtab + symtab[ELF32_R_SYM(rel[i].r_info)].st_name;
            size_t s = 0;
            while (s < sizeof kServices / sizeof kServices[0] && strcmp(kServices[s].symbol, name))
                ++s;
            if (s == sizeof kServices / sizeof kServices[0]) {
                fprintf(stderr, "arm-image-loader: no service named %s\n", name);
                return 1;
            }
            *word += (uint32_t)(uintptr_t)kServices[s].address;
            ++bound;
        } else {
            fprintf(stderr, "arm-image-loader: relocation type %u is not supported\n", type);
            return 1;
        }
    }
    fprintf(stderr, "arm-image-loader: %d imports bound by name\n", bound);

    /* e_entry is taken as the module's IMod_New and rebased like any image address. It is called
       with the static environment. */
    ModEntry entry = (ModEntry)(uintptr_t)(base + eh.e_entry);
    IMod *mod = 0;
    XRTResult err = entry(&sEnv, XRTIID_IMod, &mod);
    if (err || !mod) {
        fprintf(stderr, "arm-image-loader: IMod_New answered %d\n", (int)err);
        return 1;
    }
    /* With base 0, strtoul accepts hex with a 0x prefix, decimal, or octal with a leading 0. */
    XRTClsId cls = (XRTClsId)strtoul(argv[2], 0, 0);
    IBase *object = 0;
    err = IMod_CreateInstance(mod, cls, 0, &object);
    if (err || !object) {
        fprintf(stderr, "arm-image-loader: creating class 0x%08x answered %d\n", cls, (int)err);
        return 1;
    }
    IRdxTestModule *module = 0;
    err = IBASE_QueryInterface(object, XRTIID_RdxTestModule, (void **)&module);
    /* The created object is released right after the query. The module pointer keeps the reference
       that QueryInterface added. */
    IBASE_Release(object);
    if (err || !module) {
        fprintf(stderr, "arm-image-loader: no component-test module (%d)\n", (int)err);
        return 1;
    }
    printf("%s\n", IRdxTestModule_GetName(module));
    IRdxTestModule_Release(module);
    IMod_Release(mod);
    /* Runs after the module and the IMod are released. Any block still counted was allocated
       through the environment and never freed, and this turns the run into exit 1. */
    if (sLiveBlocks) {
        fprintf(stderr, "arm-image-loader: %d blocks left allocated\n", sLiveBlocks);
        return 1;
    }
    return 0;
}
