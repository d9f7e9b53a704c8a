/* The vObject parser suite ("VObjectParser"), the test module of elkvobjecttests. One case per
 * data file found on the device at start, plus "ExceptionalProperties":
 *   - "PropertyTest" (files in vobjectparser/vproperty): every property of the parsed object,
 *     rebuilt as a fresh property from its parsed value and cloned parameters, equals its source;
 *   - "PropertyParseGetBufferTest_VCAL" / "_VCARD" (vobjectparser/vcal, vobjectparser/vcard): the
 *     parsed object written back to text and parsed again equals the first object;
 *   - "ExceptionalProperties": an event refuses a second instance of each single-instance
 *     property, and DTEND together with DURATION.
 * Every case logs its steps and ends itself with SetResult and IELKEXT_ResumeTest.
 *
 * This file also fixes the deliverable's identity for the ELK framework. */
#include "ELKExt.h"
#include "ELKVObjectTests.h"
#include "XRTElkFactory.h"
#include "vobject/IvObject.h"
#include "xrt/IFileMgr.h"
#include "xrt/IModInfo.h"
#include "xrt/XRT.h"

namespace {

// Builds a test list from the data files found under three device directories, then runs each
// listed case against a shared parser, file manager and IForceFeed held in one VObjectSuite.
// GetTestList must run first, because it creates those objects, fills one DataList per directory
// and stores the list that CaseStart reads. Each entry's user value carries a file index and a
// data kind. The case decodes it in CaseStart, finds its DataFile with Lookup, parses it with
// ParseFile and compares objects with the Equal helpers. Those helpers record the first failure in
// reason and the latest difference in detail, and CaseEnd turns both into the case's result before
// resuming the framework.
const char kModuleName[] = "VObjectParser";

// The kind goes above bit 16 of an entry's user value. A calendar file i gets 0x10000 + i and a
// card file 0x20000 + i. A property file keeps just i, because its kind is 0, and
// ExceptionalProperties also has user value 0.
enum { kKindProperty = 0, kKindCalendar = 1, kKindCard = 2 };
/* The file index travels in the low 16 bits of the user value, the data kind above them. */
const uint32_t kIndexMask = 0xFFFFu;
// The entry counter starts at 1 for ExceptionalProperties, so Discover stops when it reaches
// 0xFFFF. At most 0xFFFE data files are listed, which keeps list->count and every file's sequence
// within uint16_t.
const uint32_t kMaxEntries = 0xFFFFu; /* the test list counts its entries in 16 bits */

// The IDs used here are compared with the IDs the parser's properties and parameters report.
// kPropOwnName and kParmOwnName mark the items whose name is also read, compared and passed to
// Init. kPropUid is matched first in events, to-dos and journals. kPropDtend and kPropDuration are
// the pair that ExceptionalProperties adds together.
const uint32_t kPropDtend = 16;
const uint32_t kPropDuration = 20;
const uint32_t kPropOwnName = 23;
const uint32_t kPropUid = 55;
const uint32_t kParmOwnName = 10;

// One record per listed file. It is allocated as a single block, with the path text stored right
// after the struct, so one XRT_FREE in FreeList releases both.
typedef struct DataFile {
    struct DataFile *next;
    // The record's position in its directory's listing, counted from 0 and only over records that
    // were allocated. Lookup matches it against the low 16 bits of the running entry's user value.
    uint16_t sequence;
    int32_t kind;
    char *path;  /* the text follows the record in the same block */
    // ParseFile reads this only after the file fails to open, to explain the failure as a cut name
    // rather than a file error.
    uint8_t cut; /* the listing cut the path to fit its record: it names no file */
} DataFile;

// count is the number of records linked from head. FreeList leaves it as it is, and GetTestList
// zeroes it before listing again.
typedef struct DataList {
    DataFile *head;
    uint32_t count;
} DataList;

/* The suite object: the framework's fields, then the suite's own. */
typedef struct VObjectSuite {
    // This must stay the first member. Suite casts the framework's IELKExt pointer straight to
    // VObjectSuite, and ELKMod_CreateTestModule asks the framework for sizeof(VObjectSuite) bytes,
    // so the suite's own fields follow base in the same block.
    ELKExtObject base;
    // Only ExceptionalProperties sets this. At its end the value is copied into failed, which is
    // what CaseEnd reports.
    uint8_t exceptionalFailed;
    // The list GetTestList last returned. RunningEntry indexes it with the framework's 1-based
    // case number.
    ELKTestList *list;
    // parser, fileMgr and feed are created once in GetTestList, reused by every case and released
    // by FreeHeld. feed is the parser's IForceFeed interface, obtained through QueryInterface.
    IObjectParser *parser;
    IFileMgr *fileMgr;
    IForceFeed *feed;
    // The data file of the running case, or null. CaseEnd puts its path in front of the failure
    // reason, and ParseFile checks its cut flag.
    DataFile *current;
    DataList calendars;
    DataList cards;
    DataList properties;
    // CaseStart and CaseEnd clear this. Any failing step sets it, and CaseEnd turns it into the
    // case's result.
    uint8_t failed;
    // Scratch buffer where Discover builds the directory path it lists.
    char path[128];
    // Discover appends this after the directory name and a slash, and CaseStart passes it to
    // IELKLOG_Start as the log's text.
    char logField[64];
    /* Why the running case failed, the first reason found: the text of its result. */
    char reason[200];
    /* The last difference a comparison met, kept until a search finds its match: what the
     * reason quotes when the written-back copy is not equal. */
    char detail[160];
    /* The object's own copy of the framework's table, whose Release frees what the suite holds:
     * ELK may release a module it never aborted (one made only to read its test list). */
    IELKExtVtbl table;
    // The framework's own Release, saved in ELKMod_CreateTestModule before the copied table's
    // entry is replaced. SuiteRelease always ends by calling it.
    uint32_t (*frameworkRelease)(IELKExt *ext);
} VObjectSuite;

/* The first reason wins: later failures of the same case follow from it. */
#define BECAUSE(s, ...)                                                                                                \
    do {                                                                                                               \
        if (!(s)->reason[0]) {                                                                                         \
            H->snprintf((s)->reason, sizeof((s)->reason), __VA_ARGS__);                                                \
        }                                                                                                              \
    } while (0)
/* The deepest difference wins: an outer search that fails keeps what its last candidate showed. */
#define DIFFERENT(s, ...)                                                                                              \
    do {                                                                                                               \
        if (!(s)->detail[0]) {                                                                                         \
            H->snprintf((s)->detail, sizeof((s)->detail), __VA_ARGS__);                                                \
        }                                                                                                              \
    } while (0)

// BECAUSE and DIFFERENT already use H. Macros expand where they are used, and every use comes
// after this define, so the alias is in place by then.
#define H g_xrtHelpers

// The cast holds because base is the first member, and because the framework allocated the object
// with the suite's full size.
VObjectSuite *Suite(IELKExt *ext)
{
    return (VObjectSuite *)(void *)ext;
}

IELKLog *Log(VObjectSuite *s)
{
    return s->base.log;
}

/* ---- Data files ---------------------------------------------------------------------------- */

void FreeList(DataList *list)
{
    // Each record and its path text come from one allocation, so a single free per node releases
    // both. next is read before the free.
    DataFile *f = list->head;
    while (f) {
        DataFile *next = f->next;
        XRT_FREE(f);
        f = next;
    }
    // With the head cleared, a second FreeList on the same list, as happens when Abort is followed
    // by SuiteRelease, finds nothing to free.
    list->head = nullptr; /* the count stays */
}

// Linear search by sequence. A list has at most 0xFFFE records, and the search returns null when
// no record carries the index, for example a stale index after a new listing.
DataFile *Lookup(DataList *list, uint32_t sequence)
{
    for (DataFile *f = list->head; f; f = f->next) {
        if (f->sequence == sequence) {
            return f;
        }
    }
    return nullptr;
}

void Discover(VObjectSuite *s, const char *dir, int32_t kind, DataList *list, uint32_t *entries)
{
    // Example: the directory "fs:/~/vobjectparser/vcal" with logField "abc" is listed as
    // "fs:/~/vobjectparser/vcal/abc".
    H->snprintf(s->path, sizeof(s->path), "%s/%s", dir, s->logField);
    if (IFILEMGR_EnumInit(s->fileMgr, s->path, 0) != XRT_SUCCESS) {
        return; /* a directory that cannot be listed is skipped */
    }
    // Sequence numbers restart at 0 for each directory and go up only when a record is kept. A
    // list's sequences are therefore 0..count-1, the same range GetTestList's loops give as
    // indices. Example: with 3 calendar files and 2 cards, the calendars get 0..2 and the cards
    // 0..1, and entries grows from 1 to 6.
    uint32_t sequence = 0;
    XRTFileInfo info;
    H->memset(&info, 0, sizeof(info));
    while (IFILEMGR_EnumNext(s->fileMgr, &info)) {
        // The check comes before the allocation, so a file that finds no room costs no memory and
        // leaves count unchanged.
        if (*entries >= kMaxEntries) {
            break; /* no room left in the test list */
        }
        const size_t len = H->strlen(info.name);
        // The allocation includes len + 1 bytes after the record, for the name and its terminating
        // NUL.
        DataFile *f = (DataFile *)XRT_MALLOC(sizeof(DataFile) + len + 1);
        if (!f) {
            /* Skipped; uses no sequence number. The run must not look complete without it. */
            IELKLOG_LogStatus(Log(s), ELKLOG_FAILED, "Out of memory: a data file was left out of the test list");
            continue;
        }
        // The cast loses nothing, because kMaxEntries keeps sequence below 0xFFFF.
        f->sequence = (uint16_t)sequence++;
        f->kind = kind;
        // f + 1 is the first byte after the record in the same block, where the name is copied.
        f->path = (char *)(f + 1);
        H->memmove(f->path, info.name, len + 1);
        /* A record filled to its last character may hold a path the listing had to cut. */
        f->cut = len + 1 >= sizeof(info.name) && IFILEMGR_Test(s->fileMgr, f->path) != XRT_SUCCESS;
        // New records are pushed at the head, so a list runs in reverse listing order. Lookup
        // searches by sequence, so the order does not matter.
        f->next = list->head;
        list->head = f;
        list->count++;
        (*entries)++;
    }
}

/* ---- Case start and end -------------------------------------------------------------------- */

const ELKTestEntry *RunningEntry(VObjectSuite *s)
{
    // The framework counts cases from 1, and entries are stored from 0. Case 1 is entries[0],
    // which is ExceptionalProperties.
    const int32_t n = s->base.caseNumber;
    // With no list, or a case number outside 1..count, the result is null. CaseStart then decodes
    // user value 0, which is index 0 of kind 0.
    if (!s->list || n < 1 || n > s->list->count) {
        return nullptr;
    }
    return &s->list->entries[n - 1];
}

// Every case calls this before anything else. It decodes the running entry and clears the per-case
// state: failed, current, reason and detail. Example: user value 0x20003 gives index 3 and kind 2,
// a card file.
void CaseStart(VObjectSuite *s, uint32_t *index, int32_t *kind)
{
    const ELKTestEntry *e = RunningEntry(s);
    const uint32_t user = e ? (uint32_t)e->userValue : 0;
    *index = user & kIndexMask;
    *kind = (int32_t)(user >> 16);
    s->failed = 0;
    s->current = nullptr;
    s->reason[0] = 0;
    s->detail[0] = 0;
    /* The log's first argument is a 32-bit word: the case's name reaches the log through the
     * current case the framework set, so 0 goes here. */
    IELKLOG_Start(Log(s), 0, (int32_t)(*index + 1), s->logField);
}

// Every case must end here exactly once. This sets the result, clears failed and current, and
// hands control back with IELKEXT_ResumeTest. A failure with a file gives a result such as "path:
// cannot read its size".
void CaseEnd(VObjectSuite *s)
{
    /* A failed case says why in its result, and which file it read, so that the run's summary
     * shows it. */
    if (s->failed && !s->reason[0]) {
        // A failure that recorded no reason, such as PropertiesCloneEqual returning early after a
        // failed count, still gets a text in its result.
        BECAUSE(s, "%s", "the case failed");
    }
    if (!s->failed) {
        IELKLOG_SetResult(Log(s), ELKLOG_SUCCESS, 0, "");
    } else if (s->current) {
        IELKLOG_SetResultF(Log(s), ELKLOG_FAILED, 0, "%s: %s", s->current->path, s->reason);
    } else {
        IELKLOG_SetResult(Log(s), ELKLOG_FAILED, 0, s->reason);
    }
    // failed and current are cleared before the resume, so no case sees the previous case's state,
    // even one that skips CaseStart.
    s->failed = 0;
    s->current = nullptr;
    IELKEXT_ResumeTest((IELKExt *)(void *)s);
}

/* ---- Parsing a file ------------------------------------------------------------------------ */

XRTResult ParseFile(VObjectSuite *s, const char *path, IvObject **out)
{
    *out = nullptr;
    // Reads the whole file, feeds it to the parser, ends the input, then takes object 0 from the
    // parser. On failure it records one reason through BECAUSE and returns an error with *out left
    // null. On success the caller owns *out and must release it.
    IELKLOG_LogF(Log(s), "FILE : %s", path);
    IFile *file = IFILEMGR_OpenFile(s->fileMgr, path, XRT_OFM_READ);
    if (!file) {
        IELKLOG_Log(Log(s), "EFAILED to open file");
        // Only a file that Discover marked as cut gets the length explanation. Every other open
        // failure reports the file manager's last error number.
        if (s->current && s->current->cut) {
            XRTFileInfo record;
            IELKLOG_LogF(Log(s),
                         "The data file's path is longer than the %d characters the device's file listing holds",
                         (int)(sizeof(record.name) - 1));
            BECAUSE(s,
                    "cannot open it: the data file's path is longer than the %d characters the device's file "
                    "listing holds and was cut to this; shorten its name",
                    (int)(sizeof(record.name) - 1));
        } else {
            BECAUSE(s, "cannot open it (file error %d)", (int)IFILEMGR_GetLastError(s->fileMgr));
        }
        return XRT_EFAILED;
    }
    XRTFileInfo info;
    H->memset(&info, 0, sizeof(info));
    if (IFILE_GetInfo(file, &info) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "EFAILED to get file info");
        BECAUSE(s, "%s", "cannot read its size");
        IFILE_Release(file);
        return XRT_EFAILED;
    }
    // The buffer is one byte larger than the file, so a size of 0 still allocates. Only info.size
    // bytes are read and fed.
    char *buf = (char *)XRT_MALLOC(info.size + 1);
    if (!buf) {
        BECAUSE(s, "out of memory reading it (%u bytes)", (unsigned)info.size);
        IFILE_Release(file);
        return XRT_EFAILED;
    }
    const int32_t got = IFILE_Read(file, buf, info.size);
    // A negative read count is treated as 0 bytes, so the parser is still fed, with an empty
    // input.
    const uint32_t length = got > 0 ? (uint32_t)got : 0;
    XRTResult r = XRT_SUCCESS;
    // The feed obtained in GetTestList is reused and reset before each file. It is only queried
    // here if it is still missing, and a failed query leaves s->feed null so a later call tries
    // again.
    if (s->feed) {
        IFORCEFEED_Reset(s->feed);
    } else if (IOBJECTPARSER_QueryInterface(s->parser, XRTIID_FORCEFEED, (void **)&s->feed) != XRT_SUCCESS ||
               !s->feed) {
        s->feed = nullptr;
        IELKLOG_Log(Log(s), "Could not find the Interface to ForceFeed");
        BECAUSE(s, "%s", "the parser has no IForceFeed");
        r = XRT_EFAILED;
    }
    if (r == XRT_SUCCESS) {
        // The data goes in one call. The second call, with no data, is what the code treats as the
        // end of input, and its failure is reported separately as "does not read to its end".
        r = IFORCEFEED_Feed(s->feed, buf, length);
        XRTResult end = XRT_SUCCESS;
        if (r != XRT_SUCCESS) {
            IELKLOG_Log(Log(s), "IForceFeed EFAILED");
            BECAUSE(s, "does not read: the parser answers %d", (int)r);
        } else if ((end = IFORCEFEED_Feed(s->feed, nullptr, 0)) != XRT_SUCCESS) {
            IELKLOG_Log(Log(s), "IForceFeed EFAILED");
            BECAUSE(s, "does not read to its end: the parser answers %d", (int)end);
            r = XRT_EFAILED;
        } else {
            // Object 0 is the only object the suite takes from each parse.
            r = IOBJECTPARSER_GetObject(s->parser, 0, out);
            if (r != XRT_SUCCESS) {
                BECAUSE(s, "reads to no object: the parser answers %d", (int)r);
            }
        }
    }
    // Both the file and the read buffer are released on every path that gets past the info read.
    // Whatever object was parsed stays with the caller.
    IFILE_Release(file);
    XRT_FREE(buf);
    return r;
}

