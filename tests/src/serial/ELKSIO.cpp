/* The serial I/O suite ("SIO"), the test module of elkseriotests. It tests the device's serial
 * ports against the partner program EchoHost on the other end of the line: it finds the port on
 * which the partner answers, then on that port opens and closes, exchanges echo packets with three
 * flow-control settings and asks the partner for an incoming connection.
 *
 * Every case after the first runs in steps: port notifications, timers and scheduled callbacks
 * carry it on through four callback records, each with one role:
 *   A  the step timer and the "opened" continuation,
 *   B  a pending open (Writeable),
 *   C  data to read or room to write (Readable, Writeable),
 *   D  the detection timer and the echo resend timer.
 * Every case ends in CaseEnd, which logs the result, cancels the records, releases the port and
 * hands control back to ELK.
 *
 * This file also fixes the deliverable's identity for the ELK framework. */
#include "ELKExt.h"
#include "ELKSIO.h"
#include "SIOWire.h"
#include "XRTElkFactory.h"
#include "xrt/IPort.h"
#include "xrt/IRandom.h"
#include "xrt/XRT.h"

namespace {

// GetTestList copies this name into ELK's name buffer, and ELKMOD_IDENTITY receives it too, so
// both report the same module name.
const char kModuleName[] = "SIO";
// GetTestList loads the string kVersionStringId from this resource file and writes it to the log
// as the module version.
const char kOwnMif[] = "elkseriotests.mif";
const uint16_t kVersionStringId = 8;

enum {
    // BuildPortNames writes the thirty-two PORTn names and then the six names of kOthers: 32 + 6 =
    // 38, which fills the table exactly.
    kPortNames = 38,
    kPortNameChars = 32,
    kTextChars = 128,
    // The first write comes from EchoOpened or IncomingOpened, so up to 21 commands go out:
    // retries 1 to 20 each rewrite, and the unanswered wait that brings retries to 21 ends the
    // case.
    kConfigRetries = 21, /* configuration attempts before giving up */
    kEchoRetries = 19,   /* mismatches tolerated; the next one ends the case */
    // Timer D bounds each detection open. Once the port is open, kDetectAnswerMs bounds the wait
    // for the partner's first bytes, and kDetectNextMs is the pause on D before the next name.
    kDetectOpenMs = 10000,
    kDetectAnswerMs = 10000,
    kDetectNextMs = 5000,
    // passCount goes up each time portIndex wraps to 0, so passes 0 to 4 run and each of the 38
    // names is tried five times before detection fails.
    kDetectPasses = 4, /* a pass count above this ends the detection */
    // The wait after each configuration or incoming command; kIncomingAnswerMs replaces it only
    // for the first OPENINCOMING command.
    kConfigWaitMs = 15000,
    kIncomingAnswerMs = 6000,
    // The first wait for a pending "Inc" open; each later Writeable that still finds it pending
    // waits kIncomingRewaitMs more.
    kIncomingWaitMs = 90000,
    kIncomingRewaitMs = 15000,
    // After a mismatched echo, D calls Send after this delay; every Send cancels D first, so a
    // send started by a later echo replaces the resend.
    kResendMs = 5000
};

// Names which of the two configurations configInUse refers to: kConfigTest is testConfig,
// kConfigPlain is plainConfig.
enum { kConfigTest = 0, kConfigPlain = 1 };

// The suite begins with ELKExtObject, so the IELKExt pointer ELK passes in is cast straight to
// SIOSuite. The one object outlives each case, since portIndex from DetectPort is used by the
// later cases, which is why every case start resets the fields it uses.
typedef struct SIOSuite {
    ELKExtObject base;
    uint32_t startTime; /* uptime_ms at the case start; 0 when no case runs */
    // Counts completed closes in NOpenNClose; CaseEnd sets it back to 0.
    uint32_t openCloseCount;
    // Owned here: CreatePort releases any earlier instance before creating one, and CaseEnd
    // releases it and leaves it null.
    IPort *port;
    XRTCallback cbA;
    XRTCallback cbB;
    XRTCallback cbC;
    XRTCallback cbD;
    // Bytes read from the port and not yet taken as a line; ReadLine appends at rxFill, and
    // SIOWire_TakeLine gets rxFill by address when it takes a line off the buffer.
    char rx[SIO_RX_BYTES];
    uint32_t rxFill;
    // The last line ReadLine took, without its line end; GetCmd classifies these lineLen bytes.
    char line[SIO_LINE_BYTES];
    uint32_t lineLen;
    // The echo packet: SIO_PACKET_BYTES random bytes shaped by SIOWire_ShapePacket. An echo
    // matches only when the line plus "\r\n" equals it byte for byte.
    char packet[SIO_LINE_BYTES];
    uint32_t packetLen;
    // Bytes of the packet already written; a short write leaves it part way and the next Send
    // writes from there.
    uint32_t written;
    // 1 makes the next Send build a fresh packet; 0 makes it write the current one again, which is
    // how the resend timer repeats a packet.
    uint32_t newPacket;
    // Matching echoes still needed; Compare passes the case when it reaches 0.
    uint32_t exchangesLeft;
    // Shared by the configuration, incoming and echo steps. Case starts set it to zero, an
    // accepted reply sets it to zero, and CaseEnd clears it.
    uint32_t retries;
    // The command last sent to the partner, kept so that retries and unknown replies can send it
    // again unchanged.
    char command[kTextChars];
    XRTPortConfig testConfig;
    XRTPortConfig plainConfig;
    uint32_t configInUse;
    char title[kTextChars];
    // Set when the first CONFIG OK starts sending, so a later CONFIG OK seen by ConfigHandler
    // starts no second send chain.
    uint8_t enginesStarted;
    // Filled by BuildPortNames. portIndex picks the current name and equals portCount when there
    // is none, which HavePort reports; passCount counts detection passes.
    char portNames[kPortNames][kPortNameChars];
    uint8_t portCount;
    uint8_t portIndex;
    uint8_t passCount;
    char prompt[kTextChars]; /* shown by ELK later: lives in the suite object */
    uint32_t echoFlow;       /* flow control of the running echo case */
} SIOSuite;

#define H g_xrtHelpers

SIOSuite *Suite(IELKExt *ext)
{
    // Valid because SIOSuite begins with the ELKExtObject that ELK hands out as the IELKExt.
    return (SIOSuite *)(void *)ext;
}

IELKLog *Log(SIOSuite *s)
{
    return s->base.log;
}

void Trace(const char *text)
{
    XRT_TRACE("%s", text);
}

void TraceSIO(const char *text)
{
    // Traces the module tag and the text as two separate lines.
    XRT_TRACE("SIO");
    XRT_TRACE("%s", text);
}

/* ---- callback records ---- */

void Arm(SIOSuite *s, XRTCallback *cb, XRTCallbackFn fn)
{
    // Only the handler and its data are set, and every record carries the suite as its data; the
    // register call that follows decides what fires the record.
    cb->pfnNotify = fn;
    cb->pNotifyData = s;
}

void Cancel(XRTCallback *cb)
{
    // Nothing is done when the record holds no cancel function.
    if (cb->pfnCancel) {
        cb->pfnCancel(cb);
    }
}

void CancelACD(SIOSuite *s)
{
    // B, the pending open, is left in place so that an open still in progress can complete.
    Cancel(&s->cbA);
    Cancel(&s->cbC);
    Cancel(&s->cbD);
}

void SetTimer(SIOSuite *s, XRTCallback *cb, int32_t ms)
{
    ISHELL_SetTimerEx(s->base.shell, ms, cb);
}

bool HavePort(SIOSuite *s)
{
    // Equality means "no port". After a failed detection portIndex is set to portCount, and each
    // later case that needs a port then fails with "No resp - No EchoHosts?".
    return s->portIndex < s->portCount;
}

const char *CurrentName(SIOSuite *s)
{
    // Gives "" when there is no port, so titles and prompts still format.
    return HavePort(s) ? s->portNames[s->portIndex] : "";
}

void SetTitle(SIOSuite *s, const char *stem)
{
    if (HavePort(s)) {
        // For example, stem "EchoNoFlow" on PORT1 gives the title "EchoNoFlow.PORT1", which the
        // run test looks for in the log.
        H->snprintf(s->title, sizeof(s->title), "%s.%s", stem, CurrentName(s));
    } else {
        H->strlcpy(s->title, stem, sizeof(s->title));
    }
}

void StartClock(SIOSuite *s)
{
    // CaseEnd subtracts this uptime to log the elapsed time.
    s->startTime = H->uptime_ms();
    if (s->startTime == 0) {
        s->startTime = 1; /* 0 means "no case runs" */
    }
}

// Every path of every case ends here. The result is logged, all four records are cancelled before
// the port is released so no armed handler runs once it is gone, and the per-case counters go back
// to 0. Only then is control handed back.
void CaseEnd(SIOSuite *s, int32_t status, int32_t flag, const char *text)
{
    IELKLog *log = Log(s);
    if (s->startTime) {
        IELKLOG_LogF(log, "Elapsed time: %dms", (int)(H->uptime_ms() - s->startTime));
    }
    IELKLOG_SetResult(log, status, flag, text);
    Cancel(&s->cbA);
    Cancel(&s->cbB);
    Cancel(&s->cbC);
    Cancel(&s->cbD);
    IELKLOG_Log(log, "Closing serial port");
    Trace("Closing serial port");
    IELKLOG_End(log);
    XRT_RELEASEIF(s->port);
    s->openCloseCount = 0;
    s->startTime = 0;
    s->retries = 0;
    // Passes the suite as the data to match, the same data that Arm puts in every record.
    ISHELL_CancelTimer(s->base.shell, nullptr, s);
    IELKLOG_Log(log, "TEST COMPLETE");
    Trace("TEST COMPLETE");
    // This is the last step, so ELK resumes with the port released and startTime at 0, which is
    // what Abort checks.
    IELKEXT_ResumeTest((IELKExt *)(void *)s);
}

bool CreatePort(SIOSuite *s, const char *failText)
{
    XRT_RELEASEIF(s->port);
    // A success with a null pointer also counts as a failure, and s->port is left null, so
    // CaseEnd's release has nothing to do.
    if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_SERIAL, &s->port) != XRT_SUCCESS || !s->port) {
        s->port = nullptr;
        // The case has already ended when this returns false, so callers only return.
        CaseEnd(s, ELKLOG_FAILED, 0, failText);
        return false;
    }
    return true;
}

