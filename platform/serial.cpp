/*
 * Implements the COM-port calls on POSIX terminals. A static table indexed by port number holds
 * each open descriptor and its time-out, and Open() is the gate every call except OpenComConfig
 * and CloseCom passes through to check the number and that the port is open. OpenComConfig
 * validates all parameters, closes whatever the port held, finds the device path, opens it
 * non-blocking, applies raw framing and speed, and flushes stale bytes. Reads and writes loop on
 * the non-blocking descriptor and use poll through WaitFor, against one deadline fixed at the
 * start of each call from the port's time-out in program time. Rates without a termios constant
 * are set through SerialSetAnyBaud after the ordinary tcsetattr.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/serial_baud.h"
#include "platform/serial_framing.h"

namespace {

// Restored on every open and close, so a SetComTime value lasts only until the port is reopened.
constexpr double kDefaultTimeout = 10.0;  // seconds, until SetComTime
constexpr const char* kPortsKey = "SOFTWARE\\VKT1 LOAD PROFILE\\Ports";

struct ComPort {
  int fd = -1;
  double timeout = kDefaultTimeout;
};

// Index 0 is never used: ports 1..kMaxComPort index the array directly, which is why it has
// kMaxComPort + 1 entries.
std::array<ComPort, kMaxComPort + 1>& Ports() {
  static std::array<ComPort, kMaxComPort + 1> ports;
  return ports;
}

// The open port, or null with *status set.
ComPort* Open(int port, int* status) {
  if (port < 1 || port > kMaxComPort) {
    *status = kComInvalidPort;
    return nullptr;
  }
  ComPort& p = Ports()[static_cast<std::size_t>(port)];
  if (p.fd < 0) {
    *status = kComPortNotOpen;
    return nullptr;
  }
  return &p;
}

struct BaudEntry {
  long baud;
  speed_t code;  // B0: only through termios2
};

// Also the list of accepted rates: OpenComConfig rejects any baud not found here, for example
// 31250. Entries with B0 have no fixed termios constant; ApplySettings leaves their speed to
// SerialSetAnyBaud.
constexpr BaudEntry kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {14400, B0},       {19200, B19200},   {28800, B0},
    {38400, B38400},   {56000, B0},       {57600, B57600},   {115200, B115200},
    {128000, B0},      {230400, B230400}, {256000, B0},      {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

const BaudEntry* FindBaud(long baud) {
  for (const BaudEntry& b : kBauds)
    if (b.baud == baud) return &b;
  return nullptr;
}

// A non-empty deviceName wins over the registry value, and the registry value wins over the
// default path.
std::string DevicePath(int port, const char* deviceName) {
  if (deviceName && *deviceName) return deviceName;
  char value[512];
  std::string name = "COM" + std::to_string(port);
  if (WT_RegReadString(WT_KEY_HKLM, kPortsKey, name.c_str(), value, sizeof value, nullptr) ==
          WT_NoError &&
      value[0] != '\0')
    return value;
  // Port numbers start at 1 and device numbers at 0, so port 1 without a registry value opens
  // /dev/ttyS0.
  return "/dev/ttyS" + std::to_string(port - 1);
}

// Waits until fd is ready for `events` or the program-time deadline passes.
// Returns the poll revents, 0 on time-out, -1 on error.
int WaitFor(int fd, short events, double deadline) {
  // The remaining time is recomputed on each pass, so an interrupted or early-returning poll never
  // extends the deadline. Once the deadline has passed, ms is 0 and one non-blocking poll still
  // reports readiness before returning 0.
  for (;;) {
    double left = deadline - platform::ProgramNow();
    int ms = left > 0 ? platform::RealMsFor(left) : 0;
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, ms);
    if (r > 0) return p.revents;
    if (r < 0 && errno != EINTR) return -1;
    if (r == 0 && ms == 0) return 0;
    // poll timed out with time still left in program time, so the loop waits again.
    if (r == 0 && platform::ProgramNow() >= deadline) return 0;
  }
}

// Reads into buffer until count bytes, the terminator (when >= 0) or the deadline.
int ReadPort(int port, void* buffer, int count, int terminator) {
  int status = kComNoError;
  ComPort* p = Open(port, &status);
  if (!p) return status;
  if (!buffer || count < 0) return kComInvalidParameter;
  auto* out = static_cast<unsigned char*>(buffer);
  // One deadline for the whole call: a slow trickle of bytes cannot keep a read going past the
  // port's time-out.
  const double deadline = platform::ProgramNow() + p->timeout;
  int got = 0;
  while (got < count) {
    ssize_t n;
    // Only this path stores nothing for the terminator: returning got on a match leaves the
    // terminator out of the count and out of the buffer.
    if (terminator >= 0) {
      // Byte by byte, so that what follows the terminator stays queued.
      unsigned char c;
      n = read(p->fd, &c, 1);
      if (n == 1) {
        if (c == terminator) return got;
        out[got] = c;
      }
    } else {
      n = read(p->fd, out + got, static_cast<std::size_t>(count - got));
    }
    if (n > 0) {
      got += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means nothing is queued yet and falls through to the wait; other errors keep any
    // bytes already read.
    if (n < 0 && errno != EAGAIN) return got > 0 ? got : kComReadFailed;
    int ready = WaitFor(p->fd, POLLIN, deadline);
    // A time-out ends with the count read so far, possibly 0, never a time-out code.
    if (ready == 0) break;
    if (ready < 0) return got > 0 ? got : kComReadFailed;
    // A hangup or error with no data left to read ends the read with what it has.
    if ((ready & (POLLHUP | POLLERR | POLLNVAL)) && !(ready & POLLIN)) break;  // line gone
  }
  return got;
}

// A pseudo-terminal carries no parity or character size: the kernel refuses a
// request whose only change is one of those. Such a line is set as far as it goes.
bool PtyKeptTheRest(int fd, const termios& wanted) {
  struct stat st {};
  // Reads the errno left by the failing tcsetattr, so this must run right after it. The 136–143
  // majors are the ones this code takes as pty slaves.
  if (errno != EINVAL || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int major = ::major(st.st_rdev);
  if (major < 136 || major > 143) return false;  // not a pty slave
  termios now{};
  if (tcgetattr(fd, &now) != 0) return false;
  constexpr tcflag_t kNoPty = CSIZE | PARENB | PARODD | CMSPAR;
  // Succeeds when the line matches the request in everything but size and parity bits, and in
  // output speed.
  return (now.c_cflag & ~kNoPty) == (wanted.c_cflag & ~kNoPty) &&
         cfgetospeed(&now) == cfgetospeed(&wanted);
}

int ApplySettings(int fd, long baud, int parity, int dataBits, int stopBits) {
  // Never null here: OpenComConfig checks the baud with FindBaud before it opens anything.
  const BaudEntry* b = FindBaud(baud);
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return kComCannotOpenPort;
  platform::SerialFraming(&tio, parity, dataBits, stopBits);
  if (b->code != B0) {
    cfsetispeed(&tio, b->code);
    cfsetospeed(&tio, b->code);
  }
  if (tcsetattr(fd, TCSANOW, &tio) != 0 && !PtyKeptTheRest(fd, tio)) return kComInvalidParameter;
  // The termios2 rate is set after tcsetattr, so the earlier call cannot overwrite it.
  if (b->code == B0 && platform::SerialSetAnyBaud(fd, baud) != 0) return kComInvalidParameter;
  return kComNoError;
}

}  // namespace

namespace platform {

void SerialFraming(termios* tio, int parity, int dataBits, int stopBits) {
  // Starts from a raw line, then clears software flow control, input parity checking, hardware
  // flow control and any previous framing bits before adding the requested ones.
  cfmakeraw(tio);
  tio->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  tio->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio->c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // dataBits is 5..8 by the caller's check, so 8 selects kSizes[3], CS8.
  tio->c_cflag |= kSizes[dataBits - 5];
  switch (parity) {
    case 1: tio->c_cflag |= PARENB | PARODD; break;
    case 2: tio->c_cflag |= PARENB; break;
    case 3: tio->c_cflag |= PARENB | PARODD | CMSPAR; break;  // mark
    case 4: tio->c_cflag |= PARENB | CMSPAR; break;           // space
    default: break;
  }
  // Input parity checking is turned on only when a parity mode is chosen.
  if (parity != 0) tio->c_iflag |= INPCK;
  if (stopBits == 2) tio->c_cflag |= CSTOPB;
  // With VMIN and VTIME 0 and O_NONBLOCK, read returns at once; ReadPort and ComWrt wait in poll
  // instead.
  tio->c_cc[VMIN] = 0;  // reads never block: the waits are poll()s
  tio->c_cc[VTIME] = 0;
}

}  // namespace platform

int OpenComConfig(int port, const char* deviceName, long baud, int parity, int dataBits,
                  int stopBits, int /*inputQueueSize*/, int /*outputQueueSize*/) {
  if (port < 1 || port > kMaxComPort) return kComInvalidPort;
  if (!FindBaud(baud) || parity < 0 || parity > 4 || dataBits < 5 || dataBits > 8 ||
      stopBits < 1 || stopBits > 2)
    return kComInvalidParameter;
  // The old descriptor is released first, so any later failure leaves the port closed rather than
  // on its old device.
  CloseCom(port);

  std::string path = DevicePath(port, deviceName);
  // O_NONBLOCK keeps open from waiting on the line and makes empty reads return EAGAIN; O_NOCTTY
  // keeps the device from becoming the controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kComCannotOpenPort;
  // Refuses a path that opens but is no terminal, such as a regular file.
  if (!isatty(fd)) {
    close(fd);
    return kComCannotOpenPort;
  }
  int status = ApplySettings(fd, baud, parity, dataBits, stopBits);
  if (status != kComNoError) {
    close(fd);
    return status;
  }
  // Discards bytes queued in either direction before the port is handed out.
  tcflush(fd, TCIOFLUSH);
  ComPort& p = Ports()[static_cast<std::size_t>(port)];
  p.fd = fd;
  p.timeout = kDefaultTimeout;
  return kComNoError;
}

