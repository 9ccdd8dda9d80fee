// Which record element comes from which register, and how each value is read.
#include <bit>
#include <cmath>
#include <cstring>

#include "link/vkt1.h"
#include "tests/vkt1_ops/vkt1_fixture.h"

namespace {

using namespace vkt1_test;

// Helpers rebuild the expected values straight from the simulator image, so each test compares
// what the library decoded with the registers it should come from.
class Decodifica : public Vkt1Sim {
 protected:
  // Input a is the high word and a+1 the low word; bit_cast reads the pair as a float. For
  // example, 0x4366 and 0x8000 give 230.5.
  float FloatEntrada(int a) const {
    return std::bit_cast<float>((uint32_t{sim.Input(a)} << 16) | sim.Input(a + 1));
  }
  float FloatRetencion(int a) const {
    return std::bit_cast<float>((uint32_t{sim.Holding(a)} << 16) | sim.Holding(a + 1));
  }
  // Register a of a space as its two bytes, high first.
  static void Bytes(uint16_t v, unsigned char* hi, unsigned char* lo) {
    *hi = static_cast<unsigned char>(v >> 8);
    *lo = static_cast<unsigned char>(v & 0xFF);
  }
  // The first `registers` bytes pairs of `got` must be the inputs from `first` onward, two bytes
  // each, high first. `got` must hold at least 2*registers bytes.
  void EsperaBytesEntrada(const unsigned char* got, int first, int registers) const {
    for (int k = 0; k < registers; ++k) {
      unsigned char hi, lo;
      Bytes(sim.Input(first + k), &hi, &lo);
      EXPECT_EQ(got[2 * k], hi) << "register " << first + k;
      EXPECT_EQ(got[2 * k + 1], lo) << "register " << first + k;
    }
  }
};

TEST_F(Decodifica, LiveValuesAndSingleReadersTakeTheirOwnRegisters) {
  PatronEntrada(6, 65);
  sim.SetInput(6, 0x4366);  // V1 = 230.5
  sim.SetInput(7, 0x8000);
  DatosInstantaneos live{};
  ASSERT_EQ(Ondu_VKT1_LeerDatosInstantaneos(kPort, kId, live, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(live[0], 230.5f);
  // Element i comes from inputs 6+2i and 7+2i, so the 30 elements cover inputs 6 to 65.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(live[i], FloatEntrada(6 + 2 * i)) << "element " << i;

  using Lector = int (*)(int, unsigned char, float&, const char*, int, const char*);
  // The readers are listed in the order of the elements of `live`, so reader i must return
  // live[i]. Each value starts at -1 so a reader that writes nothing fails.
  const Lector unicos[30] = {
      Ondu_VKT1_Leer_V1,   Ondu_VKT1_Leer_V2,   Ondu_VKT1_Leer_V3,      Ondu_VKT1_Leer_V12,
      Ondu_VKT1_Leer_V23,  Ondu_VKT1_Leer_V31,  Ondu_VKT1_Leer_IL1,     Ondu_VKT1_Leer_IL2,
      Ondu_VKT1_Leer_IL3,  Ondu_VKT1_Leer_IFN,  Ondu_VKT1_Leer_P1,      Ondu_VKT1_Leer_P2,
      Ondu_VKT1_Leer_P3,   Ondu_VKT1_Leer_P123, Ondu_VKT1_Leer_Q1,      Ondu_VKT1_Leer_Q2,
      Ondu_VKT1_Leer_Q3,   Ondu_VKT1_Leer_Q123, Ondu_VKT1_Leer_S1,      Ondu_VKT1_Leer_S2,
      Ondu_VKT1_Leer_S3,   Ondu_VKT1_Leer_S123, Ondu_VKT1_Leer_PF1,     Ondu_VKT1_Leer_PF2,
      Ondu_VKT1_Leer_PF3,  Ondu_VKT1_Leer_PF,   Ondu_VKT1_Leer_FR,      Ondu_VKT1_Leer_VFMEDIA,
      Ondu_VKT1_Leer_VLMEDIA, Ondu_VKT1_Leer_IMEDIA};
  for (int i = 0; i < 30; ++i) {
    float v = -1;
    ASSERT_EQ(unicos[i](kPort, kId, v, kPhone, tcpPort, kIp), 1);
    EXPECT_EQ(v, live[i]) << "reader " << i + 1;
  }
}

TEST_F(Decodifica, DistortionReadersAreSignedHundredths) {
  // Read as signed 16-bit hundredths. For example, 0xFF38 is -200, giving -2.0; 0x8000 is -32768,
  // giving -327.68.
  const uint16_t valores[6] = {0xFF38, 0x0190, 0x7FFF, 0x8000, 0x0000, 0x0001};
  const float esperados[6] = {-2.0f, 4.0f, 327.67f, -327.68f, 0.0f, 0.01f};
  for (int i = 0; i < 6; ++i) sim.SetInput(528 + i, valores[i]);
  using Lector = int (*)(int, unsigned char, float&, const char*, int, const char*);
  const Lector lectores[6] = {Ondu_VKT1_Leer_THDV1,  Ondu_VKT1_Leer_THDV2,
                              Ondu_VKT1_Leer_THDV3,  Ondu_VKT1_Leer_THDIL1,
                              Ondu_VKT1_Leer_THDIL2, Ondu_VKT1_Leer_THDIL3};
  for (int i = 0; i < 6; ++i) {
    float v = 99;
    ASSERT_EQ(lectores[i](kPort, kId, v, kPhone, tcpPort, kIp), 1);
    EXPECT_FLOAT_EQ(v, esperados[i]) << "register " << 528 + i;
  }
}

TEST_F(Decodifica, EnergiesWithTheirTimeCountersAndTariffs) {
  // Element i sits at holding 66+2i.
  PatronRetencion(66, 129);
  sim.SetHolding(66, 0x3F80);  // 1.0
  sim.SetHolding(67, 0x0000);
  const struct {
    int element;
    uint32_t bits;
    double seconds;
  } tiempos[] = {{9, 0x00000E10u, 3600.0},
                 {10, 0xFFFFFFFFu, -1.0},
                 {20, 0x0001E240u, 123456.0},
                 {21, 0xFFFFF196u, -3690.0}};
  // Elements 9, 10, 20 and 21 are signed 32-bit second counts turned into double. For example,
  // 0xFFFFF196 is -3690 and 0x00000E10 is 3600.
  for (const auto& t : tiempos) {
    sim.SetHolding(66 + 2 * t.element, static_cast<uint16_t>(t.bits >> 16));
    sim.SetHolding(67 + 2 * t.element, static_cast<uint16_t>(t.bits & 0xFFFF));
  }
  EnergiasTiempos e{};
  ASSERT_EQ(Ondu_VKT1_LeerEnergias_Tiempos(kPort, kId, e, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(e[0], 1.0);
  for (const auto& t : tiempos) EXPECT_EQ(e[t.element], t.seconds) << "element " << t.element;
  // Every other element from 1 to 19 is a float widened to double.
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
    EXPECT_EQ(e[i], static_cast<double>(FloatRetencion(66 + 2 * i))) << "element " << i;
  }

  ContadoresTarifas t{};
  ASSERT_EQ(Ondu_VKT1_LeerContadoresTarifas(kPort, kId, t, kPhone, tcpPort, kIp), 1);
  // Ten tariff counters, as floats at holding 110+2i.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t[i], FloatRetencion(110 + 2 * i)) << "element " << i;
}

TEST_F(Decodifica, VirtualTotalsCostsEmissionsAndTheirSettings) {
  PatronEntrada(26, 73);
  TotalesVirtual v{};
  ASSERT_EQ(Ondu_VKT1_Leer_Virtual(kPort, kId, v, kPhone, tcpPort, kIp), 1);
  // The totals are not contiguous: four floats 8 registers apart from 32, then four adjacent
  // floats from 66.
  const int registros[8] = {32, 40, 48, 56, 66, 68, 70, 72};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], FloatEntrada(registros[i])) << "element " << i;

  PatronRetencion(336, 471);
  ValoresTarifas costes{}, emisiones{};
  ASSERT_EQ(Ondu_VKT1_LeerCostesTarifas(kPort, kId, costes, kPhone, tcpPort, kIp), 1);
  ASSERT_EQ(Ondu_VKT1_LeerEmisionesCO2Tarifas(kPort, kId, emisiones, kPhone, tcpPort, kIp), 1);
  // Costs are 34 floats from 336 and emissions 34 floats from 404, just after the costs. Together
  // they end at 471, the end of the pattern.
  for (int i = 0; i < 34; ++i) {
    EXPECT_EQ(costes[i], FloatRetencion(336 + 2 * i)) << "element " << i;
    EXPECT_EQ(emisiones[i], FloatRetencion(404 + 2 * i)) << "element " << i;
  }

  for (int i = 0; i < 32; ++i) {
    sim.SetHolding(2080 + i, static_cast<uint16_t>(100 * i + 1));
    sim.SetHolding(2112 + i, static_cast<uint16_t>(200 * i + 3));
  }
  sim.SetHolding(2080, 0xFFFF);
  sim.SetHolding(2081, 250);
  ConfigTarifas cc{}, co2{};
  ASSERT_EQ(Ondu_VKT1_LeerConfigCostesTarifas(kPort, kId, cc, kPhone, tcpPort, kIp), 1);
  ASSERT_EQ(Ondu_VKT1_LeerConfigEmisionesCO2Tarifas(kPort, kId, co2, kPhone, tcpPort, kIp), 1);
  // The settings are unsigned 16-bit hundredths, so 0xFFFF gives 655.35 and 250 gives 2.5. Costs
  // come from 2080 to 2111 and CO2 from 2112 to 2143.
  EXPECT_FLOAT_EQ(cc[0], 655.35f);
  EXPECT_FLOAT_EQ(cc[1], 2.5f);
  for (int i = 2; i < 32; ++i) EXPECT_FLOAT_EQ(cc[i], (100 * i + 1) / 100.0f) << i;
  for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(co2[i], (200 * i + 3) / 100.0f) << i;
}

TEST_F(Decodifica, QualityMaximaDemandAndDistortion) {
  for (int i = 0; i < 15; ++i) sim.SetHolding(512 + i, static_cast<uint16_t>(2300 + i));
  sim.SetHolding(512, 0xFFFF);
  sim.SetHolding(526, 0x8000);
  DatosCalidad q{};
  // The 15 quality values are signed whole numbers with no scaling, so 0xFFFF gives -1 and 0x8000
  // gives -32768.
  ASSERT_EQ(Ondu_VKT1_LeerCalidad(kPort, kId, q, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(q[0], -1.0f);
  EXPECT_EQ(q[14], -32768.0f);
  for (int i = 1; i < 14; ++i) EXPECT_EQ(q[i], 2300.0f + i) << i;

  PatronRetencion(130, 281);
  MaximosMinimos mm{};
  MaximaDemanda md{};
  ASSERT_EQ(Ondu_VKT1_LeerMaxMin(kPort, kId, mm, kPhone, tcpPort, kIp), 1);
  ASSERT_EQ(Ondu_VKT1_LeerMaximaDemanda(kPort, kId, md, kPhone, tcpPort, kIp), 1);
  // Maxima and minima are 54 floats from 130. Demand is 22 floats from 238, where the first block
  // ends.
  for (int i = 0; i < 54; ++i) EXPECT_EQ(mm[i], FloatRetencion(130 + 2 * i)) << i;
  for (int i = 0; i < 22; ++i) EXPECT_EQ(md[i], FloatRetencion(238 + 2 * i)) << i;

  const uint16_t ajustes[4] = {0x0001, 0x8001, 0x000F, 0xFFFF};
  for (int i = 0; i < 4; ++i) sim.SetHolding(2072 + i, ajustes[i]);
  ConfigMaximaDemanda cmd{};
  ASSERT_EQ(Ondu_VKT1_LeerConfigMaximaDemanda(kPort, kId, cmd, kPhone, tcpPort, kIp), 1);
  // The four demand settings are kept as unsigned raw values, so 0x8001 gives 32769.
  EXPECT_EQ(cmd, (ConfigMaximaDemanda{1, 32769, 15, 65535}));

  for (int i = 0; i < 18; ++i) sim.SetInput(528 + i, static_cast<uint16_t>(1000 + 3 * i));
  sim.SetInput(528, 0xFFFF);
  HarmonicosTHD thd{};
  ASSERT_EQ(Ondu_VKT1_LeerHarmonicosTHD(kPort, kId, thd, kPhone, tcpPort, kIp), 1);
  // This block reads its 18 registers from 528 as unsigned whole numbers, so 0xFFFF gives 65535.
  // The single readers above read the same registers as signed hundredths.
  EXPECT_EQ(thd[0], 65535.0f);
  for (int i = 1; i < 18; ++i) EXPECT_EQ(thd[i], 1000.0f + 3 * i) << i;
}

TEST_F(Decodifica, SpectrumFillsThirtyHarmonicsOfEachRowOnly) {
  // Harmonic h of row b is at holding 546+30b+h, so the six rows cover 546 to 725.
  for (int a = 546; a < 726; ++a) sim.SetHolding(a, static_cast<uint16_t>(a * 3));
  sim.SetHolding(546 + 30 * 5 + 29, 0xFFFF);
  EspectroFFT fft{};
  // The -5 fill shows which entries the reader writes: only the first 30 of each row change.
  for (auto& fila : fft) fila.fill(-5.0f);
  ASSERT_EQ(Ondu_VKT1_LeerFFT(kPort, kId, fft, kPhone, tcpPort, kIp), 1);
  for (int b = 0; b < 6; ++b) {
    for (int h = 0; h < 30; ++h) {
      const int a = 546 + 30 * b + h;
      const float esperado = (b == 5 && h == 29) ? 65535.0f : static_cast<float>(a * 3);
      EXPECT_EQ(fft[b][h], esperado) << b << "," << h;
    }
    for (int h = 30; h < 70; ++h) EXPECT_EQ(fft[b][h], -5.0f) << b << "," << h;
  }
}

TEST_F(Decodifica, ByteRecordsAreCopiedRegisterByRegister) {
  PatronEntrada(2048, 2104);
  ConfiguracionBasica cfg{};
  ASSERT_EQ(Ondu_VKT1_LeerConfiguracionBasica(kPort, kId, cfg, kPhone, tcpPort, kIp), 1);
  // The basic configuration is 22 inputs from 2050, copied as 44 bytes.
  EsperaBytesEntrada(cfg.data(), 2050, 22);

  ModulosConectados mods{};
  ASSERT_EQ(Ondu_VKT1_LeerModulosConectados(kPort, kId, mods, kPhone, tcpPort, kIp), 1);
  // The two module entries are whole register values, not byte pairs.
  EXPECT_EQ(mods[0], sim.Input(2048));
  EXPECT_EQ(mods[1], sim.Input(2049));

  ConfigModuloQX11 qx11{};
  ASSERT_EQ(Ondu_VKT1_LeerConfigModuloQX11(kPort, kId, qx11, kPhone, tcpPort, kIp), 1);
  EsperaBytesEntrada(qx11.data(), 2095, 10);

  PatronEntrada(1720, 1760);
  BloqueEventos ev{};
  ASSERT_EQ(Ondu_VKT1_LeerEventos(kPort, kId, ev, kPhone, tcpPort, kIp), 1);
  // The event block is 24 inputs from 1720 in bytes 0 to 47, then input 1750 in bytes 48 and 49,
  // then 1756 in bytes 50 and 51.
  EsperaBytesEntrada(ev.data(), 1720, 24);
  EsperaBytesEntrada(ev.data() + 48, 1750, 1);
  EsperaBytesEntrada(ev.data() + 50, 1756, 1);

  PatronEntrada(288, 291);
  ConfigModuloQX1 qx1{};
  ASSERT_EQ(Ondu_VKT1_LeerConfigModuloQX1(kPort, kId, qx1, kPhone, tcpPort, kIp), 1);
  // Inputs 288 to 291 go to bytes 0 to 7, and input 2053 goes to bytes 8 and 9.
  EsperaBytesEntrada(qx1.data(), 288, 4);
  EsperaBytesEntrada(qx1.data() + 8, 2053, 1);

  sim.SetInput(1756, 0x012C);
  unsigned short n = 0;
  ASSERT_EQ(Ondu_VKT1_LeerNumRegistros(kPort, kId, n, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(n, 300);

  sim.SetPassword(0x9C41);
  PasswordUsuario pw{};
  ASSERT_EQ(Ondu_VKT1_LeerPasswordUsuario(kPort, kId, pw, kPhone, tcpPort, kIp), 1);
  // The password comes back as two bytes, high first.
  EXPECT_EQ(pw, (PasswordUsuario{0x9C, 0x41}));
}

TEST_F(Decodifica, RelayAndInputRecords) {
  PatronEntrada(2077, 2095);
  sim.SetInput(293, 0x000E);  // DO1 open, DO2 closed; module outputs 1 and 2 closed
  ConfigReles r{};
  ASSERT_EQ(Ondu_VKT1_LeerConfigRelesVKT1(kPort, kId, r, kPhone, tcpPort, kIp), 1);
  // Bytes 0 to 35 are two 9-register blocks, from 2077 and from 2086. Bytes 36 and 37 are input
  // 293 as it stands, high byte first.
  EsperaBytesEntrada(r.data(), 2077, 9);
  EsperaBytesEntrada(r.data() + 18, 2086, 9);
  EXPECT_EQ(r[36], 0x00);
  EXPECT_EQ(r[37], 0x0E);

  ConfigReles m{};
  ASSERT_EQ(Ondu_VKT1_LeerConfigModuloQX6_DO_X1(kPort, kId, m, kPhone, tcpPort, kIp), 1);
  EsperaBytesEntrada(m.data(), 2077, 9);
  EsperaBytesEntrada(m.data() + 18, 2087, 9);
  // For the module, bytes 36 and 37 are flags from bits 2 and 3 of input 293. Bits 1, 2 and 3 are
  // set in 0x000E, and only bit 2 in 0xFF04.
  EXPECT_EQ(m[36], 1);
  EXPECT_EQ(m[37], 1);
  sim.SetInput(293, 0xFF04);
  ASSERT_EQ(Ondu_VKT1_LeerConfigModuloQX6_DO_X1(kPort, kId, m, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(m[36], 1);
  EXPECT_EQ(m[37], 0);

  sim.SetInput(292, 0xFF01);  // the high byte is not looked at
  sim.SetInput32(294, 0x00012345);
  sim.SetInput32(296, 0xFEDCBA98);
  sim.SetHolding(2076, 0x0102);
  ConfigEntradas in{};
  in.fill(0xAA);
  // Every byte starts as 0xAA, so each one must be written. Bytes 0 and 1 are bits 0 and 1 of
  // input 292, bytes 2 to 9 are inputs 294 to 297 high first, and bytes 10 and 11 are holding
  // 2076.
  ASSERT_EQ(Ondu_VKT1_LeerConfigEntradas(kPort, kId, in, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(in, (ConfigEntradas{1, 0, 0x00, 0x01, 0x23, 0x45, 0xFE, 0xDC, 0xBA, 0x98, 1, 2}));
  sim.SetInput(292, 0x0002);
  ASSERT_EQ(Ondu_VKT1_LeerConfigEntradas(kPort, kId, in, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(in[0], 0);
  EXPECT_EQ(in[1], 1);
}

TEST_F(Decodifica, VersionTextsEndAtTheirLengthOrTheirFirstZero) {
  const char* primera = "V1.23-4A";  // all eight characters
  for (int k = 0; k < 4; ++k) {
    sim.SetInput(1792 + k, static_cast<uint16_t>((primera[2 * k] << 8) | primera[2 * k + 1]));
  }
  // The zero in the middle ends the text, yet the three bytes after it are still copied into the
  // array.
  const unsigned char segunda[10] = {'Q', 'X', '1', ' ', '2', '.', 0, 'Z', 'Z', 'Z'};
  for (int k = 0; k < 5; ++k) {
    sim.SetInput(1808 + k, static_cast<uint16_t>((segunda[2 * k] << 8) | segunda[2 * k + 1]));
  }
  VersionesFirmware v{};
  ASSERT_EQ(Ondu_VKT1_LeerVersionesFirmware(kPort, kId, v, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(std::memcmp(v.primera.data(), primera, 8), 0);
  EXPECT_EQ(std::memcmp(v.segunda.data(), segunda, 10), 0);
  EXPECT_EQ(Ondu_VKT1_TextoVersion1(v), "V1.23-4A");
  EXPECT_EQ(Ondu_VKT1_TextoVersion2(v), "QX1 2.");

  // Ten characters without any zero: the text is exactly ten long.
  for (int k = 0; k < 5; ++k) sim.SetInput(1808 + k, 0x4142);
  ASSERT_EQ(Ondu_VKT1_LeerVersionesFirmware(kPort, kId, v, kPhone, tcpPort, kIp), 1);
  EXPECT_EQ(Ondu_VKT1_TextoVersion2(v), "ABABABABAB");
}

// Writes to registers that function 4 reads back land in the image.
TEST_F(Decodifica, WrittenConfigurationReadsBack) {
  ASSERT_EQ(Ondu_VKT1_EscribirConfigEscalas(
                kPort, kId,
                DatosEscalas{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0xF4, 0x00, 0x6E, 0x00,
                             0x05},
                kPhone, tcpPort, kIp),
            1);
  ConfiguracionBasica cfg{};
  ASSERT_EQ(Ondu_VKT1_LeerConfiguracionBasica(kPort, kId, cfg, kPhone, tcpPort, kIp), 1);
  // Bytes 20 to 31 of the basic configuration are inputs 2060 to 2065. The twelve written bytes
  // read back there unchanged, so 0xFFFFFFFF reads as -1 and 0x000001F4 as 500.
  EXPECT_EQ(vkt1::S32(cfg, 20), -1);   // signed primary
  EXPECT_EQ(vkt1::S32(cfg, 24), 500);
  EXPECT_EQ(vkt1::U16(cfg, 28), 110);
  EXPECT_EQ(vkt1::U16(cfg, 30), 5);
}

}  // namespace
