// Attribute texts as the suite compares them: split into fields by the web-utility service,
// PROTECTED taken out of the flags, fields compared by name and value in any order.
#include "MsgFolderTest.h"

#include <mod/ModString.h>

namespace {

#define MAX_FIELDS 32

XRTResult split(IWebUtil *web, const char *text, WebUtilField *fields, int32_t *count)
{
    return IWebUtil_SplitFields(web, text, ';', fields, MAX_FIELDS, count);
}

// Whether `value` (length n) starts at `at` with `what`.
int sliceEquals(const char *value, int32_t n, int32_t at, const char *what)
{
    int32_t len = (int32_t)mod_strlen(what);
    return at >= 0 && at + len <= n && mod_strncmp(value + at, what, (size_t)len) == 0;
}

// Finds `what` in the value slice; -1 when absent.
int32_t sliceFind(const char *value, int32_t n, const char *what)
{
    for (int32_t i = 0; i < n; ++i)
        if (sliceEquals(value, n, i, what)) return i;
    return -1;
}

} // namespace

XRTResult MsgFolder_Unprotect(HostEnvironment *env, IWebUtil *web, const char *text, char **out)
{
    *out = 0;
    WebUtilField fields[MAX_FIELDS];
    int32_t count = 0;
    XRTResult err = split(web, text, fields, &count);
    if (err) return err;
    // The flags field with the first of the four forms removed; a middle one keeps one "%2C".
    static const char *const forms[] = {"%2CPROTECTED%2C", "PROTECTED%2C", "%2CPROTECTED", "PROTECTED"};
    char *flags = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (fields[i].nameLength != 5 || mod_strncmp(fields[i].name, "flags", 5) != 0) continue;
        for (int f = 0; f < 4; ++f) {
            int32_t at = sliceFind(fields[i].value, fields[i].valueLength, forms[f]);
            if (at < 0) continue;
            int32_t cut = (int32_t)mod_strlen(forms[f]);
            int32_t keep = f == 0 ? 3 : 0;
            int32_t size = fields[i].valueLength - cut + keep + 1;
            if ((err = MOD_REALLOC(env, size, &flags))) return err;
            mod_memcpy(flags, fields[i].value, (size_t)at);
            if (keep) mod_memcpy(flags + at, "%2C", 3);
            mod_memcpy(flags + at + keep, fields[i].value + at + cut, (size_t)(fields[i].valueLength - at - cut));
            flags[size - 1] = 0;
            fields[i].value = flags;
            fields[i].valueLength = size - 1;
            break;
        }
        break;
    }
    int32_t needed = 0;
    err = IWebUtil_BuildFields(web, fields, count, ';', 0, 0, &needed);
    if (err == XRT_EBUFFERTOOSMALL && needed > 0) {
        err = MOD_REALLOC(env, needed, out);
        if (!err) err = IWebUtil_BuildFields(web, fields, count, ';', *out, needed, &needed);
        if (err) MOD_FREE(env, *out);
    }
    if (flags) MOD_FREE(env, flags);
    return err;
}

XRTResult MsgFolder_Compare(HostEnvironment *, IWebUtil *web, const char *a, const char *b)
{
    WebUtilField fa[MAX_FIELDS], fb[MAX_FIELDS];
    int32_t na = 0, nb = 0;
    if (!a || !b || split(web, a, fa, &na) || split(web, b, fb, &nb)) return XRT_EFAILED;
    if (na != nb) return XRT_EFAILED;
    for (int32_t i = 0; i < na; ++i) {
        int32_t found = 0;
        for (int32_t j = 0; j < nb && !found; ++j) {
            found = fa[i].nameLength == fb[j].nameLength && fa[i].valueLength == fb[j].valueLength &&
                    mod_strncmp(fa[i].name, fb[j].name, (size_t)fa[i].nameLength) == 0 &&
                    mod_strncmp(fa[i].value, fb[j].value, (size_t)fa[i].valueLength) == 0;
        }
        if (!found) return XRT_EFAILED;
    }
    return XRT_SUCCESS;
}