/* ---- Comparisons --------------------------------------------------------------------------- */

/* Reads a text-returning operation into a fresh block; 0 size is reported as such. */
typedef XRTResult (*NameFn)(void *obj, char *buf, uint32_t size, uint32_t *needed);

// Uses two calls: the first, with no buffer, reports the size, and the second fills a block of
// that size. A reported size of 0 returns success with *out null, which callers count as a
// difference. *out may already hold a block when the second call fails, so callers free it either
// way.
XRTResult PropName(IvProperty *p, char **out, uint32_t *size)
{
    *out = nullptr;
    *size = 0;
    XRTResult r = IVPROPERTY_GetName(p, nullptr, 0, size);
    if (r != XRT_SUCCESS || *size == 0) {
        return r;
    }
    *out = (char *)XRT_MALLOC(*size);
    if (!*out) {
        return XRT_ENOMEMORY;
    }
    return IVPROPERTY_GetName(p, *out, *size, size);
}

// Works the same as PropName, with the parameter's GetName: size first, then fill. The caller
// frees *out even when the result is an error.
XRTResult ParmName(IvParm *p, char **out, uint32_t *size)
{
    *out = nullptr;
    *size = 0;
    XRTResult r = IVPARM_GetName(p, nullptr, 0, size);
    if (r != XRT_SUCCESS || *size == 0) {
        return r;
    }
    *out = (char *)XRT_MALLOC(*size);
    if (!*out) {
        return XRT_ENOMEMORY;
    }
    return IVPARM_GetName(p, *out, *size, size);
}

// Gets the value in the form Parse gives with flag 1, the same form CloneProperty passes back to
// Init. It works like PropName, with a size query first and then a filled block that the caller
// frees. Size 0 gives success with a null value.
XRTResult ParsedValue(IvProperty *p, void **out, uint32_t *size)
{
    *out = nullptr;
    *size = 0;
    XRTResult r = IVPROPERTY_Parse(p, 1, nullptr, 0, size);
    if (r != XRT_SUCCESS || *size == 0) {
        return r;
    }
    *out = XRT_MALLOC(*size);
    if (!*out) {
        return XRT_ENOMEMORY;
    }
    return IVPROPERTY_Parse(p, 1, *out, *size, size);
}

/* Texts compare over the first text's length: "abc" equals "abcd". */
XRTBool TextEqual(const char *a, const char *b)
{
    // A null on either side counts as unequal, even when both are null. Because the length comes
    // from a, an empty a equals any b: "" against "x" compares 0 characters.
    if (!a || !b) {
        return 0;
    }
    return H->strncmp(a, b, H->strlen(a)) == 0;
}

XRTBool DateTimeEqual(const XRTVDateTime *a, const XRTVDateTime *b)
{
    // Every field must match, including reserved and weekday, so two equal instants written in
    // different forms count as different.
    return a->form == b->form && a->hasTime == b->hasTime && a->isUtc == b->isUtc && a->hasOffset == b->hasOffset &&
           a->utcOffset == b->utcOffset && a->reserved == b->reserved && a->year == b->year && a->month == b->month &&
           a->day == b->day && a->hour == b->hour && a->minute == b->minute && a->second == b->second &&
           a->weekday == b->weekday;
}