void ResetConfigs(SIOSuite *s)
{
    // Both start at 115200 baud with no flow control. Echo cases then change only testConfig, and
    // plainConfig stays the other setting that retries switch to.
    const XRTPortConfig plain = {115200, 8, 1, XRT_PORT_FLOW_NONE, 0};
    s->testConfig = plain;
    s->plainConfig = plain;
}

XRTPortConfig *ConfigInUse(SIOSuite *s)
{
    return s->configInUse == kConfigTest ? &s->testConfig : &s->plainConfig;
}

void SetPortConfig(SIOSuite *s, XRTPortConfig *config)
{
    // The IOCtl's result is not checked; a configuration the port rejects shows only as a missing
    // reply.
    IPORT_IOCtl(s->port, XRT_PORT_IOCTL_CONFIG, config);
}

/* One line from the port into the line buffer; its length, 0 when there is none. */
uint32_t ReadLine(SIOSuite *s)
{
    // No read happens when the buffer is full, but the take below still runs, so buffered lines
    // come out one per call; ConfigHandler's loop depends on this.
    if (s->port && s->rxFill < sizeof(s->rx)) {
        const int32_t got = IPORT_Read(s->port, s->rx + s->rxFill, (int32_t)(sizeof(s->rx) - s->rxFill));
        if (got > 0) {
            s->rxFill += (uint32_t)got;
        }
    }
    s->lineLen = SIOWire_TakeLine(s->rx, &s->rxFill, sizeof(s->rx), s->line, sizeof(s->line));
    return s->lineLen;
}

