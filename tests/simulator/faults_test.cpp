// Fault injection, seen by a raw client on RTU over TCP and on Modbus/TCP.
#include <chrono>

#include "platform/clock.h"
#include "sim_test_util.h"

using simtest::Bytes;
using simtest::Mbap;
using simtest::Millis;
using simtest::RawClient;
using simtest::Rtu;

namespace {

// Each test gets a simulator loaded with the Vkt1 image and serving RTU frames over TCP (false
// flag), plus a connected raw client. Port 0 lets the system pick a free port.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.LoadVkt1Image();
    s.SetPassword(0x1234);
    port = s.StartTcp("127.0.0.1", 0, false);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(c.Connect(port));
  }
  // Tests that change the clock scale rely on this to restore real time.
  void TearDown() override { platform::SetClockScale(1.0); }

  // Which fields matter depends on the kind: seconds for Delay and the Split gap, code for
  // Exception, index for CorruptByte and the Split point, count for Short and Long.
  static sim::Fault Make(sim::Fault::Kind kind, double seconds = 0, int code = 0, int index = 0,
                         int count = 0) {
    sim::Fault f;
    f.kind = kind;
    f.seconds = seconds;
    f.code = code;
    f.index = index;
    f.count = count;
    return f;
  }

  // Reads one input register at 0x0802; the reply carries the password set above, 0x1234, in 7
  // bytes with CRC.
  const Bytes request = Rtu({1, 4, 0x08, 0x02, 0, 1});
  const Bytes reply = Rtu({1, 4, 2, 0x12, 0x34});
  sim::Simulator s;
  int port = 0;
  RawClient c;
};

struct ByteCase {
  const char* name;
  sim::Fault fault;
  Bytes expected;
};

TEST_F(FaultTest, ByteFaultsChangeOnlyTheirTransaction) {
  // Reply bytes are 1, 4, 2, 0x12, 0x34, CRC low, CRC high, so index 3 is the first data byte and
  // index 6 the last CRC byte.
  auto flipped = [&](std::size_t i) {
    Bytes b = reply;
    b[i] = static_cast<uint8_t>(~b[i]);
    return b;
  };
  Bytes longer = reply;
  longer.insert(longer.end(), 3, 0x00);
  const ByteCase cases[] = {
      {"none", Make(sim::Fault::None), reply},
      {"exception", Make(sim::Fault::Exception, 0, 4), Rtu({1, 0x84, 4})},
      {"exception beyond libmodbus", Make(sim::Fault::Exception, 0, 0x2F), Rtu({1, 0x84, 0x2F})},
      {"corrupt data byte", Make(sim::Fault::CorruptByte, 0, 0, 3), flipped(3)},
      {"corrupt CRC byte", Make(sim::Fault::CorruptByte, 0, 0, 6), flipped(6)},
      {"short", Make(sim::Fault::Short, 0, 0, 0, 2), Bytes(reply.begin(), reply.end() - 2)},
      {"long", Make(sim::Fault::Long, 0, 0, 0, 3), longer},
  };
  for (const ByteCase& k : cases) {
    SCOPED_TRACE(k.name);
    s.QueueFault(k.fault);
    // Asks for one byte more than expected and waits 150 ms, so an extra byte would show as a
    // mismatch. The second transaction checks that the fault was used up.
    EXPECT_EQ(c.Transact(request, k.expected.size() + 1, 150), k.expected);
    EXPECT_EQ(c.Transact(request, reply.size()), reply) << "the fault outlived its transaction";
  }
}

TEST_F(FaultTest, SilenceAnswersNothingAndDoesNotExecute) {
  s.QueueFault(Make(sim::Fault::Silence));
  // Writes 9 to holding register 2000 (0x07D0); with Silence no byte comes back and the write must
  // not take effect.
  EXPECT_TRUE(c.Transact(Rtu({1, 6, 0x07, 0xD0, 0, 9}), 1, 200).empty());
  EXPECT_NE(s.Holding(2000), 9);
  EXPECT_EQ(c.Transact(request, reply.size()), reply);
}

TEST_F(FaultTest, RequestsToAnotherUnitLeaveTheFaultQueued) {
  s.QueueFault(Make(sim::Fault::Exception, 0, 6));
  // A request to unit 2 gets no reply and leaves the fault queued, so the next request to unit 1
  // gets exception 6. Both requests are logged, unit 2 first.
  EXPECT_TRUE(c.Transact(Rtu({2, 4, 0x08, 0x02, 0, 1}), 1, 150).empty());
  EXPECT_EQ(c.Transact(request, 5), Rtu({1, 0x84, 6}));
  EXPECT_EQ(s.Log().size(), 2u);
  EXPECT_EQ(s.Log()[0].unit, 2);
}

