// The suite's data files in its own directory: message bodies "SMS*pdu", "EMS*pdu", "MMS*pdu" and
// beside each its attribute file (the same name with its last four characters made ".att").
#include "MsgFolderTest.h"

#include <mod/ModImports.h>
#include <mod/ModString.h>
#include <svc/IFileSystem2.h>

// The suite's data directory, named after the module's class ID.
#define DATA_DIR        "fs:/~0x010912ca"
#define INITIAL_ENTRIES 25
#define NAME_BLOCK      80
#define TOKEN_STEP      64
#define MIN_SMS_FILES   20
// tokenizerNext returns this status when the port has no more data, and ReadTestData ends its
// listing loop on it instead of treating it as an error.
#define END_OF_STREAM   47

namespace {

// Reads NUL-separated tokens from a port, growing its buffer by `step` when a token does not fit.
struct Port1Tokenizer {
    HostEnvironment *env;
    IFilePort1 *port;
    char separator;
    char *buffer;
    // Bytes allocated for `buffer`, which grows in multiples of `step`.
    int32_t size;
    // Bytes read from the port so far, counted from the start of `buffer`.
    int32_t filled;
    int32_t position; // start of the unconsumed part
    int32_t step;
};

// Starts with a buffer of one step. If the allocation fails, `buffer` stays null, and
// tokenizerFree checks for that.
XRTResult tokenizerInit(Port1Tokenizer *tk, HostEnvironment *env, IFilePort1 *port, char separator, int32_t step)
{
    mod_memset(tk, 0, sizeof *tk);
    tk->env = env;
    tk->port = port;
    tk->separator = separator;
    tk->step = step;
    tk->size = step;
    return MOD_REALLOC(env, tk->size, &tk->buffer);
}

void tokenizerFree(Port1Tokenizer *tk)
{
    if (tk->buffer) MOD_FREE(tk->env, tk->buffer);
}

// The next token (terminated in place), or END_OF_STREAM.
XRTResult tokenizerNext(Port1Tokenizer *tk, const char **token)
{
    // Moves the unconsumed bytes to the front, which overwrites the previous token, so a token
    // stays valid only until the next call.
    if (tk->position > 0) {
        mod_memmove(tk->buffer, tk->buffer + tk->position, (size_t)(tk->filled - tk->position));
        tk->filled -= tk->position;
        tk->position = 0;
    }
    // Bytes that were already checked for a separator are not scanned again after the next read.
    int32_t searched = 0;
    for (;;) {
        for (int32_t i = searched; i < tk->filled; ++i) {
            if (tk->buffer[i] == tk->separator) {
                tk->buffer[i] = 0;
                *token = tk->buffer;
                tk->position = i + 1;
                return XRT_SUCCESS;
            }
        }
        searched = tk->filled;
        // The buffer grows only when it is full. With a step of 64, a 100-byte name fills 64 bytes
        // without a separator, the buffer grows to 128, and the rest is read.
        if (tk->filled == tk->size) {
            XRTResult err = MOD_REALLOC(tk->env, tk->size + tk->step, &tk->buffer);
            if (err) return err;
            tk->size += tk->step;
        }
        int32_t n = IFilePort1_Read(tk->port, tk->buffer + tk->filled, tk->size - tk->filled);
        if (n <= 0) return END_OF_STREAM;
        tk->filled += n;
    }
}

// Reads a whole file; `terminate` adds a NUL after the last byte.
XRTResult readDataFile(MsgFolderTest *t, IFileSystem2 *fs, const char *path, int terminate, unsigned char **out,
                       int32_t *length)
{
    IFilePort1 *port = 0;
    *out = 0;
    *length = 0;
    XRTResult err = IFileSystem2_Open(fs, path, "r", &port);
    if (err) return err;
    FilePortStat st;
    err = IFilePort1_Stat(port, &st);
    // Negative sizes and sizes above 64 MiB are rejected, so `size + 1` below cannot overflow.
    if (!err && (st.size < 0 || st.size > 0x4000000)) err = XRT_EBADPARM;
    int32_t size = err ? 0 : (int32_t)st.size;
    // The one extra byte leaves room for the optional terminating NUL.
    if (!err) err = MOD_REALLOC(t->env, size + 1, out);
    int32_t got = 0;
    // Short reads are repeated until the stated size has arrived; a read that returns nothing
    // first makes the whole file fail.
    while (!err && got < size) {
        int32_t n = IFilePort1_Read(port, *out + got, size - got);
        if (n <= 0)
            err = XRT_EFAILED;
        else
            got += n;
    }
    // The port is released on both the success path and the error path.
    IFilePort1_Release(port);
    if (err) {
        if (*out) MOD_FREE(t->env, *out);
        return err;
    }
    if (terminate) (*out)[size] = 0;
    *length = size;
    return XRT_SUCCESS;
}

XRTResult growTable(MsgFolderTest *t, MsgTable *table)
{
    // The table doubles once `count` reaches `capacity - 1`, so 25 entries become 50 at count 24.
    // `capacity` changes only when both arrays have grown.
    if (table->count < table->capacity - 1) return XRT_SUCCESS;
    int32_t capacity = table->capacity * 2;
    XRTResult err = MOD_REALLOC(t->env, capacity * (int32_t)sizeof(MsgBody), &table->bodies);
    if (!err) err = MOD_REALLOC(t->env, capacity * (int32_t)sizeof(char *), &table->attributes);
    if (!err) table->capacity = capacity;
    return err;
}

} // namespace