SIOLineClass GetCmd(SIOSuite *s)
{
    // A line of any other class comes back as the default class and is traced as eUnknown.
    const SIOLineClass cls = SIOWire_Classify(s->line, s->lineLen);
    switch (cls) {
    case SIO_LINE_ECHO:
        TraceSIO("ELKSIO: GetCmd - eEcho");
        break;
    case SIO_LINE_AT:
        TraceSIO("ELKSIO: GetCmd - AT$");
        break;
    case SIO_LINE_CONFIG_OK:
        TraceSIO("ELKSIO: GetCmd - SIO:CONFIG: OK");
        break;
    case SIO_LINE_INCOMING_OK:
        TraceSIO("ELKSIO: GetCmd - SIO:OPENINCOMING: OK");
        break;
    default:
        TraceSIO("ELKSIO: GetCmd - eUnknown");
        break;
    }
    return cls;
}

void ShowPrompt(SIOSuite *s, const char *format)
{
    char name[100];
    H->strlcpy(name, CurrentName(s), sizeof(name)); /* at most 99 characters of the name */
    // The format must take exactly one %s, for the name; the result is cut to fit kTextChars.
    H->snprintf(s->prompt, sizeof(s->prompt), format, name);
    IELKEXT_ShowMessage((IELKExt *)(void *)s, s->prompt);
}

/* ---- opening the current port ---- */

void OpenPort1CB(void *data);

/* The echo cases' open: the handler runs (through A) once the port is open. */
void OpenPort1(SIOSuite *s, XRTCallbackFn opened)
{
    // A is armed before the open so both outcomes reach the same handler: an immediate open
    // schedules A at once, while a pending open goes through OpenPort1CB on Writeable, which
    // schedules A later.
    Arm(s, &s->cbA, opened);
    const int32_t r = IPORT_Open(s->port, CurrentName(s));
    if (r == XRT_SUCCESS) {
        ISHELL_ScheduleCallback(s->base.shell, &s->cbA);
    } else if (r == XRT_PORT_WAIT) {
        Arm(s, &s->cbB, OpenPort1CB);
        IPORT_Writeable(s->port, &s->cbB);
    } else {
        // Failures here are logged with flag 1, the echo cases' flag; OpenPortDetect uses 0.
        CaseEnd(s, ELKLOG_FAILED, 1, "OpenPort1() - Failed to open port");
    }
}

/* The open of detection, NOpenNClose and OpenIncomingPort. Returns the open's result: only 0 and
 * XRT_PORT_WAIT arm A; 39 during detection is left to the caller (the next port); any other
 * result has ended the case. */
int32_t OpenPortDetect(SIOSuite *s, XRTCallbackFn opened, bool skipMissing)
{
    // Unlike OpenPort1, A is armed only for a success or a pending open, so a missing port that is
    // skipped leaves A untouched.
    const int32_t r = IPORT_Open(s->port, CurrentName(s));
    if (r == XRT_SUCCESS) {
        Arm(s, &s->cbA, opened);
        ISHELL_ScheduleCallback(s->base.shell, &s->cbA);
    } else if (r == XRT_PORT_WAIT) {
        Arm(s, &s->cbA, opened);
        Arm(s, &s->cbB, OpenPort1CB);
        IPORT_Writeable(s->port, &s->cbB);
    } else if (!(skipMissing && r == XRT_PORT_ENOSUCHPORT)) {
        CaseEnd(s, ELKLOG_FAILED, 0, "OpenPort1() - Failed to open port");
    }
    return r;
}

// B's handler for both openers. It calls Open again with no name and repeats on Writeable until
// the open succeeds, when it schedules A with the handler the opener put there, or fails.
void OpenPort1CB(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    const int32_t r = IPORT_Open(s->port, nullptr);
    if (r == XRT_SUCCESS) {
        ISHELL_ScheduleCallback(s->base.shell, &s->cbA);
    } else if (r == XRT_PORT_WAIT) {
        Arm(s, &s->cbB, OpenPort1CB);
        IPORT_Writeable(s->port, &s->cbB);
    } else {
        char text[64];
        // The failure text carries the port's result code.
        H->snprintf(text, sizeof(text), "err %d: OpenPort1CB failed", (int)r);
        CaseEnd(s, ELKLOG_FAILED, 0, text);
    }
}

/* ---- ApiReturnVals ---- */

