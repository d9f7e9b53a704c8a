/* Everything an older-kind module compiles against. */
#ifndef XRT_H
#define XRT_H
#include "IApplet.h"
#include "IAppletList.h"
#include "IDisplay.h"
#include "IFileMgr.h"
#include "IRegistry.h"
#include "IShell.h"
#include "ISignal.h"
#include "XRTBase.h"
#include "XRTClassIds.h"
#include "XRTHelpers.h"
#endif