// Counts entries up to the first 0. A null list has length 0.
uint32_t ListLength(const uint32_t *l)
{
    uint32_t n = 0;
    while (l && l[n]) {
        n++;
    }
    return n;
}

// Two null lists are equal, while null against a non-null list is not, even an empty one.
// Otherwise the lengths must match and each element of a must occur somewhere in b, so {3,1}
// equals {1,3}.
XRTBool ListsEqualAsSets(const uint32_t *a, const uint32_t *b)
{
    if (!a && !b) {
        return 1;
    }
    if (!a || !b || ListLength(a) != ListLength(b)) {
        return 0;
    }
    for (const uint32_t *x = a; *x; x++) {
        XRTBool found = 0;
        for (const uint32_t *y = b; *y && !found; y++) {
            found = *x == *y;
        }
        if (!found) {
            return 0;
        }
    }
    return 1;
}

XRTBool ValuesEqual(uint32_t id, const void *va, const void *vb)
{
    // The property ID decides how the parsed value blocks are read. Each group of cases casts both
    // blocks to the value type the parser gives for those IDs.
    switch (id) {
    case 1:
    case 11:
    case 28:
    case 31: {
        const XRTVAlarm *a = (const XRTVAlarm *)va;
        const XRTVAlarm *b = (const XRTVAlarm *)vb;
        if (a->kind != b->kind) {
            return 0;
        }
        // Each of the three text fields is compared with TextEqual, so a null field on either side
        // makes the alarms unequal.
        for (int i = 0; i < 3; i++) {
            if (!TextEqual(a->fields[i], b->fields[i])) {
                return 0;
            }
        }
        return 1;
    }
    case 10:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 19:
    case 26:
    case 36:
    case 49:
    case 73:
        return DateTimeEqual((const XRTVDateTime *)va, (const XRTVDateTime *)vb);
    case 20: {
        const XRTVDuration *a = (const XRTVDuration *)va;
        const XRTVDuration *b = (const XRTVDuration *)vb;
        return a->negative == b->negative && a->weeks == b->weeks && a->days == b->days && a->hours == b->hours &&
               a->minutes == b->minutes && a->seconds == b->seconds && a->valid == b->valid;
    }
    case 21:
    case 24:
    case 35: {
        const XRTVDateTime *a = (const XRTVDateTime *)va;
        const XRTVDateTime *b = (const XRTVDateTime *)vb;
        uint32_t na = 0, nb = 0;
        // These values are arrays that end at the first entry whose form is 0. They compare as
        // sets: same length, and each entry of a equal to some entry of b. So the same dates in
        // another order still match.
        while (a[na].form) {
            na++;
        }
        while (b[nb].form) {
            nb++;
        }
        if (na != nb) {
            return 0;
        }
        for (uint32_t i = 0; i < na; i++) {
            XRTBool found = 0;
            for (uint32_t k = 0; k < nb && !found; k++) {
                found = DateTimeEqual(&a[i], &b[k]);
            }
            if (!found) {
                return 0;
            }
        }
        return 1;
    }
    case 22:
    case 41:
    case 58: {
        const XRTVRecurrence *a = (const XRTVRecurrence *)va;
        const XRTVRecurrence *b = (const XRTVRecurrence *)vb;
        if (a->frequency != b->frequency || a->interval != b->interval || a->count != b->count ||
            a->weekStart != b->weekStart || a->untilDate != b->untilDate || a->untilTime != b->untilTime ||
            a->untilForm != b->untilForm || a->syntax != b->syntax) {
            return 0;
        }
        // Each of the XRTVRECUR_LISTS lists compares as a set, after all the scalar fields have
        // matched.
        for (int i = 0; i < XRTVRECUR_LISTS; i++) {
            if (!ListsEqualAsSets(a->lists[i], b->lists[i])) {
                return 0;
            }
        }
        return 1;
    }
    case 25: {
        const XRTVGeo *a = (const XRTVGeo *)va;
        const XRTVGeo *b = (const XRTVGeo *)vb;
        // Longitude and latitude are each compared through double_equal with 6 as the precision
        // argument, instead of with ==.
        return H->double_equal(a->longitude, b->longitude, 6) && H->double_equal(a->latitude, b->latitude, 6);
    }
    case 32:
    case 33:
    case 38:
    case 40:
    case 43:
    case 47:
    case 52:
    case 53: {
        int32_t a, b;
        // The first four bytes are copied out with memmove, so the value block need not be aligned
        // for int32_t.
        H->memmove(&a, va, sizeof(a));
        H->memmove(&b, vb, sizeof(b));
        return a == b;
    }
    case 60:
    case 64:
    case 66:
    case 72:
    case 75: {
        const XRTVTypedValue *a = (const XRTVTypedValue *)va;
        const XRTVTypedValue *b = (const XRTVTypedValue *)vb;
        if (a->kind != b->kind || a->value != b->value) {
            return 0;
        }
        // kind and value must match for every typed value. The text is compared only for the text
        // and URI kinds.
        if (a->kind == XRTVKIND_TEXT || a->kind == XRTVKIND_URI) {
            return TextEqual(a->text, b->text);
        }
        return 1;
    }
    default:
        // IDs from 1 up to XRTVPROPERTY_LAST that no case names are compared as wide text, over
        // a's length. IDs outside that range never compare equal.
        if (id < 1 || id > XRTVPROPERTY_LAST) {
            return 0;
        }
        {
            const XRTWChar *a = (const XRTWChar *)va;
            const XRTWChar *b = (const XRTWChar *)vb;
            return H->wstrncmp(a, b, (size_t)H->wstrlen(a)) == 0;
        }
    }
}

/* A comparison step that could not be made (a call failed, memory ran out): the objects were not
 * really compared, so the case fails whatever the rest of the walk finds - a search that goes on
 * to the next candidate must not turn the lost step into a match. */
void StepFailed(VObjectSuite *s)
{
    // failed is set here directly, not only by the caller. A search that then finds another
    // candidate equal still leaves the case failed.
    s->failed = 1;
    BECAUSE(s, "%s", "a comparison step could not be made (a call of the parser's objects failed; see the log)");
}

/* Logs that memory ran out in a comparison step; the step failed. */
void OutOfMemory(VObjectSuite *s)
{
    // The step is logged and given a reason before StepFailed runs. BECAUSE keeps the first
    // reason, so this text wins over StepFailed's generic one.
    IELKLOG_Log(Log(s), "Out of memory while comparing");
    BECAUSE(s, "%s", "out of memory while comparing");
    StepFailed(s);
}

/* The name of an object, property or parameter (each table's GetName), for the texts that say what
 * differs: "" when it cannot be read. */
template <typename T> const char *Label(T *item, char *buf, uint32_t size)
{
    // Calls GetName through the item's own table, so one template serves objects, properties and
    // parameters. buf must hold at least one byte, because the failure path writes its first byte.
    uint32_t needed = 0;
    if (item->pvt->GetName(item, buf, size, &needed) != XRT_SUCCESS) {
        buf[0] = 0;
    }
    return buf;
}

/* The start of a property's value text, for the texts that say what differs. */
const char *ValueStart(IvProperty *p, char *buf, uint32_t size)
{
    // Reads the value with flag 0, the text form, and copies at most size - 1 characters of it.
    // For the 48-byte buffers used here, that is the first 47 characters. Any failure leaves "".
    buf[0] = 0;
    uint32_t needed = 0;
    if (IVPROPERTY_Parse(p, 0, nullptr, 0, &needed) != XRT_SUCCESS || needed == 0) {
        return buf;
    }
    char *whole = (char *)XRT_MALLOC(needed);
    if (whole && IVPROPERTY_Parse(p, 0, whole, needed, &needed) == XRT_SUCCESS) {
        H->strlcpy(buf, whole, size);
    }
    XRT_FREE(whole);
    return buf;
}

