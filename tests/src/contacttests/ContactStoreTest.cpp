// contacttests' cases: records, locked contacts, search by group, change signals with a verdict
// from the system timer, change tracking, and the group store.
#include "ContactStoreTest.h"

#include <mod/ModImports.h>
#include <mod/ModString.h>
#include <vobject/IvObject.h>
#include <xrt/ISignal.h>

// Size of the "source:line" place text. Longer texts are cut by snprintf to 39 characters.
#define WHERE_SIZE     40
// Bound on a property signature and on its scratch piece buffer. Any piece that would overflow
// makes the signature fail.
#define SIGNATURE_SIZE 1024
// Delay in milliseconds before the timer runs the verdict of a signal case.
#define VERDICT_MS     10000
// Capacity of every ID array handed to Search and GetChangesSince.
#define MAX_IDS        16

namespace {

// "ContactStoreTest:<line>": the trailing place every message names.
struct Where {
    char text[WHERE_SIZE];
    explicit Where(int line)
    {
        mod_snprintf(text, sizeof text, "%s:%d", CONTACT_SOURCE, line);
    }
};

// HERE builds a temporary Where. Its buffer lives until the end of the full expression, so it
// stays valid through the LogFormat call that receives it.
#define HERE               (Where(__LINE__).text)
// A failure message whose last conversion is the place "(%s)".
#define FAILF(format, ...) (t->failed = 1, (void)IRdxHarness_LogFormat(t->harness, format, __VA_ARGS__, HERE))
// For formats whose only conversion is the place.
#define FAIL0(format)      (t->failed = 1, (void)IRdxHarness_LogFormat(t->harness, format, HERE))
#define LOG(text)          IRdxHarness_LogLine(t->harness, (text))

// The module passed to each case is used directly as the ContactTest that holds the case's state.
ContactTest *self(IRdxTestModule *m)
{
    return (ContactTest *)m;
}

void endCase(ContactTest *t)
{
    // Reports the case with its failure flag reduced to 0 or 1.
    IRdxHarness_EndCase(t->harness, t->failed ? 1 : 0);
}

/* ---- the fixed texts ------------------------------------------------------------------------ */

#define CRLF      "\r\n"
#define CARD_NAME "FN;LANGUAGE=en:Casey Tester" CRLF
#define CARD_MAIL "EMAIL;TYPE=HOME:casey.tester@example.org" CRLF

// The X-MOSS-LOCKED line is what lockedContactCheck expects to block removal.
const char kLocked[] = "BEGIN:VCARD" CRLF "VERSION:3.0" CRLF CARD_NAME "N:a;b;c;d;" CRLF
                       "X-MOSS-LOCKED:yes" CRLF CARD_MAIL "END:VCARD" CRLF;
// The same card without the lock line. Updating a locked record to this text is what makes it
// removable.
const char kUnlocked[] = "BEGIN:VCARD" CRLF "VERSION:3.0" CRLF CARD_NAME "N:a;b;c;d;" CRLF CARD_MAIL "END:VCARD" CRLF;
// This card's groups are GRP1 and GRP2. The cases that use it create GRP1 and GRP2 as groups.
const char kInGroups12[] = "BEGIN:VCARD" CRLF "VERSION:3.0" CRLF CARD_NAME "N:a;b;c;d" CRLF
                           "X-MOSS-GROUPS:GRP1;GRP2" CRLF CARD_MAIL "END:VCARD" CRLF;
// This card names GRP3, which caseSearch never creates as a group.
const char kInGroups23[] = "BEGIN:VCARD" CRLF "VERSION:3.0" CRLF CARD_NAME "N:a;b;c;d" CRLF
                           "X-MOSS-GROUPS:GRP2;GRP3" CRLF CARD_MAIL "END:VCARD" CRLF;
const char kPlain[] = "BEGIN:VCARD" CRLF "VERSION:3.0" CRLF CARD_NAME "N:a;b;c;d" CRLF CARD_MAIL "END:VCARD" CRLF;
// The group cards after GRP2 was renamed.
const char kInGroups1New[] = "BEGIN:VCARD" CRLF "VERSION:3.0" CRLF CARD_NAME "N:a;b;c;d" CRLF
                             "X-MOSS-GROUPS:GRP1;GRPNEW" CRLF CARD_MAIL "END:VCARD" CRLF;
// The expected stored text of kInGroups23 once GRP2 becomes GRPNEW.
const char kInGroupsNew3[] = "BEGIN:VCARD" CRLF "VERSION:3.0" CRLF CARD_NAME "N:a;b;c;d" CRLF
                             "X-MOSS-GROUPS:GRPNEW;GRP3" CRLF CARD_MAIL "END:VCARD" CRLF;

// The size handed to the stores counts the terminating NUL. For example, "NAME=GRP1" gives 10.
int32_t sizeOf(const char *text)
{
    return (int32_t)mod_strlen(text) + 1;
}

/* ---- stores and records --------------------------------------------------------------------- */

IContactStore *contactStore(ContactTest *t)
{
    IContactStore *store = 0;
    XRTResult err = HostEnvironment_CreateInstance(t->env, pim_XRTCLSID_CContactStore, &store);
    // On failure the error is logged and null is returned, so every caller tests the pointer
    // before using it.
    if (err) FAILF("Could not CI ContactStore: %d (%s)", (int)err);
    return err ? 0 : store;
}

IContactGroupStore *groupStore(ContactTest *t)
{
    IContactGroupStore *store = 0;
    XRTResult err = HostEnvironment_CreateInstance(t->env, pim_XRTCLSID_CContactGroupStore, &store);
    if (err) FAILF("Could not CI ContactGroupStore: %d (%s)", (int)err);
    return err ? 0 : store;
}

// A record's text (environment block), its size asked first.
XRTResult readRecord(ContactTest *t, IContactStore *store, uint32_t id, char **text)
{
    int32_t size = 0;
    *text = 0;
    // The first call passes no buffer and asks only for the size.
    XRTResult err = IContactStore_GetRecord(store, id, 0, 0, 0, &size);
    if (err) return err;
    // A zero or negative size is treated as a failure, so nothing is allocated for it.
    if (size <= 0) return XRT_EFAILED;
    err = MOD_REALLOC(t->env, size, text);
    if (err) {
        FAILF("Malloc failed: %d (%s)", (int)err);
        return err;
    }
    err = IContactStore_GetRecord(store, id, 0, *text, size, &size);
    // On a failed second read the buffer is freed, so the caller owns and frees *text only when
    // XRT_SUCCESS comes back.
    if (err) MOD_FREE(t->env, *text);
    return err;
}

XRTResult readGroup(ContactTest *t, IContactGroupStore *store, uint32_t id, char **text, int32_t *size)
{
    *text = 0;
    *size = 0;
    XRTResult err = IContactGroupStore_GetGroup(store, id, 0, 0, size);
    // The size query is expected to answer XRT_EBUFFERTOOSMALL. Any other error is passed on, and
    // a plain success becomes XRT_EFAILED.
    if (err != XRT_EBUFFERTOOSMALL) return err ? err : XRT_EFAILED;
    if ((err = MOD_REALLOC(t->env, *size, text))) return err;
    err = IContactGroupStore_GetGroup(store, id, *text, *size, size);
    // As in readRecord, the caller owns *text only on success.
    if (err) MOD_FREE(t->env, *text);
    return err;
}

/* ---- comparing contacts through the vCard parser ------------------------------------------- */

struct Parsed {
    IObjectParser *parser;
    IvObject *card;
};

// Feeds the whole text, then a zero-length feed to close the input, then takes the parsed object.
// Each step runs only if the ones before it succeeded. The out fields are nulled first, so
// releaseParsed releases only what was created.
XRTResult parseCard(ContactTest *t, const char *text, Parsed *out)
{
    out->parser = 0;
    out->card = 0;
    IForceFeed *feed = 0;
    XRTResult err = HostEnvironment_CreateInstance(t->env, XRTCLSID_OBJECTPARSER, &out->parser);
    if (!err) err = out->parser->pvt->QueryInterface(out->parser, XRTIID_FORCEFEED, (void **)&feed);
    if (!err) err = IFORCEFEED_Reset(feed);
    if (!err) err = IFORCEFEED_Feed(feed, text, (uint32_t)mod_strlen(text));
    if (!err) err = IFORCEFEED_Feed(feed, 0, 0);
    if (!err) err = IOBJECTPARSER_GetObject(out->parser, 0, &out->card);
    // The feed interface is released whether or not the steps succeeded. The parser and card stay
    // in `out` for the caller.
    if (feed) IFORCEFEED_Release(feed);
    return err;
}

void releaseParsed(Parsed *p)
{
    if (p->card) IVOBJECT_Release(p->card);
    if (p->parser) IOBJECTPARSER_Release(p->parser);
}

// Appends a text to the signature being built; 0 when it no longer fits.
int append(char *sig, const char *part)
{
    // strlcat returns the length it tried to build. A result at or above SIGNATURE_SIZE means the
    // text was cut, so this returns 0. For example, 1000 characters already held plus 30 more
    // gives 1030, which returns 0.
    return mod_strlcat(sig, part, SIGNATURE_SIZE) < SIGNATURE_SIZE;
}

// "group.NAME;PARM=value,...:value" of a property: what makes two properties the same.
XRTResult signatureOf(IvProperty *prop, char *sig)
{
    // Each piece (group, name, parameter, value) is read into this buffer before it is appended.
    char part[SIGNATURE_SIZE];
    uint32_t needed = 0;
    sig[0] = 0;
    // Any getter error or overflow returns 1, and the callers treat the property as not matching.
    if (IVPROPERTY_GetGroup(prop, part, sizeof part, &needed) || !append(sig, part) || !append(sig, ".")) return 1;
    if (IVPROPERTY_GetName(prop, part, sizeof part, &needed) || !append(sig, part)) return 1;
    uint32_t parms = 0;
    if (IVPROPERTY_GetParmCount(prop, 0, &parms)) return 1;
    // Each parameter adds ";NAME=v1,v2,", trailing comma included. Both sides are built the same
    // way, so the comma does not affect the comparison.
    for (uint32_t i = 0; i < parms; ++i) {
        IvParm *parm = 0;
        if (IVPROPERTY_GetParmAt(prop, 0, i, &parm)) return 1;
        uint32_t values = 0;
        XRTResult err = IVPARM_GetName(parm, part, sizeof part, &needed);
        if (!err && (!append(sig, ";") || !append(sig, part) || !append(sig, "="))) err = 1;
        if (!err) err = IVPARM_GetValueCount(parm, &values);
        for (uint32_t v = 0; !err && v < values; ++v) {
            err = IVPARM_GetValueAt(parm, 0, v, 0, part, sizeof part, &needed);
            if (!err && (!append(sig, part) || !append(sig, ","))) err = 1;
        }
        // The parameter is released before an error return, so a failed value read still gives it
        // back.
        IVPARM_Release(parm);
        if (err) return err;
    }
    // The property's value follows the ':'.
    if (IVPROPERTY_Parse(prop, 0, part, sizeof part, &needed) || !append(sig, ":") || !append(sig, part)) return 1;
    return 0;
}

// Every property of `a` has its like in `b`. 0 when it does.
XRTResult containedIn(ContactTest *t, IvObject *a, IvObject *b)
{
    uint32_t na = 0, nb = 0;
    // The property counts must match before any signatures are built.
    if (IVOBJECT_GetPropertyCount(a, 0, &na) || IVOBJECT_GetPropertyCount(b, 0, &nb) || na != nb) return 1;
    char *sigA = 0, *sigB = 0;
    XRTResult err = MOD_REALLOC(t->env, SIGNATURE_SIZE, &sigA);
    if (!err) err = MOD_REALLOC(t->env, SIGNATURE_SIZE, &sigB);
    for (uint32_t i = 0; !err && i < na; ++i) {
        IvProperty *pa = 0;
        if ((err = IVOBJECT_GetPropertyAt(a, 0, i, &pa))) break;
        err = signatureOf(pa, sigA);
        IVPROPERTY_Release(pa);
        int found = 0;
        // For each property of `a`, every property of `b` is scanned until one has an equal
        // signature.
        for (uint32_t j = 0; !err && !found && j < nb; ++j) {
            IvProperty *pb = 0;
            if ((err = IVOBJECT_GetPropertyAt(b, 0, j, &pb))) break;
            // A `b` property whose signature cannot be built counts as not found rather than as an
            // error.
            found = signatureOf(pb, sigB) == 0 && mod_strcmp(sigA, sigB) == 0;
            IVPROPERTY_Release(pb);
        }
        // A property with no match makes the whole comparison return 1.
        if (!err && !found) err = 1;
    }
    if (sigA) MOD_FREE(t->env, sigA);
    if (sigB) MOD_FREE(t->env, sigB);
    return err;
}

// Parses both texts and compares the cards both ways. 0 when they are alike.
XRTResult compareContacts(ContactTest *t, const char *a, const char *b)
{
    Parsed pa, pb;
    XRTResult err = parseCard(t, a, &pa);
    if (!err)
        err = parseCard(t, b, &pb);
    else
        pb.parser = 0, pb.card = 0;
    if (!err) err = containedIn(t, pa.card, pb.card);
    // Both directions are needed because duplicates can hide a difference. For example, a = {X, X}
    // and b = {X, Y} have equal counts and a is contained in b, but Y has no match in a.
    if (!err) err = containedIn(t, pb.card, pa.card);
    releaseParsed(&pa);
    releaseParsed(&pb);
    return err;
}

// Reads a record back and compares it with `expected`; logs `message` on a mismatch.
int readAndCompare(ContactTest *t, IContactStore *store, uint32_t id, const char *expected, const char *message)
{
    char *text = 0;
    XRTResult err = readRecord(t, store, id, &text);
    if (err) {
        FAILF("GetRecord failed: %d (%s)", (int)err);
        return 0;
    }
    // The texts are compared through the parser, so differences in property order and text
    // formatting do not count.
    int same = compareContacts(t, text, expected) == XRT_SUCCESS;
    // The message's first %s receives the stored text, and the second receives the place.
    if (!same) FAILF(message, text);
    MOD_FREE(t->env, text);
    return same;
}

int removeAll(ContactTest *t, IContactStore *store, const char *message)
{
    // `message` must carry a %d for the code and then the "(%s)" place.
    XRTResult err = IContactStore_RemoveAllRecords(store);
    if (err) FAILF(message, (int)err);
    return err == XRT_SUCCESS;
}

/* ---- record cases --------------------------------------------------------------------------- */

void caseAddAndGetRecord(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    for (int32_t i = 0; i < t->textCount; ++i) {
        // The flag is cleared for each text so that the per-text log line below fires only for the
        // text that failed. It is then ORed back, so one failing text fails the whole case.
        const int before = t->failed;
        t->failed = 0;
        // Each text gets a fresh store instance and starts from an emptied store.
        IContactStore *store = contactStore(t);
        if (store) {
            uint32_t id = 0;
            LOG("AddRecordTest: Remove all records to empty out store");
            if (removeAll(t, store, "Could not clear calendar store: %d (%s)")) {
                LOG("AddRecordTest: Adding record and confirming correct addition");
                XRTResult err = IContactStore_AddRecord(store, t->texts[i], sizeOf(t->texts[i]), &id);
                if (err)
                    FAILF("AddRecord failed: %d (%s)", (int)err);
                else
                    readAndCompare(t, store, id, t->texts[i], "Unexpected entry retrieved: \"%s\" (%s)");
            }
            IContactStore_Release(store);
        }
        if (t->failed) IRdxHarness_LogFormat(t->harness, "AddRecordTest failed for TestData: %s", t->texts[i]);
        t->failed = t->failed || before;
    }
    endCase(t);
}

void caseUpdateRecord(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    // The texts are used in pairs: texts[i] is added and then replaced by texts[i+1]. With 5 texts
    // the pairs are (0,1) and (2,3), and the last text is skipped.
    for (int32_t i = 0; i + 1 < t->textCount; i += 2) {
        const int before = t->failed;
        t->failed = 0;
        IContactStore *store = contactStore(t);
        if (store) {
            uint32_t id = 0;
            LOG("UpdateRecordTest: Remove all records to empty out store");
            if (removeAll(t, store, "Could not clear calendar store: %d (%s)")) {
                LOG("UpdateRecordTest: Adding record");
                XRTResult err = IContactStore_AddRecord(store, t->texts[i], sizeOf(t->texts[i]), &id);
                if (err)
                    FAILF("AddRecord failed: %d (%s)", (int)err);
                else if ((err = IContactStore_UpdateRecord(store, id, t->texts[i + 1], sizeOf(t->texts[i + 1]))))
                    FAILF("UpdateRecord failed: %d (%s)", (int)err);
                else
                    readAndCompare(t, store, id, t->texts[i + 1], "Unexpected entry retrieved: \"%s\" (%s)");
            }
            IContactStore_Release(store);
        }
        if (t->failed) IRdxHarness_LogFormat(t->harness, "UpdateRecordTest failed for TestData: %s", t->texts[i]);
        t->failed = t->failed || before;
    }
    endCase(t);
}

void lockedContactCheck(ContactTest *t, IContactStore *store)
{
    uint32_t id = 0;
    // The order is add locked, read, removal must fail, read again, update to unlocked, removal
    // must succeed, read must fail.
    XRTResult err = IContactStore_AddRecord(store, kLocked, sizeOf(kLocked), &id);
    if (err) {
        FAILF("Couldn't add locked record: %d (%s)", (int)err);
        return;
    }
    readAndCompare(t, store, id, kLocked, "Unxpected entry retrieved: \"%s\" (%s)");
    err = IContactStore_RemoveRecord(store, id);
    // A successful removal of a locked record is the failure here.
    if (err == XRT_SUCCESS) {
        FAILF("Locked record deleted : %d (%s)", (int)id);
        return;
    }
    readAndCompare(t, store, id, kLocked, "Unxpected entry retrieved: \"%s\" (%s)");
    if ((err = IContactStore_UpdateRecord(store, id, kUnlocked, sizeOf(kUnlocked)))) {
        FAILF("Couldn't update locked record: %d (%s)", (int)err);
        return;
    }
    if ((err = IContactStore_RemoveRecord(store, id))) {
        FAILF("Unlocked record not deleted: %d (%s)", (int)err);
        return;
    }
    char *text = 0;
    // Reading a removed record must fail. If it succeeds, the text is freed before the failure is
    // logged.
    if (readRecord(t, store, id, &text) == XRT_SUCCESS) {
        MOD_FREE(t->env, text);
        FAIL0("Could retrieve deleted record (%s)");
    }
}

void caseRemoveRecord(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    for (int32_t i = 0; i < t->textCount; ++i) {
        const int before = t->failed;
        t->failed = 0;
        IContactStore *store = contactStore(t);
        if (store) {
            uint32_t id = 0;
            LOG("RemoveRecordTest: Remove all records to empty out store");
            if (removeAll(t, store, "Could not clear calendar store: %d (%s)")) {
                LOG("RemoveRecordTest: Adding record");
                XRTResult err = IContactStore_AddRecord(store, t->texts[i], sizeOf(t->texts[i]), &id);
                if (err) {
                    FAILF("AddRecord failed: %d (%s)", (int)err);
                } else if (readAndCompare(t, store, id, t->texts[i], "Unexpected entry retrieved: \"%s\" (%s)")) {
                    if ((err = IContactStore_RemoveRecord(store, id))) {
                        FAILF("RemoveRecord failed: %d (%s)", (int)err);
                    } else {
                        char *text = 0;
                        if (readRecord(t, store, id, &text) == XRT_SUCCESS) {
                            MOD_FREE(t->env, text);
                            FAILF("GetRecord succeeded on removed record: %d (%s)", (int)id);
                        }
                    }
                }
            }
            IContactStore_Release(store);
        }
        if (t->failed) IRdxHarness_LogFormat(t->harness, "AddRecordTest failed for TestData: %s", t->texts[i]);
        t->failed = t->failed || before;
    }
    // The locked-record check runs once after all the texts, on a new store instance, without
    // clearing it first.
    IContactStore *store = contactStore(t);
    if (store) {
        lockedContactCheck(t, store);
        IContactStore_Release(store);
    }
    endCase(t);
}

// The IDs a search finds; -1 on an error (logged by the caller).
int32_t search(IContactStore *store, const char *query, uint32_t *ids, XRTResult *err)
{
    int32_t count = 0;
    *err = IContactStore_Search(store, query, ids, MAX_IDS, &count);
    return *err ? -1 : count;
}

void caseSearch(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    IContactStore *store = contactStore(t);
    // The group store is opened only if the contact store was.
    IContactGroupStore *groups = store ? groupStore(t) : 0;
    // Without a group store, `cleared` is XRT_EFAILED, so the body below is skipped. The logging
    // at 607 fires only for a real removal error.
    XRTResult cleared = groups ? IContactGroupStore_RemoveAllGroups(groups) : XRT_EFAILED;
    if (groups && cleared) FAILF("RemoveAllRecords failed: %d (%s)", (int)cleared);
    if (groups && !cleared && removeAll(t, store, "RemoveAllRecords failed: %d (%s)")) {
        // Only GRP1 and GRP2 are created as groups. The record IDs are kept, but each group ID
        // overwrites the last.
        static const char *const groupTexts[] = {"NAME=GRP1", "NAME=GRP2"};
        uint32_t id = 0, in12 = 0, in23 = 0;
        for (int g = 0; g < 2; ++g)
            if (IContactGroupStore_AddGroup(groups, groupTexts[g], sizeOf(groupTexts[g]), &id))
                FAILF("SearchTest:Couldn't create group %s (%s)", groupTexts[g]);
        if (IContactStore_AddRecord(store, kInGroups12, sizeOf(kInGroups12), &in12))
            FAILF("SearchTest:Couldn't create contact with group %s (%s)", "GRP1;GRP2");
        if (IContactStore_AddRecord(store, kInGroups23, sizeOf(kInGroups23), &in23))
            FAILF("SearchTest:Couldn't create contact with group %s (%s)", "GRP2;GRP3");
        // GRP3 is named by a contact but was never created; GRP1 exists.
        struct Query {
            const char *text;
            uint32_t expected;
            const char *error;
        } queries[] = {
            {"GROUPNAME=GRP3", in23, "SearchTest:couldn't search with a group name which doesn't exist %s (%s)"},
            {"GROUPNAME=GRP1", in12, "SearchTest:couldn't search with a group name which exists %s (%s)"},
        };
        // Each query must return no error, exactly one ID, and that ID must be the contact
        // expected.
        for (int q = 0; q < 2; ++q) {
            uint32_t ids[MAX_IDS];
            XRTResult err;
            int32_t count = search(store, queries[q].text, ids, &err);
            if (err)
                FAILF(queries[q].error, queries[q].text);
            else if (count != 1)
                FAILF("SearchTest:invalid number of entries %d (%s)", (int)count);
            else if (ids[0] != queries[q].expected)
                FAILF("SearchTest:invalid entry %d (%s)", (int)ids[0]);
        }
        uint32_t ids[MAX_IDS];
        XRTResult err;
        // A group that neither exists nor is named by any card must give success with zero hits.
        int32_t count = search(store, "GROUPNAME=NOSUCHGROUP", ids, &err);
        if (err)
            FAILF("SearchTest:couldn't search with a group name which doesn't exist %s (%s)", "NOSUCHGROUP");
        else if (count != 0)
            FAILF("SearchTest:invalid number of entries %d (%s)", (int)count);
        // The cleanup results are ignored.
        IContactGroupStore_RemoveAllGroups(groups);
        IContactStore_RemoveAllRecords(store);
    }
    if (groups) IContactGroupStore_Release(groups);
    if (store) IContactStore_Release(store);
    endCase(t);
}

/* ---- change-signal cases -------------------------------------------------------------------- */

void onKind(ContactTest *t, int kind)
{
    // Records that a signal of this kind fired. Kinds 0 to 5 are added, deleted, updated,
    // committed, writable and readable.
    t->fired[kind] = 1;
}
void onAdded(void *c)
{
    onKind((ContactTest *)c, 0);
}
void onDeleted(void *c)
{
    onKind((ContactTest *)c, 1);
}
void onUpdated(void *c)
{
    onKind((ContactTest *)c, 2);
}
void onCommitted(void *c)
{
    onKind((ContactTest *)c, 3);
}
void onWritable(void *c)
{
    onKind((ContactTest *)c, 4);
}
void onReadable(void *c)
{
    onKind((ContactTest *)c, 5);
}
// The table order matches the kind indexes set in the handlers, which initSignals registers as
// kinds 1 to 6.
const XRTSignalFn kKindHandlers[CONTACT_KINDS] = {onAdded, onDeleted, onUpdated, onCommitted, onWritable, onReadable};

// Runs when the timer expires and ends the signal case that runSignalCase left open.
void verdict(void *context)
{
    ContactTest *t = (ContactTest *)context;
    for (int k = 0; k < CONTACT_KINDS; ++k) {
        // An expected value of 2 means either outcome is accepted. In the readable case
        // {0,0,0,2,1,1}, the committed signal may fire or not.
        if (t->expected[k] != t->fired[k] && t->expected[k] != 2) {
            FAIL0("   TEST FAILED: Unexpected firing/not firing of signal. (%s)");
            break;
        }
    }
    // Releases every signal object and the stored contact store, then ends the case.
    ContactTest_ReleaseSignals(t);
    endCase(t);
}

XRTResult initSignals(ContactTest *t, IContactStore *store)
{
    // Setup order is factory, timer, the verdict signal bound to the timer, then one signal per
    // kind with its registration, and the timer is started last. On an early return the objects
    // already made stay in `t`, and the caller's error path releases them.
    XRTResult err = HostEnvironment_CreateInstance(t->env, XRTCLSID_SIGNALCBFACTORY, &t->signalFactory);
    if (err) {
        FAILF("Could not CI SignalCBFactory: %d (%s)", (int)err);
        return err;
    }
    if ((err = HostEnvironment_CreateInstance(t->env, XRTCLSID_SYSTIMER, &t->timer))) {
        FAILF("Could not CI ISysTimer: %d (%s)", (int)err);
        return err;
    }
    if ((err = ISignalCBFactory_CreateSignal(t->signalFactory, verdict, t, &t->timerSignal, &t->timerCtl))) {
        FAILF("Could not create Timer signal: %d (%s)", (int)err);
        return err;
    }
    if ((err = ISysTimer_AssociateSignal(t->timer, t->timerSignal))) {
        FAILF("Could not associate Timer signal: %d (%s)", (int)err);
        return err;
    }
    for (int k = 0; k < CONTACT_KINDS; ++k) {
        if ((err = ISignalCBFactory_CreateSignal(t->signalFactory, kKindHandlers[k], t, &t->signals[k],
                                                 &t->signalCtls[k]))) {
            FAILF("Could not CI Signal: %d (%s)", (int)err);
            return err;
        }
        // The expectations are set only after the action succeeds, so they stay zero until then.
        t->expected[k] = 0;
        t->fired[k] = 0;
        // Kind k is registered as k + 1.
        if ((err = IContactStore_RegisterSignal(store, t->signals[k], k + 1, &t->registrations[k]))) return err;
    }
    // The timer start result becomes the result of the whole setup.
    return ISysTimer_Start(t->timer, VERDICT_MS);
}

enum SignalAction { ACTION_ADD, ACTION_DELETE, ACTION_UPDATE, ACTION_READ };

void runSignalCase(ContactTest *t, SignalAction action, const int32_t expected[CONTACT_KINDS])
{
    t->failed = 0;
    // Releases whatever a previous signal case left behind.
    ContactTest_ReleaseSignals(t);
    IContactStore *store = contactStore(t);
    if (!store) {
        endCase(t);
        return;
    }
    // The store is kept in `t` and is released by ContactTest_ReleaseSignals, not here.
    t->signalStore = store;
    XRTResult err = IContactStore_RemoveAllRecords(store);
    if (err) FAILF("RemoveAllRecords failed: %d (%s)", (int)err);
    uint32_t id = 0;
    // For delete, update and read, the record is added before the signals are registered, so its
    // addition is not recorded.
    if (!err && action != ACTION_ADD) {
        err = IContactStore_AddRecord(store, t->texts[0], sizeOf(t->texts[0]), &id);
        if (err) FAILF("AddRecord failed: %d (%s)", (int)err);
    }
    // The signals are registered only after the setup steps, so only the action below can mark
    // them as fired.
    if (!err) {
        err = initSignals(t, store);
        if (err) FAILF("Could not init signals: %d (%s)", (int)err);
    }
    if (!err) {
        switch (action) {
        case ACTION_ADD:
            if ((err = IContactStore_AddRecord(store, t->texts[0], sizeOf(t->texts[0]), &id)))
                FAILF("AddRecord failed: %d (%s)", (int)err);
            break;
        case ACTION_DELETE:
            if ((err = IContactStore_RemoveRecord(store, id))) FAILF("Delete failed: %d (%s)", (int)err);
            break;
        case ACTION_UPDATE:
            if ((err = IContactStore_UpdateRecord(store, id, t->texts[1], sizeOf(t->texts[1]))))
                FAILF("Update failed: %d (%s)", (int)err);
            break;
        case ACTION_READ: {
            char *text = 0;
            if ((err = readRecord(t, store, id, &text)))
                FAILF("Read failed: %d (%s)", (int)err);
            else
                MOD_FREE(t->env, text);
            break;
        }
        }
    }
    if (err) {
        // On any error the timer is stopped, the objects are released and the case ends at once,
        // so the verdict does not run.
        ContactTest_ReleaseSignals(t);
        endCase(t);
        return;
    }
    // The case stays open after this copy. The verdict compares `fired` with these values when the
    // timer expires.
    for (int k = 0; k < CONTACT_KINDS; ++k)
        t->expected[k] = expected[k];
    // The verdict comes when the timer expires.
}

void caseOnChangeAdd(IRdxTestModule *m)
{
    static const int32_t expected[CONTACT_KINDS] = {1, 0, 0, 1, 1, 1};
    runSignalCase(self(m), ACTION_ADD, expected);
}
void caseOnChangeUpdate(IRdxTestModule *m)
{
    static const int32_t expected[CONTACT_KINDS] = {0, 0, 1, 1, 1, 1};
    runSignalCase(self(m), ACTION_UPDATE, expected);
}
void caseOnChangeDelete(IRdxTestModule *m)
{
    static const int32_t expected[CONTACT_KINDS] = {0, 1, 0, 1, 1, 1};
    runSignalCase(self(m), ACTION_DELETE, expected);
}
void caseOnChangeReadable(IRdxTestModule *m)
{
    // The 2 for committed accepts either firing or not after a plain read.
    static const int32_t expected[CONTACT_KINDS] = {0, 0, 0, 2, 1, 1};
    runSignalCase(self(m), ACTION_READ, expected);
}

/* ---- GetChangesSinceTest -------------------------------------------------------------------- */

struct Changes {
    // These arrays back the four ID lists, MAX_IDS entries each.
    uint32_t added[MAX_IDS], updated[MAX_IDS], deleted[MAX_IDS], unchanged[MAX_IDS];
    PimIdList a, u, d, n;
    int64_t next;
};

// The lists are reset on every call to capacity MAX_IDS and length 0. `next` receives the sequence
// number to ask from next time.
XRTResult changes(IContactStore *store, int64_t since, Changes *c)
{
    c->a = {c->added, MAX_IDS, 0};
    c->u = {c->updated, MAX_IDS, 0};
    c->d = {c->deleted, MAX_IDS, 0};
    c->n = {c->unchanged, MAX_IDS, 0};
    return IContactStore_GetChangesSince(store, since, &c->a, &c->u, &c->d, &c->n, &c->next);
}

int listHas(const PimIdList *list, uint32_t id)
{
    // Scans only the first min(lengthReq, capacity) entries, so a reported length above the
    // capacity never reads past an array.
    for (int32_t i = 0; i < list->lengthReq && i < list->capacity; ++i)
        if (list->ids[i] == id) return 1;
    return 0;
}

// The counts and the next sequence number after one step. 1 when they are as expected.
int checkStep(ContactTest *t, const Changes *c, int32_t added, int32_t updated, int32_t deleted, int32_t unchanged,
              int64_t next)
{
    // Stops at the first count that differs and logs only that one.
    if (c->a.lengthReq != added)
        FAILF("Wrong number of added items %d (%s)", (int)c->a.lengthReq);
    else if (c->u.lengthReq != updated)
        FAILF("Wrong number of updated items %d (%s)", (int)c->u.lengthReq);
    else if (c->d.lengthReq != deleted)
        FAILF("Wrong number of deleted items %d (%s)", (int)c->d.lengthReq);
    else if (c->n.lengthReq != unchanged)
        FAILF("Wrong number of unchanged items %d (%s)", (int)c->n.lengthReq);
    else if (c->next != next)
        FAILF("Wrong number of NextSeqNum %lld (%s)", (long long)c->next);
    else
        return 1;
    return 0;
}

int changeSteps(ContactTest *t, IContactStore *store, Changes *c)
{
    uint32_t first = 0, second = 0, third = 0, fourth = 0, fifth = 0;
    XRTResult err;
    // The comma expression logs the failure and then returns 0.
    if ((err = changes(store, 0, c))) return FAILF("Couldn't call GetChanges since 0 %d (%s)", (int)err), 0;
    if (c->a.lengthReq != 0 || c->n.lengthReq != 0)
        return FAILF("Wrong number of initial records %d (%s)", (int)(c->a.lengthReq + c->n.lengthReq)), 0;
    // Each add, update or remove advances the sequence by one. For example, a start of 7 followed
    // by two adds expects next = 9.
    const int64_t start = c->next;

    // Two records added.
    if ((err = IContactStore_AddRecord(store, t->texts[0], sizeOf(t->texts[0]), &first)))
        return FAILF("Add first record failed: %d (%s)", (int)err), 0;
    if ((err = IContactStore_AddRecord(store, t->texts[1], sizeOf(t->texts[1]), &second)))
        return FAILF("Add second record failed: %d (%s)", (int)err), 0;
    if ((err = changes(store, start, c)) || !checkStep(t, c, 2, 0, 0, 0, start + 2))
        return err ? (FAILF("Wrong seq number %lld (%s)", (long long)start), 0) : 0;
    if (!listHas(&c->a, first) || !listHas(&c->a, second))
        return FAILF("Wrong added item returned %d (%s)", (int)first), 0;
    const int64_t afterTwo = c->next;

    // One more added, the first updated, the second deleted.
    if ((err = IContactStore_AddRecord(store, t->texts[0], sizeOf(t->texts[0]), &third)))
        return FAILF("Add record failed: %d (%s)", (int)err), 0;
    if ((err = IContactStore_UpdateRecord(store, first, t->texts[1], sizeOf(t->texts[1]))))
        return FAILF("Update record failed: %d (%s)", (int)err), 0;
    if ((err = IContactStore_RemoveRecord(store, second))) return FAILF("Delete record failed: %d (%s)", (int)err), 0;
    // One add, one update and one removal: three steps, so afterTwo + 3.
    if ((err = changes(store, afterTwo, c)) || !checkStep(t, c, 1, 1, 1, 0, afterTwo + 3))
        return err ? (FAILF("Wrong seq number %lld (%s)", (long long)afterTwo), 0) : 0;
    if (!listHas(&c->a, third)) return FAILF("Wrong added item returned %d (%s)", (int)third), 0;
    if (!listHas(&c->u, first)) return FAILF("Wrong updated item returned %d (%s)", (int)first), 0;
    if (!listHas(&c->d, second)) return FAILF("Wrong deleted item returned %d (%s)", (int)second), 0;
    const int64_t afterUpdate = c->next;

    // A fourth and a fifth: the first and third are unchanged since.
    if ((err = IContactStore_AddRecord(store, t->texts[1], sizeOf(t->texts[1]), &fourth)))
        return FAILF("Add fourth record failed: %d (%s)", (int)err), 0;
    if ((err = IContactStore_AddRecord(store, t->texts[0], sizeOf(t->texts[0]), &fifth)))
        return FAILF("Add fifth record failed: %d (%s)", (int)err), 0;
    // `first` and `third` were not touched after afterUpdate, so they are the 2 unchanged records.
    if ((err = changes(store, afterUpdate, c)) || !checkStep(t, c, 2, 0, 0, 2, afterUpdate + 2))
        return err ? (FAILF("Wrong seq number %lld (%s)", (long long)afterUpdate), 0) : 0;
    if (!listHas(&c->a, fourth) || !listHas(&c->a, fifth))
        return FAILF("Wrong added item returned %d (%s)", (int)fourth), 0;
    if (!listHas(&c->n, first)) return FAILF("Wrong unchanged item returned %d not there (%s)", (int)first), 0;
    if (!listHas(&c->n, third)) return FAILF("Wrong unchanged item returned %d not there (%s)", (int)third), 0;

    // Seen from the start: every live record is new, the deleted one was never seen.
    if ((err = changes(store, start, c))) return FAILF("Wrong seq number %lld (%s)", (long long)start), 0;
    // Seen from `start`, the four live records (first, third, fourth, fifth) all count as added,
    // even the updated `first`. The removed `second` is neither added nor deleted.
    if (c->a.lengthReq != 4 || !listHas(&c->a, fourth) || listHas(&c->a, second) || c->d.lengthReq != 0)
        return FAILF("Wrong added item returned in seqNum %lld (%s)", (long long)start), 0;
    return 1;
}

void caseGetChangesSince(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    IContactStore *store = contactStore(t);
    Changes *c = 0;
    if (store && removeAll(t, store, "RemoveAllRecords failed: %d (%s)")) {
        // The Changes block is taken from the environment's heap.
        XRTResult err = MOD_REALLOC(t->env, (int32_t)sizeof(Changes), &c);
        if (err)
            FAILF("Malloc failed: %d (%s)", (int)err);
        else
            changeSteps(t, store, c);
        // The records are removed whatever the outcome.
        IContactStore_RemoveAllRecords(store);
    }
    if (c) MOD_FREE(t->env, c);
    if (store) IContactStore_Release(store);
    endCase(t);
}

/* ---- group cases ---------------------------------------------------------------------------- */

IContactGroupStore *emptyGroupStore(ContactTest *t, const char *message)
{
    IContactGroupStore *groups = groupStore(t);
    // Returns only a store emptied of groups. On a clearing error the store is released and null
    // is returned. `message` is optional.
    if (!groups) return 0;
    if (message) LOG(message);
    XRTResult err = IContactGroupStore_RemoveAllGroups(groups);
    if (err) {
        FAILF("RemoveAllRecords failed: %d (%s)", (int)err);
        IContactGroupStore_Release(groups);
        return 0;
    }
    return groups;
}

// Reads a group back: its size must be the text's and its text the same. `prefix` names the case.
void checkGroup(ContactTest *t, IContactGroupStore *groups, uint32_t id, const char *text, const char *getFailed,
                const char *badSize, const char *badValue)
{
    char *stored = 0;
    int32_t size = 0;
    XRTResult err = readGroup(t, groups, id, &stored, &size);
    if (err) {
        FAILF(getFailed, (int)err);
        return;
    }
    // The stored size counts the NUL, like sizeOf.
    if (size != sizeOf(text))
        FAILF(badSize, (int)size);
    else if (mod_strcmp(stored, text) != 0)
        FAILF(badValue, stored);
    MOD_FREE(t->env, stored);
}

void caseAddGroup(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    IContactGroupStore *groups = emptyGroupStore(t, "   AddGroup: Remove all records to empty out group store");
    if (groups) {
        uint32_t id = 0;
        LOG("Attempting to create a group with malformed string");
        // "junk" plus its NUL (5 bytes) is malformed and must be rejected.
        if (IContactGroupStore_AddGroup(groups, "junk", 5, &id) == XRT_SUCCESS)
            FAILF("AddGroup:Bad item ID not detected: %d (%s)", (int)id);
        const char *text = "NAME=GRP1;key1=value1";
        if (IContactGroupStore_AddGroup(groups, text, sizeOf(text), &id)) {
            FAIL0("AddGroup:Couldn't create group (%s)");
        } else {
            LOG("Getting added group");
            checkGroup(t, groups, id, text, "AddGroup: Getting group failed: %d (%s)",
                       "AddGroup: Unexpected size %d (%s)", "AddGroup: Incorrect value returned  %s (%s)");
        }
        IContactGroupStore_RemoveAllGroups(groups);
        IContactGroupStore_Release(groups);
    }
    endCase(t);
}

void caseGetGroup(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    IContactGroupStore *groups = emptyGroupStore(t, "   GetGroup: Remove all records to empty out group store");
    if (groups) {
        // The second text holds a backslash-escaped semicolon inside the name and must read back
        // unchanged.
        static const char *const texts[] = {"NAME=GRP1", "NAME=GRP\\;2;key1=value1"};
        for (int i = 0; i < 2; ++i) {
            uint32_t id = 0;
            if (IContactGroupStore_AddGroup(groups, texts[i], sizeOf(texts[i]), &id)) {
                FAIL0("AddGroup:Couldn't create group (%s)");
                continue;
            }
            checkGroup(t, groups, id, texts[i], "AddGroup: Getting group failed: %d (%s)",
                       "AddGroup: Unexpected size %d (%s)", "AddGroup: Incorrect value returned  %s (%s)");
        }
        IContactGroupStore_RemoveAllGroups(groups);
        IContactGroupStore_Release(groups);
    }
    endCase(t);
}

void caseDeleteGroup(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    IContactGroupStore *groups = emptyGroupStore(t, 0);
    if (groups) {
        const char *text = "NAME=GRP1;key1=value1";
        uint32_t id = 0;
        if (IContactGroupStore_AddGroup(groups, text, sizeOf(text), &id)) {
            FAIL0("RemoveGroup:Couldn't create group (%s)");
        } else {
            LOG("Getting added group");
            checkGroup(t, groups, id, text, "RemoveGroup: Getting group failed: %d (%s)",
                       "RemoveGroup: Unexpected size %d (%s)", "RemoveGroup: Incorrect value returned  %s (%s)");
            // After removal, the same text must be addable again.
            if (IContactGroupStore_RemoveGroup(groups, id)) {
                t->failed = 1;
                IRdxHarness_LogFormat(t->harness, "Cannot remove group %s", "GRP1");
            } else if (IContactGroupStore_AddGroup(groups, text, sizeOf(text), &id)) {
                FAIL0("RemoveGroup:Couldn't create group after deletion (%s)");
            }
        }
        IContactGroupStore_RemoveAllGroups(groups);
        IContactGroupStore_Release(groups);
    }
    endCase(t);
}

void caseSearchGroup(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    IContactGroupStore *groups = emptyGroupStore(t, 0);
    if (groups) {
        static const char *const texts[] = {"NAME=GRP1;key1=value1", "NAME=GRP2"};
        // An empty query must list every group in the order added, each ending with a newline. Its
        // size counts the NUL: 22 + 10 + 1 = 33.
        static const char expected[] = "NAME=GRP1;key1=value1\nNAME=GRP2\n";
        uint32_t id = 0;
        for (int i = 0; i < 2; ++i)
            if (IContactGroupStore_AddGroup(groups, texts[i], sizeOf(texts[i]), &id))
                FAIL0("SearchGroup:Couldn't create group (%s)");
        char buffer[128];
        int32_t size = 0;
        XRTResult err = IContactGroupStore_Search(groups, "", buffer, (int32_t)sizeof buffer, &size);
        if (err)
            FAILF("SearchGroup: Returned error %d (%s)", (int)err);
        else if (size != sizeOf(expected))
            FAILF("SearchGroup: Unexpected size %d (%s)", (int)size);
        else if (mod_strcmp(buffer, expected) != 0) {
            t->failed = 1;
            LOG("   SearchGroup: Unexpected contents of search buffer");
        }
        // One group by its name.
        err = IContactGroupStore_Search(groups, "NAME=GRP2", buffer, (int32_t)sizeof buffer, &size);
        if (err)
            FAILF("SearchGroup: Returned error %d (%s)", (int)err);
        else if (size != sizeOf("NAME=GRP2\n"))
            FAILF("SearchGroup: Unexpected size %d (%s)", (int)size);
        IContactGroupStore_RemoveAllGroups(groups);
        IContactGroupStore_Release(groups);
    }
    endCase(t);
}

void caseUpdateGroup(IRdxTestModule *m)
{
    ContactTest *t = self(m);
    t->failed = 0;
    IContactGroupStore *groups = emptyGroupStore(t, 0);
    // The contact store is opened only if the group store was.
    IContactStore *store = groups ? contactStore(t) : 0;
    if (store && removeAll(t, store, "RemoveAllRecords failed: %d (%s)")) {
        static const char *const texts[] = {"NAME=GRP1;key1=value1", "NAME=GRP2", "NAME=GRP3"};
        uint32_t ids[3] = {0, 0, 0}, in12 = 0, in23 = 0;
        for (int i = 0; i < 3; ++i)
            if (IContactGroupStore_AddGroup(groups, texts[i], sizeOf(texts[i]), &ids[i]))
                FAILF("UpdateGroup:Couldn't create group %s (%s)", texts[i]);
        if (IContactStore_AddRecord(store, kInGroups12, sizeOf(kInGroups12), &in12))
            FAILF("UpdateGroup:Couldn't create contact with group %s (%s)", "GRP1;GRP2");
        if (IContactStore_AddRecord(store, kInGroups23, sizeOf(kInGroups23), &in23))
            FAILF("UpdateGroup:Couldn't create contact with group %s (%s)", "GRP2;GRP3");
        const char *renamed = "NAME=GRPNEW;key2=value2";
        // The rename is tried only if every group and contact above was created.
        if (!t->failed) {
            // ids[1] is GRP2, which both contacts name.
            if (IContactGroupStore_UpdateGroup(groups, ids[1], renamed, sizeOf(renamed))) {
                FAIL0("UpdateGroup:Couldn't update group (%s)");
            } else {
                char *stored = 0;
                int32_t size = 0;
                XRTResult err = readGroup(t, groups, ids[1], &stored, &size);
                if (err || size != sizeOf(renamed))
                    FAILF("UpdateGroup:Unexpected entry length %d (%s)", (int)size);
                else if (mod_strcmp(stored, renamed))
                    FAILF("UpdateGroup:Unexpected entry string %s (%s)", stored);
                if (stored) MOD_FREE(t->env, stored);
                uint32_t found[MAX_IDS];
                // Both contacts were in GRP2, so both must now be found under GRPNEW.
                int32_t count = search(store, "GROUPNAME=GRPNEW", found, &err);
                if (err || count != 2) FAILF("UpdateGroup:Couldn't retrieve contact with group %s (%s)", "GRPNEW");
                // The stored cards must now carry GRPNEW in place of GRP2.
                readAndCompare(t, store, in12, kInGroups1New, "Unxpected entry retrieved: \"%s\" (%s)");
                readAndCompare(t, store, in23, kInGroupsNew3, "Unxpected entry retrieved: \"%s\" (%s)");
                char buffer[64];
                if (IContactGroupStore_Search(groups, "NAME=GRP2", buffer, (int32_t)sizeof buffer, &size) ||
                    size != 1 || search(store, "GROUPNAME=GRP2", found, &err) != 0)
                    FAILF("UpdateGroup:group with invalid name exists %s (%s)", "GRP2");
            }
        }
        // The cleanup results are ignored.
        IContactStore_RemoveAllRecords(store);
        IContactGroupStore_RemoveAllGroups(groups);
    }
    if (store) IContactStore_Release(store);
    if (groups) IContactGroupStore_Release(groups);
    endCase(t);
}

} // namespace

