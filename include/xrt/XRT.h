/* Everything an older-kind module compiles against. */
#ifndef XRT_H
#define XRT_H
#include "IApplet.h"
#include "IAppletList.h"
#include "IDisplay.h"
#include "IFileMgr.h"
#include "IMenuCtl.h"
#include "IModInfo.h"
#include "IRegistry.h"
#include "IShell.h"
#include "ISignal.h"
#include "ITextCtl.h"
#include "XRTBase.h"
#include "XRTHelpers.h"
#endif
