/* The helper-function table the platform hands to XRTMod_Load, and the module-wide global that
 * holds it. Entries are in table order; the order is part of the binary contract. */
#ifndef XRT_HELPERS_H
#define XRT_HELPERS_H

#include "XRTBase.h"

#include <stdarg.h>

/* 14-byte date-and-time record filled by current_date. */
typedef struct XRTDateTime {
    uint16_t year;    /* e.g. 2026 */
    uint16_t month;   /* 1..12 */
    uint16_t day;     /* 1..31 */
    uint16_t hour;    /* 0..23 */
    uint16_t minute;  /* 0..59 */
    uint16_t second;  /* 0..59 */
    uint16_t weekDay; /* 0 Monday .. 6 Sunday */
} XRTDateTime;

/* What current_applet answers: a record whose second 32-bit word is the running applet's class ID. */
typedef struct XRTAppletRecord {
    uint32_t reserved;
    XRTClsId clsId;
} XRTAppletRecord;

typedef struct XRTHelpers {
    void *(*memmove)(void *dst, const void *src, size_t n);
    void *(*memset)(void *dst, int c, size_t n);
    char *(*strcpy)(char *dst, const char *src);
    char *(*strcat)(char *dst, const char *src);
    int (*strcmp)(const char *a, const char *b);
    size_t (*strlen)(const char *s);
    char *(*strchr)(const char *s, int c);
    int (*wstrlen)(const XRTWChar *s);
    /* (source, destination, destination size in bytes); the result is always terminated when the
     * size allows one unit. */
    XRTWChar *(*widen)(const char *src, XRTWChar *dst, int dstBytes);
    char *(*narrow)(const XRTWChar *src, char *dst, int dstBytes);
    void *(*malloc)(size_t n); /* zero-filled */
    void (*free)(void *p);
    void *(*realloc)(void *p, size_t n);
    uint32_t (*platform_version)(void *a, void *b, void *c); /* called with (0, 0, 0) */
    int (*atoi)(const char *s);
    XRTBool (*double_equal)(double a, double b, int digits);
    void (*dbgprintf)(const char *fmt, ...);
    void (*random_fill)(void *buf, int size);
    uint32_t (*uptime_ms)(void);
    void (*current_date)(uint32_t secs, XRTDateTime *out); /* 0 for now */
    const XRTAppletRecord *(*current_applet)(void);
    long (*strtol)(const char *s, char **end, int base);
    int (*strncmp)(const char *a, const char *b, size_t n);
    int (*stricmp)(const char *a, const char *b);
    int (*strnicmp)(const char *a, const char *b, size_t n);
    char *(*strstr)(const char *hay, const char *needle);
    int (*memcmp)(const void *a, const void *b, size_t n);
    int (*wstrncmp)(const XRTWChar *a, const XRTWChar *b, size_t n);
    char *(*strdup)(const char *s);
    char *(*strchr_or_end)(const char *s, int c);
    char *(*strlower)(char *s);
    int (*snprintf)(char *buf, size_t size, const char *fmt, ...);
    size_t (*strlcpy)(char *dst, const char *src, size_t size);
    size_t (*strlcat)(char *dst, const char *src, size_t size);
    size_t (*wstrlcat)(XRTWChar *dst, const XRTWChar *src, size_t size);
    /* Labels a block with its origin (source base name, line); returns the block (null stays
     * null, so a failed allocation passes through unchanged). */
    void *(*set_alloc_origin)(void *block, const char *source, int line);
    void (*pause_ms)(uint32_t ms);
    void (*diag_event)(uint32_t code, XRTClsId clsId, uint32_t value);
    const char *(*path_file_name)(const char *path);
} XRTHelpers;

/* The module-wide global, set by XRTMod_Load (or a variant) before anything else runs. */
#ifdef __cplusplus
extern "C" {
#endif
extern const XRTHelpers *g_xrtHelpers;
#ifdef __cplusplus
}
#endif

#define XRT_HELPERS (g_xrtHelpers)

/* Allocation through the table, labelled with the caller's source base name and line. */
#define XRT_MALLOC(n)     (g_xrtHelpers->set_alloc_origin(g_xrtHelpers->malloc(n), __FILE_NAME__, __LINE__))
#define XRT_REALLOC(p, n) (g_xrtHelpers->set_alloc_origin(g_xrtHelpers->realloc((p), (n)), __FILE_NAME__, __LINE__))
#define XRT_STRDUP(s)     ((char *)g_xrtHelpers->set_alloc_origin(g_xrtHelpers->strdup(s), __FILE_NAME__, __LINE__))
#define XRT_FREE(p)       (g_xrtHelpers->free(p))

/* A trace: two dbgprintf calls, the location first, then the message. */
#define XRT_TRACE(...)                                                                                                 \
    do {                                                                                                               \
        g_xrtHelpers->dbgprintf("*dbgprintf-%d* %s:%d", 4, __FILE_NAME__, __LINE__);                                   \
        g_xrtHelpers->dbgprintf(__VA_ARGS__);                                                                          \
    } while (0)

#endif
