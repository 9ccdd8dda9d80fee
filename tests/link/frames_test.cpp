// Request builders, CRC-16 and the command guard setting.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "link/modbus.h"
#include "platform/registry.h"
#include "tests/link/crc_frames.h"
#include "tests/support/temp_store.h"

namespace {

using link_test::Bytes;
using link_test::ConCRC;

// The expected CRC bytes in the order they are appended to the frame: low byte, then high byte.
struct CasoCRC {
  const char* nombre;
  Bytes datos;
  unsigned char lo;
  unsigned char hi;
};

// "123456789" yields 0x4B37, the standard check value of the CRC-16 used by Modbus. Running the
// CRC over a frame that already carries its own CRC leaves a zero residue.
TEST(Crc16, KnownVectors) {
  const std::vector<CasoCRC> casos = {
      {"read 60 input registers from 6", {0x01, 0x04, 0x00, 0x06, 0x00, 0x3C}, 0x10, 0x1A},
      {"read 10 holding registers", {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xC5, 0xCD},
      {"write coil", {0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00}, 0x4E, 0x8B},
      {"check string 123456789", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x37, 0x4B},
  };
  for (const auto& c : casos) {
    Bytes f = ConCRC(c.datos);
    EXPECT_EQ(f[f.size() - 2], c.lo) << c.nombre;
    EXPECT_EQ(f[f.size() - 1], c.hi) << c.nombre;
    // Over a frame with its own CRC the residue is zero.
    Bytes residuo = ConCRC(f);
    EXPECT_EQ(residuo[residuo.size() - 2], 0) << c.nombre;
    EXPECT_EQ(residuo[residuo.size() - 1], 0) << c.nombre;
  }
}

// With zero length, the CRC's starting value 0xFFFF is written over the first two bytes of the
// buffer.
TEST(Crc16, EmptyBufferGetsFFFF) {
  unsigned char b[2] = {0x12, 0x34};
  Ondu_CalculoCRC_2(b, 0);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFF);
}

// Flipping the lowest bit of any byte, including either CRC byte, leaves a non-zero residue.
TEST(Crc16, CorruptedByteBreaksResidue) {
  Bytes f = ConCRC({0x01, 0x04, 0x00, 0x06, 0x00, 0x3C});
  for (std::size_t i = 0; i < f.size(); ++i) {
    Bytes g = f;
    g[i] ^= 0x01;
    Bytes r = ConCRC(g);
    EXPECT_FALSE(r[r.size() - 2] == 0 && r[r.size() - 1] == 0) << "byte " << i;
  }
}

TEST(Builders, Layouts) {
  std::array<unsigned char, 32> f{};
  Ondu_Comando_Lectura(1, 4, 6, 60, f.data());
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), (Bytes{0x01, 0x04, 0x00, 0x06, 0x00, 0x3C}));

  // Counts go as their low 8 bits behind a fixed zero.
  Ondu_Comando_Lectura(7, 3, 0x1234, 300, f.data());
  // 300 is 0x12C: the count goes as 0x00 followed by 0x2C.
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), (Bytes{0x07, 0x03, 0x12, 0x34, 0x00, 0x2C}));

  // The second argument goes big-endian into bytes 6 and 7, and 38 (0x26) into bytes 8 and 9.
  // Bytes 2 to 5 here are 07 06 00 04.
  Ondu_Comando_0x14(2, 0x0102, 38, f.data());
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 10),
            (Bytes{0x02, 0x14, 0x07, 0x06, 0x00, 0x04, 0x01, 0x02, 0x00, 0x26}));

  Ondu_Comando_0x5(3, 0x00AC, 0xFF00, f.data());
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), (Bytes{0x03, 0x05, 0x00, 0xAC, 0xFF, 0x00}));

  Ondu_Comando_0x1(4, 0x0013, 0x0025, f.data());
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), (Bytes{0x04, 0x01, 0x00, 0x13, 0x00, 0x25}));
}

// On input, longitud is the data byte count; on output, it is the frame length, 7 header bytes
// plus the data, so 6 becomes 13. The address 496 goes as 01 F0.
TEST(Builders, WriteRegisters) {
  const unsigned char datos[6] = {0xA1, 0xA2, 0xB1, 0xB2, 0xC1, 0xC2};
  std::array<unsigned char, 16> f{};
  f.fill(0xEE);
  int longitud = 6;
  Ondu_Comando_16(9, 496, 3, datos, f.data(), &longitud);
  EXPECT_EQ(longitud, 13);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 13),
            (Bytes{0x09, 0x10, 0x01, 0xF0, 0x00, 0x03, 0x06, 0xA1, 0xA2, 0xB1, 0xB2, 0xC1, 0xC2}));
  EXPECT_EQ(f[13], 0xEE);  // nothing written behind the frame

  // 400 data bytes give a 407-byte frame. The count 200 fits its byte, but the byte count keeps
  // only its low 8 bits: 400 − 256 = 144.
  std::vector<unsigned char> muchos(400, 0x55), g(420, 0);
  longitud = 400;
  Ondu_Comando_16(1, 0, 200, muchos.data(), g.data(), &longitud);
  EXPECT_EQ(longitud, 407);
  EXPECT_EQ(g[5], 200);
  EXPECT_EQ(g[6], 144);  // 400 modulo 256
}

// The guard value is cached after its first read. Forgetting it around each test makes every test
// read the temporary store afresh.
class GuardaComando : public ::testing::Test {
 protected:
  void SetUp() override { Ondu_OlvidarGuardaComando(); }
  void TearDown() override { Ondu_OlvidarGuardaComando(); }
  testsupport::TempRegistry registro_{"vkt_link_guard"};
};

// With no setting, bytes 2 and 3 carry the default big-endian. Then come the second argument
// big-endian, the third argument, and a closing 0xFF.
TEST_F(GuardaComando, DefaultWhenUnsetAndSettingWhenSet) {
  std::array<unsigned char, 10> f{};
  Ondu_Comando_0x0E(1, 0xBEEF, 7, f.data());
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 8),
            (Bytes{0x01, 0x0E, kGuardaComandoPorDefecto >> 8, kGuardaComandoPorDefecto & 0xFF,
                   0xBE, 0xEF, 0x07, 0xFF}));

  // The default was cached by the call above, so the newly written value takes effect only after
  // Ondu_OlvidarGuardaComando.
  ASSERT_EQ(WT_RegWriteULong(WT_KEY_HKLM, kClaveModbus, kValorGuardaComando, 0x1234), WT_NoError);
  // Read once: the value in use stays until it is forgotten.
  Ondu_Comando_0x0E(1, 0, 1, f.data());
  EXPECT_EQ(f[2], kGuardaComandoPorDefecto >> 8);
  Ondu_OlvidarGuardaComando();
  // 0x10102 keeps its low 16 bits, 01 02, and 0x105 keeps its low byte, 05.
  Ondu_Comando_0x0E(5, 0x10000 + 0x0102, 0x105, f.data());  // low 16 bits, low byte
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 8),
            (Bytes{0x05, 0x0E, 0x12, 0x34, 0x01, 0x02, 0x05, 0xFF}));
}

}  // namespace
