/* vCard and vCalendar objects: the object parser (class XRTCLSID_OBJECTPARSER, 0x0105CCC6) with
 * its feeding interface IForceFeed, the parsed objects (IvObject), their properties (IvProperty)
 * and the properties' parameters (IvParm).
 *
 * Documents: vCard 2.1, 3.0 and 4.0; vCalendar 1.0 and iCalendar 2.0. A document may hold several
 * top-level objects (a file of cards); GetObject(index) hands out each of them. The property and
 * parameter IDs, the parsed value records and the text the writer produces are described in
 * platform/components/vobject/vobject-format.md.
 *
 * Ownership: every object handed out through an out pointer carries one reference for the caller
 * (objects, components, properties, parameters alike); the caller releases it. Adding a property,
 * parameter or component to a container makes the container hold its own reference.
 *
 * Texts: names and values are UTF-8 (8-bit charsets declared by CHARSET are converted on input,
 * and back on output). Out-text operations follow the platform pattern (buffer, capacity, out
 * needed): needed includes the terminator; a null buffer with a capacity of 0 answers 0 and the
 * size; a short capacity answers 38 with the size still reported.
 *
 * Results: 0 success, 1 refused (a rule of the object forbids the addition), 2 out of memory,
 * 14 bad argument, 17 malformed input, 38 buffer too small, 39 no such entry.
 */
#ifndef VOBJECT_IVOBJECT_H
#define VOBJECT_IVOBJECT_H

#include "xrt/XRTBase.h"

/* ---- Class and interface IDs ---------------------------------------------------------------- */

#define XRTCLSID_OBJECTPARSER 0x0105CCC6u /* the parser: IObjectParser, IForceFeed */
#define XRTIID_OBJECTPARSER   0x0105CCC6u
#define XRTIID_FORCEFEED      0x0101EB0Bu

/* Object types: class IDs to create each kind of object, and what IvObject GetType answers. */
#define XRTCLSID_VCARD     0x0102CA7Bu /* a card (BEGIN:VCARD) */
#define XRTCLSID_VCALENDAR 0x0102CA80u /* a calendar (BEGIN:VCALENDAR) */
#define XRTCLSID_VEVENT    0x0102CA81u
#define XRTCLSID_VTODO     0x0102CA82u
#define XRTCLSID_VJOURNAL  0x0105F4C0u
#define XRTCLSID_VTIMEZONE 0x0105F4C1u
#define XRTCLSID_VOTHER    0x0105F4C2u /* any other component (X- and unknown names keep theirs) */
#define XRTCLSID_VALARM    0x0105F4C3u
#define XRTCLSID_VFREEBUSY 0x0105F4C4u
#define XRTCLSID_VDAYLIGHT 0x0105F4C5u
#define XRTCLSID_VSTANDARD 0x0105F4C6u
#define XRTIID_VOBJECT     0x0102CA80u /* every object and component answers IvObject */

#define XRTCLSID_VPROPERTY 0x0102CA7Cu
#define XRTIID_VPROPERTY   0x0102CA7Cu
#define XRTCLSID_VPARM     0x0102CA7Du
#define XRTIID_VPARM       0x0102CA7Du

/* Result code for an index or ID that names nothing. */
#define XRT_VOBJ_ENOSUCH 39

/* Versions (IvObject GetVersion / SetVersion). */
enum {
    XRTVVERSION_NONE = 0,
    XRTVVERSION_VCAL_10 = 1, /* vCalendar 1.0 */
    XRTVVERSION_ICAL_20 = 2, /* iCalendar 2.0 */
    XRTVVERSION_VCARD_21 = 21,
    XRTVVERSION_VCARD_30 = 30,
    XRTVVERSION_VCARD_40 = 40
};

