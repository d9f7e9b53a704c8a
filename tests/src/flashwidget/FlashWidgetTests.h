/* The class ID flashwidgettests answers for: its applet (its module information file,
 * flashwidgettests.mif, declares the same class). */
#ifndef FLASHWIDGETTESTS_H
#define FLASHWIDGETTESTS_H

#define XRTCLSID_FLASHWIDGETTESTS 0x01086CB7u

#endif