// Checks, in order: the IDs, the names for kParmOwnName, the value count, then that each value of
// p equals some value of q. Calls that fail go through StepFailed, while plain differences only
// return 0, so the caller can tell a difference from a lost step.
XRTBool ParmsEqual(VObjectSuite *s, IvParm *p, IvParm *q)
{
    uint32_t idp = 0, idq = 0;
    if (IVPARM_GetId(p, &idp) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get 1st param ID");
        StepFailed(s);
        return 0;
    }
    if (IVPARM_GetId(q, &idq) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get 2nd param ID");
        StepFailed(s);
        return 0;
    }
    if (idp != idq) {
        return 0;
    }
    if (idp == kParmOwnName) {
        char *na = nullptr, *nb = nullptr;
        uint32_t sa = 0, sb = 0;
        XRTBool same = 1;
        if (ParmName(p, &na, &sa) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to get param Name with id [%d]", (int)idp);
            StepFailed(s);
            same = 0;
        } else if (ParmName(q, &nb, &sb) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to get param Name with id [%d]", (int)idp);
            StepFailed(s);
            same = 0;
        } else if (sa == 0 || sb == 0 || !na || !nb) {
            same = 0;
        } else {
            // The names are compared over the first name's reported size.
            same = H->strncmp(na, nb, sa) == 0;
        }
        XRT_FREE(na);
        XRT_FREE(nb);
        if (!same) {
            return 0;
        }
    }
    uint32_t ca = 0, cb = 0;
    if (IVPARM_GetValueCount(p, &ca) != XRT_SUCCESS || IVPARM_GetValueCount(q, &cb) != XRT_SUCCESS) {
        IELKLOG_LogF(Log(s), "FAILED to get number of values of param with id [%d]", (int)idp);
        StepFailed(s);
        return 0;
    }
    if (ca != cb) {
        return 0;
    }
    for (uint32_t i = 0; i < ca; i++) {
        uint32_t size = 0;
        const void *ptr = nullptr;
        // A first call with no buffer gets the size of value i. The flag 0 here is the same one
        // used for every comparison read in this function.
        if (IVPARM_GetValueAt(p, 0, i, &ptr, nullptr, 0, &size) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to parse the param with id [%d]", (int)idp);
            StepFailed(s);
            return 0;
        }
        // A value of size 0 on p's side counts as a difference, not a failed step.
        if (size == 0) {
            return 0;
        }
        char *a = (char *)XRT_MALLOC(size);
        if (!a) {
            OutOfMemory(s);
            return 0;
        }
        // aSize keeps p's size, because size is overwritten by the second call and by later
        // queries, and the match below compares over p's size.
        const uint32_t aSize = size;
        if (IVPARM_GetValueAt(p, 0, i, &ptr, a, aSize, &size) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to parse the param with id [%d]", (int)idp);
            StepFailed(s);
            XRT_FREE(a);
            return 0;
        }
        XRTBool found = 0;
        for (uint32_t k = 0; k < cb && !found; k++) {
            uint32_t bs = 0;
            // The inner loop ends at the first equal value. Only a call that fails marks the step
            // failed; an empty value in q simply fails to match.
            const XRTResult got = IVPARM_GetValueAt(q, 0, k, &ptr, nullptr, 0, &bs);
            if (got != XRT_SUCCESS || bs == 0) {
                IELKLOG_LogF(Log(s), "FAILED to parse the param with id [%d]", (int)idp);
                if (got != XRT_SUCCESS) {
                    StepFailed(s); /* an empty value is only a difference */
                }
                continue;
            }
            char *b = (char *)XRT_MALLOC(bs);
            if (!b) {
                OutOfMemory(s);
                continue;
            }
            if (IVPARM_GetValueAt(q, 0, k, &ptr, b, bs, &bs) == XRT_SUCCESS) {
                // q's value is compared over p's size. Example: p "ab" against q "abc" compares 3
                // bytes, counting p's terminator, so the two differ.
                found = H->strncmp(a, b, aSize) == 0;
            } else {
                IELKLOG_LogF(Log(s), "FAILED to parse the param with id [%d]", (int)idp);
                StepFailed(s);
            }
            XRT_FREE(b);
        }
        XRT_FREE(a);
        if (!found) {
            return 0;
        }
    }
    return 1;
}

// Compares two properties in this order: ID, then the name for kPropOwnName, then the parsed value
// through ValuesEqual, then the parameter count, then each of x's parameters against y's
// parameters with the same ID. Differences go to detail through DIFFERENT. Only a value that
// cannot be parsed also sets reason, and that reason quotes the start of the value text.
XRTBool PropertiesEqual(VObjectSuite *s, IvProperty *x, IvProperty *y)
{
    uint32_t id = 0, idy = 0;
    if (IVPROPERTY_GetId(x, &id) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get 1st property ID");
        StepFailed(s);
        return 0;
    }
    if (IVPROPERTY_GetId(y, &idy) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get 2nd property ID");
        StepFailed(s);
        return 0;
    }
    char name[64];
    // The label is read before the ID check, so every difference text below names x's property.
    Label(x, name, sizeof(name));
    if (id != idy) {
        IELKLOG_Log(Log(s), "Given two properites are differ in property ID's");
        DIFFERENT(s, "%s has property ID %d, %d in the copy", name, (int)id, (int)idy);
        return 0;
    }
    if (id == kPropOwnName) {
        char *na = nullptr, *nb = nullptr;
        uint32_t sa = 0, sb = 0;
        XRTBool same = 1;
        if (PropName(x, &na, &sa) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to get Prop Name with id [%d]", (int)id);
            StepFailed(s);
            same = 0;
        } else if (PropName(y, &nb, &sb) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to get Prop Name with id [%d]", (int)id);
            StepFailed(s);
            same = 0;
        } else if (sa == 0 || sb == 0 || !na || !nb) {
            same = 0;
        } else {
            same = H->strncmp(na, nb, sa) == 0;
        }
        XRT_FREE(na);
        XRT_FREE(nb);
        if (!same) {
            char other[64];
            DIFFERENT(s, "%s is named %s in the copy", name, Label(y, other, sizeof(other)));
            return 0;
        }
    }
    void *va = nullptr, *vb = nullptr;
    uint32_t sa = 0, sb = 0;
    XRTBool same = 1;
    XRTResult parsed = XRT_SUCCESS;
    if ((parsed = ParsedValue(x, &va, &sa)) != XRT_SUCCESS) {
        IELKLOG_LogF(Log(s), "FAILED to parse 1st Property with id [%d]", (int)id);
        char text[48];
        BECAUSE(s, "the value of %s (property ID %d) does not read as its kind: Parse answers %d (\"%s\")", name,
                (int)id, (int)parsed, ValueStart(x, text, sizeof(text)));
        StepFailed(s);
        same = 0;
    } else if ((parsed = ParsedValue(y, &vb, &sb)) != XRT_SUCCESS) {
        IELKLOG_LogF(Log(s), "FAILED to parse 2nd Property with id [%d]", (int)id);
        char text[48];
        BECAUSE(s, "the written-back value of %s (property ID %d) does not read as its kind: Parse answers %d (\"%s\")",
                name, (int)id, (int)parsed, ValueStart(y, text, sizeof(text)));
        StepFailed(s);
        same = 0;
    } else if (sa == 0 || sb == 0 || !va || !vb) {
        same = 0;
    } else {
        same = ValuesEqual(id, va, vb);
    }
    XRT_FREE(va);
    XRT_FREE(vb);
    // The detail quotes both values' text forms, each cut to 47 characters.
    if (!same) {
        char before[48], after[48];
        DIFFERENT(s, "%s: \"%s\" before, \"%s\" in the copy", name, ValueStart(x, before, sizeof(before)),
                  ValueStart(y, after, sizeof(after)));
        return 0;
    }
    uint32_t ca = 0, cb = 0;
    if (IVPROPERTY_GetParmCount(x, 0, &ca) != XRT_SUCCESS) {
        IELKLOG_LogF(Log(s), "FAILED to get number of params of 1st Property with id [%d]", (int)id);
        StepFailed(s);
        return 0;
    }
    if (IVPROPERTY_GetParmCount(y, 0, &cb) != XRT_SUCCESS) {
        IELKLOG_LogF(Log(s), "FAILED to get number of params of 2nd Property with id [%d]", (int)id);
        StepFailed(s);
        return 0;
    }
    // The counts are compared before any matching, so every parameter of x needs a partner among
    // the same number in y.
    if (ca != cb) {
        DIFFERENT(s, "%s has %u parameters, %u in the copy", name, (unsigned)ca, (unsigned)cb);
        return 0;
    }
    for (uint32_t i = 0; i < ca; i++) {
        IvParm *p = nullptr;
        if (IVPROPERTY_GetParmAt(x, 0, i, &p) != XRT_SUCCESS || !p) {
            IELKLOG_LogF(Log(s), "FAILED to get param at index[%d]", (int)i);
            StepFailed(s);
            return 0;
        }
        uint32_t pid = 0, n = 0;
        if (IVPARM_GetId(p, &pid) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to get [%d]th param Id", (int)i);
            StepFailed(s);
            IVPARM_Release(p);
            return 0;
        }
        // Passing pid limits y's count and GetParmAt to the parameters with p's ID, so only those
        // are tried as partners.
        if (IVPROPERTY_GetParmCount(y, pid, &n) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to get number of params specific to param id [%d] in property", (int)pid);
            StepFailed(s);
            IVPARM_Release(p);
            return 0;
        }
        XRTBool found = 0;
        for (uint32_t k = 0; k < n && !found; k++) {
            IvParm *q = nullptr;
            if (IVPROPERTY_GetParmAt(y, pid, k, &q) != XRT_SUCCESS || !q) {
                StepFailed(s);
                break;
            }
            found = ParmsEqual(s, p, q);
            IVPARM_Release(q);
        }
        if (!found) {
            char parm[64];
            DIFFERENT(s, "%s: parameter %s has no equal in the copy", name, Label(p, parm, sizeof(parm)));
        }
        IVPARM_Release(p);
        if (!found) {
            return 0;
        }
    }
    return 1;
}

/* Finds x among b's properties of x's ID; the log texts name the calendar or the card form. */
XRTBool MatchProperty(VObjectSuite *s, IvProperty *x, IvObject *b, XRTBool card)
{
    // Tries each property of b with x's ID and stops at the first equal one. The card flag changes
    // only the log texts and where StepFailed is called. A property of x's ID missing from b gives
    // the "missing from the copy" detail.
    uint32_t id = 0, n = 0;
    if (IVPROPERTY_GetId(x, &id) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get property Id");
        StepFailed(s);
        return 0;
    }
    if (IVOBJECT_GetPropertyCount(b, id, &n) != XRT_SUCCESS) {
        if (card) {
            IELKLOG_LogF(Log(s), "FAILED to get number of props in 1st cardobject for given id [%d] in 1st CardObject",
                         (int)id);
        } else {
            IELKLOG_LogF(Log(s), "FAILED to get number of properties in 2nd calobject for given Id[%d]", (int)id);
            StepFailed(s);
        }
        return 0;
    }
    char name[64], where[32];
    Label(x, name, sizeof(name));
    Label(b, where, sizeof(where));
    if (n == 0) {
        if (card) {
            IELKLOG_Log(Log(s), "Property in card1 does not exist in card2");
        }
        DIFFERENT(s, "%s: %s (property ID %d) is missing from the copy", where, name, (int)id);
        return 0;
    }
    for (uint32_t k = 0; k < n; k++) {
        IvProperty *y = nullptr;
        if (IVOBJECT_GetPropertyAt(b, id, k, &y) != XRT_SUCCESS || !y) {
            IELKLOG_LogF(Log(s),
                         card ? "FAILED to get property at index [%d] in 2nd CardObject"
                              : "FAILED to get property at index [%d] in 2nd calobject",
                         (int)k);
            StepFailed(s);
            return 0;
        }
        const XRTBool same = PropertiesEqual(s, x, y);
        IVPROPERTY_Release(y);
        if (same) {
            // Candidates that did not match may have left a detail behind. It is cleared once a
            // match is found, so a later failure's detail is not replaced by a stale one.
            s->detail[0] = 0; /* what the other candidates showed is no difference */
            return 1;
        }
    }
    if (card) {
        IELKLOG_Log(Log(s), "property in calobject1 is not presented in calobject 2");
    }
    DIFFERENT(s, "%s: %s has no equal in the copy", where, name);
    return 0;
}