void ApiReturnVals(IELKExt *ext)
{
    // Three checks run in order, each under its own log step 1, 2 and 3, and each goes on only if
    // the one before got exactly its expected code; no callback is armed, so the case ends within
    // this call.
    SIOSuite *s = Suite(ext);
    IELKLog *log = Log(s);
    IELKLOG_Start(log, 0, 1, "OpenInvalid");
    StartClock(s);
    if (!CreatePort(s, "Failed to create IPort instance")) {
        return;
    }
    int32_t r = IPORT_Open(s->port, "NoSuchPort");
    // A missing name must give XRT_PORT_ENOSUCHPORT; any other code falls through to the final
    // check as it came back.
    if (r == XRT_PORT_ENOSUCHPORT) {
        IELKLOG_SetResult(log, ELKLOG_SUCCESS, 1, "");
        IELKLOG_Start(log, 0, 2, "CloseUnopenedPort");
        r = IPORT_Close(s->port);
        if (r == XRT_PORT_ENOTOPEN) {
            IELKLOG_SetResult(log, ELKLOG_SUCCESS, 1, "");
            IELKLOG_Start(log, 0, 3, "ReadFromClosedPort");
            char buffer[32];
            r = IPORT_Read(s->port, buffer, (int32_t)sizeof(buffer));
            // The read passes when it returns 0, or when it fails and the last error is
            // XRT_PORT_ENOTOPEN.
            if (r == 0 || (r == XRT_PORT_ERROR && IPORT_GetLastError(s->port) == XRT_PORT_ENOTOPEN)) {
                CaseEnd(s, ELKLOG_SUCCESS, 1, "");
                return;
            }
            // Any other read error is replaced by the port's last error, so the final check sees
            // that code instead of XRT_PORT_ERROR.
            if (r == XRT_PORT_ERROR) {
                r = IPORT_GetLastError(s->port);
            }
        }
    }
    // Whichever step got the wrong code reaches this check with that code in r, and a nonzero one
    // fails the case.
    if (r != 0) {
        XRT_RELEASEIF(s->port);
        CaseEnd(s, ELKLOG_FAILED, 1, "Unexpected return value");
        return;
    }
    /* A 0 where 39 or 3073 was required ends the case with nothing more logged; the port and the
     * start time go, so that nothing of this case is left for the next one. */
    XRT_RELEASEIF(s->port);
    s->startTime = 0;
}

/* ---- DetectPort ---- */

void DetectOpen(SIOSuite *s);

// Runs from D after a timeout's pause, or directly from DetectOpen when a name does not exist.
void DetectNextPort(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    CancelACD(s);
    // Wraps around: with 38 names, index 37 becomes 0 and starts the next pass.
    s->portIndex = (uint8_t)((s->portIndex + 1) % s->portCount);
    if (s->portIndex == 0) {
        ++s->passCount;
    }
    if (s->passCount > kDetectPasses) {
        // Leaving portIndex at portCount makes HavePort false, so later cases fail without opening
        // anything.
        s->portIndex = s->portCount;
        CaseEnd(s, ELKLOG_FAILED, 1, "No ports detected");
        return;
    }
    ShowPrompt(s, "Start EchoHost.exe as per UserGuide instruction\n\nDetecting on %s");
    IELKLOG_LogF(Log(s), "Detecting on: %s", CurrentName(s));
    DetectOpen(s);
}

void DetectTimeout(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // Reached from D when the open takes too long, or from A when no bytes come; either way the
    // other waits are cancelled.
    CancelACD(s);
    IPORT_Close(s->port);
    // The same port object is reused: it is closed here and opened on the next name after
    // kDetectNextMs.
    Arm(s, &s->cbD, DetectNextPort);
    SetTimer(s, &s->cbD, kDetectNextMs);
}

// Any readable data counts as an answer; nothing is read or classified. portIndex stays on this
// name, and every later case uses it.
void DetectAnswer(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    CancelACD(s);
    ShowPrompt(s, "Connected on %s");
    IPORT_Close(s->port);
    CaseEnd(s, ELKLOG_SUCCESS, 1, "");
}

void DetectOpened(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // The open has completed, so its timeout on D is cancelled before the answer waits start.
    Cancel(&s->cbD);
    // A and C race: whichever comes first, the answer timeout or readable data, runs, and both
    // handlers cancel the other through CancelACD.
    Arm(s, &s->cbA, DetectTimeout);
    SetTimer(s, &s->cbA, kDetectAnswerMs);
    Arm(s, &s->cbC, DetectAnswer);
    IPORT_Readable(s->port, &s->cbC);
}

void DetectOpen(SIOSuite *s)
{
    const int32_t r = OpenPortDetect(s, DetectOpened, true);
    // A missing name moves on at once, recursing through DetectNextPort; the pass limit bounds the
    // depth at five passes of 38 names.
    if (r == XRT_PORT_ENOSUCHPORT) {
        DetectNextPort(s);
    } else if (r == XRT_SUCCESS || r == XRT_PORT_WAIT) {
        // This timer bounds the open itself; DetectOpened cancels it once the port is open.
        Arm(s, &s->cbD, DetectTimeout);
        SetTimer(s, &s->cbD, kDetectOpenMs);
    }
}

void DetectPort(IELKExt *ext)
{
    SIOSuite *s = Suite(ext);
    IELKLOG_Start(Log(s), 0, 1, "DetectPort");
    StartClock(s);
    s->portIndex = 0;
    s->passCount = 0;
    // Only names from BuildPortNames can be detected; with none, the case fails before any port is
    // created.
    if (s->portCount == 0) {
        CaseEnd(s, ELKLOG_FAILED, 1, "No ports detected");
        return;
    }
    ShowPrompt(s, "Start EchoHost.exe as per UserGuide instruction\n\nDetecting on %s");
    IELKLOG_LogF(Log(s), "Detecting on: %s", CurrentName(s));
    // One port object serves every name tried during detection.
    if (!CreatePort(s, "Failed to create IPort instance")) {
        return;
    }
    DetectOpen(s);
}

