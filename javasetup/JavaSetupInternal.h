/* The two constructors of the javasetup module, called by its class factory. */
#ifndef JAVASETUP_INTERNAL_H
#define JAVASETUP_INTERNAL_H

#include "javasetup/IJavaSetup.h"
#include "javasetup/IMultipleJavaInstall.h"
#include "xrt/IShell.h"

XRTResult JavaSetup_New(IShell *shell, IJavaSetup **out);
XRTResult MultipleJavaInstall_New(IShell *shell, IMultipleJavaInstall **out);

#endif
