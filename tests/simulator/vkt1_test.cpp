// The VKT1 behaviour behind the registers: function-14 commands, file-4
// records, live values, read-back of writes.
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "link/modbus.h"
#include "platform/clock.h"
#include "sim_test_util.h"

using simtest::Bytes;
using simtest::Mbap;
using simtest::RawClient;
using simtest::Rtu;

namespace {

// The password the simulator is given in SetUp and again before every command case. A function-14
// frame that carries any other value is refused with exception 3, as the refusal test shows.
constexpr uint16_t kPassword = 4321;

// Each test gets a simulator that holds the VKT1 image with variation off and a fixed password.
// The simulator serves RTU framing over TCP, and a raw client is already connected to it. Tests
// send raw frames through `c` and then look at `s` directly to see the effect.
class Vkt1Test : public ::testing::Test {
 public:
  void SetUp() override {
    s.LoadVkt1Image();
    s.SetLiveVariation(false);   // counters hold still: effects are exact
    s.SetPassword(kPassword);
    // With port 0 the system picks a free port, and StartTcp returns it. The third argument,
    // false, selects RTU frames with a CRC; true selects Modbus TCP with an MBAP header, as the
    // eight-byte-body test uses.
    port = s.StartTcp("127.0.0.1", 0, false);
    // If the connect fails, the fatal failure ends SetUp and the test body does not run.
    ASSERT_TRUE(c.Connect(port));
  }
  // Restores the normal clock speed so a test that speeds up program time cannot slow down or
  // speed up the tests after it.
  void TearDown() override { platform::SetClockScale(1.0); }

  // Builds a function-14 frame: unit 1, then the guard and the password each as two bytes high
  // first, then the code byte and a 0xFF trailer. Rtu appends the CRC, giving 10 bytes in all; the
  // simulator echoes exactly those 10 bytes. For example, guard 0x1357, password 4321 (0x10E1) and
  // code 5 give 01 0E 13 57 10 E1 05 FF followed by the CRC.
  static Bytes Command(int guard, int password, int code) {
    return Rtu({1, 0x0E, static_cast<uint8_t>(guard >> 8), static_cast<uint8_t>(guard & 0xFF),
                static_cast<uint8_t>(password >> 8), static_cast<uint8_t>(password & 0xFF),
                static_cast<uint8_t>(code), 0xFF});
  }
  // Builds a function-20 read-file-record request: byte count 7, reference type 6 and file 4, then
  // the record number and the record length, each high byte first. For example, FileRead(2, 38)
  // sends 01 14 07 06 00 04 00 02 00 26 plus the CRC.
  static Bytes FileRead(int record, int length) {
    return Rtu({1, 0x14, 0x07, 0x06, 0x00, 0x04, static_cast<uint8_t>(record >> 8),
                static_cast<uint8_t>(record & 0xFF), static_cast<uint8_t>(length >> 8),
                static_cast<uint8_t>(length & 0xFF)});
  }
  // Joins two consecutive registers, high word first. A nonzero result means at least one of the
  // two words is nonzero.
  uint32_t Holding32(int a) const { return (uint32_t(s.Holding(a)) << 16) | s.Holding(a + 1); }
  uint32_t Input32(int a) const { return (uint32_t(s.Input(a)) << 16) | s.Input(a + 1); }
  // Checks the inclusive range first..last, in the input space when `input` is true and in the
  // holding space otherwise. An empty range (first > last) counts as all zero.
  bool AllZero(bool input, int first, int last) const {
    for (int a = first; a <= last; ++a) {
      if ((input ? s.Input(a) : s.Holding(a)) != 0) return false;
    }
    return true;
  }

