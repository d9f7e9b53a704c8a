// msgfoldertests: the component-test module of the message store's folders (class 0x010912CA).
#pragma once

#include <mod/HostEnvironment.h>
#include <pim/IMessageStore.h>
#include <rdx/IRdxTest.h>
#include <svc/IWebUtil.h>
#include <xrt/ISignal.h>

#define XRTCLSID_MSGFOLDERTESTS 0x010912CAu
#define MSGFOLDER_KINDS         6
#define MSGFOLDER_SCRATCH_SIZE  512

/* One message kind's test data: bodies with their lengths and attribute texts, growing together. */
typedef struct MsgBody {
    unsigned char *data;
    int32_t length;
} MsgBody;

typedef struct MsgTable {
    MsgBody *bodies;
    char **attributes;
    int32_t count;
    int32_t capacity;
} MsgTable;

enum { MSG_KIND_SMS = 0, MSG_KIND_EMS = 1, MSG_KIND_MMS = 2, MSG_KIND_COUNT = 3 };

typedef struct MsgFolderTest {
    const IRdxTestModuleVtbl *pvt;
    volatile int32_t references;
    HostEnvironment *env;
    IRdxHarness *harness;
    IMessageStore *store;
    IRecordStore *records;
    ISignalCtl *signalCtls[MSGFOLDER_KINDS];
    IBase *registrations[MSGFOLDER_KINDS];
    MsgTable data[MSG_KIND_COUNT];
    IWebUtil *webutil;
    char *scratch;
    int32_t dataReady;
    int32_t failed; /* the running case's failed flag */
} MsgFolderTest;

MOD_BEGIN_C

XRTResult MsgFolderTest_New(HostEnvironment *env, void **out);

/* The cases and the clean-up walk (MsgStoreFolderTest.cpp). */
extern const RdxCase g_msgFolderCases[];
XRTResult MsgFolderTest_RemoveAll(MsgFolderTest *t);

/* Data files (MsgFolderTestData.cpp). */
XRTResult MsgFolderTest_ReadTestData(MsgFolderTest *t);
void MsgFolderTest_FreeTestData(MsgFolderTest *t);

/* Attribute texts (MsgFolderAttributes.cpp): results through the environment (freed by the caller). */
XRTResult MsgFolder_Unprotect(HostEnvironment *env, IWebUtil *web, const char *text, char **out);
/* 0 when both texts hold the same fields with the same values, in any order; 1 on a mismatch. */
XRTResult MsgFolder_Compare(HostEnvironment *env, IWebUtil *web, const char *a, const char *b);

/* Logging: to the harness ("... -- MsgStoreFolderTest:<line>") and to the trace, level 2. */
void MsgFolder_Fail(MsgFolderTest *t, int line, const char *format, ...) __attribute__((format(printf, 3, 4)));
void MsgFolder_FailErr(MsgFolderTest *t, int line, const char *what, XRTResult err);
void MsgFolder_Trace(int line, const char *format, ...) __attribute__((format(printf, 2, 3)));
void MsgFolder_Log(MsgFolderTest *t, const char *format, ...) __attribute__((format(printf, 2, 3)));

MOD_END_C

/* "MsgStoreFolderTest:<line>" for the messages that name their place themselves. */
#define MSGFOLDER_SOURCE "MsgStoreFolderTest"
