/* Check functions of unit-test modules. Each writes one record through the runtime's record writer
 * (fields in the order kind, actual, expected, description) and answers true when the check
 * passed: the record was written and carries none of the failure, error or unsupported flags.
 *
 * They are static: every test source file that includes this header carries its own copy, so they
 * behave the same everywhere and need nothing linked. Use the UT_CHECK_* macros, which pass the
 * source file and line. */
#ifndef UT_CHECK_H
#define UT_CHECK_H

#include "ut/IUTFramework.h"
#include "xrt/XRTHelpers.h"

#define UT_UNUSED __attribute__((unused))

static UT_UNUSED XRTBool UTCheckWrite(IUTLog *log, uint32_t flags, const char *kind, const char *actual,
                                      const char *expected, const char *desc, const char *file, int line)
{
    UTField fields[5];
    XRTResult written;
    fields[0].tag = UT_FIELD_KIND;
    fields[0].text = kind;
    fields[1].tag = UT_FIELD_ACTUAL;
    fields[1].text = actual;
    fields[2].tag = UT_FIELD_EXPECTED;
    fields[2].text = expected;
    fields[3].tag = UT_FIELD_DESCRIPTION;
    fields[3].text = desc;
    fields[4].tag = UT_FIELD_END;
    fields[4].text = 0;
    written = log ? IUTLOG_WriteRecord(log, flags, file, line, fields) : XRT_EFAILED;
    return written == XRT_SUCCESS && (flags & (UT_REC_FAILURE | UT_REC_ERROR | UT_REC_UNSUPPORTED)) == 0;
}

static UT_UNUSED XRTBool UTCheckResult(IUTLog *log, XRTResult code, const char *desc, const char *file, int line)
{
    return UTCheckWrite(log, code != 0 ? UT_REC_FAILURE : 0, "SUCCESS", code != 0 ? "FAILURE" : "SUCCESS", "SUCCESS",
                        desc, file, line);
}

static UT_UNUSED XRTBool UTCheckFailure(IUTLog *log, int failed, const char *desc, const char *file, int line)
{
    return UTCheckWrite(log, failed != 0 ? 0 : UT_REC_FAILURE, "FAILURE", failed != 0 ? "FAILURE" : "SUCCESS",
                        "FAILURE", desc, file, line);
}

/* Values are compared whole; they are shown through the caller's format ("%d", "0x%08X") as
 * 32-bit numbers, each in a 16-byte buffer. */
static UT_UNUSED XRTBool UTCheckCompare(IUTLog *log, int wantEqual, uintptr_t a, uintptr_t b, const char *format,
                                        const char *desc, const char *file, int line)
{
    char actual[16];
    char expected[16];
    int differ = a != b;
    XRT_HELPERS->snprintf(actual, sizeof actual, format, (uint32_t)a);
    XRT_HELPERS->snprintf(expected, sizeof expected, format, (uint32_t)b);
    return UTCheckWrite(log, (wantEqual ? differ : !differ) ? UT_REC_FAILURE : 0, wantEqual ? "EQUAL" : "NOT EQUAL",
                        actual, expected, desc, file, line);
}

static UT_UNUSED XRTBool UTCheckEqual(IUTLog *log, uintptr_t a, uintptr_t b, const char *format, const char *desc,
                                      const char *file, int line)
{
    return UTCheckCompare(log, 1, a, b, format, desc, file, line);
}

static UT_UNUSED XRTBool UTCheckNotEqual(IUTLog *log, uintptr_t a, uintptr_t b, const char *format, const char *desc,
                                         const char *file, int line)
{
    return UTCheckCompare(log, 0, a, b, format, desc, file, line);
}

static UT_UNUSED XRTBool UTCheckExpr(IUTLog *log, uint8_t condition, const char *desc, const char *file, int line)
{
    return UTCheckWrite(log, condition ? 0 : UT_REC_FAILURE, "EXPR", condition ? "TRUE" : "FALSE", "TRUE", desc, file,
                        line);
}

static UT_UNUSED XRTBool UTCheckSupported(IUTLog *log, XRTResult code, const char *desc, const char *file, int line)
{
    int unsupported = code == XRT_ECLASSNOTSUPPORT || code == XRT_EUNSUPPORTED;
    return UTCheckWrite(log, unsupported ? UT_REC_UNSUPPORTED : 0, "SUCCESS", unsupported ? "UNSUPPORTED" : "SUCCESS",
                        "SUCCESS", desc, file, line);
}

static UT_UNUSED XRTBool UTMessage(IUTLog *log, const char *desc, const char *file, int line)
{
    return UTCheckWrite(log, UT_REC_MESSAGE, "MESSAGE", "---", "---", desc, file, line);
}

static UT_UNUSED XRTBool UTFrameworkError(IUTLog *log, const char *desc, const char *file, int line)
{
    return UTCheckWrite(log, UT_REC_FAILURE, "FRMWRK", "---", "---", desc, file, line);
}

#define UT_CHECK_RESULT(log, code, desc)    UTCheckResult((log), (code), (desc), __FILE_NAME__, __LINE__)
#define UT_CHECK_FAILURE(log, failed, desc) UTCheckFailure((log), (failed), (desc), __FILE_NAME__, __LINE__)
#define UT_CHECK_EQUAL(log, a, b, fmt, desc)                                                                           \
    UTCheckEqual((log), (uintptr_t)(a), (uintptr_t)(b), (fmt), (desc), __FILE_NAME__, __LINE__)
#define UT_CHECK_NOT_EQUAL(log, a, b, fmt, desc)                                                                       \
    UTCheckNotEqual((log), (uintptr_t)(a), (uintptr_t)(b), (fmt), (desc), __FILE_NAME__, __LINE__)
#define UT_CHECK_EXPR(log, cond, desc)      UTCheckExpr((log), (uint8_t)((cond) ? 1 : 0), (desc), __FILE_NAME__, __LINE__)
#define UT_CHECK_SUPPORTED(log, code, desc) UTCheckSupported((log), (code), (desc), __FILE_NAME__, __LINE__)
#define UT_MESSAGE(log, desc)               UTMessage((log), (desc), __FILE_NAME__, __LINE__)
#define UT_FRAMEWORK_ERROR(log, desc)       UTFrameworkError((log), (desc), __FILE_NAME__, __LINE__)

#endif