// Only the first `count` entries and the arrays that are not null are freed, so a table left
// partly filled by a failed read can be cleared. Zeroing resets the table for a later read.
void MsgFolderTest_FreeTestData(MsgFolderTest *t)
{
    for (int k = 0; k < MSG_KIND_COUNT; ++k) {
        MsgTable *table = &t->data[k];
        for (int32_t i = 0; i < table->count; ++i) {
            if (table->bodies[i].data) MOD_FREE(t->env, table->bodies[i].data);
            if (table->attributes[i]) MOD_FREE(t->env, table->attributes[i]);
        }
        if (table->bodies) MOD_FREE(t->env, table->bodies);
        if (table->attributes) MOD_FREE(t->env, table->attributes);
        mod_memset(table, 0, sizeof *table);
    }
    t->dataReady = 0;
}

// Lists the data directory, keeps the names ending in "pdu", reads each body and its attribute
// file, and files the pair under SMS, EMS or MMS. Success needs at least 20 SMS files; on any
// error every table is emptied.
XRTResult MsgFolderTest_ReadTestData(MsgFolderTest *t)
{
    IFileSystem2 *fs = 0;
    IFilePort1 *listing = 0;
    char *name = 0;
    Port1Tokenizer tk;
    // `tk` is zeroed with its env set, so tokenizerFree below works even when the directory never
    // opened.
    mod_memset(&tk, 0, sizeof tk);
    tk.env = t->env;
    XRTResult err = HostEnvironment_CreateInstance(t->env, XRTCLSID_FileSystem2, &fs);
    if (err) {
        MsgFolder_Trace(__LINE__, "Create Instance XRTCLSID_FileSystem2 failed; nErr=0x%X", (unsigned)err);
        return err;
    }
    err = IFileSystem2_Open(fs, DATA_DIR, "Dn", &listing);
    if (err) MsgFolder_Trace(__LINE__, "IFileSystem2_Open failed; nErr=0x%X", (unsigned)err);
    // The directory listing is read as NUL-separated names.
    if (!err) err = tokenizerInit(&tk, t->env, listing, 0, TOKEN_STEP);
    for (int k = 0; !err && k < MSG_KIND_COUNT; ++k) {
        MsgTable *table = &t->data[k];
        err = MOD_REALLOC(t->env, INITIAL_ENTRIES * (int32_t)sizeof(MsgBody), &table->bodies);
        if (!err) err = MOD_REALLOC(t->env, INITIAL_ENTRIES * (int32_t)sizeof(char *), &table->attributes);
        if (!err) table->capacity = INITIAL_ENTRIES;
    }
    if (!err) err = MOD_REALLOC(t->env, NAME_BLOCK, &name);

    const char *token = 0;
    while (!err) {
        XRTResult next = tokenizerNext(&tk, &token);
        if (next == END_OF_STREAM) break;
        if (next) {
            err = next;
            break;
        }
        size_t length = mod_strlen(token);
        if (!mod_endswith(token, "pdu")) continue;
        // Names that do not fit the name block with the directory in front are not ours.
        if (mod_snprintf(name, NAME_BLOCK, "%s/%s", DATA_DIR, token) >= NAME_BLOCK || length < 4) {
            MsgFolder_Trace(__LINE__, "Skipping data file %.40s", token);
            continue;
        }
        unsigned char *body = 0;
        int32_t bodyLength = 0;
        err = readDataFile(t, fs, name, 0, &body, &bodyLength);
        if (err) {
            MsgFolder_Log(t, "ReadDataFile() %s failed; nErr=0x%X", name, (unsigned)err);
            break;
        }
        // The body is read before its kind is known and is freed when no prefix matches.
        int kind = mod_startswith(token, "SMS")   ? MSG_KIND_SMS
                   : mod_startswith(token, "EMS") ? MSG_KIND_EMS
                   : mod_startswith(token, "MMS") ? MSG_KIND_MMS
                                                  : -1;
        if (kind < 0) {
            MOD_FREE(t->env, body);
            continue;
        }
        // Construct Attribute Filename: the last four characters become ".att".
        size_t end = mod_strlen(name);
        // "SMS01.pdu" becomes "SMS01.att", and a name without a dot such as "SMS01pdu" becomes
        // "SMS0.att".
        mod_memcpy(name + end - 4, ".att", 4);
        unsigned char *attributes = 0;
        int32_t attributesLength = 0;
        // The attribute file is NUL-terminated, so it can be handed on as a C string.
        err = readDataFile(t, fs, name, 1, &attributes, &attributesLength);
        if (err) {
            MsgFolder_Log(t, "ReadDataFile() %s failed; nErr=0x%X", name, (unsigned)err);
            MOD_FREE(t->env, body);
            break;
        }
        MsgTable *table = &t->data[kind];
        err = growTable(t, table);
        if (err) {
            MOD_FREE(t->env, body);
            MOD_FREE(t->env, attributes);
            break;
        }
        table->bodies[table->count].data = body;
        table->bodies[table->count].length = bodyLength;
        table->attributes[table->count] = (char *)attributes;
        ++table->count;
    }
    // The SMS minimum is checked only when the whole listing was read without error.
    if (!err && t->data[MSG_KIND_SMS].count < MIN_SMS_FILES) {
        MsgFolder_Log(t, "Insufficient test data files %d ", (int)t->data[MSG_KIND_SMS].count);
        err = XRT_EFAILED;
    }
    if (name) MOD_FREE(t->env, name);
    tokenizerFree(&tk);
    if (listing) IFilePort1_Release(listing);
    IFileSystem2_Release(fs);
    // `dataReady` is set only when every step succeeded; any failure discards everything read so
    // far.
    if (err)
        MsgFolderTest_FreeTestData(t);
    else
        t->dataReady = 1;
    return err;
}