/* The BEGIN name of a component type, for the texts that say what differs. */
const char *TypeLabel(uint32_t type)
{
    switch (type) {
    case XRTCLSID_VEVENT:
        return "VEVENT";
    case XRTCLSID_VTODO:
        return "VTODO";
    case XRTCLSID_VJOURNAL:
        return "VJOURNAL";
    case XRTCLSID_VFREEBUSY:
        return "VFREEBUSY";
    case XRTCLSID_VTIMEZONE:
        return "VTIMEZONE";
    case XRTCLSID_VDAYLIGHT:
        return "DAYLIGHT";
    case XRTCLSID_VSTANDARD:
        return "STANDARD";
    default:
        return "component";
    }
}

// Declared ahead because ComponentsEqual and CalendarsEqual call each other as they walk nested
// components.
XRTBool CalendarsEqual(VObjectSuite *s, IvObject *a, IvObject *b, int depth);

// Compares the components of one type: the counts must match, and each component of a must equal
// some component of b, one level deeper. GetComponentAt takes the index before the type, the
// reverse of GetPropertyAt's ID and index.
XRTBool ComponentsEqual(VObjectSuite *s, IvObject *a, IvObject *b, uint32_t type, int depth)
{
    uint32_t ca = 0, cb = 0;
    if (IVOBJECT_GetComponentCount(a, type, &ca) != XRT_SUCCESS ||
        IVOBJECT_GetComponentCount(b, type, &cb) != XRT_SUCCESS) {
        StepFailed(s);
        return 0;
    }
    char where[32];
    Label(a, where, sizeof(where));
    if (ca != cb) {
        DIFFERENT(s, "%s holds %u %s, %u in the copy", where, (unsigned)ca, TypeLabel(type), (unsigned)cb);
        return 0;
    }
    for (uint32_t i = 0; i < ca; i++) {
        IvObject *x = nullptr;
        if (IVOBJECT_GetComponentAt(a, i, type, &x) != XRT_SUCCESS || !x) {
            StepFailed(s);
            return 0;
        }
        XRTBool found = 0;
        for (uint32_t k = 0; k < cb && !found; k++) {
            IvObject *y = nullptr;
            if (IVOBJECT_GetComponentAt(b, k, type, &y) != XRT_SUCCESS || !y) {
                StepFailed(s);
                break;
            }
            found = CalendarsEqual(s, x, y, depth + 1);
            IVOBJECT_Release(y);
        }
        IVOBJECT_Release(x);
        if (!found) {
            IELKLOG_Log(Log(s), "Both calobjec are different");
            DIFFERENT(s, "%s %u of %s has no equal in the copy", TypeLabel(type), (unsigned)(i + 1), where);
            return 0;
        }
        // Cleared after each matched component, for the same reason as in MatchProperty.
        s->detail[0] = 0; /* what the other candidates showed is no difference */
    }
    return 1;
}

// Compares two calendar objects, or two of their components. It checks the property counts, then
// the UIDs for events, to-dos and journals, then each property through MatchProperty, then the
// components of each type in kKinds. Nesting deeper than 64 levels returns unequal without a
// detail, which ends the recursion.
XRTBool CalendarsEqual(VObjectSuite *s, IvObject *a, IvObject *b, int depth)
{
    if (depth > 64) {
        return 0;
    }
    uint32_t na = 0, nb = 0;
    if (IVOBJECT_GetPropertyCount(a, 0, &na) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get number of props in 1st calobject");
        StepFailed(s);
        return 0;
    }
    if (IVOBJECT_GetPropertyCount(b, 0, &nb) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get number of props in 2nd calobject");
        StepFailed(s);
        return 0;
    }
    if (na != nb) {
        char where[32];
        DIFFERENT(s, "%s has %u properties, %u in the copy", Label(a, where, sizeof(where)), (unsigned)na,
                  (unsigned)nb);
        return 0;
    }
    uint32_t type = 0;
    IVOBJECT_GetType(a, &type);
    if (type == XRTCLSID_VEVENT || type == XRTCLSID_VTODO || type == XRTCLSID_VJOURNAL) {
        IvProperty *ua = nullptr, *ub = nullptr;
        uint32_t ha = 0, hb = 0;
        if (IVOBJECT_GetPropertyCount(a, kPropUid, &ha) != XRT_SUCCESS ||
            IVOBJECT_GetPropertyCount(b, kPropUid, &hb) != XRT_SUCCESS) {
            StepFailed(s);
            return 0;
        }
        // Only the first UID of each side is fetched, and only when that side has one.
        if (ha && (IVOBJECT_GetPropertyAt(a, kPropUid, 0, &ua) != XRT_SUCCESS || !ua)) {
            StepFailed(s);
            return 0;
        }
        if (hb && (IVOBJECT_GetPropertyAt(b, kPropUid, 0, &ub) != XRT_SUCCESS || !ub)) {
            StepFailed(s);
            XRT_RELEASEIF(ua);
            return 0;
        }
        XRTBool same = 1;
        // Both UIDs present are compared as properties, and one alone is a difference. With
        // neither, the objects go on to the full property walk.
        if (ua && ub) {
            same = PropertiesEqual(s, ua, ub);
        } else if (ua || ub) {
            char where[32];
            DIFFERENT(s, "%s has a UID %s, not in the copy", Label(a, where, sizeof(where)), ua ? "before" : "after");
            same = 0;
        }
        XRT_RELEASEIF(ua);
        XRT_RELEASEIF(ub);
        if (!same) {
            return 0;
        }
    }
    for (uint32_t i = 0; i < na; i++) {
        IvProperty *x = nullptr;
        if (IVOBJECT_GetPropertyAt(a, 0, i, &x) != XRT_SUCCESS || !x) {
            IELKLOG_LogF(Log(s), "FAILED to get property at index [%d] in 1st calobject", (int)i);
            StepFailed(s);
            return 0;
        }
        const XRTBool found = MatchProperty(s, x, b, 0);
        IVPROPERTY_Release(x);
        if (!found) {
            return 0;
        }
    }
    // Gives, for each component type compared, the log line written when that type's components
    // differ.
    static const struct {
        uint32_t type;
        const char *message;
    } kKinds[] = {
        {XRTCLSID_VEVENT, "Events are not same in two calobjects"},
        {XRTCLSID_VTODO, "ToDo are not same in two calobjects"},
        {XRTCLSID_VJOURNAL, "Jouranls are not same in two calobjects"},
        {XRTCLSID_VFREEBUSY, "FreeBusys are not same in two calobjects"},
        {XRTCLSID_VTIMEZONE, "TimeZones are not same in two calobjects"},
        {XRTCLSID_VDAYLIGHT, "daylight components are not same in two calobjects"},
        {XRTCLSID_VSTANDARD, "standard components are not same in two calobjects"},
    };
    for (const auto &k : kKinds) {
        if (!ComponentsEqual(s, a, b, k.type, depth)) {
            IELKLOG_Log(Log(s), k.message);
            return 0;
        }
    }
    return 1;
}

// Compares two cards: the property counts must match, and each property of a must have an equal
// property of the same ID in b. Cards are not searched for nested components.
XRTBool CardsEqual(VObjectSuite *s, IvObject *a, IvObject *b)
{
    uint32_t na = 0, nb = 0;
    if (IVOBJECT_GetPropertyCount(a, 0, &na) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get number of props in 1st cardobject");
        StepFailed(s);
        return 0;
    }
    if (IVOBJECT_GetPropertyCount(b, 0, &nb) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get number of props in 2nd cardobject");
        StepFailed(s);
        return 0;
    }
    if (na != nb) {
        IELKLOG_Log(Log(s), "Number of propeties in both the cards are not same");
        DIFFERENT(s, "the card has %u properties, %u in the copy", (unsigned)na, (unsigned)nb);
        return 0;
    }
    for (uint32_t i = 0; i < na; i++) {
        IvProperty *x = nullptr;
        if (IVOBJECT_GetPropertyAt(a, 0, i, &x) != XRT_SUCCESS || !x) {
            IELKLOG_LogF(Log(s), "FAILED to get property at index [%d] in 1st CardObject", (int)i);
            StepFailed(s);
            return 0;
        }
        const XRTBool found = MatchProperty(s, x, b, 1);
        IVPROPERTY_Release(x);
        if (!found) {
            return 0;
        }
    }
    return 1;
}

/* ---- Clones -------------------------------------------------------------------------------- */

