/*
 * Tests the COM-port calls against a socat pty pair. SetUp maps COM7 to pty end A through the
 * registry Ports key and opens end B as peer_, so ComWrt output arrives at peer_ and bytes written
 * to peer_ come in through ComRd. SetClockScale(0.01) makes one program second last 10 ms of real
 * time. Time-outs, Timer and SleepProgram count in program seconds, while PeerRead and WaitInQ
 * wait in real time. SerialFraming is checked on its own, without a port.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "io_test_util.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/serial_baud.h"
#include "platform/serial_framing.h"

namespace {

constexpr int kPort = 7;
constexpr const char* kPortsKey = "SOFTWARE\\VKT1 LOAD PROFILE\\Ports";

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scale is set before anything is timed, and the Ports mapping is written before any Open
    // looks up COM7.
    platform::SetClockScale(0.01);
    ASSERT_TRUE(pair_.ready()) << "socat did not make the pty pair";
    ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kPortsKey, "COM7", pair_.linkA().c_str()), 0);
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK makes
    // PeerRead's reads return at once.
    peer_ = open(pair_.linkB().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(peer_, 0);
  }
  void TearDown() override {
    // Called even when a test never opened the port; ClosingIsHarmlessAndTheHandleDies shows this
    // returns 0.
    CloseCom(kPort);
    if (peer_ >= 0) close(peer_);
  }

  int Open(long baud = 9600, int parity = 0, int dataBits = 8, int stopBits = 1) {
    // Only the line settings vary between calls; the other arguments are the same for every open.
    return OpenComConfig(kPort, "", baud, parity, dataBits, stopBits, 512, 512);
  }
  void PeerWrite(const std::string& bytes) {
    ASSERT_EQ(write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the peer end receives within a real-time wait.
  std::string PeerRead(std::size_t n, int ms = 2000) {
    // Stops at n bytes, or when no data comes within one poll of ms real milliseconds. Each chunk
    // starts a new wait, so the total can exceed ms, and the result can be short.
    std::string got;
    while (got.size() < n) {
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) break;
      char buf[256];
      // Asks for no more than the bytes still missing, so anything past n stays in the pty.
      ssize_t k = read(peer_, buf, std::min(sizeof buf, n - got.size()));
      if (k <= 0) break;
      got.append(buf, static_cast<std::size_t>(k));
    }
    return got;
  }
  // Waits (real time) until the port's input queue holds n bytes.
  bool WaitInQ(int n) {
    // Tries 400 times, 5 ms apart: about 2 seconds of real time.
    for (int i = 0; i < 400; ++i) {
      if (GetInQLen(kPort) >= n) return true;
      usleep(5000);
    }
    return false;
  }

  testsupport::TempRegistry registry_;
  // A new pty pair is made for each test, so no bytes carry over from one test to the next.
  iotest::SocatPair pair_;
  int peer_ = -1;
};

TEST_F(SerialTest, WritesAndReadsBothWays) {
  ASSERT_EQ(Open(), 0);
  // The bytes include a zero byte, so the write must go by the count of 4 and not stop at a NUL.
  EXPECT_EQ(ComWrt(kPort, "\x11\x04\x00\x06", 4), 4);
  EXPECT_EQ(PeerRead(4), std::string("\x11\x04\x00\x06", 4));

  PeerWrite(std::string("\x11\x04\x02\xAB\xCD\x00\xFF", 7));
  // Setting the time-out after the peer writes is fine: the bytes wait on the line until ComRd
  // takes them.
  SetComTime(kPort, 2.0);
  unsigned char buf[16] = {};
  ASSERT_EQ(ComRd(kPort, buf, 7), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 7), std::string("\x11\x04\x02\xAB\xCD\x00\xFF", 7));
}

TEST_F(SerialTest, ReadTimeOutIsATotalDeadline) {
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(SetComTime(kPort, 2.0), 0);
  unsigned char buf[64];

  // Nothing comes: 0 after the whole time-out, not before.
  double t0 = Timer();
  // 2.0 program seconds is 20 ms of real time; the bound of 12 leaves room for slow scheduling.
  EXPECT_EQ(ComRd(kPort, buf, 8), 0);
  double waited = Timer() - t0;
  EXPECT_GE(waited, 2.0);
  EXPECT_LT(waited, 12.0);

  // Part of the reply: the bytes that came within the time-out.
  PeerWrite("abc");
  t0 = Timer();
  // Three bytes are there, yet the read still waits out the whole 2 seconds for the other five
  // before it returns 3.
  EXPECT_EQ(ComRd(kPort, buf, 8), 3);
  EXPECT_GE(Timer() - t0, 2.0);

  // A trickle of bytes does not stretch the deadline.
  ASSERT_EQ(SetComTime(kPort, 20.0), 0);
  std::atomic<bool> stop{false};
  // The sender writes one byte every 2 program seconds, about 10 bytes in the 20-second time-out.
  // The read therefore returns between 1 and 63 bytes at about 20 seconds; it does not start a new
  // wait with each byte.
  std::thread sender([&] {
    while (!stop) {
      (void)!write(peer_, "x", 1);
      platform::SleepProgram(2.0);
    }
  });
  t0 = Timer();
  int got = ComRd(kPort, buf, 64);
  waited = Timer() - t0;
  stop = true;
  sender.join();
  EXPECT_GT(got, 0);
  EXPECT_LT(got, 64);
  EXPECT_GE(waited, 20.0);
  EXPECT_LT(waited, 35.0);
}

TEST_F(SerialTest, ReadsToTheTerminatorAndLeavesTheRest) {
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(SetComTime(kPort, 2.0), 0);
  PeerWrite("OK\r\n\x04" "CONNECT");
  // 12 bytes: "OK\r\n" is 4, the 0x04 byte is 1 and "CONNECT" is 7.
  ASSERT_TRUE(WaitInQ(12));
  char buf[1800];
  // Terminator 4 is the 0x04 byte. The read returns 4 for "OK\r\n", and the terminator is taken
  // from the queue without being counted: 12 - 4 - 1 leaves 7.
  EXPECT_EQ(ComRdTerm(kPort, buf, sizeof buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "OK\r\n");
  EXPECT_EQ(GetInQLen(kPort), 7);
  // No terminator: the count limit, then the time-out end the read.
  EXPECT_EQ(ComRdTerm(kPort, buf, 3, 4), 3);
  EXPECT_EQ(std::string(buf, 3), "CON");
  EXPECT_EQ(ComRdTerm(kPort, buf, sizeof buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "NECT");
}

TEST_F(SerialTest, FlushInQEmptiesTheQueue) {
  ASSERT_EQ(Open(), 0);
  PeerWrite("0123456789");
  ASSERT_TRUE(WaitInQ(10));
  EXPECT_EQ(GetInQLen(kPort), 10);
  EXPECT_EQ(FlushInQ(kPort), 0);
  EXPECT_EQ(GetInQLen(kPort), 0);
  SetComTime(kPort, 0.5);
  char buf[16];
  // After the flush the read finds nothing and returns 0 when the 0.5-second time-out ends.
  EXPECT_EQ(ComRd(kPort, buf, 10), 0);
  EXPECT_EQ(FlushOutQ(kPort), 0);
  // The line still works after the flushes.
  PeerWrite("z");
  EXPECT_EQ(ComRd(kPort, buf, 1), 1);
  EXPECT_EQ(buf[0], 'z');
}

TEST_F(SerialTest, ClosingIsHarmlessAndTheHandleDies) {
  // Closing a port that was never opened, or closing one twice, both return 0.
  EXPECT_EQ(CloseCom(kPort), 0);  // never opened
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(CloseCom(kPort), 0);
  EXPECT_EQ(CloseCom(kPort), 0);
  char buf[4];
  EXPECT_EQ(ComWrt(kPort, "a", 1), kComPortNotOpen);
  EXPECT_EQ(ComRd(kPort, buf, 1), kComPortNotOpen);

  // COM 0 and numbers out of range touch no descriptor.
  int flags0 = fcntl(0, F_GETFD);
  EXPECT_LT(CloseCom(0), 0);
  EXPECT_LT(CloseCom(-1), 0);
  EXPECT_LT(CloseCom(kMaxComPort + 1), 0);
  EXPECT_EQ(fcntl(0, F_GETFD), flags0);
}

TEST_F(SerialTest, CallsOnAPortThatIsNotOpenFail) {
  char buf[4];
  struct Case {
    const char* what;
    int port;
    int expected;
  };
  // Port 0 and kMaxComPort + 1 lie on either side of the valid range 1 to kMaxComPort.
  const Case cases[] = {{"not open", kPort, kComPortNotOpen},
                        {"port 0", 0, kComInvalidPort},
                        {"port too big", kMaxComPort + 1, kComInvalidPort}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ComWrt(c.port, "a", 1), c.expected);
    EXPECT_EQ(ComRd(c.port, buf, 1), c.expected);
    EXPECT_EQ(ComRdTerm(c.port, buf, 1, 4), c.expected);
    EXPECT_EQ(GetInQLen(c.port), c.expected);
    EXPECT_EQ(FlushInQ(c.port), c.expected);
    EXPECT_EQ(FlushOutQ(c.port), c.expected);
    EXPECT_EQ(SetComTime(c.port, 1.0), c.expected);
    EXPECT_EQ(ComSetEscape(c.port, 4), c.expected);
  }
}

TEST_F(SerialTest, UnsupportedSettingsAreRefused) {
  struct Case {
    long baud;
    int parity, dataBits, stopBits;
  };
  // Refused settings: an unlisted baud rate, zero and negative rates, parity 5 and -1, 4 and 9
  // data bits, and 0 and 3 stop bits.
  const Case cases[] = {{12345, 0, 8, 1}, {0, 0, 8, 1}, {-9600, 0, 8, 1}, {9600, 5, 8, 1},
                        {9600, -1, 8, 1}, {9600, 0, 4, 1}, {9600, 0, 9, 1}, {9600, 0, 8, 0},
                        {9600, 0, 8, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " " << c.parity << c.dataBits << c.stopBits);
    EXPECT_EQ(Open(c.baud, c.parity, c.dataBits, c.stopBits), kComInvalidParameter);
    // A refused open leaves the port closed, not half open.
    EXPECT_EQ(GetInQLen(kPort), kComPortNotOpen);
  }
  EXPECT_STRNE(GetRS232ErrorString(kComInvalidParameter), "");
}

TEST_F(SerialTest, EveryBaudRateOfTheCallersIsSet) {
  const long bauds[] = {300, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, 56000, 57600, 115200};
  for (long baud : bauds) {
    SCOPED_TRACE(baud);
    // Reopening in the loop also relies on a second Open of an open port replacing the first.
    ASSERT_EQ(Open(baud), 0);
    // Line settings belong to the terminal, so a second descriptor sees them.
    int fd = open(pair_.linkA().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::SerialGetBaud(fd), baud);
    close(fd);
  }
}

struct FramingCase {
  int parity, dataBits, stopBits;
  // In the table, parity 1 is odd (PARENB|PARODD) and 2 is even (PARENB). Parity 3 and 4 add
  // CMSPAR, which on Linux makes the parity bit fixed: set with PARODD for 3, cleared without it
  // for 4.
  tcflag_t expected;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
};
const FramingCase kFramings[] = {
    {0, 8, 1, CS8},          {1, 8, 1, CS8 | PARENB | PARODD},
    {2, 8, 1, CS8 | PARENB}, {0, 8, 2, CS8 | CSTOPB},
    {2, 7, 1, CS7 | PARENB}, {1, 7, 2, CS7 | PARENB | PARODD | CSTOPB},
    {3, 8, 1, CS8 | PARENB | PARODD | CMSPAR}, {4, 5, 1, CS5 | PARENB | CMSPAR}};
constexpr tcflag_t kFramingBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

TEST(SerialFraming, BuildsRawLinesOfEveryFraming) {
  for (const FramingCase& c : kFramings) {
    SCOPED_TRACE(testing::Message() << c.parity << c.dataBits << c.stopBits);
    termios tio{};
    // The starting flags include flow control, CS6, XON, CR translation and canonical echo. This
    // shows that SerialFraming clears them, rather than only adding bits to a blank termios.
    tio.c_cflag = CRTSCTS | CS6;
    tio.c_iflag = IXON | ICRNL;
    tio.c_lflag = ICANON | ECHO | ISIG;
    platform::SerialFraming(&tio, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(tio.c_cflag & kFramingBits, c.expected);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD | CRTSCTS), CLOCAL | CREAD);
    EXPECT_EQ(tio.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // VMIN 0 lets a read return without waiting for a byte count.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
  }
}

TEST_F(SerialTest, FramingReachesTheLine) {
  for (const FramingCase& c : kFramings) {
    SCOPED_TRACE(testing::Message() << c.parity << c.dataBits << c.stopBits);
    ASSERT_EQ(Open(19200, c.parity, c.dataBits, c.stopBits), 0);
    termios tio{};
    int fd = open(pair_.linkA().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    close(fd);
    // A pty keeps the stop bits and the parity sense, but forces 8 bits without parity.
    EXPECT_EQ(tio.c_cflag & (PARODD | CSTOPB), c.expected & (PARODD | CSTOPB));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  }
}

// The link switch off and on again: the same framing a second time, on a pty
// that cannot hold the parity bit, still opens.
TEST_F(SerialTest, ReopeningWithParityOnAPtySucceeds) {
  // Odd and even parity are each opened and closed three times; every open must succeed even
  // though the pty drops the parity bit.
  for (int parity : {1, 2}) {
    SCOPED_TRACE(parity);
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(Open(9600, parity, 8, 1), 0) << "round " << round;
      ASSERT_EQ(CloseCom(kPort), 0);
    }
  }
  // A setting the line cannot take at all is still refused.
  EXPECT_EQ(Open(12345, 0, 8, 1), kComInvalidParameter);
}

TEST_F(SerialTest, ModemControlsOnAPtyAreIgnored) {
  ASSERT_EQ(Open(), 0);
  // Codes 3 to 6 are accepted as no-ops on a pty; any other code, such as 99, is refused.
  for (int code : {3, 4, 5, 6}) EXPECT_EQ(ComSetEscape(kPort, code), 0) << code;
  EXPECT_EQ(ComSetEscape(kPort, 99), kComInvalidParameter);
}

TEST_F(SerialTest, DeviceMapping) {
  // A second open with other settings replaces the first.
  ASSERT_EQ(Open(9600), 0);
  ASSERT_EQ(Open(38400), 0);
  EXPECT_EQ(ComWrt(kPort, "k", 1), 1);
  EXPECT_EQ(PeerRead(1), "k");

  // A mapped path that is missing or no terminal, and the default /dev/ttyS(n-1).
  testsupport::TempDir dir;
  iotest::WriteFile(dir / "plain", "not a tty");
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kPortsKey, "COM8", (dir / "missing").c_str()), 0);
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kPortsKey, "COM9", (dir / "plain").c_str()), 0);
  // COM8 maps to a path that does not exist and COM9 to a regular file that is not a terminal.
  // COM250 has no mapping and falls back to a device the test takes to be absent. All three fail
  // with kComCannotOpenPort.
  EXPECT_EQ(OpenComConfig(8, "", 9600, 0, 8, 1, 512, 512), kComCannotOpenPort);
  EXPECT_EQ(OpenComConfig(9, "", 9600, 0, 8, 1, 512, 512), kComCannotOpenPort);
  EXPECT_EQ(OpenComConfig(250, "", 9600, 0, 8, 1, 512, 512), kComCannotOpenPort);  // /dev/ttyS249
  EXPECT_STRNE(GetRS232ErrorString(kComCannotOpenPort), "");
  // An unknown code still gets a non-null text.
  EXPECT_NE(GetRS232ErrorString(-12345), nullptr);
}

}  // namespace