TEST_F(FaultTest, DelayRunsOnTheScaledProgramClock) {
  platform::SetClockScale(0.05);   // 4 program seconds last 200 ms
  s.QueueFault(Make(sim::Fault::Delay, 4.0));
  auto start = std::chrono::steady_clock::now();
  c.Send(request);
  // Nothing may arrive within 100 ms. The 190 ms lower bound allows timing slack, and the 2000 ms
  // upper bound shows the unscaled 4 s was not used.
  EXPECT_TRUE(c.Receive(1, 100).empty());
  EXPECT_EQ(c.Receive(reply.size(), 3000), reply);
  EXPECT_GE(Millis(start), 190.0);
  EXPECT_LT(Millis(start), 2000.0);
}

TEST_F(FaultTest, SplitSendsTwoSegmentsWithAGap) {
  // With the clock at its default scale the 0.3 s gap lasts about 300 ms; the first segment holds
  // 3 bytes.
  s.QueueFault(Make(sim::Fault::Split, 0.3, 0, 3));
  auto start = std::chrono::steady_clock::now();
  c.Send(request);
  // A single recv, so the first segment can be checked on its own before the rest arrives.
  Bytes first = c.ReceiveOnce(1000);
  double firstAt = Millis(start);
  EXPECT_EQ(first, Bytes(reply.begin(), reply.begin() + 3));
  Bytes rest = c.Receive(reply.size() - 3, 2000);
  EXPECT_EQ(rest, Bytes(reply.begin() + 3, reply.end()));
  EXPECT_LT(firstAt, 250.0);
  EXPECT_GE(Millis(start), 290.0);
}

TEST_F(FaultTest, DisconnectClosesInsteadOfReplying) {
  s.QueueFault(Make(sim::Fault::Disconnect));
  c.Send(request);
  EXPECT_TRUE(c.Receive(1, 1000).empty());
  // recv returned end of file. A new connection is still served afterwards.
  EXPECT_TRUE(c.closed());
  RawClient again;
  ASSERT_TRUE(again.Connect(port));
  EXPECT_EQ(again.Transact(request, reply.size()), reply);
}

TEST_F(FaultTest, LateReplyComesAfterTheNextRequestThenItsOwnReply) {
  s.QueueFault(Make(sim::Fault::LateReply));
  c.Send(request);
  EXPECT_TRUE(c.Receive(1, 200).empty());
  Bytes second = Rtu({1, 4, 0x08, 0x02, 0, 2});
  // Expects the held 7-byte reply followed by a two-register reply of 9 bytes (1, 4, 4, four data
  // bytes, two CRC), 16 bytes in all.
  Bytes both = c.Transact(second, reply.size() + 9);
  Bytes expected = reply;
  Bytes secondReply = Rtu({1, 4, 4, 0x12, 0x34, 0x00, 0x00});
  expected.insert(expected.end(), secondReply.begin(), secondReply.end());
  EXPECT_EQ(both, expected);
}

// Modbus/TCP (true flag); register 0x0802 returns the password 0x0102.
TEST(ModbusTcpFaults, LateReplyKeepsTheTransactionIdOfItsRequest) {
  sim::Simulator s;
  s.LoadVkt1Image();
  s.SetPassword(0x0102);
  int port = s.StartTcp("127.0.0.1", 0, true);
  RawClient c;
  ASSERT_TRUE(c.Connect(port));
  sim::Fault f;
  f.kind = sim::Fault::LateReply;
  s.QueueFault(f);
  c.Send(Mbap(1, {1, 4, 0x08, 0x02, 0, 1}));
  EXPECT_TRUE(c.Receive(1, 200).empty());
  // Each reply is a 6-byte header plus 5 bytes, 22 in all; the late reply still carries
  // transaction id 1.
  Bytes got = c.Transact(Mbap(2, {1, 4, 0x08, 0x02, 0, 1}), 22);
  Bytes expected = Mbap(1, {1, 4, 2, 0x01, 0x02});
  Bytes second = Mbap(2, {1, 4, 2, 0x01, 0x02});
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(got, expected);
  // An exception on Modbus/TCP: header, unit, function | 0x80, code.
  f.kind = sim::Fault::Exception;
  f.code = 2;
  s.QueueFault(f);
  // Reads holding registers at address 66; the exception reply is the 6-byte header plus 3 bytes,
  // 9 in all.
  EXPECT_EQ(c.Transact(Mbap(3, {1, 3, 0, 66, 0, 2}), 9), Mbap(3, {1, 0x83, 2}));
}

}  // namespace
