// The vObject parser component: the parser (class 0x0105CCC6, IObjectParser and IForceFeed) and
// the objects, properties and parameters it hands out, each a thin interface over the shared
// object model. Every operation catches allocation failure and answers 2: nothing throws across
// a table.
#include "DocumentParser.h"
#include "Model.h"
#include "PropertyTable.h"
#include "ValueCodec.h"
#include "Writer.h"

#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <vobject/IvObject.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace moss::vobject {

namespace {

// Runs f, turning std::bad_alloc into XRT_ENOMEMORY and any other exception into XRT_EFAILED, so
// no C++ exception leaves a vtable function. Functions that do no allocating work call their code
// directly instead.
template <class F>
XRTResult guarded(F &&f) {
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return XRT_ENOMEMORY;
    } catch (...) {
        return XRT_EFAILED;
    }
}

// The platform's out-text pattern over bytes plus a terminator.
XRTResult copyOut(const void *data, size_t size, void *buf, uint32_t capacity, uint32_t *needed, bool terminate) {
    // *needed always gets the full size, terminator included. A null buffer with zero capacity is
    // a successful size query. A null buffer with nonzero capacity, or a buffer that is too short,
    // gives XRT_EBUFFERTOOSMALL and writes nothing. Example: "TEL" with a terminator needs 4, so
    // capacity 3 fails and 4 succeeds.
    const size_t total = size + (terminate ? 1 : 0);
    // A size past 32 bits cannot be reported through *needed, so it fails before *needed is
    // touched.
    if (total > UINT32_MAX) return XRT_EBADRECORD;
    if (needed) *needed = static_cast<uint32_t>(total);
    if (!buf) return capacity == 0 ? XRT_SUCCESS : XRT_EBUFFERTOOSMALL;
    if (capacity < total) return XRT_EBUFFERTOOSMALL;
    if (size) std::memcpy(buf, data, size);
    if (terminate) static_cast<char *>(buf)[size] = 0;
    return XRT_SUCCESS;
}

// Every text getter goes through here, so names, groups and values always come out NUL-terminated.
XRTResult copyText(const std::string &s, char *buf, uint32_t capacity, uint32_t *needed) {
    return copyOut(s.data(), s.size(), buf, capacity, needed, true);
}

// ---- IvParm -------------------------------------------------------------------------------------

struct ParmFace : Counted<ParmFace, IvParm> {
    // Callers hold the address of this member, and its pvt field points at kParmTable.
    IvParm face;
    // Starts at one, for the pointer that newParmFace hands back.
    uint32_t references = 1;
    // Shared with every property that holds this parm, so a change through this face shows in all
    // of them.
    std::shared_ptr<Parm> parm;
};

extern const IvParmVtbl kParmTable;

// The nothrow new makes an allocation failure return null, which callers report as XRT_ENOMEMORY.
IvParm *newParmFace(std::shared_ptr<Parm> parm) {
    auto *f = new (std::nothrow) ParmFace;
    if (!f) return nullptr;
    f->face.pvt = &kParmTable;
    f->parm = std::move(parm);
    return &f->face;
}