/* ---- NOpenNClose ---- */

void NOCClose(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    const int32_t r = IPORT_Close(s->port);
    if (r != 0) {
        char text[64];
        H->snprintf(text, sizeof(text), "%d return from close", (int)r);
        CaseEnd(s, ELKLOG_FAILED, 1, text);
        return;
    }
    // Post-increment: before is 0 and then 1 on the first two closes, which reopen, and 2 on the
    // third, so the case passes after three open-and-close cycles.
    const uint32_t before = s->openCloseCount++;
    if (before >= 2) {
        CaseEnd(s, ELKLOG_SUCCESS, 1, "Success");
        return;
    }
    // The handler for the next open is this function again, so each completed open is closed at
    // once.
    OpenPortDetect(s, NOCClose, false);
}

void NOpenNClose(IELKExt *ext)
{
    SIOSuite *s = Suite(ext);
    SetTitle(s, "NOpenNClose");
    IELKLOG_Start(Log(s), 0, 1, s->title);
    StartClock(s);
    if (!HavePort(s)) {
        CaseEnd(s, ELKLOG_FAILED, 1, "No resp - No EchoHosts?");
        return;
    }
    if (!CreatePort(s, "Failed to create IPort instance")) {
        return;
    }
    s->openCloseCount = 0;
    OpenPortDetect(s, NOCClose, false);
}

/* ---- OpenIncomingPort ---- */

void IncomingTimeout(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // A is the timer that fired; it is cancelled before CaseEnd.
    Cancel(&s->cbA);
    CaseEnd(s, ELKLOG_FAILED, 0, "Failed to establish incoming");
}

void IncomingHandler(void *data);

/* The result of an "Inc" open: established, pending (wait up to waitMs more) or failed. */
void IncomingOutcome(SIOSuite *s, int32_t r, int32_t waitMs)
{
    // A pending open waits on two records: B calls IncomingHandler when the port turns writeable,
    // and A ends the case if waitMs passes first.
    if (r == XRT_PORT_WAIT) {
        Arm(s, &s->cbB, IncomingHandler);
        IPORT_Writeable(s->port, &s->cbB);
        Arm(s, &s->cbA, IncomingTimeout);
        SetTimer(s, &s->cbA, waitMs);
    } else if (r == XRT_SUCCESS) {
        // Success is logged with flag 0 and the text the run test expects.
        CaseEnd(s, ELKLOG_SUCCESS, 0, "Inc established");
    } else {
        CaseEnd(s, ELKLOG_FAILED, 0, "Failed to establish incoming");
    }
}

void IncomingHandler(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // The running timeout is cancelled before the open is tried again, so the retry's outcome arms
    // a fresh kIncomingRewaitMs timer.
    Cancel(&s->cbA);
    IncomingOutcome(s, IPORT_Open(s->port, "Inc"), kIncomingRewaitMs);
}

void IncomingPhase(SIOSuite *s)
{
    // The partner has confirmed, so the line the command went out on is closed and a new port
    // object from CreatePort opens "Inc".
    IPORT_Close(s->port);
    if (!CreatePort(s, "Failed to create IPort instance")) {
        return;
    }
    IncomingOutcome(s, IPORT_Open(s->port, "Inc"), kIncomingWaitMs);
}

bool WriteCommand(SIOSuite *s)
{
    // Any result that is not negative counts as written.
    return IPORT_Write(s->port, s->command, (int32_t)H->strlen(s->command)) >= 0;
}

void IncomingAnswer(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // Reached from timer A or readable C, both armed for this handler, so the suite's timers are
    // cancelled first.
    ISHELL_CancelTimer(s->base.shell, nullptr, s);
    if (s->configInUse != kConfigTest) {
        // A retry can leave the other configuration in use, so the port is set back to testConfig
        // before the reply is read.
        SetPortConfig(s, &s->testConfig);
    }
    // Only one line is taken per call; a call that finds no INCOMING OK line counts as a retry.
    if (ReadLine(s) && GetCmd(s) == SIO_LINE_INCOMING_OK) {
        TraceSIO("Start the engines!\n");
        s->retries = 0;
        IncomingPhase(s);
        return;
    }
    ++s->retries;
    if (s->retries < kConfigRetries) {
        // Only odd retries flip configInUse and apply the configuration it then names; even ones
        // leave the port as it is.
        if (s->retries & 1) {
            s->configInUse = s->configInUse == kConfigTest ? kConfigPlain : kConfigTest;
            SetPortConfig(s, ConfigInUse(s));
        }
        if (!WriteCommand(s)) {
            CaseEnd(s, ELKLOG_FAILED, 0, "EchoTest - Couldnt write!");
            return;
        }
        // A timeout and a readable port both lead back here, whichever comes first.
        Arm(s, &s->cbA, IncomingAnswer);
        SetTimer(s, &s->cbA, kConfigWaitMs);
        Arm(s, &s->cbC, IncomingAnswer);
        IPORT_Readable(s->port, &s->cbC);
        return;
    }
    IELKLOG_Log(Log(s), "No EchoHost..");
    Trace("No EchoHost..");
    CaseEnd(s, ELKLOG_FAILED, 0, "Could not set config!");
}

void IncomingOpened(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // The command carries the active applet's id as an unsigned decimal.
    H->snprintf(s->command, sizeof(s->command), "SIO:OPENINCOMING:%u:\r\n",
                (unsigned)ISHELL_ActiveApplet(s->base.shell));
    IELKLOG_Log(Log(s), "Port Opened");
    Trace("Port Opened");
    s->configInUse = kConfigTest;
    SetPortConfig(s, &s->testConfig);
    if (!WriteCommand(s)) {
        CaseEnd(s, ELKLOG_FAILED, 0, "EchoTest - Couldnt write!");
        return;
    }
    // Only a timer is armed for this first command, so the reply is read when A fires after
    // kIncomingAnswerMs.
    Arm(s, &s->cbA, IncomingAnswer);
    SetTimer(s, &s->cbA, kIncomingAnswerMs);
}

