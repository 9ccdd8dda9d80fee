// The simulator's transports, driven by libmodbus clients and raw sockets.
#include <modbus/modbus.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "sim_test_util.h"

using simtest::Bytes;
using simtest::RawClient;
using simtest::Rtu;

static ::testing::Environment* const kRegistry =
    ::testing::AddGlobalTestEnvironment(new simtest::RegistryEnvironment);

namespace {

float FloatAt(const uint16_t* regs) { return modbus_get_float_abcd(regs); }

TEST(SimulatorCrc, MatchesTheModbusVectorAndLeavesAZeroResidue) {
  Bytes frame = {0x01, 0x04, 0x00, 0x06, 0x00, 0x3C};
  EXPECT_EQ(sim::Crc16(frame.data(), frame.size()), 0x1A10);
  Bytes full = Rtu(frame);
  EXPECT_EQ(full[6], 0x10);
  EXPECT_EQ(full[7], 0x1A);
  EXPECT_EQ(sim::Crc16(full.data(), full.size()), 0);
}

TEST(SimulatorTransport, ModbusTcpServesSeparateSpacesWritesAndCoils) {
  sim::Simulator s;
  s.LoadVkt1Image();
  int port = s.StartTcp("127.0.0.1", 0, true);
  ASSERT_GT(port, 0);
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);

  uint16_t live[60];
  ASSERT_EQ(modbus_read_input_registers(ctx, 6, 60, live), 60);
  EXPECT_NEAR(FloatAt(live + 0), 230.5, 1.0);    // V1
  EXPECT_NEAR(FloatAt(live + 6), 398.0, 5.0);    // V12
  EXPECT_NEAR(FloatAt(live + 52), 50.0, 0.1);    // frequency
  float p123 = FloatAt(live + 26), s123 = FloatAt(live + 42), pf = FloatAt(live + 50);
  EXPECT_GT(p123, 20000.0f);
  EXPECT_NEAR(pf, p123 / s123, 1e-3);

  // Holding 66 (an energy counter) and input 66 are different registers.
  uint16_t holding[2], input[2];
  ASSERT_EQ(modbus_read_registers(ctx, 66, 2, holding), 2);
  ASSERT_EQ(modbus_read_input_registers(ctx, 66, 2, input), 2);
  EXPECT_NE(FloatAt(holding), FloatAt(input));

  // A relay block written with function 16 reads back with function 4.
  const uint16_t block[9] = {2, 75, 7, 0, 550, 0, 120, 15, 3};
  ASSERT_EQ(modbus_write_registers(ctx, 2077, 9, block), 9);
  uint16_t back[9];
  ASSERT_EQ(modbus_read_input_registers(ctx, 2077, 9, back), 9);
  EXPECT_EQ(0, std::memcmp(block, back, sizeof block));
  // Holding-only settings do not leak into the input space.
  const uint16_t demand[1] = {30};
  ASSERT_EQ(modbus_write_registers(ctx, 2073, 1, demand), 1);
  EXPECT_EQ(s.Holding(2073), 30);
  EXPECT_NE(s.Input(2073), 30);

  // Coils 0 and 1 are the relay outputs, seen in input 293.
  ASSERT_EQ(modbus_write_bit(ctx, 0, 1), 1);
  ASSERT_EQ(modbus_write_bit(ctx, 1, 0), 1);
  uint16_t states = 0;
  ASSERT_EQ(modbus_read_input_registers(ctx, 293, 1, &states), 1);
  EXPECT_EQ(states & 3, 1);
  EXPECT_TRUE(s.Coil(0));

  // The log tells transport, transaction identifiers and request fields.
  auto log = s.Log();
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0].transport, sim::Transport::ModbusTcp);
  EXPECT_EQ(log[0].function, 4);
  EXPECT_EQ(log[0].start, 6);
  EXPECT_EQ(log[0].count, 60);
  EXPECT_EQ(log[1].transactionId, log[0].transactionId + 1);
  EXPECT_EQ(log[3].function, 16);
  EXPECT_EQ(log[3].start, 2077);
  EXPECT_EQ(log[3].count, 9);
  EXPECT_EQ(log[3].data.size(), 5u + 18u);
  EXPECT_EQ(log[3].raw.size(), 7u + 1u + 5u + 18u);
  modbus_close(ctx);
  modbus_free(ctx);
}

TEST(SimulatorTransport, ModbusTcpOnPort502OfItsOwnLoopbackAddress) {
  if (geteuid() != 0) GTEST_SKIP() << "port 502 needs root";
  sim::Simulator s;
  s.LoadVkt1Image();
  ASSERT_EQ(s.StartTcp("127.0.0.81", 502, true), 502);
  modbus_t* ctx = modbus_new_tcp("127.0.0.81", 502);
  ASSERT_EQ(modbus_connect(ctx), 0);
  uint16_t password = 0;
  ASSERT_EQ(modbus_read_input_registers(ctx, 2050, 1, &password), 1);
  EXPECT_EQ(password, s.Password());
  modbus_close(ctx);
  modbus_free(ctx);
  // A second simulator gets port 502 on another address at the same time.
  sim::Simulator other;
  EXPECT_EQ(other.StartTcp("127.0.0.82", 502, true), 502);
}

