// The module-wide pin table and its text forms (see PinTable.h).
#include "PinTable.h"

#include <mod/ModString.h>

namespace {
// Static storage, so count and every type and state are 0 until filled.
PinTable g_pinTable; // zero until a plug-in object reads the settings
}

PinTable *PinTable_Get(void)
{
    return &g_pinTable;
}

int32_t PinTable_Index(int32_t pin)
{
    // Pin 1 maps to index 0 and pin PIN_MAX_PINS to the last index; 0 and negatives give -1.
    return pin >= 1 && pin <= PIN_MAX_PINS ? pin - 1 : -1;
}

int32_t PinTable_Digits(const uint8_t *values, int32_t count, char *buf, int32_t size)
{
    int32_t n = 0;
    // The loop stops one byte short of `size` to keep room for the terminator; size 0 writes
    // nothing at all.
    for (; n < count && n + 1 < size; ++n)
        buf[n] = static_cast<char>(values[n] + '0');
    if (size > 0) buf[n] = '\0';
    return n;
}

int32_t PinTable_ConfigurationText(const PinTable *table, char *buf)
{
    // This buffer holds every configured digit plus a terminator; mod_strlcat keeps the whole text
    // within PIN_TEXT_BUFFER.
    char digits[PIN_MAX_PINS + 1];
    buf[0] = '\0';
    mod_strlcat(buf, "PinTypes=", PIN_TEXT_BUFFER);
    PinTable_Digits(table->types, table->count, digits, sizeof digits);
    mod_strlcat(buf, digits, PIN_TEXT_BUFFER);
    mod_strlcat(buf, ";PinStates=", PIN_TEXT_BUFFER);
    PinTable_Digits(table->states, table->count, digits, sizeof digits);
    mod_strlcat(buf, digits, PIN_TEXT_BUFFER);
    return static_cast<int32_t>(mod_strlen(buf));
}