void OpenIncomingPort(IELKExt *ext)
{
    SIOSuite *s = Suite(ext);
    SetTitle(s, "OpenIncomingPort");
    IELKLOG_Start(Log(s), 0, 1, s->title);
    StartClock(s);
    if (!HavePort(s)) {
        CaseEnd(s, ELKLOG_FAILED, 0, "No resp - No EchoHosts?");
        return;
    }
    if (!CreatePort(s, "Failed to create IPort instance")) {
        return;
    }
    ResetConfigs(s);
    s->retries = 0;
    // Otherwise bytes left in rx from an earlier case would be read as the reply.
    s->rxFill = 0;
    OpenPortDetect(s, IncomingOpened, false);
}

/* ---- echo cases ---- */

void Send(void *data);
void EchoTestStart(void *data);

void MakePacket(SIOSuite *s)
{
    s->packetLen = SIO_PACKET_BYTES;
    IRandom *random = nullptr;
    if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_RANDOM, &random) == XRT_SUCCESS && random) {
        IRANDOM_FillBuffer(random, s->packet, (int32_t)s->packetLen);
        IRANDOM_Release(random);
    } else {
        // Used when the random class cannot be created, so a packet is filled either way.
        H->random_fill(s->packet, (int)s->packetLen);
    }
    // The shaping takes whether software flow control runs, so packets depend on the case's flow
    // setting.
    SIOWire_ShapePacket((unsigned char *)s->packet, s->packetLen, s->echoFlow == XRT_PORT_FLOW_SOFTWARE);
}

void WaitFor(SIOSuite *s, XRTCallbackFn fn, bool readable)
{
    // One record, C, serves both directions; arming it again replaces whatever wait it held.
    Arm(s, &s->cbC, fn);
    if (readable) {
        IPORT_Readable(s->port, &s->cbC);
    } else {
        IPORT_Writeable(s->port, &s->cbC);
    }
}

void Send(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // A resend from D arrives with newPacket 0 and written 0, so the same packet goes out again in
    // full.
    if (s->newPacket) {
        MakePacket(s);
        s->newPacket = 0;
        s->written = 0;
    }
    // Sending now, so any pending resend on D is dropped.
    Cancel(&s->cbD);
    const int32_t r = IPORT_Write(s->port, s->packet + s->written, (int32_t)(s->packetLen - s->written));
    XRT_TRACE("SIO");
    XRT_TRACE("TestWrote %d bytes", (int)r);
    // Zero bytes written is treated as a failure, like XRT_PORT_ERROR.
    if (r == XRT_PORT_ERROR || r == 0) {
        CaseEnd(s, ELKLOG_FAILED, 1, "Error Reading from port!");
        return;
    }
    // The port cannot take more yet, so Send runs again from C once it is writeable.
    if (r == XRT_PORT_WAIT) {
        WaitFor(s, Send, false);
        return;
    }
    if (r < 0) {
        CaseEnd(s, ELKLOG_FAILED, 1, "Fatal Error Reading from port!");
        return;
    }
    // Example: a 100-byte packet and a write of 60 leave written at 60, and the next Send writes
    // the other 40 from offset 60.
    s->written += (uint32_t)r;
    if (s->written >= s->packetLen) {
        s->written = 0;
        XRT_TRACE("Wrote Echo Pkt of sz %d\n", (int)s->packetLen);
        // The whole packet is out. written goes back to 0 for a possible resend, and the next
        // readable data should be the echo.
        WaitFor(s, EchoTestStart, true);
    } else {
        WaitFor(s, Send, false);
    }
}

void Compare(SIOSuite *s)
{
    /* The line came without its end: put the "\r\n" back before comparing with the packet. */
    uint32_t len = s->lineLen;
    // The check leaves room for the two bytes and the terminator; a line too long to take them is
    // compared without them.
    if (len + 2 < sizeof(s->line)) {
        s->line[len++] = '\r';
        s->line[len++] = '\n';
        s->line[len] = 0;
    }
    if (len == s->packetLen && H->memcmp(s->line, s->packet, (int)len) == 0) {
        // For example, EchoNoFlow starts at 2: the first match leaves 1 and sends a new packet,
        // and the second reaches 0 and passes the case.
        if (--s->exchangesLeft == 0) {
            CaseEnd(s, ELKLOG_SUCCESS, 1, "");
        } else {
            s->newPacket = 1;
            Send(s);
        }
        return;
    }
    XRT_TRACE("SIO");
    if (len == s->packetLen) {
        XRT_TRACE("ELKSIO: MEMCMP mismatch # %d", (int)s->retries);
    } else {
        XRT_TRACE("ELKSIO: Len mismatch Exp(%d), Rcv(%d)", (int)s->packetLen, (int)len);
    }
    // retries is not reset after a match, so mismatches add up over the whole case, and the 20th
    // one ends it.
    ++s->retries;
    if (s->retries > kEchoRetries) {
        IELKLOG_Log(Log(s), "Too many errors");
        Trace("Too many errors");
        CaseEnd(s, ELKLOG_FAILED, 1, "Exceedes # of retries");
        return;
    }
    // Drops whatever is buffered so the next line starts fresh, then waits for the echo on C and
    // arms the resend on D; Send cancels D when it runs.
    s->rxFill = 0;
    WaitFor(s, EchoTestStart, true);
    Arm(s, &s->cbD, Send);
    SetTimer(s, &s->cbD, kResendMs);
}

