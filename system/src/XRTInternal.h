/* Marks a function that stays inside the module: the runtime and the hooks it meets the deliverable
 * through are never exported, whatever visibility the defining library was compiled with. */
#ifndef XRT_INTERNAL_H
#define XRT_INTERNAL_H

#define XRT_INTERNAL __attribute__((visibility("hidden")))

#endif
