/* The dependency version check of unit-test modules: a module's version string (string resource
 * 8) must not be newer than that of any module it depends on. */
#ifndef UT_VERSIONCHECK_H
#define UT_VERSIONCHECK_H

#include "ut/IUTFramework.h"
#include "xrt/IShell.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One dependency: 64 bytes of module name and the "required" flag (65 bytes). */
typedef struct UTDependency {
    char name[64];
    uint8_t required;
} UTDependency;

#define UT_AUTO_VERSION_STRING "AUTO_VERSION_STRING"

/* 0 when the versions fit (or the module carries the placeholder version); 20 when a required
 * dependency is not installed; 1 when a dependency is older or an argument is missing; otherwise
 * the failing lookup's code. Every step writes its check through `log`. */
XRTResult UTVersionCheck(IShell *shell, IUTLog *log, const char *moduleName, const UTDependency *dependencies,
                         int count);

#ifdef __cplusplus
}
#endif

#endif
