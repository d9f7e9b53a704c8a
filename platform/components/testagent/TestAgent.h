// The test agents (classes XRTCLSID_TESTAGENT and XRTCLSID_USERTESTAGENT): built-in applets that
// start ELK runs, take ELK's notifications and bring back an ELK applet that stepped aside.
//
// - Started with an argument string "<class ID> [arguments]", the agent starts that applet with the
//   rest of the string as its arguments (how a tool starts a run "from the test agent").
// - Started without arguments, it starts again every applet that stepped aside (refused a stop and
//   waits in the background): an ELK case that yielded comes back and its resume function runs.
//   Two starts close together bring such an applet back once.
// - It never keeps the screen: once a start is handled it steps into the background itself, still
//   running, so the applet it started or brought back - or the one it was started over, when there
//   was nothing to bring back (a case that ends starts the agent whether or not its event already
//   brought ELK back) - is the active one again and goes on.
// - Every event it receives is journalled, one line each, in "events.log" in its module's folder
//   (fs:/~0x01010001/), where tools and tests read what ELK told it; the folder also holds
//   "testconfig.mar" when a test puts one there.
// - Private events from 0x7100 (delegate events the platform addresses to the agent) are handed on
//   to the ELK applet it last brought back (or, before it brought one back, to the topmost other
//   applet that runs), as the agent is the way back to ELK. An ELK applet that stepped aside for
//   its case takes them where it waits, in the background: the case's end brings it back (by
//   starting the agent), so nothing started meanwhile (a MIDlet's alert screen) suspends and
//   resumes it in the middle of the case.
#pragma once

#include <xrt/XRTBase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moss::testagent {

// One journal line: "t=<seconds> agent=0x%08X evt=0x%04X w=0x%04X dw=0x%X[ args=\"...\"]".
std::string journalLine(uint64_t ms, XRTClsId agent, uint16_t evt, uint16_t wParam, XRTDWord dwParam,
                        const char *startArgs);

// "<class ID> [arguments]": the class ID in hexadecimal (with or without 0x) or decimal, then the
// rest after the blanks; nullopt when the first word is not a class ID.
struct StartRequest {
    XRTClsId clsId = 0;
    std::string arguments; // empty when none
};
std::optional<StartRequest> parseStartRequest(std::string_view args);

// Events the agent hands on to the ELK applet it serves.
inline bool isDelegateEvent(uint16_t evt) { return evt >= 0x7100 && evt <= 0x71FF; }

} // namespace moss::testagent
