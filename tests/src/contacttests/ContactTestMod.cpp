// contacttests' class factory and test module object: setup reads the vCard files, teardown frees
// them.
#include "ContactStoreTest.h"

#include <mod/IMod.h>
#include <mod/ModImports.h>
#include <mod/ModString.h>
#include <rdx/RdxTestModule.h>
#include <svc/IFileSystem2.h>

// Directory that readContacts lists. Each contact path is built from this prefix, a slash and a
// listed name, and the result must fit in PATH_SIZE bytes, terminator included.
#define DATA_DIR      "fs:/~0x0108d5ce"
#define INITIAL_TEXTS 15
#define MIN_TEXTS     2
#define PATH_SIZE     128
// Size cap that readPort applies to the listing and to every file. A text stops being accepted
// once the doubling block would have to grow past this size.
#define MAX_FILE      (1 << 20)

namespace {

typedef RdxTestModuleCounting<ContactTest, XRT_EUNSUPPORTED> Counting;

// Frees each text and then the array, and zeroes both counts so that a later setup refills from an
// empty list.
void freeTexts(ContactTest *t)
{
    for (int32_t i = 0; i < t->textCount; ++i)
        if (t->texts[i]) MOD_FREE(t->env, t->texts[i]);
    if (t->texts) MOD_FREE(t->env, t->texts);
    t->textCount = 0;
    t->textCapacity = 0;
}

// Runs as the module's teardown and also from a failed setup. It drops the change-signal objects
// before the texts, then forgets the harness, which is never released because it is not owned.
XRTResult teardown(IRdxTestModule *p)
{
    ContactTest *t = (ContactTest *)p;
    ContactTest_ReleaseSignals(t);
    freeTexts(t);
    t->harness = 0;
    return XRT_SUCCESS;
}

const char *getName(IRdxTestModule *)
{
    return "RDXContactStoreTest";
}

// Reads a whole port into a terminated block; `limit` caps the size.
XRTResult readPort(HostEnvironment *env, IFilePort1 *port, int32_t limit, char **out, int32_t *length)
{
    // The block starts at 256 bytes and doubles. One byte is always kept free for the terminator,
    // so each read asks for at most size - 1 - filled bytes.
    int32_t size = 256, filled = 0;
    *out = 0;
    XRTResult err = MOD_REALLOC(env, size, out);
    while (!err) {
        // The block is full except for the terminator byte. It grows only while it is below limit.
        // With limit 1 << 20 the sizes run 256, 512, … 1048576, and this check fires at filled ==
        // 1048575 before the end of data is seen. The longest text accepted is therefore 1048574
        // bytes.
        if (filled == size - 1) {
            if (size >= limit) {
                err = XRT_EBADPARM;
                break;
            }
            if ((err = MOD_REALLOC(env, size * 2, out))) break;
            size *= 2;
        }
        int32_t n = IFilePort1_Read(port, *out + filled, size - 1 - filled);
        // A negative count is an error. Zero means end of data, and both cases end the loop.
        if (n < 0) err = XRT_EFAILED;
        if (n <= 0) break;
        filled += n;
    }
    // On any failure the partial block is freed and *length is left untouched.
    if (err) {
        if (*out) MOD_FREE(env, *out);
        return err;
    }
    (*out)[filled] = 0;
    *length = filled;
    return XRT_SUCCESS;
}

// The array starts at 15 slots and then doubles (15, 30, 60…). On failure text is not stored, so
// the caller still owns it.
XRTResult addText(ContactTest *t, char *text)
{
    if (t->textCount == t->textCapacity) {
        int32_t capacity = t->textCapacity ? t->textCapacity * 2 : INITIAL_TEXTS;
        XRTResult err = MOD_REALLOC(t->env, capacity * (int32_t)sizeof(char *), &t->texts);
        if (err) return err;
        t->textCapacity = capacity;
    }
    t->texts[t->textCount++] = text;
    return XRT_SUCCESS;
}

// Every "*vcf" file of the module directory, read whole. A file that cannot be opened or read
// stops the reading and is named in the harness log: the cases must never run on fewer contacts
// than the device holds.
XRTResult readContacts(ContactTest *t, IRdxHarness *harness)
{
    IFileSystem2 *fs = 0;
    IFilePort1 *port = 0;
    char *listing = 0;
    int32_t listingLength = 0;
    XRTResult err = HostEnvironment_CreateInstance(t->env, XRTCLSID_FileSystem2, &fs);
    if (!err) err = IFileSystem2_Open(fs, DATA_DIR, "Dn", &port);
    if (!err) err = readPort(t->env, port, MAX_FILE, &listing, &listingLength);
    XRT_RELEASEIF(port);
    if (err) IRdxHarness_LogFormat(harness, "Cannot list the contact files in %s: %d", DATA_DIR, (int)err);
    char path[PATH_SIZE];
    // The listing is a run of NUL-terminated names. The index at steps past each name and its
    // terminator, and the first error ends the loop.
    for (int32_t at = 0; !err && at < listingLength; at += (int32_t)mod_strlen(listing + at) + 1) {
        const char *name = listing + at;
        // Any name ending in "vcf" is taken, whether or not a dot comes before it.
        if (!mod_endswith(name, "vcf")) continue;
        // snprintf returns the length it needed. A value of PATH_SIZE or more means the path was
        // cut short.
        if (mod_snprintf(path, sizeof path, "%s/%s", DATA_DIR, name) >= (int)sizeof path) {
            IRdxHarness_LogFormat(harness, "Contact file name too long: %s", name);
            err = XRT_EBADPARM;
            break;
        }
        char *text = 0;
        int32_t length = 0;
        err = IFileSystem2_Open(fs, path, "r", &port);
        if (err) {
            IRdxHarness_LogFormat(harness, "Cannot open contact file %s: %d", path, (int)err);
            break;
        }
        err = readPort(t->env, port, MAX_FILE, &text, &length);
        XRT_RELEASEIF(port);
        // The text is freed here only when addText refused it, because the array never took
        // ownership.
        if (!err) {
            err = addText(t, text);
            if (err) MOD_FREE(t->env, text);
        }
        if (err) IRdxHarness_LogFormat(harness, "Cannot read contact file %s: %d", path, (int)err);
    }
    if (listing) MOD_FREE(t->env, listing);
    XRT_RELEASEIF(fs);
    return err;
}

XRTResult setup(IRdxTestModule *p, IRdxHarness *harness)
{
    ContactTest *t = (ContactTest *)p;
    if (!harness) return XRT_EBADPARM;
    t->harness = harness;
    // Drops the texts of an earlier setup so that running setup again does not store them twice.
    freeTexts(t);
    XRTResult err = readContacts(t, harness);
    if (err) dbg_Message("Reading the contact files failed", 2, CONTACT_SOURCE, __LINE__);
    // Even when every file was read, fewer than MIN_TEXTS contacts fails the setup.
    if (!err && t->textCount < MIN_TEXTS) {
        IRdxHarness_LogLine(harness, "Insufficient test data, need atleast 2 records");
        err = XRT_EFAILED;
    }
    if (!err) err = IRdxHarness_RegisterCases(harness, g_contactCases);
    // Any failure, including case registration, undoes the setup through teardown.
    if (err) teardown(p);
    return err;
}

const IRdxTestModuleVtbl kTestModuleTable = {
    Counting::AddRef, Counting::Release, Counting::QueryInterface, getName, setup, teardown};

} // namespace

// The new object holds one reference to itself and adds one on the environment, which it keeps in
// env.
XRTResult ContactTest_New(HostEnvironment *env, void **out)
{
    if (!out) return XRT_ENOOUTPTR;
    *out = 0;
    ContactTest *t = 0;
    XRTResult err = MOD_REALLOC(env, (int32_t)sizeof(ContactTest), &t);
    if (err) return err;
    t->pvt = &kTestModuleTable;
    t->references = 1;
    t->env = env;
    HostEnvironment_AddRef(env);
    *out = t;
    return XRT_SUCCESS;
}

XRTResult Mod_ClassFactory(HostEnvironment *env, XRTClsId cls, IBase *, void **out)
{
    // Only the contacttests class is served. The outer IBase argument is ignored.
    if (cls != XRTCLSID_CONTACTTESTS) return XRT_ECLASSNOTSUPPORT;
    return ContactTest_New(env, out);
}
