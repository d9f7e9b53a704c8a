/* Where a function table sits inside an object that carries its own table behind a caller-sized
 * body. Shared by the module object and the applet base. */
#ifndef XRT_LAYOUT_H
#define XRT_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

/* The effective body size for a request: a request smaller than the generic fields has their size
 * added (so a caller may name only its own fields); anything else is used as given. */
static inline size_t XRTLayout_BodySize(int16_t requested, size_t genericSize)
{
    size_t size = (size_t)requested;
    return size < genericSize ? size + genericSize : size;
}

/* Offset of the table behind the body. The table holds pointers, so it starts on the next pointer
 * boundary: a body size that is not a multiple of it would otherwise misalign every entry. */
static inline size_t XRTLayout_TableOffset(size_t bodySize)
{
    const size_t align = sizeof(void *);
    return (bodySize + align - 1) / align * align;
}

#endif
