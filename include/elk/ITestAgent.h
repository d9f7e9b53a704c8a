/* The test agents: applets outside the deliverables that start ELK runs and receive ELK's
 * notifications (events 0x700D to 0x7010). They implement only the applet interface (IApplet); the
 * test agent's module directory ("fs:/~0x01010001/") holds the run configuration "testconfig.mar". */
#ifndef ELK_ITESTAGENT_H
#define ELK_ITESTAGENT_H

#define XRTCLSID_TESTAGENT     0x01010001u /* the test agent (kernel mode) */
#define XRTCLSID_USERTESTAGENT 0x0103CF55u /* the user-mode test agent */

#endif