void ContactTest_ReleaseSignals(ContactTest *t)
{
    // The timer is stopped first, so the verdict does not run while the objects it uses are
    // released.
    if (t->timer) ISysTimer_Stop(t->timer);
    for (int k = 0; k < CONTACT_KINDS; ++k) {
        XRT_RELEASEIF(t->registrations[k]);
        // Each signal control is detached before it is released.
        if (t->signalCtls[k]) ISignalCtl_Detach(t->signalCtls[k]);
        XRT_RELEASEIF(t->signalCtls[k]);
        XRT_RELEASEIF(t->signals[k]);
    }
    if (t->timerCtl) ISignalCtl_Detach(t->timerCtl);
    XRT_RELEASEIF(t->timerCtl);
    XRT_RELEASEIF(t->timerSignal);
    XRT_RELEASEIF(t->timer);
    XRT_RELEASEIF(t->signalFactory);
    // This releases the store that runSignalCase kept for the case.
    XRT_RELEASEIF(t->signalStore);
}

// The list of case names and their functions ends with {0, 0}.
const RdxCase g_contactCases[] = {
    {"AddAndGetRecordTest", caseAddAndGetRecord},
    {"UpdateRecordTest", caseUpdateRecord},
    {"RemoveRecordTest", caseRemoveRecord},
    {"SearchTest", caseSearch},
    {"OnChangeAdd", caseOnChangeAdd},
    {"OnChangeUpdate", caseOnChangeUpdate},
    {"OnChangeDelete", caseOnChangeDelete},
    {"OnChangeReadable", caseOnChangeReadable},
    {"GetChangesSinceTest", caseGetChangesSince},
    {"AddGroupTest", caseAddGroup},
    {"GetGroupTest", caseGetGroup},
    {"DeleteGroupTest", caseDeleteGroup},
    {"SearchGroupTest", caseSearchGroup},
    {"UpdateGroupTest", caseUpdateGroup},
    {0, 0},
};
