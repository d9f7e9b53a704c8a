/* The class IDs elkplatformtests answers for: its ELK test module and its ELK applets (its module
 * information file, elkplatformtests.mif, declares the same classes). */
#ifndef ELK_PLATFORM_TESTS_H
#define ELK_PLATFORM_TESTS_H

#define XRTCLSID_ELKPLATFORMTESTS_TESTMODULE   0x0105E8FEu
#define XRTCLSID_ELKPLATFORMTESTS_KERNELAPPLET 0x01075561u
#define XRTCLSID_ELKPLATFORMTESTS_USERAPPLET   0x01087919u

#endif