int CloseCom(int port) {
  if (port < 1 || port > kMaxComPort) return kComInvalidPort;
  ComPort& p = Ports()[static_cast<std::size_t>(port)];
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
  p.timeout = kDefaultTimeout;
  return kComNoError;
}

int SetComTime(int port, double seconds) {
  int status = kComNoError;
  ComPort* p = Open(port, &status);
  if (!p) return status;
  // The negated test also refuses NaN. A time-out of 0 makes reads return only what is already
  // queued.
  if (!(seconds >= 0.0) || seconds > 1.0e6) return kComInvalidParameter;
  p->timeout = seconds;
  return kComNoError;
}

int FlushInQ(int port) {
  int status = kComNoError;
  ComPort* p = Open(port, &status);
  if (!p) return status;
  return tcflush(p->fd, TCIFLUSH) == 0 ? kComNoError : kComUnknownSystemError;
}

int FlushOutQ(int port) {
  int status = kComNoError;
  ComPort* p = Open(port, &status);
  if (!p) return status;
  return tcflush(p->fd, TCOFLUSH) == 0 ? kComNoError : kComUnknownSystemError;
}

int ComWrt(int port, const void* bytes, int count) {
  int status = kComNoError;
  ComPort* p = Open(port, &status);
  if (!p) return status;
  // A null buffer is accepted only with a count of 0, which writes nothing and returns 0.
  if (count < 0 || (!bytes && count > 0)) return kComInvalidParameter;
  const auto* in = static_cast<const unsigned char*>(bytes);
  const double deadline = platform::ProgramNow() + p->timeout;
  int done = 0;
  while (done < count) {
    ssize_t n = write(p->fd, in + done, static_cast<std::size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return done > 0 ? done : kComWriteFailed;
    int ready = WaitFor(p->fd, POLLOUT, deadline);
    // Unlike ReadPort, a write that times out with nothing sent reports kComTimeOut; a partial
    // write reports its count.
    if (ready == 0) return done > 0 ? done : kComTimeOut;
    if (ready < 0 || (ready & (POLLERR | POLLHUP | POLLNVAL)))
      return done > 0 ? done : kComWriteFailed;
  }
  return done;
}

int ComRd(int port, void* buffer, int count) { return ReadPort(port, buffer, count, -1); }

int ComRdTerm(int port, void* buffer, int count, int terminator) {
  // A terminator outside 0..255 turns the call into a plain count-or-time-out read.
  return ReadPort(port, buffer, count, terminator >= 0 && terminator <= 255 ? terminator : -1);
}

int GetInQLen(int port) {
  int status = kComNoError;
  ComPort* p = Open(port, &status);
  if (!p) return status;
  int n = 0;
  // FIONREAD gives the number of bytes received and not yet read.
  if (ioctl(p->fd, FIONREAD, &n) != 0) return kComUnknownSystemError;
  return n;
}

int ComSetEscape(int port, int code) {
  int status = kComNoError;
  ComPort* p = Open(port, &status);
  if (!p) return status;
  int bits = 0;
  unsigned long request = 0;
  // Codes 3 and 5 raise RTS and DTR with TIOCMBIS, 4 and 6 drop them with TIOCMBIC; any other code
  // is refused.
  switch (code) {
    case 3: bits = TIOCM_RTS; request = TIOCMBIS; break;
    case 4: bits = TIOCM_RTS; request = TIOCMBIC; break;
    case 5: bits = TIOCM_DTR; request = TIOCMBIS; break;
    case 6: bits = TIOCM_DTR; request = TIOCMBIC; break;
    default: return kComInvalidParameter;
  }
  if (ioctl(p->fd, request, &bits) != 0) {
    // A line without modem controls (a pty, some adapters) refuses; that is no error.
    if (errno == EINVAL || errno == ENOTTY || errno == ENOTSUP || errno == EOPNOTSUPP ||
        errno == 524 /* ENOTSUPP */)
      return kComNoError;
    return kComUnknownSystemError;
  }
  return kComNoError;
}

// Unrecognized codes fall through to a fixed text, so the result is never null.
const char* GetRS232ErrorString(int status) {
  switch (status) {
    case kComNoError: return "No error";
    case kComUnknownSystemError: return "Unknown system error";
    case kComInvalidPort: return "Invalid port number";
    case kComPortNotOpen: return "Port is not open";
    case kComWriteFailed: return "Write to the port failed";
    case kComReadFailed: return "Read from the port failed";
    case kComCannotOpenPort: return "Cannot open port";
    case kComInvalidParameter: return "Invalid port parameter (baud rate, parity, data or stop bits)";
    case kComTimeOut: return "Timeout error";
  }
  return "Unknown error";
}