void EchoTestStart(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // No whole line yet, so wait for more data; partial bytes stay in rx.
    if (!ReadLine(s)) {
        WaitFor(s, EchoTestStart, true);
        return;
    }
    switch (GetCmd(s)) {
    case SIO_LINE_ECHO:
        Compare(s);
        return;
    // A late configuration reply starts a fresh packet.
    case SIO_LINE_CONFIG_OK:
        s->newPacket = 1;
        Send(s);
        return;
    default:
        break;
    }
    // Any other line gets the configuration command again, and the wait goes on.
    const int32_t len = (int32_t)H->strlen(s->command);
    // Unlike WriteCommand, this check also fails a short write.
    if (IPORT_Write(s->port, s->command, len) != len) {
        CaseEnd(s, ELKLOG_FAILED, 1, "EchoTestStart - Couldnt write!");
        return;
    }
    WaitFor(s, EchoTestStart, true);
}

void ConfigHandler(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // Reached from timer A or readable C; the timers and A are cancelled so the timeout does not
    // also fire after a reply.
    ISHELL_CancelTimer(s->base.shell, nullptr, s);
    Cancel(&s->cbA);
    if (s->configInUse != kConfigTest) {
        SetPortConfig(s, &s->testConfig);
    }
    // Each whole buffered line is taken in turn, and lines of other classes are dropped until a
    // CONFIG OK turns up.
    while (ReadLine(s)) {
        if (GetCmd(s) != SIO_LINE_CONFIG_OK) {
            continue;
        }
        TraceSIO("Start the engines!\n");
        s->retries = 0;
        // A second CONFIG OK only resets retries and returns; the send chain already running goes
        // on.
        if (s->enginesStarted) {
            return;
        }
        s->enginesStarted = 1;
        s->newPacket = 1;
        Send(s);
        return;
    }
    ++s->retries;
    if (s->retries < kConfigRetries) {
        if (s->retries & 1) {
            s->configInUse = s->configInUse == kConfigTest ? kConfigPlain : kConfigTest;
            SetPortConfig(s, ConfigInUse(s));
        }
        if (!WriteCommand(s)) {
            CaseEnd(s, ELKLOG_FAILED, 1, "EchoTest - Couldnt write!");
            return;
        }
        Arm(s, &s->cbA, ConfigHandler);
        Arm(s, &s->cbC, ConfigHandler);
        SetTimer(s, &s->cbA, kConfigWaitMs);
        IPORT_Readable(s->port, &s->cbC);
        return;
    }
    IELKLOG_Log(Log(s), "No EchoHost..");
    Trace("No EchoHost..");
    CaseEnd(s, ELKLOG_FAILED, 1, "No resp - No EchoHosts?");
}

void EchoOpened(void *data)
{
    SIOSuite *s = (SIOSuite *)data;
    // The command is built from testConfig's flow control and baud rate.
    if (!SIOWire_ConfigCommand(s->command, sizeof(s->command), s->testConfig.flowControl, s->testConfig.baudRate)) {
        s->command[0] = 0;
    }
    XRT_TRACE("SIO");
    XRT_TRACE("Config: %s", s->command);
    IELKLOG_Log(Log(s), "Port Opened");
    Trace("Port Opened");
    s->configInUse = kConfigTest;
    s->enginesStarted = 0;
    // The port takes the configuration under test before the command goes out.
    SetPortConfig(s, &s->testConfig);
    if (!WriteCommand(s)) {
        CaseEnd(s, ELKLOG_FAILED, 1, "EchoTest - Couldnt write!");
        return;
    }
    // A timeout and readable data both lead to ConfigHandler, whichever comes first.
    Arm(s, &s->cbA, ConfigHandler);
    Arm(s, &s->cbC, ConfigHandler);
    SetTimer(s, &s->cbA, kConfigWaitMs);
    IPORT_Readable(s->port, &s->cbC);
}

// Per echo case: the title stem, the flow control under test, how many matching echoes pass the
// case, and whether triggers are set and the other creation-failure text is used.
typedef struct EchoSetup {
    const char *stem;
    uint32_t flow;
    uint32_t exchanges;
    bool triggers;
} EchoSetup;

void EchoCase(IELKExt *ext, const EchoSetup &setup)
{
    SIOSuite *s = Suite(ext);
    // The suite outlives each case, so every field the echo steps use is reset here before
    // anything can fail.
    ResetConfigs(s);
    s->testConfig.flowControl = setup.flow;
    s->testConfig.baudRate = 115200;
    s->echoFlow = setup.flow;
    s->exchangesLeft = setup.exchanges;
    s->retries = 0;
    s->rxFill = 0;
    s->newPacket = 0;
    s->written = 0;
    SetTitle(s, setup.stem);
    IELKLOG_Start(Log(s), 0, 1, s->title);
    StartClock(s);
    if (!HavePort(s)) {
        CaseEnd(s, ELKLOG_FAILED, 1, "No resp - No EchoHosts?");
        return;
    }
    if (!CreatePort(s, setup.triggers ? "Failed to create ISerialPort instance" : "Failed to create IPort instance")) {
        return;
    }
    if (setup.triggers) {
        // The triggers are applied before the port is opened.
        XRTPortTriggers triggers = {200, 1024, 0};
        IPORT_IOCtl(s->port, XRT_PORT_IOCTL_TRIGGERS, &triggers);
    }
    OpenPort1(s, EchoOpened);
}

