// Raw-line termios settings of a serial port (inside the serial layer and its tests).
#pragma once

#include <termios.h>

namespace platform {

// Makes tio a raw line with the given framing (parity 0 none, 1 odd, 2 even,
// 3 mark, 4 space); the caller has checked the ranges.
void SerialFraming(termios* tio, int parity, int dataBits, int stopBits);

}  // namespace platform