IvParm *CloneParm(VObjectSuite *s, IvParm *m)
{
    // Rebuilds a new VPARM from m. The ID comes first, then the name for kParmOwnName, then the
    // values read with flag 1: the first value goes to Init and each later one to AddValue. The
    // caller owns the returned clone. On any failure the clone is released and null is returned.
    uint32_t id = 0;
    if (IVPARM_GetId(m, &id) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get param ID");
        return nullptr;
    }
    char *name = nullptr;
    if (id == kParmOwnName) {
        uint32_t size = 0;
        if (IVPARM_GetName(m, nullptr, 0, &size) != XRT_SUCCESS) {
            IELKLOG_Log(Log(s), "FAILED to get param Name");
            return nullptr;
        }
        // A name of size 0 still gets a 1-byte block, so the fill call always has a buffer.
        name = (char *)XRT_MALLOC(size ? size : 1);
        if (!name) {
            return nullptr;
        }
        if (IVPARM_GetName(m, name, size, &size) != XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "FAILED to get param Name with id [%d]", (int)id);
            XRT_FREE(name);
            return nullptr;
        }
    }
    IvParm *clone = nullptr;
    if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_VPARM, &clone) != XRT_SUCCESS || !clone) {
        IELKLOG_Log(Log(s), "FAILED to create IvParm Instance");
        XRT_FREE(name);
        return nullptr;
    }
    uint32_t count = 0;
    XRTBool ok = 1;
    if (IVPARM_GetValueCount(m, &count) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get number of param values ");
        ok = 0;
    }
    for (uint32_t i = 0; ok && i < count; i++) {
        const void *ptr = nullptr;
        uint32_t size = 0;
        if (IVPARM_GetValueAt(m, 1, i, &ptr, nullptr, 0, &size) != XRT_SUCCESS) {
            IELKLOG_Log(Log(s), "FAILED to parse IvParm object ");
            ok = 0;
            break;
        }
        void *buf = nullptr;
        // When GetValueAt gives no pointer, the value is copied into buf. ptr is then cleared, so
        // Init or AddValue receives the value only through buf.
        if (!ptr) {
            if (size == 0 || !(buf = XRT_MALLOC(size))) {
                ok = 0;
                break;
            }
            if (IVPARM_GetValueAt(m, 1, i, &ptr, buf, size, &size) != XRT_SUCCESS) {
                IELKLOG_Log(Log(s), "FAILED to parse IvParm object ");
                XRT_FREE(buf);
                ok = 0;
                break;
            }
            ptr = nullptr;
        }
        // Value 0 initialises the clone and every later value is added. buf, when one was used, is
        // freed right after the call.
        XRTResult r = i == 0 ? IVPARM_Init(clone, id, name, ptr, buf) : IVPARM_AddValue(clone, ptr, buf);
        if (r != XRT_SUCCESS) {
            if (i == 0) {
                IELKLOG_LogF(Log(s), "FAILED to init the param with id [%d]", (int)id);
            } else {
                IELKLOG_Log(Log(s), "FAILED to add value to new IvParm object ");
            }
            ok = 0;
        }
        XRT_FREE(buf);
    }
    // A parameter with no values is still initialised, from its ID and name alone.
    if (ok && count == 0 && IVPARM_Init(clone, id, name, nullptr, nullptr) != XRT_SUCCESS) {
        IELKLOG_LogF(Log(s), "FAILED to init the param with id [%d]", (int)id);
        ok = 0;
    }
    XRT_FREE(name);
    if (!ok) {
        IVPARM_Release(clone);
        return nullptr;
    }
    return clone;
}

// Rebuilds a new VPROPERTY from p's parsed value, read with flag 1 and passed to Init with the
// same flag, then clones and adds each parameter in p's order. The caller owns the returned clone.
// Any failure releases it and returns null.
IvProperty *CloneProperty(VObjectSuite *s, IvProperty *p)
{
    uint32_t id = 0;
    if (IVPROPERTY_GetId(p, &id) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to get property ID");
        return nullptr;
    }
    char *name = nullptr;
    if (id == kPropOwnName) {
        uint32_t size = 0;
        if (IVPROPERTY_GetName(p, nullptr, 0, &size) != XRT_SUCCESS) {
            IELKLOG_Log(Log(s), "FAILED to get property Name");
            return nullptr;
        }
        // A name of size 0 leaves name null, so Init gets no name.
        if (size) {
            if (!(name = (char *)XRT_MALLOC(size))) {
                return nullptr;
            }
            if (IVPROPERTY_GetName(p, name, size, &size) != XRT_SUCCESS) {
                IELKLOG_Log(Log(s), "FAILED to get property Name");
                XRT_FREE(name);
                return nullptr;
            }
        }
    }
    IvProperty *clone = nullptr;
    if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_VPROPERTY, &clone) != XRT_SUCCESS || !clone) {
        IELKLOG_Log(Log(s), "FAILED to create IvProperty Instance");
        XRT_FREE(name);
        return nullptr;
    }
    XRTBool ok = 1;
    uint32_t size = 0;
    void *value = nullptr;
    if (IVPROPERTY_Parse(p, 1, nullptr, 0, &size) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to parse property");
        ok = 0;
    } else if (size == 0 || !(value = XRT_MALLOC(size))) {
        ok = 0;
    } else if (IVPROPERTY_Parse(p, 1, value, size, &size) != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "FAILED to parse property");
        ok = 0;
    } else if (IVPROPERTY_Init(clone, id, name, 1, value, size, 0) != XRT_SUCCESS) {
        IELKLOG_LogF(Log(s), "FAILED to init the property with id [%d]", (int)id);
        ok = 0;
    }
    // The name and value blocks are freed whether or not Init ran. Parameters are handled only
    // while ok is still set.
    XRT_FREE(name);
    XRT_FREE(value);
    uint32_t count = 0;
    if (ok && IVPROPERTY_GetParmCount(p, 0, &count) != XRT_SUCCESS) {
        IELKLOG_LogF(Log(s), "FAILED to get number of params of  property with id [%d]", (int)id);
        ok = 0;
    }
    for (uint32_t i = 0; ok && i < count; i++) {
        IvParm *m = nullptr;
        if (IVPROPERTY_GetParmAt(p, 0, i, &m) != XRT_SUCCESS || !m) {
            IELKLOG_LogF(Log(s), "FAILED to get param at index [%d]", (int)i);
            ok = 0;
            break;
        }
        IvParm *c = CloneParm(s, m);
        IVPARM_Release(m);
        if (!c) {
            IELKLOG_Log(Log(s), "FAILED to Clone the parm");
            ok = 0;
            break;
        }
        if (IVPROPERTY_AddParm(clone, c) != XRT_SUCCESS) {
            IELKLOG_Log(Log(s), "FAILED while adding param to proeprty");
            ok = 0;
        }
        // The suite's reference to the cloned parameter is dropped after AddParm, whether or not
        // the add succeeded.
        IVPARM_Release(c);
    }
    if (!ok) {
        IVPROPERTY_Release(clone);
        return nullptr;
    }
    return clone;
}

// Clones each property of o and compares the clone with its source, stopping at the first
// mismatch. The reason numbers properties from 1: a failure on the third gives "property 3". A
// failed count or fetch returns 0 with no reason, which CaseEnd's fallback covers.
XRTBool PropertiesCloneEqual(VObjectSuite *s, IvObject *o)
{
    uint32_t n = 0;
    if (IVOBJECT_GetPropertyCount(o, 0, &n) != XRT_SUCCESS) {
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        IvProperty *p = nullptr;
        if (IVOBJECT_GetPropertyAt(o, 0, i, &p) != XRT_SUCCESS || !p) {
            return 0;
        }
        IvProperty *c = CloneProperty(s, p);
        // A null clone short-circuits the &&, so PropertiesEqual never sees null.
        const XRTBool same = c && PropertiesEqual(s, p, c);
        if (!same) {
            char name[64], where[32];
            Label(p, name, sizeof(name));
            Label(o, where, sizeof(where));
            if (!c) {
                BECAUSE(s, "%s: property %u (%s) cannot be rebuilt from its parsed value", where, (unsigned)(i + 1),
                        name);
            } else {
                BECAUSE(s, "%s: property %u (%s) differs from its rebuilt copy: %s", where, (unsigned)(i + 1), name,
                        s->detail);
            }
        }
        XRT_RELEASEIF(c);
        IVPROPERTY_Release(p);
        if (!same) {
            return 0;
        }
    }
    return 1;
}

// Runs PropertiesCloneEqual on c, then on its components depth first, type by type in kOrder. The
// first failure ends the whole walk. A failed GetType also fails the walk, and so does nesting
// deeper than 64 levels.
XRTBool CalendarCloneWalk(VObjectSuite *s, IvObject *c, int depth)
{
    uint32_t type = 0;
    if (depth > 64 || IVOBJECT_GetType(c, &type) != XRT_SUCCESS) {
        return 0;
    }
    if (!PropertiesCloneEqual(s, c)) {
        return 0;
    }
    static const uint32_t kOrder[] = {XRTCLSID_VEVENT,    XRTCLSID_VTODO,     XRTCLSID_VJOURNAL,  XRTCLSID_VALARM,
                                      XRTCLSID_VFREEBUSY, XRTCLSID_VTIMEZONE, XRTCLSID_VDAYLIGHT, XRTCLSID_VSTANDARD};
    for (uint32_t kind : kOrder) {
        uint32_t n = 0;
        if (IVOBJECT_GetComponentCount(c, kind, &n) != XRT_SUCCESS) {
            return 0;
        }
        for (uint32_t i = 0; i < n; i++) {
            IvObject *sub = nullptr;
            if (IVOBJECT_GetComponentAt(c, i, kind, &sub) != XRT_SUCCESS || !sub) {
                return 0;
            }
            const XRTBool ok = CalendarCloneWalk(s, sub, depth + 1);
            IVOBJECT_Release(sub);
            if (!ok) {
                return 0;
            }
        }
    }
    return 1;
}

/* ---- The cases ----------------------------------------------------------------------------- */

