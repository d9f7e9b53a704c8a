/* The class IDs elkvobjecttests answers for: its ELK test module and its ELK applets (its module
 * information file, elkvobjecttests.mif, declares the same classes). */
#ifndef ELK_VOBJECT_TESTS_H
#define ELK_VOBJECT_TESTS_H

#define XRTCLSID_ELKVOBJECTTESTS_TESTMODULE   0x0106246Cu
#define XRTCLSID_ELKVOBJECTTESTS_KERNELAPPLET 0x01081398u
#define XRTCLSID_ELKVOBJECTTESTS_USERAPPLET   0x010903F4u

#endif
