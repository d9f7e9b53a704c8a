/* The module object of a newer-kind image and the two entries the image exports.
 *
 * The platform binds the image's imports (ModImage_SymbolFixup, see ModImports.h), then calls
 * IMod_New once to get the module object and asks it for instances by class ID. The module's own
 * part is one function: its class factory, Mod_ClassFactory, a switch over the class IDs it serves.
 */
#ifndef MOD_IMOD_H
#define MOD_IMOD_H

#include "HostEnvironment.h"

typedef struct IMod IMod;
typedef struct IModVtbl {
    XRT_BASE_OPS(IMod);
    /* Answers 0; takes no argument. */
    XRTResult (*Probe)(IMod *self);
    /* Creates class `cls`. `requestContext` is the platform's object for this request (it offers the
     * local creator, XRTIID_LocalCreator); the factory may ignore it. */
    XRTResult (*CreateInstance)(IMod *self, XRTClsId cls, IBase *requestContext, void **out);
    /* Does nothing. */
    void (*Idle)(IMod *self);
} IModVtbl;
struct IMod {
    const IModVtbl *pvt;
};

#define IMod_AddRef(p)                        ((p)->pvt->AddRef(p))
#define IMod_Release(p)                       ((p)->pvt->Release(p))
#define IMod_QueryInterface(p, iid, out)      ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define IMod_CreateInstance(p, cls, ctx, out) ((p)->pvt->CreateInstance((p), (cls), (ctx), (void **)(out)))

/* A module's class factory: XRT_ECLASSNOTSUPPORT for a class ID it does not serve. */
typedef XRTResult (*ModClassFactory)(HostEnvironment *env, XRTClsId cls, IBase *requestContext, void **out);

/* Calls the class factory on behalf of the module object. */
typedef XRTResult (*ModDispatcher)(IBase *userObject, ModClassFactory factory, HostEnvironment *env, XRTClsId cls,
                                   IBase *requestContext, void **out);

MOD_BEGIN_C

/* Supplied by each module: its class factory. */
XRTResult Mod_ClassFactory(HostEnvironment *env, XRTClsId cls, IBase *requestContext, void **out);

/* The exported entry: only XRTIID_IMod is accepted (else XRT_ECLASSNOTSUPPORT, out untouched). */
MOD_EXPORT XRTResult IMod_New(HostEnvironment *env, XRTIid iid, IMod **out);

/* The general constructor behind IMod_New. */
XRTResult IMod_NewEx(HostEnvironment *env, XRTIid iid, IMod **out, ModDispatcher dispatcher, IBase *userObject,
                     ModClassFactory factory);

/* The standard dispatcher: ignores the user object, calls factory(env, cls, requestContext, out). */
XRTResult IMod_StdDispatch(IBase *userObject, ModClassFactory factory, HostEnvironment *env, XRTClsId cls,
                           IBase *requestContext, void **out);

MOD_END_C

#endif
