/* The class IDs elkwindowtests answers for. The deliverable itself reads its identity from its
 * module information file (elkwindowtests.mif, string 1234), which declares the same classes; these
 * macros name them for code that starts or creates them. */
#ifndef ELK_WINDOW_TESTS_H
#define ELK_WINDOW_TESTS_H

#define XRTCLSID_ELKWINDOWTESTS_TESTMODULE   0x01077E11u /* the script module "Window" */
#define XRTCLSID_ELKWINDOWTESTS_KERNELAPPLET 0x01077E10u
#define XRTCLSID_ELKWINDOWTESTS_TESTER       0x01077E13u /* the script module "WindowTester" */
/* no user-mode applet */

#endif
