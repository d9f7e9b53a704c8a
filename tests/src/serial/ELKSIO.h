/* The class IDs elkseriotests answers for: its ELK test module and its ELK applets (its module
 * information file, elkseriotests.mif, declares the same classes). */
#ifndef ELK_SIO_H
#define ELK_SIO_H

#define XRTCLSID_ELKSERIOTESTS_TESTMODULE   0x010131B7u
#define XRTCLSID_ELKSERIOTESTS_KERNELAPPLET 0x01075637u
/* no user-mode applet */

#endif
