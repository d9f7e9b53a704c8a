/* The string and formatting routines newer-kind modules carry for themselves (they link no
 * platform helper). They behave like the standard functions of the same kind, with the bounds
 * spelled out:
 *
 *   mod_strlcpy / mod_strlcat   copy / append into a buffer of `size` bytes, always terminated when
 *                               size > 0; answer the length of the text they tried to make
 *   mod_snprintf                flags "-+ 0#", width and precision (numbers or "*"), conversions
 *                               d i u x X c s p %, length modifiers h l ll z; answers the length the
 *                               full text would have; a null %s prints "(null)"
 *   mod_strtoi32                optional spaces and sign, then decimal digits; on overflow the value
 *                               is clamped to the int32 range and *overflow set to 1
 *   mod_layout_copy             copies a record described by a layout descriptor: "L" a 32-bit word,
 *                               "S" a 16-bit word, "B" a byte, optionally reversing each word's byte
 *                               order; answers the bytes copied, or -1 for an unknown letter
 */
#ifndef MOD_STRING_H
#define MOD_STRING_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "ModBase.h"

enum { MOD_LAYOUT_SAME_ORDER = 0, MOD_LAYOUT_SWAP_ORDER = 1 };

MOD_BEGIN_C

size_t mod_strlen(const char *s);
size_t mod_strnlen(const char *s, size_t max);
size_t mod_strlcpy(char *dst, const char *src, size_t size);
size_t mod_strlcat(char *dst, const char *src, size_t size);
int mod_strcmp(const char *a, const char *b);
int mod_strncmp(const char *a, const char *b, size_t n);
int mod_stricmp(const char *a, const char *b); /* ASCII letter case ignored */
int mod_strnicmp(const char *a, const char *b, size_t n);
char *mod_strchr(const char *s, int c);
char *mod_strstr(const char *haystack, const char *needle);
int mod_startswith(const char *s, const char *prefix); /* 1 or 0 */
int mod_endswith(const char *s, const char *suffix);   /* 1 or 0 */
void *mod_memcpy(void *dst, const void *src, size_t n);
void *mod_memmove(void *dst, const void *src, size_t n);
void *mod_memset(void *dst, int c, size_t n);

int mod_vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
int mod_snprintf(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

int32_t mod_strtoi32(const char *text, const char **end, int *overflow);
int32_t mod_atoi(const char *text); /* leading digits; 0 when there are none */

int32_t mod_layout_copy(void *dst, const void *src, const char *layout, int32_t order);

MOD_END_C

#endif