/* ---- Property IDs (value kinds in the format document) -------------------------------------- */
enum {
    XRTVPROPERTY_AALARM = 1,
    XRTVPROPERTY_ACTION = 2,
    XRTVPROPERTY_ADR = 3,
    XRTVPROPERTY_AGENT = 4,
    XRTVPROPERTY_ATTACH = 5,
    XRTVPROPERTY_ATTENDEE = 6,
    XRTVPROPERTY_CLASS = 7,
    XRTVPROPERTY_CATEGORIES = 8,
    XRTVPROPERTY_COMMENT = 9,
    XRTVPROPERTY_CREATED = 10,
    XRTVPROPERTY_DALARM = 11,
    XRTVPROPERTY_CONTACT = 12,
    XRTVPROPERTY_DCREATED = 13,
    XRTVPROPERTY_COMPLETED = 14,
    XRTVPROPERTY_DESCRIPTION = 15,
    XRTVPROPERTY_DTEND = 16,
    XRTVPROPERTY_DTSTART = 17,
    XRTVPROPERTY_DTSTAMP = 18,
    XRTVPROPERTY_DUE = 19,
    XRTVPROPERTY_DURATION = 20,
    XRTVPROPERTY_EXDATE = 21,
    XRTVPROPERTY_EXRULE = 22,
    XRTVPROPERTY_EXTENSION = 23, /* X- and unknown properties: the property carries its own name */
    XRTVPROPERTY_FREEBUSY = 24,
    XRTVPROPERTY_GEO = 25,
    XRTVPROPERTY_LAST_MODIFIED = 26,
    XRTVPROPERTY_LOCATION = 27,
    XRTVPROPERTY_MALARM = 28,
    XRTVPROPERTY_METHOD = 29,
    XRTVPROPERTY_ORGANIZER = 30,
    XRTVPROPERTY_PALARM = 31,
    XRTVPROPERTY_PERCENT_COMPLETE = 32,
    XRTVPROPERTY_PRIORITY = 33,
    XRTVPROPERTY_PRODID = 34,
    XRTVPROPERTY_RDATE = 35,
    XRTVPROPERTY_RECURRENCE_ID = 36,
    XRTVPROPERTY_RELATED_TO = 37,
    XRTVPROPERTY_REPEAT = 38,
    XRTVPROPERTY_REQUEST_STATUS = 39,
    XRTVPROPERTY_RNUM = 40,
    XRTVPROPERTY_RRULE = 41,
    XRTVPROPERTY_RESOURCES = 42,
    XRTVPROPERTY_SEQUENCE = 43,
    XRTVPROPERTY_TZNAME = 44,
    XRTVPROPERTY_STATUS = 45,
    XRTVPROPERTY_SUMMARY = 46,
    XRTVPROPERTY_TZ = 47,
    XRTVPROPERTY_TRANSP = 48,
    XRTVPROPERTY_REV = 49,
    XRTVPROPERTY_TZID = 50,
    XRTVPROPERTY_TZURL = 51,
    XRTVPROPERTY_TZOFFSETFROM = 52,
    XRTVPROPERTY_TZOFFSETTO = 53,
    XRTVPROPERTY_CALSCALE = 54,
    XRTVPROPERTY_UID = 55,
    XRTVPROPERTY_URL = 56,
    XRTVPROPERTY_VERSION = 57,
    XRTVPROPERTY_RECUR = 58,
    XRTVPROPERTY_FN = 59,
    XRTVPROPERTY_EMAIL = 60,
    XRTVPROPERTY_KEY = 61,
    XRTVPROPERTY_LABEL = 62,
    XRTVPROPERTY_NICKNAME = 63,
    XRTVPROPERTY_TEL = 64,
    XRTVPROPERTY_MAILER = 65,
    XRTVPROPERTY_PHOTO = 66,
    XRTVPROPERTY_NOTE = 67,
    XRTVPROPERTY_N = 68,
    XRTVPROPERTY_ORG = 69,
    XRTVPROPERTY_ROLE = 70,
    XRTVPROPERTY_SORT_STRING = 71,
    XRTVPROPERTY_SOUND = 72,
    XRTVPROPERTY_BDAY = 73,
    XRTVPROPERTY_TITLE = 74,
    XRTVPROPERTY_LOGO = 75,
    XRTVPROPERTY_GENDER = 76,
    XRTVPROPERTY_KIND = 77,
    XRTVPROPERTY_IMPP = 78,
    XRTVPROPERTY_LAST = 78
};

