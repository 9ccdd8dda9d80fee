// Serial lines (COM ports) on POSIX termios.
//
// COM port n opens the device named by the registry store's string value
// "COMn" under key "SOFTWARE\VKT1 LOAD PROFILE\Ports" (HKEY_LOCAL_MACHINE),
// for example "COM3" = "/dev/ttyUSB0"; without one it opens /dev/ttyS(n-1).
// Every call takes the port number; no raw descriptor leaves this layer.
// Time-outs are total deadlines per call, in program time (platform/clock.h).
#pragma once

// Status codes (negative) of the serial calls.
enum {
  kComNoError = 0,
  kComUnknownSystemError = -1,
  kComInvalidPort = -2,        // port number out of range, or not open
  kComPortNotOpen = -3,
  kComCannotOpenPort = -6,     // the device does not exist or refused to open
  kComInvalidParameter = -7,   // baud, parity, data or stop bits not supported
  kComTimeOut = -99,
  kComWriteFailed = -4,
  kComReadFailed = -5,
};

constexpr int kMaxComPort = 255;

// parity: 0 none, 1 odd, 2 even. Returns 0 on success, negative on failure.
// An already open port is closed and opened again with the new settings.
int OpenComConfig(int port, const char* deviceName, long baud, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);                      // harmless on a port that is not open
int SetComTime(int port, double seconds);    // time-out of the following writes and reads
int FlushInQ(int port);
int FlushOutQ(int port);
int ComWrt(int port, const void* bytes, int count);  // count written, or negative
int ComRd(int port, void* buffer, int count);        // count read (until n or time-out), or negative
// Reads until the terminator byte (not stored), count bytes or the time-out; returns the count.
int ComRdTerm(int port, void* buffer, int count, int terminator);
int GetInQLen(int port);                     // bytes waiting, or negative
// 4: clear RTS, 5: set DTR (also 3 set RTS, 6 clear DTR). On a line without
// modem controls (a pty) the request is ignored and 0 is returned.
int ComSetEscape(int port, int code);
// Text of a status code, never null.
const char* GetRS232ErrorString(int status);