TEST(SimulatorTransport, SerialRtuOnAPtyAnswersItsSlaveOnly) {
  sim::Simulator s;
  s.LoadVkt1Image();
  s.SetSlaveId(7);
  std::string device = s.StartSerial();
  ASSERT_FALSE(device.empty());
  ASSERT_TRUE(s.MapComPort(3));
  char mapped[256];
  ASSERT_EQ(WT_RegReadString(WT_KEY_HKLM, "SOFTWARE\\VKT1 LOAD PROFILE\\Ports", "COM3", mapped,
                             sizeof mapped, nullptr),
            WT_NoError);
  EXPECT_EQ(device, mapped);

  modbus_t* ctx = modbus_new_rtu(device.c_str(), 19200, 'N', 8, 1);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
  modbus_set_response_timeout(ctx, 0, 300000);
  modbus_set_slave(ctx, 7);
  uint16_t config[22];
  ASSERT_EQ(modbus_read_input_registers(ctx, 2050, 22, config), 22);
  EXPECT_EQ(config[0], s.Password());
  EXPECT_EQ(config[4] >> 8, 7);                    // slave identity byte
  EXPECT_EQ(config[11], 400);                      // voltage-transformer primary, low word
  // The link may be closed and opened again: the pty pair stays up.
  modbus_close(ctx);
  ASSERT_EQ(modbus_connect(ctx), 0);
  uint16_t spectrum[30];
  ASSERT_EQ(modbus_read_registers(ctx, 546, 30, spectrum), 30);
  EXPECT_EQ(spectrum[0], 10000);                   // the fundamental
  modbus_set_slave(ctx, 8);
  EXPECT_EQ(modbus_read_registers(ctx, 546, 1, spectrum), -1);   // nobody answers

  auto log = s.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].transport, sim::Transport::RtuSerial);
  EXPECT_EQ(log[0].raw, Rtu({7, 4, 0x08, 0x02, 0x00, 0x16}));
  EXPECT_EQ(log[2].unit, 8);
  modbus_close(ctx);
  modbus_free(ctx);

  s.Stop();
  struct stat st{};
  EXPECT_NE(lstat(device.c_str(), &st), 0) << "the pty link outlives Stop";
}

TEST(SimulatorTransport, RtuOverTcpRepliesExactBytesAndDropsBadFrames) {
  sim::Simulator s;
  s.LoadVkt1Image();
  s.SetPassword(0xBEEF);
  int port = s.StartTcp("127.0.0.1", 0, false);
  RawClient c;
  ASSERT_TRUE(c.Connect(port));
  EXPECT_EQ(c.Transact(Rtu({1, 4, 0x08, 0x02, 0, 1}), 7), Rtu({1, 4, 2, 0xBE, 0xEF}));
  // A frame with a broken CRC gets no reply, and is logged as such.
  Bytes bad = Rtu({1, 4, 0x08, 0x02, 0, 1});
  bad[7] ^= 0x01;
  EXPECT_TRUE(c.Transact(bad, 1, 150).empty());
  ASSERT_EQ(s.Log().size(), 2u);
  EXPECT_FALSE(s.Log()[1].crcOk);
  // An unknown function ends at the gap and gets libmodbus's exception.
  EXPECT_EQ(c.Transact(Rtu({1, 0x41, 0x00}), 5), Rtu({1, 0xC1, 1}));
  // Reads beyond the image are an illegal data address.
  EXPECT_EQ(c.Transact(Rtu({1, 3, 0xFF, 0xFF, 0, 2}), 5), Rtu({1, 0x83, 2}));
}

TEST(SimulatorTransport, StopEndsAPendingDelayAndTheServerThreads) {
  auto s = std::make_unique<sim::Simulator>();
  s->LoadVkt1Image();
  int port = s->StartTcp("127.0.0.1", 0, false);
  sim::Fault f;
  f.kind = sim::Fault::Delay;
  f.seconds = 120;
  s->QueueFault(f);
  RawClient c;
  ASSERT_TRUE(c.Connect(port));
  c.Send(Rtu({1, 4, 0, 6, 0, 2}));
  ASSERT_TRUE(s->WaitForRequests(1, 2.0));
  auto start = std::chrono::steady_clock::now();
  s.reset();
  EXPECT_LT(simtest::Millis(start), 1500.0);
  EXPECT_TRUE(c.Receive(1, 500).empty());
  EXPECT_TRUE(c.closed());
}

TEST(SimulatorTransport, WaitForRequestsIsBounded) {
  sim::Simulator s;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.WaitForRequests(1, 0.1));
  EXPECT_GE(simtest::Millis(start), 90.0);
  EXPECT_LT(simtest::Millis(start), 1000.0);
}

}  // namespace