/* ---- Parameter IDs --------------------------------------------------------------------------- */
enum {
    XRTVPARM_TYPE = 1,
    XRTVPARM_VALUE = 2,
    XRTVPARM_ENCODING = 3,
    XRTVPARM_CHARSET = 4,
    XRTVPARM_LANGUAGE = 5,
    XRTVPARM_TZID = 6,
    XRTVPARM_ALTREP = 7,
    XRTVPARM_CN = 8,
    XRTVPARM_CUTYPE = 9,
    XRTVPARM_EXTENSION = 10, /* X- and unknown parameters: the parameter carries its own name */
    XRTVPARM_DELEGATED_FROM = 11,
    XRTVPARM_DELEGATED_TO = 12,
    XRTVPARM_DIR = 13,
    XRTVPARM_FMTTYPE = 14,
    XRTVPARM_FBTYPE = 15,
    XRTVPARM_MEMBER = 16,
    XRTVPARM_PARTSTAT = 17,
    XRTVPARM_RANGE = 18,
    XRTVPARM_RELATED = 19,
    XRTVPARM_RELTYPE = 20,
    XRTVPARM_ROLE = 21,
    XRTVPARM_RSVP = 22,
    XRTVPARM_SENT_BY = 23,
    XRTVPARM_PREF = 24,
    XRTVPARM_STATUS = 25,
    XRTVPARM_EXPECT = 26,
    XRTVPARM_LAST = 26
};

/* ---- Parsed value records (IvProperty Parse with flag 1, Init with parsed 1) ----------------
 * A parsed value is one self-contained block: the record first, then whatever its pointers point
 * at, all inside the block. Init with parsed 1 accepts only pointers into the block it is given. */

/* Date or date-time (32 bytes). */
typedef struct XRTVDateTime {
    uint32_t form;     /* 1 floating local time, 2 UTC, 3 date only, 4 partial date; never 0 */
    uint8_t hasTime;   /* 1 when hour/minute/second are given */
    uint8_t isUtc;     /* 1 for a trailing Z */
    uint8_t hasOffset; /* 1 when utcOffset is given in the value itself */
    uint8_t filler;
    int32_t utcOffset;                                        /* seconds east of UTC, when hasOffset */
    uint32_t reserved;                                        /* 0 */
    uint16_t year, month, day, hour, minute, second, weekday; /* weekday 1 Sunday .. 7, 0 unknown */
    uint16_t filler2;
} XRTVDateTime;

/* Duration: seven 16-bit fields. */
typedef struct XRTVDuration {
    uint16_t negative, weeks, days, hours, minutes, seconds;
    uint16_t valid; /* 1 */
} XRTVDuration;

/* Recurrence rule. Lists are zero-ended arrays of 32-bit elements, each element the value plus
 * XRTVRECUR_BIAS (so that 0 and negative values can be listed); a null pointer is an empty list. */
#define XRTVRECUR_BIAS 0x10000
enum {
    XRTVRECUR_BYSECOND,
    XRTVRECUR_BYMINUTE,
    XRTVRECUR_BYHOUR,
    XRTVRECUR_BYDAY,
    XRTVRECUR_BYMONTHDAY,
    XRTVRECUR_BYYEARDAY,
    XRTVRECUR_BYWEEKNO,
    XRTVRECUR_BYMONTH,
    XRTVRECUR_BYSETPOS,
    XRTVRECUR_LISTS = 14
};
typedef struct XRTVRecurrence {
    uint32_t frequency; /* 1 secondly .. 7 yearly (as the iCalendar names go up), 0 none */
    uint32_t interval;
    uint32_t count;    /* 0: no count */
    uint8_t weekStart; /* 1 Sunday .. 7 Saturday, 0 unset */
    uint8_t filler[3];
    uint32_t untilDate;               /* yyyymmdd, 0 when no end date */
    uint32_t untilTime;               /* hhmmss */
    uint32_t untilForm;               /* XRTVDateTime form of the end, 0 when none */
    uint32_t syntax;                  /* 1 vCalendar 1.0 rule syntax, 2 iCalendar */
    uint32_t notCompared;             /* 0 */
    uint32_t *lists[XRTVRECUR_LISTS]; /* BYDAY elements: position * 8 + weekday (1 Sunday .. 7) */
} XRTVRecurrence;

/* Geographic position. */
typedef struct XRTVGeo {
    double latitude, longitude;
} XRTVGeo;

/* vCalendar 1.0 alarm: the kind (1 audio, 2 display, 3 mail, 4 procedure) and its ';' fields:
 * run time, snooze time, repeat count, then the rest (content, note). Missing fields are "". */
typedef struct XRTVAlarm {
    uint32_t kind;
    uint32_t fieldCount;
    char *fields[5];
} XRTVAlarm;

