// The plug-in object: reads the bank's configuration from the settings service at each creation,
// and lets callers read pins, set input pins (raising the change signal) and set output pins
// (posting "outputPin" through the notification service).
//
// A pin count above 16 in the settings is cut to 16, the size of the bank; a negative one counts
// as 0. A type or state text shorter than the count leaves the remaining pins as if their
// character were "0" (input, state 0), so the digit strings never carry a stray terminator.
// The settings are read into a local table and the module-wide table is replaced only when the
// whole read succeeded: a failed creation leaves the bank as it was.
#include "PinPlugin.h"

#include "PinTable.h"

#include <mod/ModImports.h>
#include <mod/ModString.h>
#include <svc/INotifier.h>
#include <svc/ISettings.h>

namespace {

struct PinPlugin {
    const IPinPluginVtbl *pvt;
    volatile int32_t count;
    HostEnvironment *env;     // owned
    INotifier *notifier;      // owned
    ISignal *changeSignal;    // owned, may be null
    ISettingsStore *settings; // owned, may be null
};

PinPlugin *self(IPinPlugin *p)
{
    return reinterpret_cast<PinPlugin *>(p);
}

void destroy(PinPlugin *plugin)
{
    HostEnvironment *env = plugin->env;
    if (plugin->notifier) INotifier_Release(plugin->notifier);
    if (plugin->changeSignal) ISignal_Release(plugin->changeSignal);
    if (plugin->settings) ISettingsStore_Release(plugin->settings);
    MOD_FREE(env, plugin);
    if (env) HostEnvironment_Release(env);
}

// Copies `size` bytes of an out-text into the caller's buffer (the pattern's bounded copy).
XRTResult answerText(const char *text, int32_t length, char *buf, int32_t capacity, int32_t *needed)
{
    *needed = length + 1;
    if (!buf || capacity < *needed) return XRT_EBUFFERTOOSMALL;
    mod_strlcpy(buf, text, static_cast<size_t>(capacity));
    return XRT_SUCCESS;
}

XRTResult answerBytes(const uint8_t *values, uint8_t *buf, int32_t capacity, int32_t *length)
{
    if (!buf || !length) return XRT_EBADPARM;
    const int32_t count = PinTable_Get()->count;
    *length = count;
    if (capacity < count) return XRT_EBUFFERTOOSMALL;
    mod_memcpy(buf, values, static_cast<size_t>(count));
    return XRT_SUCCESS;
}

uint32_t addRef(IPinPlugin *p)
{
    return static_cast<uint32_t>(atomic_Add(&self(p)->count, 1));
}

uint32_t release(IPinPlugin *p)
{
    const int32_t left = atomic_Add(&self(p)->count, -1);
    if (left == 0) destroy(self(p));
    return static_cast<uint32_t>(left);
}

XRTResult queryInterface(IPinPlugin *p, XRTIid iid, void **out)
{
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE || iid == PIN_IID_PLUGIN) {
        addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

XRTResult getConfiguration(IPinPlugin *, char *buf, int32_t capacity, int32_t *needed)
{
    if (!needed) return XRT_EBADPARM;
    char text[PIN_TEXT_BUFFER];
    const int32_t length = PinTable_ConfigurationText(PinTable_Get(), text);
    return answerText(text, length, buf, capacity, needed);
}

XRTResult setInputPin(IPinPlugin *p, int32_t pin, uint8_t state)
{
    PinTable *table = PinTable_Get();
    const int32_t index = PinTable_Index(pin);
    if (index < 0 || table->types[index] != PIN_TYPE_INPUT) return XRT_EBADPARM;
    table->states[index] = state;
    if (self(p)->changeSignal) ISignal_Set(self(p)->changeSignal);
    return XRT_SUCCESS;
}

XRTResult setOutputPin(IPinPlugin *p, int32_t pin, uint8_t state)
{
    PinTable *table = PinTable_Get();
    const int32_t index = PinTable_Index(pin);
    if (index < 0 || table->types[index] != PIN_TYPE_OUTPUT) return XRT_EBADPARM;
    table->states[index] = state;
    // The pin is set whether or not anyone hears of it: the notification's result is not ours.
    (void)INotifier_Notify(self(p)->notifier, XRTCLSID_PINPLUGIN, PIN_NOTIFY_OUTPUT);
    return XRT_SUCCESS;
}

XRTResult getPin(IPinPlugin *, int32_t pin, uint8_t *state)
{
    if (!state) return XRT_ENOOUTPTR;
    const int32_t index = PinTable_Index(pin);
    if (index < 0) return XRT_EBADPARM;
    *state = PinTable_Get()->states[index];
    return XRT_SUCCESS;
}

XRTResult getStateString(IPinPlugin *, char *buf, int32_t capacity, int32_t *needed)
{
    if (!needed) return XRT_ENOOUTPTR;
    const PinTable *table = PinTable_Get();
    char digits[PIN_MAX_PINS + 1];
    const int32_t length = PinTable_Digits(table->states, table->count, digits, sizeof digits);
    return answerText(digits, length, buf, capacity, needed);
}

XRTResult setChangeSignal(IPinPlugin *p, ISignal *signal)
{
    if (signal) signal->pvt->AddRef(signal);
    ISignal *previous = self(p)->changeSignal;
    self(p)->changeSignal = signal;
    if (previous) ISignal_Release(previous);
    return XRT_SUCCESS;
}

XRTResult getPinCount(IPinPlugin *, int32_t *count)
{
    if (!count) return XRT_EBADPARM;
    *count = PinTable_Get()->count;
    return XRT_SUCCESS;
}

XRTResult getPinTypes(IPinPlugin *, uint8_t *buf, int32_t capacity, int32_t *length)
{
    return answerBytes(PinTable_Get()->types, buf, capacity, length);
}

XRTResult getPinStates(IPinPlugin *, uint8_t *buf, int32_t capacity, int32_t *length)
{
    return answerBytes(PinTable_Get()->states, buf, capacity, length);
}

const IPinPluginVtbl kPluginTable = {addRef,          release,      queryInterface, getConfiguration,
                                     setInputPin,     setOutputPin, getPin,         getStateString,
                                     setChangeSignal, getPinCount,  getPinTypes,    getPinStates};

// Pin types from their text: the character minus "0". A pin the text does not reach has no type:
// it is stored as '-' would be, a value that is neither input nor output, so the pin stays
// unwritable (and shows as "-" in the configuration text) instead of becoming an input.
void typesFromText(const char *text, int32_t count, uint8_t *types)
{
    bool ended = false;
    for (int32_t i = 0; i < count; ++i) {
        ended = ended || text[i] == '\0';
        types[i] = static_cast<uint8_t>((ended ? '-' : text[i]) - '0');
    }
}

// Pin states from their text: a pin is high ("1") or low; any other character, and a pin the
// text does not reach, reads as low rather than handing a made-up state to every reader.
void statesFromText(const char *text, int32_t count, uint8_t *states)
{
    bool ended = false;
    for (int32_t i = 0; i < count; ++i) {
        ended = ended || text[i] == '\0';
        states[i] = !ended && text[i] == '1' ? 1 : 0;
    }
}

// Steps 5 to 7 of creation: reads the three keys into a copy of the table; the module-wide table
// takes the copy only when every required key was read.
XRTResult loadSettings(ISettingsStore *store)
{
    PinTable loaded = *PinTable_Get();
    char text[PIN_TEXT_BUFFER];
    int32_t length = 0;

    mod_memset(text, 0, sizeof text);
    if (ISettingsStore_Read(store, PIN_SETTINGS_NUM, text, PIN_TEXT_BUFFER - 1, &length) == XRT_SUCCESS) {
        int overflow = 0;
        const int32_t value = mod_strtoi32(text, nullptr, &overflow);
        loaded.count = value < 0 ? 0 : value > PIN_MAX_PINS ? PIN_MAX_PINS : value;
    } else {
        loaded.count = 0;
    }

    mod_memset(text, 0, sizeof text);
    if (ISettingsStore_Read(store, PIN_SETTINGS_TYPE, text, PIN_TEXT_BUFFER - 1, &length) == XRT_SUCCESS)
        typesFromText(text, loaded.count, loaded.types);

    mod_memset(text, 0, sizeof text);
    const XRTResult result = ISettingsStore_Read(store, PIN_SETTINGS_STATE, text, PIN_TEXT_BUFFER - 1, &length);
    if (result != XRT_SUCCESS) return result;
    statesFromText(text, loaded.count, loaded.states);

    *PinTable_Get() = loaded;
    return XRT_SUCCESS;
}

} // namespace

XRTResult PinPlugin_New(HostEnvironment *env, void **out)
{
    if (!env || !out) return XRT_EBADPARM;
    *out = nullptr;
    PinPlugin *plugin = nullptr;
    XRTResult result = MOD_REALLOC(env, static_cast<int32_t>(sizeof(PinPlugin)), &plugin);
    if (result != XRT_SUCCESS) return result;
    plugin->pvt = &kPluginTable;
    plugin->count = 1;
    plugin->env = env;
    HostEnvironment_AddRef(env);

    result = HostEnvironment_CreateInstance(env, XRTCLSID_NOTIFIER, &plugin->notifier);
    if (result != XRT_SUCCESS) {
        destroy(plugin);
        return result;
    }

    ISettingsFactory *factory = nullptr;
    if (HostEnvironment_CreateInstance(env, XRTCLSID_SETTINGS, &factory) == XRT_SUCCESS) {
        result = ISettingsFactory_Open(factory, PIN_SETTINGS_CONFIG, &plugin->settings);
        ISettingsFactory_Release(factory);
        if (result == XRT_SUCCESS) result = loadSettings(plugin->settings);
        if (result != XRT_SUCCESS) {
            destroy(plugin);
            return result;
        }
    }
    // Without a settings service the plug-in works on the table as it stands.
    *out = plugin;
    return XRT_SUCCESS;
}
