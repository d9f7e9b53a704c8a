/* Class and interface IDs of the platform components the deliverables create by class ID. */
#ifndef XRT_CLASSIDS_H
#define XRT_CLASSIDS_H

#define XRTCLSID_DISPLAY         0x01001001u
#define XRTCLSID_FILEMGR         0x01001003u
#define XRTCLSID_TEXTCTL         0x0100110Au
#define XRTCLSID_MENUCTL         0x01003100u
#define XRTCLSID_SOFTKEYCTL      0x01003101u
#define XRTCLSID_REGISTRY        0x0100103Eu
#define XRTCLSID_APPLETLIST      0x0100104Fu /* the platform's list of running applets */
#define XRTCLSID_SIGNALCBFACTORY 0x01041207u
#define XRTCLSID_ModInfo         0x01023634u
#define XRTCLSID_ELKLOG          0x010138B9u
#define XRTCLSID_TESTAGENT       0x01010001u
#define XRTCLSID_USERTESTAGENT   0x0103CF55u

#endif