/* Typed contact value: kind 1 text, 14 URI (text holds it), 2 inline binary (value = byte count,
 * text = the base64 text); value otherwise holds the TYPE flags below. */
enum { XRTVKIND_TEXT = 1, XRTVKIND_BINARY = 2, XRTVKIND_URI = 14 };
typedef struct XRTVTypedValue {
    uint32_t kind;
    int32_t value;
    char *text;
} XRTVTypedValue;

/* ---- IvParm ---------------------------------------------------------------------------------- */
typedef struct IvParm IvParm;
typedef struct IvParmVtbl {
    XRT_BASE_OPS(IvParm);
    XRTResult (*GetId)(IvParm *self, uint32_t *id);
    /* The parameter's name in capitals ("TYPE", "X-FOO"). */
    XRTResult (*GetName)(IvParm *self, char *buf, uint32_t size, uint32_t *needed);
    XRTResult (*GetValueCount)(IvParm *self, uint32_t *count);
    /* Value `index`. With parsed non-zero and outPtr given, *outPtr points at the value text held
     * by the parameter (valid while it lives) and needed is its size; otherwise the text is copied
     * into buf. */
    XRTResult (*GetValueAt)(IvParm *self, XRTBool parsed, uint32_t index, const void **outPtr, void *buf, uint32_t size,
                            uint32_t *needed);
    /* Sets ID, name (needed for XRTVPARM_EXTENSION, else may be null) and the first value (text
     * from valuePtr, else from valueBuf; both null: no value). Earlier values are dropped. */
    XRTResult (*Init)(IvParm *self, uint32_t id, const char *name, const void *valuePtr, const void *valueBuf);
    XRTResult (*AddValue)(IvParm *self, const void *valuePtr, const void *valueBuf);
} IvParmVtbl;
struct IvParm {
    const IvParmVtbl *pvt;
};

/* ---- IvProperty ------------------------------------------------------------------------------ */
typedef struct IvProperty IvProperty;
typedef struct IvPropertyVtbl {
    XRT_BASE_OPS(IvProperty);
    XRTResult (*GetId)(IvProperty *self, uint32_t *id);
    /* The name in capitals ("DTSTART", "X-MY-PROP"). */
    XRTResult (*GetName)(IvProperty *self, char *buf, uint32_t size, uint32_t *needed);
    /* The group before the name ("item1" of "item1.TEL"), "" when none. */
    XRTResult (*GetGroup)(IvProperty *self, char *buf, uint32_t size, uint32_t *needed);
    /* flags 1: the parsed value record of the property's ID (17 when the value does not read as
     * its kind); flags 0: the value's bytes with transfer encodings undone (base64 decoded, quoted
     * printable decoded and converted to UTF-8), escapes as written, zero-terminated. */
    XRTResult (*Parse)(IvProperty *self, uint32_t flags, void *buf, uint32_t size, uint32_t *needed);
    /* Sets ID, name (needed for XRTVPROPERTY_EXTENSION, else may be null: the ID's name) and the
     * value: a parsed record of `size` bytes (parsed 1) or `size` bytes of value text (parsed 0;
     * the text need not read as the ID's kind). flags 0. Parameters are dropped. */
    XRTResult (*Init)(IvProperty *self, uint32_t id, const char *name, XRTBool parsed, const void *value, uint32_t size,
                      uint32_t flags);
    /* Parameters with the given ID, or all with 0. */
    XRTResult (*GetParmCount)(IvProperty *self, uint32_t parmId, uint32_t *count);
    XRTResult (*GetParmAt)(IvProperty *self, uint32_t parmId, uint32_t index, IvParm **out);
    XRTResult (*AddParm)(IvProperty *self, IvParm *parm);
    /* Field `index` of a structured value (';'-separated, as in N and ADR), escapes undone. */
    XRTResult (*GetField)(IvProperty *self, uint32_t index, char *buf, uint32_t size, uint32_t *needed);
    XRTResult (*SetGroup)(IvProperty *self, const char *group);
} IvPropertyVtbl;
struct IvProperty {
    const IvPropertyVtbl *pvt;
};

