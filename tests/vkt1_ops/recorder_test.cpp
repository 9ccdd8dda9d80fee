// The recorder's file records (function 20, file 4): history records and load-curve
// slots, whose readers hand back the engine's own code.
#include <algorithm>
#include <vector>

#include "link/vkt1.h"
#include "tests/vkt1_ops/vkt1_fixture.h"

namespace {

using namespace vkt1_test;

std::vector<uint8_t> Historico(int n) {
  std::vector<uint8_t> r(76);
  for (int i = 0; i < 76; ++i) r[i] = static_cast<uint8_t>(n * 16 + i * 3 + 1);
  // Time stamp: 24-05-17 10:30:00 + n hours.
  const uint8_t stamp[6] = {24, 5, 17, static_cast<uint8_t>(10 + n), 30, 0};
  for (int i = 0; i < 6; ++i) r[i] = stamp[i];
  // First signed 32-bit field negative.
  r[44] = 0xFF;
  r[45] = 0xFF;
  r[46] = 0xFF;
  r[47] = static_cast<uint8_t>(0xFE - n);
  return r;
}

std::vector<uint8_t> Ranura(int n) {
  std::vector<uint8_t> r(26);
  const uint8_t stamp[6] = {24, 5, 1, 0, static_cast<uint8_t>(15 * n), 0};
  for (int i = 0; i < 6; ++i) r[i] = stamp[i];
  for (int k = 0; k < 5; ++k) vkt1::PutF32(r, 6 + 4 * k, 100.0f * n + k + 0.5f);
  return r;
}

class Registrador : public Vkt1Sim {
 protected:
  void SetUp() override {
    Vkt1Sim::SetUp();
    sim.SetHistoryRecords({Historico(0), Historico(1), Historico(2)});
    std::vector<std::vector<uint8_t>> ranuras;
    for (int n = 0; n < 8; ++n) ranuras.push_back(Ranura(n));
    sim.SetLoadCurveRecords(ranuras);
  }
};

TEST_F(Registrador, HistoryRecordIsReadWholeAndDecodes) {
  sim.SetFileMode(sim::FileMode::History);
  RegistroHistorico out{};
  ASSERT_EQ(Ondu_VKT1_LecturaHistoricosQX1(kPort, kId, out, 2, 38, kPhone, tcpPort, kIp), 1);
  const auto esperado = Historico(2);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), esperado.begin()));
  EXPECT_EQ(out[3], 12);                    // hour of the time stamp
  EXPECT_EQ(vkt1::S32(out, 44), -4);        // signed 32-bit group
  EXPECT_EQ(vkt1::U16(out, 6), (esperado[6] << 8) | esperado[7]);

  // A short record length copies only its own bytes.
  RegistroHistorico corto;
  corto.fill(0xAB);
  ASSERT_EQ(Ondu_VKT1_LecturaHistoricosQX1(kPort, kId, corto, 0, 2, kPhone, tcpPort, kIp), 1);
  const auto primero = Historico(0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(corto[i], primero[i]) << i;
  for (int i = 4; i < 76; ++i) EXPECT_EQ(corto[i], 0xAB) << i;

  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(SinCrc(log[1]), Hex("01 14 07 06 00 04 00 00 00 02"));
}

TEST_F(Registrador, LoadCurveSlotIsReadAndDecodes) {
  sim.SetFileMode(sim::FileMode::LoadCurve);
  RegistroCurvaCarga out{};
  ASSERT_EQ(Ondu_VKT1_LecturaCurvaCarga(kPort, kId, out, 0, 5, kPhone, tcpPort, kIp), 1);
  const auto esperado = Ranura(5);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), esperado.begin()));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(vkt1::F32(out, 6 + 4 * k), 500.0f + k + 0.5f) << k;
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].start, 0);
  EXPECT_EQ(log[0].count, 5);   // the slot index travels in the record-length field
}

TEST_F(Registrador, EngineCodesComeBackUnchanged) {
  sim.SetFileMode(sim::FileMode::History);
  RegistroHistorico out;
  out.fill(0x11);
  // Past the last record: the recorder answers with an exception.
  EXPECT_EQ(Ondu_VKT1_LecturaHistoricosQX1(kPort, kId, out, 3, 38, kPhone, tcpPort, kIp), -3);
  sim::Fault silence;
  silence.kind = sim::Fault::Silence;
  sim.QueueFault(silence);
  EXPECT_EQ(Ondu_VKT1_LecturaHistoricosQX1(kPort, kId, out, 0, 38, kPhone, tcpPort, kIp), -4);
  for (unsigned char b : out) ASSERT_EQ(b, 0x11);

  sim.SetFileMode(sim::FileMode::LoadCurve);
  RegistroCurvaCarga slot;
  slot.fill(0x22);
  sim::Fault exception;
  exception.kind = sim::Fault::Exception;
  exception.code = 2;
  sim.QueueFault(exception);
  EXPECT_EQ(Ondu_VKT1_LecturaCurvaCarga(kPort, kId, slot, 0, 1, kPhone, tcpPort, kIp), -3);
  sim.QueueFault(silence);
  EXPECT_EQ(Ondu_VKT1_LecturaCurvaCarga(kPort, kId, slot, 0, 1, kPhone, tcpPort, kIp), -4);
  for (unsigned char b : slot) ASSERT_EQ(b, 0x22);
  EXPECT_EQ(sim.Log().size(), 4u);
}

// On the serial line the engine reads exactly the expected reply length: the readers'
// length hints must be right for the reply to pass its CRC test.
TEST_F(Registrador, FileRecordsOverTheSerialLine) {
  // The serial read time-out is 2.0 s of program time: keep it well above scheduling
  // delays of a loaded machine.
  platform::SetClockScale(0.1);
  ASSERT_FALSE(sim.StartSerial().empty());
  ASSERT_TRUE(sim.MapComPort(5));
  ASSERT_GE(Ondu_Abrir_Puerto(5, 9600, 8, 0, 1, 0, ""), 0);
  sim.SetFileMode(sim::FileMode::History);
  RegistroHistorico h{};
  EXPECT_EQ(Ondu_VKT1_LecturaHistoricosQX1(5, kId, h, 1, 38, kPhone, 0, ""), 1);
  const auto esperado = Historico(1);
  EXPECT_TRUE(std::equal(h.begin(), h.end(), esperado.begin()));
  RegistroHistorico h2{};
  EXPECT_EQ(Ondu_VKT1_LecturaHistoricosQX1(5, kId, h2, 0, 2, kPhone, 0, ""), 1);

  sim.SetFileMode(sim::FileMode::LoadCurve);
  RegistroCurvaCarga c{};
  EXPECT_EQ(Ondu_VKT1_LecturaCurvaCarga(5, kId, c, 0, 7, kPhone, 0, ""), 1);
  const auto ranura = Ranura(7);
  EXPECT_TRUE(std::equal(c.begin(), c.end(), ranura.begin()));

  sim::Fault corrupt;
  corrupt.kind = sim::Fault::CorruptByte;
  corrupt.index = 10;
  sim.QueueFault(corrupt);
  c.fill(0x33);
  EXPECT_EQ(Ondu_VKT1_LecturaCurvaCarga(5, kId, c, 0, 7, kPhone, 0, ""), -2);
  for (unsigned char b : c) ASSERT_EQ(b, 0x33);
  Ondu_Cerrar_Puerto(5);
}

}  // namespace
