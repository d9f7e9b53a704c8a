// The module-wide pin table: one bank of 16 pins shared by every plug-in object of the process, and
// the text forms built from it.
#pragma once

#include <pin/IPinPlugin.h>

struct PinTable {
    int32_t count;               // configured pins, 0 .. PIN_MAX_PINS
    uint8_t types[PIN_MAX_PINS]; // pin n at index n - 1: 0 input, 1 output, other values unwritable
    uint8_t states[PIN_MAX_PINS];
};

// The table of this module.
PinTable *PinTable_Get(void);

// Index of pin `pin` (1 .. PIN_MAX_PINS), or -1 for a number outside the bank.
int32_t PinTable_Index(int32_t pin);

// Writes the digit string of the first `count` values (value + '0' each) into buf of `size` bytes,
// terminated; answers its length.
int32_t PinTable_Digits(const uint8_t *values, int32_t count, char *buf, int32_t size);

// Size of the buffer the configuration text is built in (so the text has at most 255 characters).
#define PIN_TEXT_BUFFER 256

// Builds "PinTypes=<type digits>;PinStates=<state digits>" into buf (PIN_TEXT_BUFFER bytes).
int32_t PinTable_ConfigurationText(const PinTable *table, char *buf);