void ExceptionalProperties(IELKExt *ext)
{
    // Builds a version 2.0 calendar holding one event. For each ID in kSingle it adds one
    // property, then a second property of that ID. It then tries DTEND with DURATION, and again in
    // the opposite order. A second add that succeeds is a failure. Any setup call that fails jumps
    // to done, so every object is released on one path.
    VObjectSuite *s = Suite(ext);
    uint32_t index = 0;
    int32_t kind = 0;
    CaseStart(s, &index, &kind);
    IvObject *cal = nullptr, *event = nullptr;
    IvProperty *first = nullptr, *second = nullptr;
    static const uint32_t kSingle[] = {7, 10, 15, 18, 25, 26, 27, 30, 33, 17, 43, 45, 46, 48, 55, 56, 36};
    if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_VCALENDAR, &cal) != XRT_SUCCESS || !cal ||
        IVOBJECT_SetVersion(cal, XRTVVERSION_ICAL_20) != XRT_SUCCESS ||
        ISHELL_CreateInstance(s->base.shell, XRTCLSID_VEVENT, &event) != XRT_SUCCESS || !event ||
        IVOBJECT_AddComponent(cal, event) != XRT_SUCCESS) {
        goto done;
    }
    // first stays in the event after each round. Every ID in kSingle is therefore added once, and
    // later rounds run on an event that already holds the earlier IDs.
    for (uint32_t id : kSingle) {
        if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_VPROPERTY, &first) != XRT_SUCCESS || !first ||
            IVPROPERTY_Init(first, id, "XXXX", 0, "xxxx", 4, 0) != XRT_SUCCESS ||
            IVOBJECT_AddProperty(event, first) != XRT_SUCCESS ||
            ISHELL_CreateInstance(s->base.shell, XRTCLSID_VPROPERTY, &second) != XRT_SUCCESS || !second ||
            IVPROPERTY_Init(second, id, "YYYY", 0, "yyyy", 4, 0) != XRT_SUCCESS) {
            goto done;
        }
        if (IVOBJECT_AddProperty(event, second) == XRT_SUCCESS) {
            IELKLOG_LogF(Log(s), "[%d] Property must not occur more than once", (int)id);
            BECAUSE(s, "[%d] Property must not occur more than once", (int)id);
            s->exceptionalFailed = 1;
            goto done;
        }
        // The suite's own references are dropped, while the event keeps the first property it
        // accepted.
        s->exceptionalFailed = 0;
        XRT_RELEASEIF(first);
        XRT_RELEASEIF(second);
    }
    if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_VPROPERTY, &first) != XRT_SUCCESS || !first ||
        IVPROPERTY_Init(first, kPropDtend, "DTEND", 0, "xxxx", 4, 0) != XRT_SUCCESS ||
        IVOBJECT_AddProperty(event, first) != XRT_SUCCESS ||
        ISHELL_CreateInstance(s->base.shell, XRTCLSID_VPROPERTY, &second) != XRT_SUCCESS || !second ||
        IVPROPERTY_Init(second, kPropDuration, "Duration", 0, "yyyy", 4, 0) != XRT_SUCCESS) {
        goto done;
    }
    if (IVOBJECT_AddProperty(event, second) == XRT_SUCCESS) {
        IELKLOG_LogNote(Log(s), 0,
                        "XRTVPROPERTY_DTEND and XRTVPROPERTY_DURATION MUST NOT occur in the same Event Object-Cal "
                        "Version 2.0");
        BECAUSE(s, "%s", "an event took DURATION after DTEND");
        s->exceptionalFailed = 1;
        goto done;
    }
    s->exceptionalFailed = 0;
    // Both are removed before the reversed pair is tried, so the second check starts from an event
    // with neither property.
    IVOBJECT_RemoveProperty(event, first);
    IVOBJECT_RemoveProperty(event, second);
    XRT_RELEASEIF(first);
    XRT_RELEASEIF(second);
    if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_VPROPERTY, &first) != XRT_SUCCESS || !first ||
        IVPROPERTY_Init(first, kPropDuration, "DTEND", 0, "xxxx", 4, 0) != XRT_SUCCESS ||
        IVOBJECT_AddProperty(event, first) != XRT_SUCCESS ||
        ISHELL_CreateInstance(s->base.shell, XRTCLSID_VPROPERTY, &second) != XRT_SUCCESS || !second ||
        IVPROPERTY_Init(second, kPropDtend, "Duration", 0, "yyyy", 4, 0) != XRT_SUCCESS) {
        goto done;
    }
    if (IVOBJECT_AddProperty(event, second) == XRT_SUCCESS) {
        IELKLOG_LogNote(Log(s), 0,
                        "XRTVPROPERTY_DURATION and XRTVPROPERTY_DTEND  MUST NOT occur in the same Event "
                        "Object-Version 2.0");
        BECAUSE(s, "%s", "an event took DTEND after DURATION");
        s->exceptionalFailed = 1;
    } else {
        s->exceptionalFailed = 0;
    }
// Released in the reverse order of creation. Each XRT_RELEASEIF handles a pointer that is still
// null because setup stopped early.
done:
    XRT_RELEASEIF(first);
    XRT_RELEASEIF(second);
    XRT_RELEASEIF(event);
    XRT_RELEASEIF(cal);
    // The outcome of the checks becomes the case's failure flag, which CaseEnd reports.
    if (s->exceptionalFailed) {
        s->failed = 1;
    }
    CaseEnd(s);
}

// Parses one file from vobjectparser/vproperty. A calendar is walked with CalendarCloneWalk,
// component by component. A card has only its own properties checked through PropertiesCloneEqual.
// ok starts false, so any path that does not reach a comparison fails the case.
void PropertyTest(IELKExt *ext)
{
    VObjectSuite *s = Suite(ext);
    uint32_t index = 0;
    int32_t kind = 0;
    CaseStart(s, &index, &kind);
    // The index comes from the low 16 bits of the user value. The kind is not checked here,
    // because only property entries call this case.
    s->current = Lookup(&s->properties, index);
    if (!s->current) {
        s->failed = 1;
        IELKLOG_LogF(Log(s), "ERROR: Could not found obj info for nTestID [%d] ", (int)index);
        BECAUSE(s, "no property data file has index %d", (int)index);
        CaseEnd(s);
        return;
    }
    IvObject *obj = nullptr;
    XRTBool ok = 0;
    XRTResult r = ParseFile(s, s->current->path, &obj);
    if (r != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "Parsing failed.");
    } else if (!obj) {
        IELKLOG_Log(Log(s), "Could not get object after parsing.");
        BECAUSE(s, "%s", "reads to no object");
    } else {
        uint32_t type = 0;
        IVOBJECT_GetType(obj, &type);
        if (type == XRTCLSID_VCALENDAR) {
            ok = CalendarCloneWalk(s, obj, 0);
        } else if (type == XRTCLSID_VCARD) {
            ok = PropertiesCloneEqual(s, obj);
        } else {
            BECAUSE(s, "reads as an object of type 0x%08X, neither a calendar nor a card", (unsigned)type);
        }
    }
    XRT_RELEASEIF(obj);
    if (!ok) {
        s->failed = 1;
        IELKLOG_Log(Log(s), "FAILED in property test");
    }
    CaseEnd(s);
}

// Parses a calendar or card file, writes the object back to text with GetBuffer, feeds that text
// to the same parser again and compares the two objects. Every failure sets r and jumps to
// release, and any non-success r fails the case.
void ParseGetBufferTest(IELKExt *ext)
{
    VObjectSuite *s = Suite(ext);
    uint32_t index = 0;
    int32_t kind = 0;
    CaseStart(s, &index, &kind);
    // Only kinds 1 and 2 select a list. Any other kind, including the 0 that a missing entry
    // decodes to, fails with no file named.
    DataList *list = kind == kKindCalendar ? &s->calendars : kind == kKindCard ? &s->cards : nullptr;
    s->current = list ? Lookup(list, index) : nullptr;
    if (!s->current) {
        s->failed = 1;
        IELKLOG_LogF(Log(s), "ERROR: Could not found obj info [%d] ", (int)kind);
        BECAUSE(s, "no data file of kind %d has index %d", (int)kind, (int)index);
        CaseEnd(s);
        return;
    }
    IvObject *first = nullptr, *second = nullptr;
    char *text = nullptr;
    uint32_t size = 0;
    XRTResult r = ParseFile(s, s->current->path, &first);
    if (r != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "1st time Parsing failed.");
        goto release;
    }
    IELKLOG_Log(Log(s), "1st time Parsing is success.");
    if (!first) {
        IELKLOG_Log(Log(s), "Could not get object after parsing.");
        BECAUSE(s, "%s", "reads to no object");
        r = XRT_EFAILED;
        goto release;
    }
    // Two calls again: the first, with no buffer, reports the size of the written text, and the
    // second fills a block of that size.
    r = IOBJECTPARSER_GetBuffer(s->parser, first, nullptr, 0, &size);
    if (r != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "GetBuffer is failed.");
        BECAUSE(s, "the object cannot be written back: GetBuffer answers %d", (int)r);
        goto release;
    }
    IELKLOG_Log(Log(s), "GetBuffer is SUCCESS.");
    if (size == 0) {
        BECAUSE(s, "%s", "GetBuffer reports a written-back text of size 0");
        r = XRT_EFAILED;
        goto release;
    }
    if (!(text = (char *)XRT_MALLOC(size))) {
        BECAUSE(s, "out of memory for the written-back text (%u bytes)", (unsigned)size);
        r = XRT_ENOMEMORY;
        goto release;
    }
    r = IOBJECTPARSER_GetBuffer(s->parser, first, text, size, &size);
    if (r != XRT_SUCCESS) {
        IELKLOG_Log(Log(s), "GetBuffer is failed.");
        BECAUSE(s, "the object cannot be written back: GetBuffer answers %d", (int)r);
        goto release;
    }
    IELKLOG_Log(Log(s), "GetBuffer is SUCCESS.");
    // s->feed is still in place here because ParseFile just used it, and it is reset before the
    // second parse.
    IFORCEFEED_Reset(s->feed);
    // Only the text up to its first NUL is fed, not the full reported size.
    r = IFORCEFEED_Feed(s->feed, text, (uint32_t)H->strlen(text));
    IELKLOG_Log(Log(s), r != XRT_SUCCESS ? "2nd time Parsing failed." : "2nd time Parsing is success.");
    if (r != XRT_SUCCESS) {
        BECAUSE(s, "the written-back text does not read again: the parser answers %d", (int)r);
        goto release;
    }
    r = IFORCEFEED_Feed(s->feed, nullptr, 0);
    IELKLOG_Log(Log(s), r != XRT_SUCCESS ? "2nd time Parsing failed." : "2nd time Parsing is success.");
    if (r != XRT_SUCCESS) {
        BECAUSE(s, "the written-back text does not read again to its end: the parser answers %d", (int)r);
        goto release;
    }
    r = IOBJECTPARSER_GetObject(s->parser, 0, &second);
    if (r != XRT_SUCCESS || !second) {
        BECAUSE(s, "the written-back text reads to no object: the parser answers %d", (int)r);
        r = r != XRT_SUCCESS ? r : XRT_EFAILED;
        goto release;
    }
    {
        uint32_t type = 0;
        IVOBJECT_GetType(first, &type);
        XRTBool same = 0;
        if (type == XRTCLSID_VCALENDAR) {
            // The calendar comparison logs both outcomes, while the card comparison logs only
            // success. Either way, a difference leaves its text in detail.
            same = CalendarsEqual(s, first, second, 0);
            IELKLOG_Log(Log(s), same ? "Compare CalObjects is success" : "Compare CalObjects is failed");
        } else if (type == XRTCLSID_VCARD) {
            same = CardsEqual(s, first, second);
            if (same) {
                IELKLOG_Log(Log(s), "Compare cardobjects is success");
            }
        } else {
            BECAUSE(s, "reads as an object of type 0x%08X, neither a calendar nor a card", (unsigned)type);
        }
        // Only the two known types get this reason. For any other type, the earlier type reason
        // already holds.
        if (!same && (type == XRTCLSID_VCALENDAR || type == XRTCLSID_VCARD)) {
            BECAUSE(s, "the written-back copy differs: %s", s->detail[0] ? s->detail : "(no difference named)");
        }
        r = same ? XRT_SUCCESS : XRT_EFAILED;
    }