// Only the parm and base interfaces are offered, and both return this same pointer with one more
// reference. On refusal, *out is cleared.
XRTResult parmQuery(IvParm *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_VPARM || iid == XRTIID_BASE) {
        ParmFace::addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

XRTResult parmGetId(IvParm *p, uint32_t *id) {
    if (!id) return XRT_EBADPARM;
    *id = ParmFace::self(p)->parm->id;
    return XRT_SUCCESS;
}

XRTResult parmGetName(IvParm *p, char *buf, uint32_t size, uint32_t *needed) {
    return copyText(ParmFace::self(p)->parm->name, buf, size, needed);
}

XRTResult parmGetValueCount(IvParm *p, uint32_t *count) {
    if (!count) return XRT_EBADPARM;
    *count = static_cast<uint32_t>(ParmFace::self(p)->parm->values.size());
    return XRT_SUCCESS;
}

// An index past the end gives XRT_VOBJ_ENOSUCH with *outPtr cleared. When parsed is set and outPtr
// is given without a buffer, the caller gets a pointer into the stored string, valid only while
// the parm lives and that value is unchanged. Every other combination copies the value out as
// text.
XRTResult parmGetValueAt(IvParm *p, XRTBool parsed, uint32_t index, const void **outPtr, void *buf, uint32_t size,
                         uint32_t *needed) {
    const Parm &parm = *ParmFace::self(p)->parm;
    if (outPtr) *outPtr = nullptr;
    if (index >= parm.values.size()) return XRT_VOBJ_ENOSUCH;
    const std::string &v = parm.values[index];
    if (parsed && outPtr && !buf) {
        *outPtr = v.c_str();
        if (needed) *needed = static_cast<uint32_t>(v.size() + 1);
        return XRT_SUCCESS;
    }
    return copyText(v, static_cast<char *>(buf), size, needed);
}

// A direct pointer takes precedence over a buffer, and when both are null the result is null.
const char *valueFrom(const void *ptr, const void *buf) { return static_cast<const char *>(ptr ? ptr : buf); }

// A known ID takes its table name, so an ID absent from the parameter table is refused. The
// extension ID needs a nonempty name, which is stored upper-cased. Every check runs before any
// field changes, so a refused call leaves the parm as it was. Earlier values are replaced by the
// one given, or by none when both value pointers are null.
XRTResult parmInit(IvParm *p, uint32_t id, const char *name, const void *valuePtr, const void *valueBuf) {
    return guarded([&]() -> XRTResult {
        Parm &parm = *ParmFace::self(p)->parm;
        std::string n;
        if (id == XRTVPARM_EXTENSION) {
            if (!name || !*name) return XRT_EBADPARM;
            n = upper(name);
        } else {
            const char *known = parmName(id);
            if (!known) return XRT_EBADPARM;
            n = known;
        }
        parm.id = id;
        parm.name = n;
        parm.values.clear();
        if (const char *v = valueFrom(valuePtr, valueBuf)) parm.values.emplace_back(v);
        return XRT_SUCCESS;
    });
}

// Appends without looking for duplicates, and a null value is refused.
XRTResult parmAddValue(IvParm *p, const void *valuePtr, const void *valueBuf) {
    return guarded([&]() -> XRTResult {
        const char *v = valueFrom(valuePtr, valueBuf);
        if (!v) return XRT_EBADPARM;
        ParmFace::self(p)->parm->values.emplace_back(v);
        return XRT_SUCCESS;
    });
}

// The table is initialised by position, so its order must follow the members of IvParmVtbl.
const IvParmVtbl kParmTable = {ParmFace::addRef,  ParmFace::release, parmQuery, parmGetId,   parmGetName,
                               parmGetValueCount, parmGetValueAt,    parmInit,  parmAddValue};

// ---- IvProperty ---------------------------------------------------------------------------------

struct PropertyFace : Counted<PropertyFace, IvProperty> {
    IvProperty face;
    uint32_t references = 1;
    // Shared with the object that holds this property, so an edit through any face reaches the
    // object's copy.
    std::shared_ptr<Property> prop;
    // Copied when the face is made and not updated afterwards. A property made by makeProperty
    // carries XRTVVERSION_NONE.
    uint32_t version = 0; // of the object it was taken from, for the rule syntax
};

extern const IvPropertyVtbl kPropertyTable;

IvProperty *newPropertyFace(std::shared_ptr<Property> prop, uint32_t version) {
    auto *f = new (std::nothrow) PropertyFace;
    if (!f) return nullptr;
    f->face.pvt = &kPropertyTable;
    f->prop = std::move(prop);
    f->version = version;
    return &f->face;
}

XRTResult propQuery(IvProperty *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_VPROPERTY || iid == XRTIID_BASE) {
        PropertyFace::addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

XRTResult propGetId(IvProperty *p, uint32_t *id) {
    if (!id) return XRT_EBADPARM;
    *id = PropertyFace::self(p)->prop->id;
    return XRT_SUCCESS;
}

XRTResult propGetName(IvProperty *p, char *buf, uint32_t size, uint32_t *needed) {
    return copyText(PropertyFace::self(p)->prop->name, buf, size, needed);
}

XRTResult propGetGroup(IvProperty *p, char *buf, uint32_t size, uint32_t *needed) {
    return copyText(PropertyFace::self(p)->prop->group, buf, size, needed);
}

// Bit 0 of flags asks for the parsed record that encodeParsed builds for this face's version.
// Without it, the plain text value is copied with a terminator. The record has no terminator and
// follows the same null-buffer size query as copyOut.
XRTResult propParse(IvProperty *p, uint32_t flags, void *buf, uint32_t size, uint32_t *needed) {
    return guarded([&]() -> XRTResult {
        PropertyFace &f = *PropertyFace::self(p);
        if (flags & 1) {
            std::vector<unsigned char> record;
            XRTResult r = encodeParsed(*f.prop, f.version, record);
            if (r != XRT_SUCCESS) return r;
            if (record.size() > UINT32_MAX) return XRT_EBADRECORD;
            if (needed) *needed = static_cast<uint32_t>(record.size());
            if (!buf) return size == 0 ? XRT_SUCCESS : XRT_EBUFFERTOOSMALL;
            if (size < record.size()) return XRT_EBUFFERTOOSMALL;
            // Pointers inside the record are relative to its start until it lands in the buffer.
            std::memcpy(buf, record.data(), record.size());
            relocateParsed(f.prop->id, buf);
            return XRT_SUCCESS;
        }
        std::string v = plainValue(*f.prop);
        return copyOut(v.data(), v.size(), buf, size, needed, true);
    });
}

// The last argument is ignored. With parsed set, decodeParsed decodes the value for the ID;
// otherwise it is read as text up to size bytes or the first NUL, so "ABC\0x" with size 5 stores
// "ABC". Every check runs before the property changes, so a failure leaves it untouched. On
// success all parameters are dropped but the group is kept.
XRTResult propInit(IvProperty *p, uint32_t id, const char *name, XRTBool parsed, const void *value, uint32_t size,
                   uint32_t) {
    return guarded([&]() -> XRTResult {
        PropertyFace &f = *PropertyFace::self(p);
        std::string n;
        if (id == XRTVPROPERTY_EXTENSION) {
            if (!name || !*name) return XRT_EBADPARM;
            n = upper(name);
        } else {
            const PropertyInfo *info = propertyInfo(id);
            if (!info) return XRT_EBADPARM;
            n = info->name;
        }
        if (!value && size) return XRT_EBADPARM;
        std::string text;
        if (parsed) {
            XRTResult r = decodeParsed(id, value, size, text);
            if (r != XRT_SUCCESS) return r;
        } else if (value) {
            const char *v = static_cast<const char *>(value);
            text.assign(v, strnlen(v, size));
        }
        Property &prop = *f.prop;
        prop.id = id;
        prop.name = n;
        prop.parms.clear();
        prop.value = std::move(text);
        return XRT_SUCCESS;
    });
}

// Parameter ID 0 counts every parameter, and any other ID counts only matches. propGetParmAt uses
// the same filter, so counts and indexes agree.
XRTResult propGetParmCount(IvProperty *p, uint32_t parmId, uint32_t *count) {
    if (!count) return XRT_EBADPARM;
    const Property &prop = *PropertyFace::self(p)->prop;
    uint32_t n = 0;
    for (const auto &m : prop.parms) {
        if (parmId == 0 || m->id == parmId) ++n;
    }
    *count = n;
    return XRT_SUCCESS;
}

// The index counts only parameters that pass the filter: among TYPE, ENCODING, TYPE with parmId
// TYPE, index 1 is the second TYPE. The new face shares the parm, so an edit through it changes
// this property.
XRTResult propGetParmAt(IvProperty *p, uint32_t parmId, uint32_t index, IvParm **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    const Property &prop = *PropertyFace::self(p)->prop;
    uint32_t n = 0;
    for (const auto &m : prop.parms) {
        if (parmId != 0 && m->id != parmId) continue;
        if (n++ == index) {
            *out = newParmFace(m);
            return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
        }
    }
    return XRT_VOBJ_ENOSUCH;
}

// The vtable check ensures parm was made by this component before it is treated as a ParmFace. The
// parm is shared, not copied, so later changes through the added face show in the property.
XRTResult propAddParm(IvProperty *p, IvParm *parm) {
    if (!parm || parm->pvt != &kParmTable) return XRT_EBADPARM;
    return guarded([&]() -> XRTResult {
        Property &prop = *PropertyFace::self(p)->prop;
        const auto &m = ParmFace::self(parm)->parm;
        if (m->id == 0) return XRT_EBADPARM; // never initialised
        // The document parser's own limit also caps parameters added by hand.
        if (prop.parms.size() >= DocumentParser::kMaxParmsPerProperty) return XRT_EFAILED;
        prop.parms.push_back(m);
        return XRT_SUCCESS;
    });
}

// Through present, structuredField says whether the index exists, which separates a missing field
// (XRT_VOBJ_ENOSUCH) from an empty one (an empty string).
XRTResult propGetField(IvProperty *p, uint32_t index, char *buf, uint32_t size, uint32_t *needed) {
    return guarded([&]() -> XRTResult {
        bool present = false;
        std::string field = structuredField(PropertyFace::self(p)->prop->value, index, &present);
        if (!present) return XRT_VOBJ_ENOSUCH;
        return copyText(field, buf, size, needed);
    });
}

// A null group clears the group.
XRTResult propSetGroup(IvProperty *p, const char *group) {
    return guarded([&]() -> XRTResult {
        PropertyFace::self(p)->prop->group = group ? group : "";
        return XRT_SUCCESS;
    });
}

const IvPropertyVtbl kPropertyTable = {PropertyFace::addRef, PropertyFace::release, propQuery,   propGetId,
                                       propGetName,          propGetGroup,          propParse,   propInit,
                                       propGetParmCount,     propGetParmAt,         propAddParm, propGetField,
                                       propSetGroup};

// ---- IvObject -----------------------------------------------------------------------------------

struct ObjectFace : Counted<ObjectFace, IvObject> {
    IvObject face;
    uint32_t references = 1;
    // Shared with the parser's document or with a parent's component list, so faces over the same
    // object see each other's changes.
    std::shared_ptr<Object> obj;
};

extern const IvObjectVtbl kObjectTable;

IvObject *newObjectFace(std::shared_ptr<Object> obj) {
    auto *f = new (std::nothrow) ObjectFace;
    if (!f) return nullptr;
    f->face.pvt = &kObjectTable;
    f->obj = std::move(obj);
    return &f->face;
}

XRTResult objQuery(IvObject *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_VOBJECT || iid == XRTIID_BASE) {
        ObjectFace::addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

XRTResult objGetType(IvObject *p, uint32_t *type) {
    if (!type) return XRT_EBADPARM;
    *type = ObjectFace::self(p)->obj->type;
    return XRT_SUCCESS;
}

XRTResult objGetName(IvObject *p, char *buf, uint32_t size, uint32_t *needed) {
    return copyText(ObjectFace::self(p)->obj->name, buf, size, needed);
}

XRTResult objGetVersion(IvObject *p, uint32_t *version) {
    if (!version) return XRT_EBADPARM;
    *version = ObjectFace::self(p)->obj->version;
    return XRT_SUCCESS;
}

// Applies the version to o and its descendants, but does not descend into nested vCards, which
// keep their own version. Recursion ends at depth 65: that level still takes the version, and
// deeper levels keep theirs.
void setVersionDeep(Object &o, uint32_t version, size_t depth) {
    o.version = version;
    if (depth > 64) return;
    for (auto &c : o.components) {
        if (c->type != XRTCLSID_VCARD) setVersionDeep(*c, version, depth + 1);
    }
}

// A version is accepted only if versionText knows it and it matches the object's family: versions
// from XRTVVERSION_VCARD_21 up for vCards, lower ones for everything else. The whole subtree takes
// the version. A vCard or vCalendar then gets it written into its first VERSION property, or into
// a new one inserted at the front when it has none.
XRTResult objSetVersion(IvObject *p, uint32_t version) {
    return guarded([&]() -> XRTResult {
        Object &o = *ObjectFace::self(p)->obj;
        const char *text = versionText(version);
        if (!text) return XRT_EBADPARM;
        bool card = o.type == XRTCLSID_VCARD;
        bool cardVersion = version >= XRTVVERSION_VCARD_21;
        if (card != cardVersion) return XRT_EBADPARM;
        setVersionDeep(o, version, 0);
        if (o.type == XRTCLSID_VCARD || o.type == XRTCLSID_VCALENDAR) {
            for (auto &prop : o.properties) {
                if (prop->id == XRTVPROPERTY_VERSION) {
                    prop->value = text;
                    return XRT_SUCCESS;
                }
            }
            auto prop = std::make_shared<Property>();
            prop->id = XRTVPROPERTY_VERSION;
            prop->name = "VERSION";
            prop->value = text;
            o.properties.insert(o.properties.begin(), std::move(prop));
        }
        return XRT_SUCCESS;
    });
}

// Property ID 0 counts all properties.
XRTResult objGetPropertyCount(IvObject *p, uint32_t propId, uint32_t *count) {
    if (!count) return XRT_EBADPARM;
    const Object &o = *ObjectFace::self(p)->obj;
    uint32_t n = 0;
    for (const auto &prop : o.properties) {
        if (propId == 0 || prop->id == propId) ++n;
    }
    *count = n;
    return XRT_SUCCESS;
}

// The index counts only matching properties. The face records the object's version as it stands at
// this call, so a later objSetVersion does not reach faces already handed out.
XRTResult objGetPropertyAt(IvObject *p, uint32_t propId, uint32_t index, IvProperty **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    const Object &o = *ObjectFace::self(p)->obj;
    uint32_t n = 0;
    for (const auto &prop : o.properties) {
        if (propId != 0 && prop->id != propId) continue;
        if (n++ == index) {
            *out = newPropertyFace(prop, o.version);
            return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
        }
    }
    return XRT_VOBJ_ENOSUCH;
}

// Refused: a property face from another implementation, one never initialised, the same Property
// object already in this object (the same ID alone is allowed), and any past the per-object limit.
// In an event, a second copy of a single-instance ID fails, and DTEND and DURATION exclude each
// other in either order. A VERSION property whose text versionFromText recognises also sets this
// object's version, but not its children's.
XRTResult objAddProperty(IvObject *p, IvProperty *prop) {
    if (!prop || prop->pvt != &kPropertyTable) return XRT_EBADPARM;
    return guarded([&]() -> XRTResult {
        Object &o = *ObjectFace::self(p)->obj;
        const auto &added = PropertyFace::self(prop)->prop;
        if (added->id == 0) return XRT_EBADPARM; // never initialised
        if (std::find(o.properties.begin(), o.properties.end(), added) != o.properties.end()) return XRT_EBADPARM;
        if (o.properties.size() >= DocumentParser::kMaxPropertiesPerObject) return XRT_EFAILED;
        if (o.type == XRTCLSID_VEVENT) {
            for (const auto &have : o.properties) {
                if (have->id == added->id && isSingleInstanceInEvent(added->id)) return XRT_EFAILED;
                if ((have->id == XRTVPROPERTY_DTEND && added->id == XRTVPROPERTY_DURATION) ||
                    (have->id == XRTVPROPERTY_DURATION && added->id == XRTVPROPERTY_DTEND))
                    return XRT_EFAILED;
            }
        }
        o.properties.push_back(added);
        if (added->id == XRTVPROPERTY_VERSION) {
            uint32_t v = versionFromText(o.type, added->value);
            if (v != XRTVVERSION_NONE) o.version = v;
        }
        return XRT_SUCCESS;
    });
}

// Matches by identity of the shared Property, so a different property with the same ID and value
// is not found. Finding and erasing shared pointers does not throw, so no guard is needed.
XRTResult objRemoveProperty(IvObject *p, IvProperty *prop) {
    if (!prop || prop->pvt != &kPropertyTable) return XRT_EBADPARM;
    Object &o = *ObjectFace::self(p)->obj;
    const auto &removed = PropertyFace::self(prop)->prop;
    auto it = std::find(o.properties.begin(), o.properties.end(), removed);
    if (it == o.properties.end()) return XRT_VOBJ_ENOSUCH;
    o.properties.erase(it);
    return XRT_SUCCESS;
}

// Type 0 counts all child components.
XRTResult objGetComponentCount(IvObject *p, uint32_t type, uint32_t *count) {
    if (!count) return XRT_EBADPARM;
    const Object &o = *ObjectFace::self(p)->obj;
    uint32_t n = 0;
    for (const auto &c : o.components) {
        if (type == 0 || c->type == type) ++n;
    }
    *count = n;
    return XRT_SUCCESS;
}

// Unlike objGetPropertyAt, this function takes the index before the type filter. Type 0 indexes
// all children.
XRTResult objGetComponentAt(IvObject *p, uint32_t index, uint32_t type, IvObject **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    const Object &o = *ObjectFace::self(p)->obj;
    uint32_t n = 0;
    for (const auto &c : o.components) {
        if (type != 0 && c->type != type) continue;
        if (n++ == index) {
            *out = newObjectFace(c);
            return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
        }
    }
    return XRT_VOBJ_ENOSUCH;
}

// Searches o's subtree for target by address.
bool contains(const Object &o, const Object *target, size_t depth) {
    if (&o == target) return true;
    if (depth > 64) return true; // too deep to tell: refuse
    for (const auto &c : o.components) {
        if (contains(*c, target, depth + 1)) return true;
    }
    return false;
}

// The child is shared, not copied, so changes through either face show in both places. A child
// with no version takes the parent's version, unless the child is a vCard.
XRTResult objAddComponent(IvObject *p, IvObject *component) {
    if (!component || component->pvt != &kObjectTable) return XRT_EBADPARM;
    return guarded([&]() -> XRTResult {
        Object &o = *ObjectFace::self(p)->obj;
        const auto &added = ObjectFace::self(component)->obj;
        // No object may contain itself: the tree must stay a tree.
        if (contains(*added, &o, 0)) return XRT_EBADPARM;
        if (o.components.size() >= DocumentParser::kMaxPropertiesPerObject) return XRT_EFAILED;
        if (added->version == XRTVVERSION_NONE && added->type != XRTCLSID_VCARD) added->version = o.version;
        o.components.push_back(added);
        return XRT_SUCCESS;
    });
}

// Matches by the shared object's identity. The removed child stays alive while any face or other
// parent still holds it.
XRTResult objRemoveComponent(IvObject *p, IvObject *component) {
    if (!component || component->pvt != &kObjectTable) return XRT_EBADPARM;
    Object &o = *ObjectFace::self(p)->obj;
    auto it = std::find(o.components.begin(), o.components.end(), ObjectFace::self(component)->obj);
    if (it == o.components.end()) return XRT_VOBJ_ENOSUCH;
    o.components.erase(it);
    return XRT_SUCCESS;
}

// Initialised by position, so the order must follow the members of IvObjectVtbl.
const IvObjectVtbl kObjectTable = {ObjectFace::addRef, ObjectFace::release, objQuery,          objGetType,
                                   objGetName,         objGetVersion,       objSetVersion,     objGetPropertyCount,
                                   objGetPropertyAt,   objAddProperty,      objRemoveProperty, objGetComponentCount,
                                   objGetComponentAt,  objAddComponent,     objRemoveComponent};

// ---- The parser: IObjectParser and IForceFeed on one object -------------------------------------

struct Parser : FacetedCounted<Parser> {
    // Sits at offset 0, so a pointer to face is also a pointer to the Parser, which
    // parserOf(IObjectParser*) relies on.
    IObjectParser face; // first: what the creator holds
    IForceFeed feedFace;
    // A single count serves the whole object, shared by both faces.
    uint32_t references = 1;
    DocumentParser document;

    // Maps an interface ID to the face that serves it, and returns null for any other ID.
    void *faceFor(XRTIid iid) {
        if (iid == XRTIID_OBJECTPARSER || iid == XRTIID_BASE) return &face;
        if (iid == XRTIID_FORCEFEED) return &feedFace;
        return nullptr;
    }
};

Parser *parserOf(IObjectParser *p) { return reinterpret_cast<Parser *>(p); }
// Steps back from feedFace to the start of the Parser by subtracting the member's offset.
Parser *parserOf(IForceFeed *p) {
    return reinterpret_cast<Parser *>(reinterpret_cast<char *>(p) - offsetof(Parser, feedFace));
}

// Both vtables route reference counting and queries to these same Parser-level functions, so a
// reference held through either face keeps the whole parser alive.
constexpr auto parserAddRef = &Parser::addRefObject;
constexpr auto parserRelease = &Parser::releaseObject;
constexpr auto parserQuery = &Parser::queryObject;

uint32_t opAddRef(IObjectParser *p) { return parserAddRef(parserOf(p)); }
uint32_t opRelease(IObjectParser *p) { return parserRelease(parserOf(p)); }
XRTResult opQuery(IObjectParser *p, XRTIid iid, void **out) { return parserQuery(parserOf(p), iid, out); }

// The returned face shares the document's object, so an edit through it changes the parsed result.
XRTResult opGetObject(IObjectParser *p, uint32_t index, IvObject **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    const auto &objects = parserOf(p)->document.objects();
    if (index >= objects.size()) return XRT_VOBJ_ENOSUCH;
    *out = newObjectFace(objects[index]);
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

XRTResult opGetObjectCount(IObjectParser *p, uint32_t *count) {
    if (!count) return XRT_EBADPARM;
    *count = static_cast<uint32_t>(parserOf(p)->document.objects().size());
    return XRT_SUCCESS;
}

// The parser argument is unused, so any object face from this component can be serialised, whether
// parsed or built with makeObject. writeObject produces the text, and copyText returns it
// NUL-terminated.
XRTResult opGetBuffer(IObjectParser *, IvObject *object, char *buf, uint32_t size, uint32_t *needed) {
    if (!object || object->pvt != &kObjectTable) return XRT_EBADPARM;
    return guarded(
        [&]() -> XRTResult { return copyText(writeObject(*ObjectFace::self(object)->obj), buf, size, needed); });
}

// The document is reset, fed the whole buffer and finished in one call. finish always runs, but a
// feed error is returned ahead of finish's result. Null data with length 0 parses an empty input.
XRTResult opParseBuffer(IObjectParser *p, const char *data, uint32_t length) {
    if (!data && length) return XRT_EBADPARM;
    return guarded([&]() -> XRTResult {
        DocumentParser &d = parserOf(p)->document;
        d.reset();
        XRTResult r = d.feed(std::string_view(data ? data : "", length));
        XRTResult end = d.finish();
        return r != XRT_SUCCESS ? r : end;
    });
}

const IObjectParserVtbl kParserTable = {opAddRef,         opRelease,   opQuery,      opGetObject,
                                        opGetObjectCount, opGetBuffer, opParseBuffer};

uint32_t ffAddRef(IForceFeed *p) { return parserAddRef(parserOf(p)); }
uint32_t ffRelease(IForceFeed *p) { return parserRelease(parserOf(p)); }
XRTResult ffQuery(IForceFeed *p, XRTIid iid, void **out) { return parserQuery(parserOf(p), iid, out); }

XRTResult ffReset(IForceFeed *p) {
    // Drops the document's state so that a new stream can start.
    parserOf(p)->document.reset();
    return XRT_SUCCESS;
}

// Each call adds bytes to the document in order, and a call with null data and length 0 ends the
// stream through finish. Nothing is reset between calls; ffReset or opParseBuffer does that.
XRTResult ffFeed(IForceFeed *p, const char *data, uint32_t length) {
    if (!data && length) return XRT_EBADPARM;
    return guarded([&]() -> XRTResult {
        DocumentParser &d = parserOf(p)->document;
        if (!data) return d.finish();
        return d.feed(std::string_view(data, length));
    });
}

const IForceFeedVtbl kFeedTable = {ffAddRef, ffRelease, ffQuery, ffReset, ffFeed};

// ---- Factories ----------------------------------------------------------------------------------

XRTResult makeParser(const ComponentContext &, void **out) {
    // The parser starts with one reference and is handed out through its IObjectParser face.
    // IForceFeed is reached by querying for it.
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *s = new (std::nothrow) Parser;
    if (!s) return XRT_ENOMEMORY;
    s->face.pvt = &kParserTable;
    s->feedFace.pvt = &kFeedTable;
    *out = &s->face;
    return XRT_SUCCESS;
}

// The registered class ID becomes the object's type and decides its BEGIN name. A type with no
// table name, such as the "other" class, is named "X-COMPONENT".
XRTResult makeObject(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    return guarded([&]() -> XRTResult {
        auto obj = std::make_shared<Object>();
        obj->type = ctx.clsId;
        const char *name = componentName(ctx.clsId);
        obj->name = name ? name : "X-COMPONENT";
        IvObject *face = newObjectFace(std::move(obj));
        if (!face) return XRT_ENOMEMORY;
        *out = face;
        return XRT_SUCCESS;
    });
}

// The property stays blank until propInit, and objAddProperty refuses it before then. Its face
// carries XRTVVERSION_NONE, and propParse passes that version when building a parsed record.
XRTResult makeProperty(const ComponentContext &, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    return guarded([&]() -> XRTResult {
        IvProperty *face = newPropertyFace(std::make_shared<Property>(), XRTVVERSION_NONE);
        if (!face) return XRT_ENOMEMORY;
        *out = face;
        return XRT_SUCCESS;
    });
}

XRTResult makeParm(const ComponentContext &, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    return guarded([&]() -> XRTResult {
        // The parm stays blank until parmInit, and propAddParm refuses it before then.
        IvParm *face = newParmFace(std::make_shared<Parm>());
        if (!face) return XRT_ENOMEMORY;
        *out = face;
        return XRT_SUCCESS;
    });
}

} // namespace

} // namespace moss::vobject

// Registers the parser, one factory entry per object class, and separate factories for properties
// and parameters. Every object class shares makeObject, which reads the class ID from its context.
MOSS_REGISTER_COMPONENT(XRTCLSID_OBJECTPARSER, "vobject-parser", moss::vobject::makeParser);
MOSS_REGISTER_COMPONENT(XRTCLSID_VCARD, "vobject-card", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VCALENDAR, "vobject-calendar", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VEVENT, "vobject-event", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VTODO, "vobject-todo", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VJOURNAL, "vobject-journal", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VTIMEZONE, "vobject-timezone", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VOTHER, "vobject-other", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VALARM, "vobject-alarm", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VFREEBUSY, "vobject-freebusy", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VDAYLIGHT, "vobject-daylight", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VSTANDARD, "vobject-standard", moss::vobject::makeObject);
MOSS_REGISTER_COMPONENT(XRTCLSID_VPROPERTY, "vobject-property", moss::vobject::makeProperty);
MOSS_REGISTER_COMPONENT(XRTCLSID_VPARM, "vobject-parm", moss::vobject::makeParm);
