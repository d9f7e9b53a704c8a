/* elkwindowtests: the ELK framework on the ModuleBaseImpl module object, with the Lua adapter as
 * the test module for every class ID other than the two ELK applets.
 *
 * The deliverable's identity is not built in: string resource 1234 of its own module information
 * file holds it, read at the first create request that finds the resource. Fields by character
 * position (the characters between them are not read):
 *   14..23  test-module class ID (hexadecimal)
 *   39..58  kernel-mode ELK applet class ID (hexadecimal)
 *   63..72  user-mode ELK applet class ID (hexadecimal; 0: none)
 *   85..    module name */
#include "Lua2ELKAdapter.h"
#include "ModuleBaseImpl.h"
#include "XRTElkFactory.h"
#include "xrt/XRT.h"

namespace {

#define H g_xrtHelpers

const uint16_t kIdentityStringId = 1234;
const int kIdentityBytes = 512;
const int kNameBytes = 256;

struct Field {
    int first;
    int last; /* inclusive; -1: to the end of the text */
};
const Field kTestModuleField = {14, 23};
const Field kKernelAppletField = {39, 58};
const Field kUserAppletField = {63, 72};
const Field kNameField = {85, -1};

const int kProblemBytes = 160;

struct Identity {
    uint8_t read;
    XRTClsId testModule;
    XRTClsId kernelApplet;
    XRTClsId userApplet;
    char name[kNameBytes];
    char problem[kProblemBytes]; /* what is wrong with the text read; empty when nothing */
};
Identity g_identity;

/* The field's characters, narrowed into out (empty when the field lies beyond the text). */
void FieldText(const XRTWChar *text, int length, Field field, char *out, int outBytes)
{
    out[0] = 0;
    const int last = (field.last < 0 || field.last >= length) ? length - 1 : field.last;
    if (field.first > last) {
        return;
    }
    XRTWChar piece[kIdentityBytes / 2];
    const int count = last - field.first + 1;
    H->memmove(piece, text + field.first, sizeof(XRTWChar) * (size_t)count);
    piece[count] = 0;
    H->narrow(piece, out, outBytes);
}

XRTClsId HexField(const XRTWChar *text, int length, Field field)
{
    char narrowed[kIdentityBytes / 2];
    FieldText(text, length, field, narrowed, (int)sizeof(narrowed));
    return (XRTClsId)H->strtol(narrowed, nullptr, 16);
}

void ReadIdentity(IShell *shell, XRTClsId requested)
{
    XRTWChar text[kIdentityBytes / 2];
    H->memset(text, 0, sizeof(text));
    const int units = ISHELL_LoadResString(shell, nullptr, kIdentityStringId, text, kIdentityBytes);
    if (units <= 0) {
        XRT_TRACE("Lua2ELKAdapter(0x%08X):  No 1234 string resource in .mif!", (unsigned)requested);
        return;
    }
    const int length = H->wstrlen(text);
    g_identity.testModule = HexField(text, length, kTestModuleField);
    g_identity.kernelApplet = HexField(text, length, kKernelAppletField);
    g_identity.userApplet = HexField(text, length, kUserAppletField);
    FieldText(text, length, kNameField, g_identity.name, (int)sizeof(g_identity.name));
    g_identity.problem[0] = 0;
    if (!g_identity.name[0]) {
        /* The fields are read by position: a text that ends before the name leaves the module
         * without one (and without a log of its own). ELK leaves such a module out and says this. */
        H->snprintf(g_identity.problem, sizeof(g_identity.problem),
                    "the identity text (string 1234) has %d characters; its module name starts at "
                    "character %d",
                    length, kNameField.first);
        XRT_TRACE("Lua2ELKAdapter: %s", g_identity.problem);
    }
    g_identity.read = 1;
}

} // namespace

extern "C" XRTResult ModuleBaseImpl_CreateInstance(IModule *module, IShell *shell, XRTClsId cls, void **out)
{
    if (!g_identity.read && shell) {
        ReadIdentity(shell, cls);
    }
    return ELKMod_ClassFactory(cls, shell, module, out);
}

extern "C" XRTClsId ELKMod_TestModuleClsId(void)
{
    return g_identity.testModule;
}

extern "C" XRTClsId ELKMod_KernelAppletClsId(void)
{
    return g_identity.kernelApplet;
}

extern "C" XRTClsId ELKMod_UserAppletClsId(void)
{
    return g_identity.userApplet;
}

extern "C" const char *ELKMod_ModuleName(void)
{
    return g_identity.name;
}

extern "C" const char *ELKMod_IdentityProblem(void)
{
    return g_identity.problem[0] ? g_identity.problem : nullptr;
}

/* Every class ID that is not an ELK applet makes an adapter; the class ID chooses the script. */
extern "C" XRTResult ELKMod_CreateTestModule(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    return Lua2ELKAdapter_New(cls, shell, module, out);
}

/* The deliverable ships several script modules: the tests menu offers every registered one. */
extern "C" XRTBool ELKMod_DiscoverInTestsMenu(void)
{
    return 1;
}
