/* The serial suite's side of the wire protocol with the partner program: taking lines out of the
 * receive buffer, classifying them, shaping echo packets and building the configuration command.
 * Pure functions over the caller's buffers: no allocation, no platform call. */
#ifndef SIO_WIRE_H
#define SIO_WIRE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SIO_RX_BYTES = 4096,    /* receive buffer */
    SIO_LINE_BYTES = 10240, /* line buffer */
    SIO_PACKET_BYTES = 1024 /* one echo packet, framing included */
};

/* What a line from the partner says. */
typedef enum SIOLineClass {
    SIO_LINE_UNKNOWN = 0,
    SIO_LINE_ECHO,       /* begins with "SIO:ECHO:" */
    SIO_LINE_AT,         /* begins with "AT$" */
    SIO_LINE_CONFIG_OK,  /* holds "SIO:CONFIG:" and ":OK" */
    SIO_LINE_INCOMING_OK /* holds "SIO:OPENINCOMING:" and ":OK" */
} SIOLineClass;

/* Classifies a line of `len` bytes (prefixes ignore letter case; the line may hold any byte). */
SIOLineClass SIOWire_Classify(const char *line, uint32_t len);

/* Takes the first line out of rx[0..*fill): the text before the first CR or LF (a CR LF pair is
 * one end), copied to `line` (cut to lineCap - 1, terminated) with the rest moved to the front.
 * Returns the line's length; 0 when there is no line, also for an empty line (which is consumed).
 * A buffer that is full (rxCap bytes) without a line end is dropped. */
uint32_t SIOWire_TakeLine(char *rx, uint32_t *fill, uint32_t rxCap, char *line, uint32_t lineCap);

/* Turns `len` random bytes into an echo packet: 0, 10 and 13 become 'A', with software flow
 * control 17 and 19 become 'S'; then "SIO:ECHO:" over the first nine bytes and "ENDE\r\n" over
 * the last six. `len` must be at least 15. */
void SIOWire_ShapePacket(unsigned char *packet, uint32_t len, int softwareFlow);

/* "\r\nSIO:CONFIG:" + flow word + speed word + "\r\n" into out (capacity cap, terminated).
 * Returns the length, or 0 when it does not fit. */
uint32_t SIOWire_ConfigCommand(char *out, uint32_t cap, uint32_t flowControl, uint32_t baudRate);

#ifdef __cplusplus
}
#endif

#endif