/* ---- IvObject: a card, a calendar or a calendar's component ---------------------------------- */
typedef struct IvObject IvObject;
typedef struct IvObjectVtbl {
    XRT_BASE_OPS(IvObject);
    /* The object's class ID (XRTCLSID_VCARD, XRTCLSID_VCALENDAR, XRTCLSID_VEVENT, ...). */
    XRTResult (*GetType)(IvObject *self, uint32_t *type);
    /* The name after BEGIN: ("VCARD", "VEVENT", "X-THING"). */
    XRTResult (*GetName)(IvObject *self, char *buf, uint32_t size, uint32_t *needed);
    XRTResult (*GetVersion)(IvObject *self, uint32_t *version);
    /* Sets the version the object is written in; a VERSION property is added or updated. */
    XRTResult (*SetVersion)(IvObject *self, uint32_t version);
    /* Properties with the given ID, or all with 0, in the order they were added. */
    XRTResult (*GetPropertyCount)(IvObject *self, uint32_t propId, uint32_t *count);
    XRTResult (*GetPropertyAt)(IvObject *self, uint32_t propId, uint32_t index, IvProperty **out);
    /* 0 when added. An event refuses (1) a second instance of a single-instance property and
     * DTEND together with DURATION. */
    XRTResult (*AddProperty)(IvObject *self, IvProperty *prop);
    XRTResult (*RemoveProperty)(IvObject *self, IvProperty *prop);
    /* Components of the given type, or all with 0. */
    XRTResult (*GetComponentCount)(IvObject *self, uint32_t type, uint32_t *count);
    XRTResult (*GetComponentAt)(IvObject *self, uint32_t index, uint32_t type, IvObject **out);
    XRTResult (*AddComponent)(IvObject *self, IvObject *component);
    XRTResult (*RemoveComponent)(IvObject *self, IvObject *component);
} IvObjectVtbl;
struct IvObject {
    const IvObjectVtbl *pvt;
};

/* ---- IForceFeed: a document fed in pieces ----------------------------------------------------- */
typedef struct IForceFeed IForceFeed;
typedef struct IForceFeedVtbl {
    XRT_BASE_OPS(IForceFeed);
    /* Drops what was fed and the objects parsed: ready for a new document. */
    XRTResult (*Reset)(IForceFeed *self);
    /* Feeds the next piece (any size, even one byte); (null, 0) ends the document. 0 on success;
     * 17 when the document is malformed (the objects completed so far stay available), 2 when it
     * is larger than the parser takes. */
    XRTResult (*Feed)(IForceFeed *self, const char *data, uint32_t length);
} IForceFeedVtbl;
struct IForceFeed {
    const IForceFeedVtbl *pvt;
};

/* ---- IObjectParser --------------------------------------------------------------------------- */
typedef struct IObjectParser IObjectParser;
typedef struct IObjectParserVtbl {
    XRT_BASE_OPS(IObjectParser);
    /* Top-level object `index` of the document fed last (0 the first); 39 when there is none. */
    XRTResult (*GetObject)(IObjectParser *self, uint32_t index, IvObject **out);
    XRTResult (*GetObjectCount)(IObjectParser *self, uint32_t *count);
    /* Writes the object as text (zero-terminated, CRLF line ends). A null buf answers 0 and the
     * size; a short one 38 and the size. */
    XRTResult (*GetBuffer)(IObjectParser *self, IvObject *object, char *buf, uint32_t size, uint32_t *needed);
    /* Reset, feed the whole text, end the document: the results of Feed. */
    XRTResult (*ParseBuffer)(IObjectParser *self, const char *data, uint32_t length);
} IObjectParserVtbl;
struct IObjectParser {
    const IObjectParserVtbl *pvt;
};

#define IOBJECTPARSER_AddRef(p)                  ((p)->pvt->AddRef(p))
#define IOBJECTPARSER_Release(p)                 ((p)->pvt->Release(p))
#define IOBJECTPARSER_QueryInterface(p, i, o)    ((p)->pvt->QueryInterface((p), (i), (o)))
#define IOBJECTPARSER_GetObject(p, i, o)         ((p)->pvt->GetObject((p), (i), (o)))
#define IOBJECTPARSER_GetObjectCount(p, o)       ((p)->pvt->GetObjectCount((p), (o)))
#define IOBJECTPARSER_GetBuffer(p, obj, b, n, o) ((p)->pvt->GetBuffer((p), (obj), (b), (n), (o)))
#define IOBJECTPARSER_ParseBuffer(p, d, n)       ((p)->pvt->ParseBuffer((p), (d), (n)))