  // Members are destroyed in reverse order, so the client `c` closes before the simulator stops.
  sim::Simulator s;
  int port = 0;
  RawClient c;
};

// `code` is the function-14 code byte. `erased` holds only when the registers the command clears
// have the values it leaves there.
struct CommandCase {
  int code;
  std::function<bool(const Vkt1Test&)> erased;
  std::function<bool(const Vkt1Test&)> kept;   // what the command must not touch
};

// Before each command, `erased` must be false on a fresh image. Otherwise a case would pass even
// if its command had no effect.
TEST_F(Vkt1Test, EachCommandEchoesTheFrameAndErasesItsValues) {
  const CommandCase cases[] = {
      {1, [](const Vkt1Test& t) { return t.AllZero(false, 66, 83) && t.AllZero(false, 88, 105) &&
                                         t.AllZero(true, 66, 73); },
       [](const Vkt1Test& t) { return t.Holding32(84) != 0 && t.Holding32(110) != 0; }},
      {2, [](const Vkt1Test& t) { return t.AllZero(false, 238, 281); },
       [](const Vkt1Test& t) { return t.Holding32(130) != 0; }},
      {3, [](const Vkt1Test& t) {
         // Code 3 does not clear these registers. It copies the 27 live 32-bit values at input
         // 6+2k into both holding blocks, at 130+2k and 184+2k. At k = 26 this compares holding
         // 182 and 236 with input 58.
         for (int k = 0; k < 27; ++k) {
           if (t.Holding32(130 + 2 * k) != t.Input32(6 + 2 * k) ||
               t.Holding32(184 + 2 * k) != t.Input32(6 + 2 * k)) return false;
         }
         return true; },
       [](const Vkt1Test& t) { return t.Holding32(238) != 0; }},
      {5, [](const Vkt1Test& t) { return t.AllZero(true, 294, 297); },
       [](const Vkt1Test& t) { return t.Holding32(66) != 0; }},
      {6, [](const Vkt1Test& t) { return t.AllZero(false, 84, 87) && t.AllZero(false, 106, 109); },
       [](const Vkt1Test& t) { return t.Holding32(66) != 0 && t.Input32(294) != 0; }},
      {7, [](const Vkt1Test& t) { return t.s.Input(1756) == 0; },
       [](const Vkt1Test& t) { return t.Holding32(66) != 0; }},
  };
  for (const CommandCase& k : cases) {
    SCOPED_TRACE(k.code);
    // The image is loaded again for each case, so the erasures of earlier cases cannot make
    // `erased` true in advance. The two settings that follow are applied again, as in SetUp.
    s.LoadVkt1Image();
    s.SetLiveVariation(false);
    s.SetPassword(kPassword);
    ASSERT_FALSE(k.erased(*this)) << "nothing to erase in the image";
    Bytes frame = Command(kGuardaComandoPorDefecto, kPassword, k.code);
    // Asks for 11 bytes, one more than the 10-byte echo, so an over-long reply fails the size
    // check below.
    Bytes answer = c.Transact(frame, 11, 150);
    EXPECT_EQ(answer.size(), 10u);
    EXPECT_EQ(answer, frame);
    EXPECT_TRUE(k.erased(*this));
    EXPECT_TRUE(k.kept(*this));
  }
  // After the recorder erase no history record is left.
  EXPECT_EQ(c.Transact(FileRead(0, 38), 5), Rtu({1, 0x94, 2}));
}

// Each bad frame gets function 0x8E (14 with the high bit set) and its own exception code: 1 for a
// bad guard or trailer, 3 for a bad password, 2 for an unknown code.
TEST_F(Vkt1Test, CommandsWithAWrongGuardPasswordOrCodeAreRefused) {
  struct Refusal {
    const char* name;
    Bytes frame;
    int exception;
  };
  // The trailer byte is set to zero, the old CRC is cut off and a new one is computed. The frame
  // is then wrong only in its trailer, not in its CRC.
  Bytes noTrailer = Command(kGuardaComandoPorDefecto, kPassword, 1);
  noTrailer[7] = 0x00;
  noTrailer = Rtu(Bytes(noTrailer.begin(), noTrailer.end() - 2));
  const Refusal cases[] = {
      {"guard", Command(kGuardaComandoPorDefecto ^ 0x0100, kPassword, 1), 1},
      {"trailer", noTrailer, 1},
      {"password", Command(kGuardaComandoPorDefecto, kPassword + 1, 1), 3},
      {"code 9", Command(kGuardaComandoPorDefecto, kPassword, 9), 2},
  };
  // The energy at holding 66 is read before any refusal, and every refused command must leave it
  // unchanged.
  uint32_t energy = Holding32(66);
  for (const Refusal& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(c.Transact(k.frame, 6, 150), Rtu({1, 0x8E, static_cast<uint8_t>(k.exception)}));
    EXPECT_EQ(Holding32(66), energy);
  }
  // The log names guard and password as start and count.
  auto log = s.Log();
  // Each of the four refused frames is logged once. Entry 2 is the password case, logged with the
  // guard as start and 4322 as count.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].function, 14);
  EXPECT_EQ(log[2].start, kGuardaComandoPorDefecto);
  EXPECT_EQ(log[2].count, kPassword + 1);
}

// The registry value is written after SetUp has started the server, so the guard is looked up at
// request time. The value is removed at the end so later tests see the default guard again.
TEST_F(Vkt1Test, TheGuardComesFromTheRegistryStore) {
  const char* key = "SOFTWARE\\VKT1 LOAD PROFILE\\Modbus";
  ASSERT_EQ(WT_RegWriteULong(WT_KEY_HKLM, key, "CommandGuard", 0x1357), WT_NoError);
  EXPECT_EQ(c.Transact(Command(kGuardaComandoPorDefecto, kPassword, 5), 5), Rtu({1, 0x8E, 1}));
  EXPECT_EQ(c.Transact(Command(0x1357, kPassword, 5), 10), Command(0x1357, kPassword, 5));
  WT_RegRemoveValue(WT_KEY_HKLM, key, "CommandGuard");
}

// A second listener with Modbus TCP framing runs next to the RTU one. The body carries no CRC, and
// the reply must be the same MBAP frame with transaction id 9.
TEST_F(Vkt1Test, CommandOnModbusTcpHasTheEightByteBody) {
  int tcp = s.StartTcp("127.0.0.1", 0, true);
  RawClient m;
  ASSERT_TRUE(m.Connect(tcp));
  // kPassword is constexpr and its bytes fit in uint8_t, so the braced list needs no casts for
  // them.
  Bytes body = {1, 0x0E, static_cast<uint8_t>(kGuardaComandoPorDefecto >> 8),
                static_cast<uint8_t>(kGuardaComandoPorDefecto & 0xFF), kPassword >> 8,
                kPassword & 0xFF, 2, 0xFF};
  EXPECT_EQ(m.Transact(Mbap(9, body), 15, 300), Mbap(9, body));
}

// Three records of 76 bytes each. Byte b of record r is r*76+b truncated to 8 bits, so record 2
// starts at 152.
TEST_F(Vkt1Test, HistoryRecordsAreServedUntilTheEnd) {
  std::vector<std::vector<uint8_t>> records;
  for (int r = 0; r < 3; ++r) {
    std::vector<uint8_t> rec(76);
    for (int b = 0; b < 76; ++b) rec[b] = static_cast<uint8_t>(r * 76 + b);
    records.push_back(rec);
  }
  s.SetHistoryRecords(records);
  // Setting the records also sets the record count in input 1756.
  EXPECT_EQ(s.Input(1756), 3);
  Bytes full = c.Transact(FileRead(2, 38), 84, 300);
  // The reply is 5 header bytes, 76 data bytes and 2 CRC bytes, 83 in all. The length 78 counts
  // the sub-length byte and the 77 after it, and 77 counts the reference type byte and the data.
  ASSERT_EQ(full.size(), 83u);
  EXPECT_EQ(Bytes(full.begin(), full.begin() + 5), (Bytes{1, 0x14, 78, 77, 6}));
  EXPECT_EQ(Bytes(full.begin() + 5, full.end() - 2), records[2]);
  EXPECT_EQ(sim::Crc16(full.data(), full.size()), 0);
  // A shorter length reads the start of the record.
  Bytes head = c.Transact(FileRead(0, 2), 12, 300);
  // A length of 2 registers returns the first 4 bytes of record 0. The lengths become 6 and 5, and
  // the whole reply is 11 bytes.
  EXPECT_EQ(head, Rtu({1, 0x14, 6, 5, 6, 0, 1, 2, 3}));
  // Records are numbered 0 to 2, so record 3 gets function 0x94 with exception 2.
  EXPECT_EQ(c.Transact(FileRead(3, 38), 5), Rtu({1, 0x94, 2}));
  // Other files or reference types are not there.
  Bytes file5 = Rtu({1, 0x14, 7, 6, 0, 5, 0, 0, 0, 38});
  EXPECT_EQ(c.Transact(file5, 5), Rtu({1, 0x94, 2}));
  auto log = s.Log();
  // The first logged request of this test is the first file read. Its start is the record number
  // and its count is the length field.
  EXPECT_EQ(log[0].function, 20);
  EXPECT_EQ(log[0].start, 2);
  EXPECT_EQ(log[0].count, 38);
}

// In this mode a reply carries one 26-byte slot: 5 header bytes, 26 data bytes and the CRC, 33 in
// all. With the image's curve, record 1 is February, and the length field is the slot index,
// counted in 15-minute steps from the first of the month.
TEST_F(Vkt1Test, LoadCurveModeServesTwentySixByteSlots) {
  s.SetFileMode(sim::FileMode::LoadCurve);
  // The image's own curve: slot index from the first of the month, 15 minutes a slot.
  Bytes slot = c.Transact(FileRead(2, 58), 34, 300);
  ASSERT_EQ(slot.size(), 33u);
  EXPECT_EQ(Bytes(slot.begin(), slot.begin() + 5), (Bytes{1, 0x14, 28, 27, 6}));
  EXPECT_EQ(slot[6], 3);    // March
  EXPECT_EQ(slot[7], 1);    // day 1
  EXPECT_EQ(slot[8], 14);   // 58 x 15 min = 14:30
  EXPECT_EQ(slot[9], 30);
  float kw;
  // The kW value is data bytes 6 to 9, taken high byte first. They are reply bytes 11 to 14, since
  // the data starts at reply byte 5.
  uint32_t bits = (uint32_t(slot[11]) << 24) | (uint32_t(slot[12]) << 16) | (slot[13] << 8) | slot[14];
  std::memcpy(&kw, &bits, sizeof kw);
  EXPECT_GT(kw, 10.0f);
  EXPECT_LT(kw, 100.0f);
  // February has at most 29 × 96 slots, numbered from 0, so index 2784 lies past its end.
  EXPECT_EQ(c.Transact(FileRead(1, 29 * 96), 5), Rtu({1, 0x94, 2}));   // past the end of February
  // Records set by a test: slot s of the request is record s.
  std::vector<std::vector<uint8_t>> slots(2, std::vector<uint8_t>(26, 0xA0));
  slots[1][0] = 0x55;
  s.SetLoadCurveRecords(slots);
  // The length field 1 picks slot 1 even though the record number is 7. Index 2 is past the two
  // slots set here and is refused.
  Bytes got = c.Transact(FileRead(7, 1), 34, 300);
  ASSERT_EQ(got.size(), 33u);
  EXPECT_EQ(Bytes(got.begin() + 5, got.end() - 2), slots[1]);
  EXPECT_EQ(c.Transact(FileRead(7, 2), 5), Rtu({1, 0x94, 2}));
}

// Function 16 at 0x0804 (2052) writes four registers: 0x0100, 0x001E, 0x0103 and 0x0200. They are
// then read as inputs 2053 and 2054. The 8-byte reply echoes the address and the count.
TEST_F(Vkt1Test, WritesReadBackWhereTheAnalyzerReadsThem) {
  // Recording interval: register 2053 written as holding, read as input.
  EXPECT_EQ(c.Transact(Rtu({1, 0x10, 0x08, 0x04, 0, 4, 8, 1, 0, 0, 30, 1, 3, 2, 0}), 8),
            Rtu({1, 0x10, 0x08, 0x04, 0, 4}));
  EXPECT_EQ(s.Input(2053) & 0xFF, 30);
  EXPECT_EQ(s.Input(2054), 0x0103);
  // The recorder clock takes the clock write.
  EXPECT_EQ(c.Transact(Rtu({1, 0x10, 0x01, 0xF0, 0, 3, 6, 24, 3, 1, 8, 30, 0}), 8),
            Rtu({1, 0x10, 0x01, 0xF0, 0, 3}));
  // The six clock bytes written at 0x01F0 appear as inputs 288 to 290, two bytes a register, high
  // byte first.
  EXPECT_EQ(s.Input(288), (24 << 8) | 3);
  EXPECT_EQ(s.Input(289), (1 << 8) | 8);
  EXPECT_EQ(s.Input(290) >> 8, 30);
}

// Has no fixture, so it scales the clock and restores the scale itself.
TEST(Vkt1Live, ValuesMoveCountersGrowAndTestValuesStay) {
  platform::SetClockScale(0.01);   // 100 program seconds a real second
  sim::Simulator s;
  s.LoadVkt1Image();
  // V1 is set through SetInputFloat, which holds it still while live variation moves the other
  // values.
  s.SetInputFloat(6, 230.5f);
  int port = s.StartTcp("127.0.0.1", 0, false);
  RawClient c;
  ASSERT_TRUE(c.Connect(port));
  auto read = [&] {
    Bytes r = c.Transact(Rtu({1, 3, 0, 84, 0, 2}), 9);
    EXPECT_EQ(r.size(), 9u);
    c.Transact(Rtu({1, 4, 0, 6, 0, 4}), 13);
    // Reply bytes 3 to 6 follow the unit, function and byte count. A short reply gives 0, so the
    // checks that follow fail instead of reading past the reply.
    return r.size() == 9 ? (uint32_t(r[3]) << 24) | (uint32_t(r[4]) << 16) | (r[5] << 8) | r[6] : 0u;
  };
  uint32_t hours = read();
  uint16_t v2 = s.Input(9);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint32_t later = read();
  // 200 ms at 100 program seconds a real second is about 20 program seconds. The counter at
  // holding 84 must grow within these bounds.
  EXPECT_GE(later - hours, 15u);    // about 20 program seconds passed
  EXPECT_LE(later - hours, 60u);
  EXPECT_NE(s.Input(9), v2);        // V2 moved
  float v1;
  // V1 is rebuilt from inputs 6 and 7, high word first, and compared exactly.
  uint32_t bits = (uint32_t(s.Input(6)) << 16) | s.Input(7);
  std::memcpy(&v1, &bits, sizeof v1);
  EXPECT_EQ(v1, 230.5f);            // set by the test: never varied
  platform::SetClockScale(1.0);
}

}  // namespace