void EchoTestNoFlow(IELKExt *ext)
{
    // Two exchanges without flow control; the other echo cases need ten.
    EchoCase(ext, EchoSetup{"EchoNoFlow", XRT_PORT_FLOW_NONE, 2, false});
}

void EchoTestHWFlow(IELKExt *ext)
{
    EchoCase(ext, EchoSetup{"EchoHWFlow", XRT_PORT_FLOW_HARDWARE, 10, false});
}

void EchoTestSWFlow(IELKExt *ext)
{
    EchoCase(ext, EchoSetup{"EchoSWFlow", XRT_PORT_FLOW_SOFTWARE, 10, false});
}

void EchoTestHWFlowTriggers(IELKExt *ext)
{
    EchoCase(ext, EchoSetup{"EchoTestHWFlowTriggers", XRT_PORT_FLOW_HARDWARE, 10, true});
}

/* ---- list and abort ---- */

void BuildPortNames(SIOSuite *s)
{
    static const char *const kOthers[] = {"USB1", "USB2", "USB3", "USB4", "IR1", "IR2"};
    uint8_t n = 0;
    // PORT1 to PORT32 come first, then the six others, in the order detection tries them.
    for (int i = 1; i <= 32; ++i) {
        H->snprintf(s->portNames[n++], kPortNameChars, "PORT%d", i);
    }
    for (const char *name : kOthers) {
        H->strlcpy(s->portNames[n++], name, kPortNameChars);
    }
    // This comes to 38, equal to kPortNames.
    s->portCount = n;
}

ELKTestList *GetTestList(IELKExt *ext, char *nameBuf)
{
    // Without either pointer, ELK gets no list.
    if (!ext || !nameBuf) {
        return nullptr;
    }
    SIOSuite *s = Suite(ext);
    XRTWChar *wide = (XRTWChar *)XRT_MALLOC(256);
    if (wide) {
        char version[kTextChars];
        H->memset(version, 0, sizeof(version));
        // The version stays empty when the string does not load, and it is written to the log
        // either way.
        if (ISHELL_LoadResString(s->base.shell, kOwnMif, kVersionStringId, wide, 256) > 0) {
            // The wide string is cut at its 128th character before it is narrowed.
            wide[127] = 0;
            H->narrow(wide, version, (int)sizeof(version));
            version[sizeof(version) - 1] = 0;
        }
        IELKLOG_WriteModVersion(Log(s), version);
        XRT_FREE(wide);
    }
    H->strlcpy(nameBuf, kModuleName, ELK_MODNAME_MAX);

    IPort *probe = nullptr;
    const XRTResult r = ISHELL_CreateInstance(s->base.shell, XRTCLSID_SERIAL, &probe);
    // Without the serial class, no tests are listed; the probe exists only for this check and is
    // released at once.
    if (r != XRT_SUCCESS || !probe) {
        XRT_TRACE("SIO");
        XRT_TRACE("ELKSIO:XRTCLSID_SERIAL not supported!!! (%d)\n", (int)r);
        return nullptr;
    }
    IPORT_Release(probe);

    BuildPortNames(s);
    // Later cases use portIndex even when DetectPort has not run, so it starts on the first name.
    s->portIndex = 0;
    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    if (!list) {
        return nullptr;
    }
    if (!ELKExt_AddTest(list, ApiReturnVals, nullptr, ELK_KIND_AUTO, "ApiReturnVals", 0, 0) ||
        !ELKExt_AddTest(list, DetectPort, nullptr, ELK_KIND_AUTO_PROCESS, "DetectPort", 0, 0) ||
        !ELKExt_AddTest(list, NOpenNClose, nullptr, ELK_KIND_AUTO_WAIT, "NOpenNClose", 0, 0) ||
        !ELKExt_AddTest(list, EchoTestNoFlow, nullptr, ELK_KIND_AUTO_WAIT, "EchoTestNoFlow", 0, 0) ||
        !ELKExt_AddTest(list, EchoTestHWFlow, nullptr, ELK_KIND_AUTO_WAIT, "EchoTestHWFlow", 0, 0) ||
        !ELKExt_AddTest(list, EchoTestSWFlow, nullptr, ELK_KIND_AUTO_WAIT, "EchoTestSWFlow", 0, 0) ||
        !ELKExt_AddTest(list, EchoTestHWFlowTriggers, nullptr, ELK_KIND_AUTO_WAIT, "EchoTestHWFlowTriggers", 0, 0) ||
        !ELKExt_AddTest(list, OpenIncomingPort, nullptr, ELK_KIND_AUTO_WAIT, "OpenIncomingPort", 0, 0)) {
        // If any add fails, the whole list is freed and ELK gets none.
        ELKExt_FreeTestList(list);
        return nullptr;
    }
    return list;
}

void Abort(IELKExt *ext)
{
    SIOSuite *s = Suite(ext);
    // portCount keeps its value, so every name now reads as an empty string.
    H->memset(s->portNames, 0, sizeof(s->portNames));
    /* Only a case in progress is ended: ELK aborts every module when its run is over, and a
     * failure recorded then would be charged to a case that has already finished. */
    if (s->startTime != 0 || s->port) {
        CaseEnd(s, ELKLOG_FAILED, 1, "Aborting...");
    }
}

} // namespace

// The class IDs come from ELKSIO.h.
ELKMOD_IDENTITY(XRTCLSID_ELKSERIOTESTS_TESTMODULE, XRTCLSID_ELKSERIOTESTS_KERNELAPPLET, 0 /* no user-mode applet */,
                kModuleName)

ELKMOD_TEST_MODULE(SIOSuite, GetTestList, Abort, nullptr)
