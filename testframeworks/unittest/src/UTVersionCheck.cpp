/*
 * Checks that a unit-test module's version string is not newer than that of any module it depends
 * on, and logs every step as a check record through `log`. A ModInfo instance turns the module
 * name into a module ID, then reads string resource 8 of that module as its version. If that
 * version equals the auto-version placeholder, the dependencies are skipped. Otherwise each table
 * entry is looked up by name. A required entry must exist and have a version that strcmp orders at
 * or after the module's. An optional entry only has to resolve. The first entry that fails sets
 * the result and ends the walk.
 */
#include "UTVersionCheck.h"

#include "UTCheck.h"

#include "xrt/IModInfo.h"

extern "C" XRTResult UTVersionCheck(IShell *shell, IUTLog *log, const char *moduleName,
                                    const UTDependency *dependencies, int count)
{
    char version[64];
    char message[100];
    XRTModId module = 0;
    IModInfo *info = 0;
    XRTResult result = XRT_SUCCESS;
    XRTResult code;

    // Both null checks are written before either one is acted on, so the log names every missing
    // argument, not just the first.
    int nameOk = UT_CHECK_NOT_EQUAL(log, moduleName, 0, "0x%08X", "Module name cannot be NULL");
    int tableOk = UT_CHECK_NOT_EQUAL(log, dependencies, 0, "0x%08X", "Dependency modules cannot be NULL!");
    if (!nameOk || !tableOk || !shell) {
        return XRT_EFAILED;
    }

    code = ISHELL_CreateInstance(shell, XRTCLSID_ModInfo, &info);
    if (!UT_CHECK_RESULT(log, code, "CI: XRTCLSID_ModInfo") || !info) {
        // A zero code that still leaves `info` null must fail too, so it is turned into
        // XRT_EFAILED.
        return code ? code : XRT_EFAILED;
    }
    code = IMODINFO_GetModFromName(info, moduleName, &module);
    if (!UT_CHECK_RESULT(log, code, "Get Mod from Name")) {
        IMODINFO_Release(info);
        return code;
    }
    // The buffer is zeroed before the resource read so that it holds a terminated string.
    XRT_HELPERS->memset(version, 0, sizeof version);
    code = IMODINFO_GetModRsc(info, module, XRT_RT_STRING, 8, 1, version, sizeof version, 0);
    // The message is logged before the read result is checked, so the log shows what the buffer
    // held even when the read failed.
    XRT_HELPERS->snprintf(message, sizeof message, "DEFAULT_VERSION_STRING= %s vs. szModuleVersion= %s",
                          UT_AUTO_VERSION_STRING, version);
    UT_MESSAGE(log, message);
    if (!UT_CHECK_RESULT(log, code, "Get MIF Version from module")) {
        IMODINFO_Release(info);
        return code;
    }

    // A module that carries the placeholder version skips every dependency check, and `result`
    // stays XRT_SUCCESS.
    if (XRT_HELPERS->strcmp(version, UT_AUTO_VERSION_STRING) != 0) {
        for (int i = 0; i < count; ++i) {
            const UTDependency *entry = &dependencies[i];
            char depVersion[64];
            char depMessage[150];
            XRTModId dep = 0;
            UT_CHECK_NOT_EQUAL(log, entry, 0, "0x%08X", "Module list cannot be NULL");
            XRT_HELPERS->memset(depVersion, 0, sizeof depVersion);
            XRT_HELPERS->memset(depMessage, 0, sizeof depMessage);
            code = IMODINFO_GetModFromName(info, entry->name, &dep);
            if (entry->required) {
                if (code != XRT_SUCCESS) {
                    result = XRT_EUNSUPPORTED;
                    UT_CHECK_SUPPORTED(log, XRT_EUNSUPPORTED, "Dependency Mod is not supported");
                    // A missing required dependency ends the walk with XRT_EUNSUPPORTED, logged as
                    // an unsupported record.
                    break;
                }
                code = IMODINFO_GetModRsc(info, dep, XRT_RT_STRING, 8, 1, depVersion, sizeof depVersion, 0);
                UT_CHECK_RESULT(log, code, "Get Dependency Mif Version from module");
                // This is plain strcmp ordering. For example, module "1.2" against dependency
                // "1.3" gives a negative value and passes. "1.3" against "1.2" gives a positive
                // value and fails.
                int order = XRT_HELPERS->strcmp(version, depVersion);
                XRT_HELPERS->snprintf(depMessage, sizeof depMessage,
                                      "Try to detect if any older dependent %s binary. Unit test: %s Base module: %s",
                                      entry->name, version, depVersion);
                // UTCheckFailure passes when its flag is nonzero, so this check passes exactly
                // when order <= 0.
                if (!UT_CHECK_FAILURE(log, order <= 0, depMessage)) {
                    result = XRT_EFAILED;
                    break;
                }
            } else {
                XRT_HELPERS->snprintf(depMessage, sizeof depMessage, "Get Secondary Mod from Name %s", entry->name);
                if (!UT_CHECK_RESULT(log, code, depMessage)) {
                    result = code;
                    break;
                }
            }
        }
    }
    IMODINFO_Release(info);
    return result;
}