// first, second and text are each released, whatever stage the case reached.
release:
    IELKLOG_Log(Log(s), "Trying to release the memory");
    XRT_RELEASEIF(first);
    XRT_RELEASEIF(second);
    XRT_FREE(text);
    IELKLOG_Log(Log(s), "Released the memory");
    if (r != XRT_SUCCESS) {
        s->failed = 1;
    }
    CaseEnd(s);
}

/* ---- The test list ------------------------------------------------------------------------- */

void WriteModVersion(VObjectSuite *s)
{
    // Reads the version text from the module's string resource with the arguments shown. Any
    // failure gives "". The last byte is forced to NUL before the text is logged.
    char version[128];
    H->memset(version, 0, sizeof(version));
    IModInfo *info = nullptr;
    XRTModId mod = 0;
    if (ISHELL_CreateInstance(s->base.shell, XRTCLSID_ModInfo, &info) == XRT_SUCCESS && info &&
        IMODINFO_GetModFromClass(info, XRTCLSID_ELKVOBJECTTESTS_KERNELAPPLET, &mod) == XRT_SUCCESS) {
        if (IMODINFO_GetModRsc(info, mod, XRT_RT_STRING, 8, 1, version, sizeof(version), nullptr) != XRT_SUCCESS) {
            H->memset(version, 0, sizeof(version));
        }
    }
    version[sizeof(version) - 1] = 0;
    XRT_RELEASEIF(info);
    IELKLOG_WriteModVersion(Log(s), version);
}

// The entry is zeroed before its fields are set, so fields not named here are 0. The name is cut
// to fit the entry.
void FillEntry(ELKTestEntry *e, ELKTestFn run, const char *name, uint32_t userValue)
{
    H->memset(e, 0, sizeof(*e));
    e->run = run;
    e->kind = ELK_KIND_AUTO;
    e->repeat = 1;
    H->strlcpy(e->name, name, sizeof(e->name));
    e->userValue = (int32_t)userValue;
}

// Creates the file manager, parser and feed if they are missing, and relists the three data
// directories. It then builds one entry for ExceptionalProperties, followed by entries for
// property, calendar and card files, in that order. Example: 2 property files, 3 calendars and 1
// card give 7 entries, with user values 0; 0, 1; 0x10000..0x10002; 0x20000. Failures return null
// after freeing the new list.
ELKTestList *GetTestList(IELKExt *ext, char *nameBuf)
{
    if (!ext) {
        return nullptr;
    }
    VObjectSuite *s = Suite(ext);
    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    if (!list) {
        return nullptr;
    }
    WriteModVersion(s);
    if (!s->fileMgr &&
        (ISHELL_CreateInstance(s->base.shell, XRTCLSID_FILEMGR, &s->fileMgr) != XRT_SUCCESS || !s->fileMgr)) {
        s->fileMgr = nullptr;
        IELKLOG_Log(Log(s), "Cannot create FileMgr instance");
        IELKLOG_LogStatus(Log(s), ELKLOG_FAILED, "EFAILED to create Filemgr instance");
        XRT_FREE(list);
        return nullptr;
    }
    if (!s->parser &&
        (ISHELL_CreateInstance(s->base.shell, XRTCLSID_OBJECTPARSER, &s->parser) != XRT_SUCCESS || !s->parser)) {
        s->parser = nullptr;
        IELKLOG_Log(Log(s), "Cannot create ObjectParser instance");
        IELKLOG_LogStatus(Log(s), ELKLOG_FAILED, "ObjectParser Instance EFAILED");
        XRT_FREE(list);
        return nullptr;
    }
    if (!s->feed &&
        (IOBJECTPARSER_QueryInterface(s->parser, XRTIID_FORCEFEED, (void **)&s->feed) != XRT_SUCCESS || !s->feed)) {
        s->feed = nullptr;
        IELKLOG_Log(Log(s), "Could not find the Interface to ForceFeed");
        IELKLOG_LogStatus(Log(s), ELKLOG_FAILED, "IForceFeed is not supported by ObjectParser");
        XRT_FREE(list);
        return nullptr;
    }
    // Old records are freed and the counts zeroed, because Discover adds to count rather than
    // setting it.
    FreeList(&s->calendars);
    FreeList(&s->cards);
    FreeList(&s->properties);
    s->calendars.count = s->cards.count = s->properties.count = 0;
    // Starts at 1 for the ExceptionalProperties entry.
    uint32_t entries = 1;
    Discover(s, "fs:/~/vobjectparser/vcal", kKindCalendar, &s->calendars, &entries);
    Discover(s, "fs:/~/vobjectparser/vcard", kKindCard, &s->cards, &entries);
    Discover(s, "fs:/~/vobjectparser/vproperty", kKindProperty, &s->properties, &entries);
    if (nameBuf) {
        H->strlcpy(nameBuf, kModuleName, ELK_MODNAME_MAX); /* the buffer holds 32 characters */
    }
    // entries never exceeds kMaxEntries, so the 16-bit cast keeps every entry.
    list->count = (uint16_t)entries;
    // Space is allocated for exactly the entries counted, and the loops below fill it completely:
    // 1 + properties + calendars + cards.
    list->entries = (ELKTestEntry *)XRT_MALLOC(sizeof(ELKTestEntry) * entries);
    if (!list->entries) {
        XRT_FREE(list);
        return nullptr;
    }
    uint32_t at = 0;
    FillEntry(&list->entries[at++], ExceptionalProperties, "ExceptionalProperties", 0);
    for (uint32_t i = 0; i < s->properties.count; i++) {
        FillEntry(&list->entries[at++], PropertyTest, "PropertyTest", i);
    }
    for (uint32_t i = 0; i < s->calendars.count; i++) {
        FillEntry(&list->entries[at++], ParseGetBufferTest, "PropertyParseGetBufferTest_VCAL", 0x10000u + i);
    }
    for (uint32_t i = 0; i < s->cards.count; i++) {
        FillEntry(&list->entries[at++], ParseGetBufferTest, "PropertyParseGetBufferTest_VCARD", 0x20000u + i);
    }
    // Kept for RunningEntry, which reads the running case's entry from it.
    s->list = list;
    return list;
}

/* What the suite holds beyond the framework's fields: its data lists and the objects it uses. */
void FreeHeld(VObjectSuite *s)
{
    // Frees the three lists and releases the three objects. It runs from Abort and from the last
    // SuiteRelease.
    FreeList(&s->calendars);
    FreeList(&s->cards);
    FreeList(&s->properties);
    XRT_RELEASEIF(s->fileMgr);
    XRT_RELEASEIF(s->feed);
    XRT_RELEASEIF(s->parser);
}

// The log is ended before the held objects go. Nothing of the framework's is freed here.
void Abort(IELKExt *ext)
{
    if (!ext) {
        return;
    }
    VObjectSuite *s = Suite(ext);
    IELKLOG_End(Log(s));
    FreeHeld(s);
}

/* The last reference goes: what the suite holds goes with it, whether or not ELK aborted the
 * module first (it releases a module it created only to read the test list, for a resume record,
 * without an abort). */
uint32_t SuiteRelease(IELKExt *ext)
{
    // A reference count of 1 means this call drops the last reference. The held objects are freed
    // first, then the framework's Release is called.
    VObjectSuite *s = Suite(ext);
    if (s->base.refs == 1) {
        FreeHeld(s);
    }
    return s->frameworkRelease(ext);
}

// Only the event codes listed answer true, and every other code answers false. The other arguments
// are not used.
XRTBool EventHook(IELKExt *, uint16_t evt, uint16_t, XRTDWord)
{
    return evt == 0 || evt == 1 || evt == 2 || evt == 3 || evt == 8 || evt == 0x100;
}

} // namespace

// Declares the module's test, kernel-applet and user-applet class IDs and its name to the ELK
// framework.
ELKMOD_IDENTITY(XRTCLSID_ELKVOBJECTTESTS_TESTMODULE, XRTCLSID_ELKVOBJECTTESTS_KERNELAPPLET,
                XRTCLSID_ELKVOBJECTTESTS_USERAPPLET, kModuleName)

extern "C" XRTResult ELKMod_CreateTestModule(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    // The framework creates the object with the suite's size, so the fields after base are stored
    // in the same block.
    const XRTResult r =
        ELKExt_CreateTestModule(cls, (int16_t)sizeof(VObjectSuite), shell, module, out, GetTestList, Abort, EventHook);
    if (r != XRT_SUCCESS || !out || !*out) {
        return r;
    }
    VObjectSuite *s = (VObjectSuite *)*out;
    // The framework's table is copied into the object, and the original Release is saved before
    // its slot is replaced. Pointing base.pvt at the copy sends every later call through it,
    // including Release, which now goes to SuiteRelease.
    s->table = *s->base.pvt;
    s->frameworkRelease = s->table.Release;
    s->table.Release = SuiteRelease;
    s->base.pvt = &s->table;
    return XRT_SUCCESS;
}