#define IFORCEFEED_AddRef(p)     ((p)->pvt->AddRef(p))
#define IFORCEFEED_Release(p)    ((p)->pvt->Release(p))
#define IFORCEFEED_Reset(p)      ((p)->pvt->Reset(p))
#define IFORCEFEED_Feed(p, d, n) ((p)->pvt->Feed((p), (d), (n)))

#define IVOBJECT_AddRef(p)                  ((p)->pvt->AddRef(p))
#define IVOBJECT_Release(p)                 ((p)->pvt->Release(p))
#define IVOBJECT_GetType(p, o)              ((p)->pvt->GetType((p), (o)))
#define IVOBJECT_GetName(p, b, n, o)        ((p)->pvt->GetName((p), (b), (n), (o)))
#define IVOBJECT_GetVersion(p, o)           ((p)->pvt->GetVersion((p), (o)))
#define IVOBJECT_SetVersion(p, v)           ((p)->pvt->SetVersion((p), (v)))
#define IVOBJECT_GetPropertyCount(p, id, o) ((p)->pvt->GetPropertyCount((p), (id), (o)))
#define IVOBJECT_GetPropertyAt(p, id, i, o) ((p)->pvt->GetPropertyAt((p), (id), (i), (o)))
#define IVOBJECT_AddProperty(p, prop)       ((p)->pvt->AddProperty((p), (prop)))
#define IVOBJECT_RemoveProperty(p, prop)    ((p)->pvt->RemoveProperty((p), (prop)))
#define IVOBJECT_GetComponentCount(p, t, o) ((p)->pvt->GetComponentCount((p), (t), (o)))
#define IVOBJECT_GetComponentAt(p, i, t, o) ((p)->pvt->GetComponentAt((p), (i), (t), (o)))
#define IVOBJECT_AddComponent(p, c)         ((p)->pvt->AddComponent((p), (c)))
#define IVOBJECT_RemoveComponent(p, c)      ((p)->pvt->RemoveComponent((p), (c)))

#define IVPROPERTY_AddRef(p)                          ((p)->pvt->AddRef(p))
#define IVPROPERTY_Release(p)                         ((p)->pvt->Release(p))
#define IVPROPERTY_GetId(p, o)                        ((p)->pvt->GetId((p), (o)))
#define IVPROPERTY_GetName(p, b, n, o)                ((p)->pvt->GetName((p), (b), (n), (o)))
#define IVPROPERTY_GetGroup(p, b, n, o)               ((p)->pvt->GetGroup((p), (b), (n), (o)))
#define IVPROPERTY_Parse(p, f, b, n, o)               ((p)->pvt->Parse((p), (f), (b), (n), (o)))
#define IVPROPERTY_Init(p, id, name, parsed, v, n, f) ((p)->pvt->Init((p), (id), (name), (parsed), (v), (n), (f)))
#define IVPROPERTY_GetParmCount(p, id, o)             ((p)->pvt->GetParmCount((p), (id), (o)))
#define IVPROPERTY_GetParmAt(p, id, i, o)             ((p)->pvt->GetParmAt((p), (id), (i), (o)))
#define IVPROPERTY_AddParm(p, m)                      ((p)->pvt->AddParm((p), (m)))
#define IVPROPERTY_GetField(p, i, b, n, o)            ((p)->pvt->GetField((p), (i), (b), (n), (o)))
#define IVPROPERTY_SetGroup(p, g)                     ((p)->pvt->SetGroup((p), (g)))

#define IVPARM_AddRef(p)                              ((p)->pvt->AddRef(p))
#define IVPARM_Release(p)                             ((p)->pvt->Release(p))
#define IVPARM_GetId(p, o)                            ((p)->pvt->GetId((p), (o)))
#define IVPARM_GetName(p, b, n, o)                    ((p)->pvt->GetName((p), (b), (n), (o)))
#define IVPARM_GetValueCount(p, o)                    ((p)->pvt->GetValueCount((p), (o)))
#define IVPARM_GetValueAt(p, parsed, i, ptr, b, n, o) ((p)->pvt->GetValueAt((p), (parsed), (i), (ptr), (b), (n), (o)))
#define IVPARM_Init(p, id, name, ptr, buf)            ((p)->pvt->Init((p), (id), (name), (ptr), (buf)))
#define IVPARM_AddValue(p, ptr, buf)                  ((p)->pvt->AddValue((p), (ptr), (buf)))

#endif
