// Every operation's requests, exactly as the analyzer receives them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "link/errorbox.h"
#include "link/vkt1.h"
#include "link/vkt1_enlace.h"
#include "tests/vkt1_ops/vkt1_fixture.h"

namespace {

using namespace vkt1_test;

// One operation and the exact requests it must send. The same row also drives the error-box test.
struct FilaTrama {
  const char* nombre;
  // Receives the simulator so that a row can set its password or file mode before calling. It
  // returns the operation's result.
  std::function<int(sim::Simulator&, int tcpPort)> llamada;
  // Frames in send order. An empty list means the operation sends nothing and must succeed even
  // with a fault queued.
  std::vector<std::string> tramas;  // hex, without CRC
  bool silenciosa = false;          // a failure shows no error box
};

// Named flag so that rows read as {..., kSilenciosa} instead of a bare true.
constexpr bool kSilenciosa = true;

void PrintTo(const FilaTrama& f, std::ostream* os) { *os << f.nombre; }

// The command frame with the default guard.
std::string Comando(int password, int codigo) {
  // The longest frame is 26 characters, so 64 bytes are ample.
  char text[64];
  std::snprintf(text, sizeof text, "01 0E %02X %02X %02X %02X %02X FF",
                kGuardaComandoPorDefecto >> 8, kGuardaComandoPorDefecto & 0xFF,
                (password >> 8) & 0xFF, password & 0xFF, codigo);
  return text;
}

// Calls a reader of the convention with a record of its own.
template <typename Record, typename Op>
std::function<int(sim::Simulator&, int)> Lee(Op op) {
  // Each call gets a new value-initialised record, which is dropped after the call. Only the
  // return value and the traffic are checked.
  return [op](sim::Simulator&, int tcp) {
    Record out{};
    return op(kPort, kId, out, kPhone, tcp, kIp);
  };
}

template <typename Data, typename Op>
std::function<int(sim::Simulator&, int)> Escribe(Op op, Data data) {
  // The data is captured by value, so the row holds its own copy for every later call.
  return [op, data](sim::Simulator&, int tcp) { return op(kPort, kId, data, kPhone, tcp, kIp); };
}

template <typename Op>
std::function<int(sim::Simulator&, int)> Bobina(Op op, unsigned char state) {
  // The state goes to the operation unchanged. The rows below check how nonzero values map onto
  // the coil frame.
  return [op, state](sim::Simulator&, int tcp) {
    return op(kPort, kId, state, kPhone, tcp, kIp);
  };
}

template <typename Op>
std::function<int(sim::Simulator&, int)> Orden(Op op, int password) {
  return [op, password](sim::Simulator& s, int tcp) {
    // The simulator is given the same password that the command carries, and the test expects the
    // command to return 1.
    s.SetPassword(static_cast<uint16_t>(password));
    return op(kPort, kId, password, kPhone, tcp, kIp);
  };
}

// Each row pairs an operation with its expected frames. Rows are in call order, and the list feeds
// both parameterised tests.
std::vector<FilaTrama> Filas() {
  std::vector<FilaTrama> f;
  f.push_back({"LeerDatosInstantaneos", Lee<DatosInstantaneos>(Ondu_VKT1_LeerDatosInstantaneos),
               {"01 04 00 06 00 3C"}});
  // The 30 single readers, element i at 6 + 2i.
  using Lector = int (*)(int, unsigned char, float&, const char*, int, const char*);
  // Order matters: entry i must read register 6 + 2i. For example, Leer_IL1 is i = 6, which gives
  // register 18 (0x12) and the frame "01 04 00 12 00 02".
  const std::array<std::pair<const char*, Lector>, 30> unicos{{
      {"Leer_V1", Ondu_VKT1_Leer_V1},           {"Leer_V2", Ondu_VKT1_Leer_V2},
      {"Leer_V3", Ondu_VKT1_Leer_V3},           {"Leer_V12", Ondu_VKT1_Leer_V12},
      {"Leer_V23", Ondu_VKT1_Leer_V23},         {"Leer_V31", Ondu_VKT1_Leer_V31},
      {"Leer_IL1", Ondu_VKT1_Leer_IL1},         {"Leer_IL2", Ondu_VKT1_Leer_IL2},
      {"Leer_IL3", Ondu_VKT1_Leer_IL3},         {"Leer_IFN", Ondu_VKT1_Leer_IFN},
      {"Leer_P1", Ondu_VKT1_Leer_P1},           {"Leer_P2", Ondu_VKT1_Leer_P2},
      {"Leer_P3", Ondu_VKT1_Leer_P3},           {"Leer_P123", Ondu_VKT1_Leer_P123},
      {"Leer_Q1", Ondu_VKT1_Leer_Q1},           {"Leer_Q2", Ondu_VKT1_Leer_Q2},
      {"Leer_Q3", Ondu_VKT1_Leer_Q3},           {"Leer_Q123", Ondu_VKT1_Leer_Q123},
      {"Leer_S1", Ondu_VKT1_Leer_S1},           {"Leer_S2", Ondu_VKT1_Leer_S2},
      {"Leer_S3", Ondu_VKT1_Leer_S3},           {"Leer_S123", Ondu_VKT1_Leer_S123},
      {"Leer_PF1", Ondu_VKT1_Leer_PF1},         {"Leer_PF2", Ondu_VKT1_Leer_PF2},
      {"Leer_PF3", Ondu_VKT1_Leer_PF3},         {"Leer_PF", Ondu_VKT1_Leer_PF},
      {"Leer_FR", Ondu_VKT1_Leer_FR},           {"Leer_VFMEDIA", Ondu_VKT1_Leer_VFMEDIA},
      {"Leer_VLMEDIA", Ondu_VKT1_Leer_VLMEDIA}, {"Leer_IMEDIA", Ondu_VKT1_Leer_IMEDIA},
  }};
  // Two registers for each float. The last reader, i = 29, reads address 64 (0x40).
  for (int i = 0; i < 30; ++i) {
    char trama[32];
    std::snprintf(trama, sizeof trama, "01 04 00 %02X 00 02", 6 + 2 * i);
    f.push_back({unicos[i].first, Lee<float>(unicos[i].second), {trama}});
  }
  // The six THD readers each read a single register, at 0x210 to 0x215.
  f.push_back({"Leer_THDV1", Lee<float>(Ondu_VKT1_Leer_THDV1), {"01 04 02 10 00 01"}});
  f.push_back({"Leer_THDV2", Lee<float>(Ondu_VKT1_Leer_THDV2), {"01 04 02 11 00 01"}});
  f.push_back({"Leer_THDV3", Lee<float>(Ondu_VKT1_Leer_THDV3), {"01 04 02 12 00 01"}});
  f.push_back({"Leer_THDIL1", Lee<float>(Ondu_VKT1_Leer_THDIL1), {"01 04 02 13 00 01"}});
  f.push_back({"Leer_THDIL2", Lee<float>(Ondu_VKT1_Leer_THDIL2), {"01 04 02 14 00 01"}});
  f.push_back({"Leer_THDIL3", Lee<float>(Ondu_VKT1_Leer_THDIL3), {"01 04 02 15 00 01"}});
  // Function 16, three registers at address 2073 (0x0819). The byte count 06 is 3 * 2, followed by
  // the six data bytes.
  f.push_back({"EscribirRegistrosModbus",
               [](sim::Simulator&, int tcp) {
                 const std::array<unsigned char, 6> data{0x00, 0x0F, 0x00, 0x01, 0x03, 0xE8};
                 return Ondu_EscribirRegistrosModbus(kPort, kId, data, 16, 3, 2073, kPhone, tcp,
                                                     kIp);
               },
               {"01 10 08 19 00 03 06 00 0F 00 01 03 E8"}});

  // Commands, with a password whose high byte is 0x80 or more.
  f.push_back({"BorrarContadoresEnergia", Orden(Ondu_VKT1_BorrarContadoresEnergia, 0x9C40),
               {Comando(0x9C40, 1)}});
  // Commands with codes 1, 2, 3, 5, 6 and 7 all share the frame layout that Comando builds, and
  // only the code byte differs.
  f.push_back({"BorrarMaxDemanda", Orden(Ondu_VKT1_BorrarMaxDemanda, 0x9C40),
               {Comando(0x9C40, 2)}});
  f.push_back({"BorrarMaxMin", Orden(Ondu_VKT1_BorrarMaxMin, 0x9C40), {Comando(0x9C40, 3)}});
  f.push_back({"BorrarContadoresPulsos", Orden(Ondu_VKT1_BorrarContadoresPulsos, 0x9C40),
               {Comando(0x9C40, 5)}});
  f.push_back({"BorrarCuentaHoras", Orden(Ondu_VKT1_BorrarCuentaHoras, 0x9C40),
               {Comando(0x9C40, 6)}});
  f.push_back({"QX1BorrarRegistros", Orden(Ondu_VKT1_QX1BorrarRegistros, 0x9C40),
               {Comando(0x9C40, 7)}});
  // Password 0 still goes out as two zero bytes.
  f.push_back({"BorrarMaxMin_password0", Orden(Ondu_VKT1_BorrarMaxMin, 0), {Comando(0, 3)}});
  f.push_back({"LeerPasswordUsuario", Lee<PasswordUsuario>(Ondu_VKT1_LeerPasswordUsuario),
               {"01 04 08 02 00 01"}});

  // Energies, tariffs, costs, emissions.
  f.push_back({"LeerEnergias_Tiempos", Lee<EnergiasTiempos>(Ondu_VKT1_LeerEnergias_Tiempos),
               {"01 03 00 42 00 2C"}, kSilenciosa});
  // Rows marked kSilenciosa fail without showing a panel.
  f.push_back({"LeerContadoresTarifas", Lee<ContadoresTarifas>(Ondu_VKT1_LeerContadoresTarifas),
               {"01 03 00 6E 00 14"}, kSilenciosa});
  // Two blocks of input registers: 32 registers at 0x1A, then 8 at 0x42.
  f.push_back({"Leer_Virtual", Lee<TotalesVirtual>(Ondu_VKT1_Leer_Virtual),
               {"01 04 00 1A 00 20", "01 04 00 42 00 08"}});
  f.push_back({"LeerCostesTarifas", Lee<ValoresTarifas>(Ondu_VKT1_LeerCostesTarifas),
               {"01 03 01 50 00 44"}, kSilenciosa});
  f.push_back({"LeerEmisionesCO2Tarifas", Lee<ValoresTarifas>(Ondu_VKT1_LeerEmisionesCO2Tarifas),
               {"01 03 01 94 00 44"}, kSilenciosa});
  f.push_back({"LeerConfigCostesTarifas", Lee<ConfigTarifas>(Ondu_VKT1_LeerConfigCostesTarifas),
               {"01 03 08 20 00 20"}, kSilenciosa});
  f.push_back({"LeerConfigEmisionesCO2Tarifas",
               Lee<ConfigTarifas>(Ondu_VKT1_LeerConfigEmisionesCO2Tarifas),
               {"01 03 08 40 00 20"}, kSilenciosa});

  // Quality, maxima and minima, maximum demand, harmonics.
  f.push_back({"LeerCalidad", Lee<DatosCalidad>(Ondu_VKT1_LeerCalidad), {"01 03 02 00 00 0F"},
               kSilenciosa});
  f.push_back({"LeerMaxMin", Lee<MaximosMinimos>(Ondu_VKT1_LeerMaxMin), {"01 03 00 82 00 6C"},
               kSilenciosa});
  f.push_back({"LeerMaximaDemanda", Lee<MaximaDemanda>(Ondu_VKT1_LeerMaximaDemanda),
               {"01 03 00 EE 00 2C"}, kSilenciosa});
  f.push_back({"LeerConfigMaximaDemanda",
               Lee<ConfigMaximaDemanda>(Ondu_VKT1_LeerConfigMaximaDemanda),
               {"01 03 08 18 00 04"}, kSilenciosa});
  f.push_back({"LeerHarmonicosTHD", Lee<HarmonicosTHD>(Ondu_VKT1_LeerHarmonicosTHD),
               {"01 04 02 10 00 12"}, kSilenciosa});
  // Six requests of 30 (0x1E) registers each, stepping by 0x1E from 0x222 up to 0x2B8.
  f.push_back({"LeerFFT", Lee<EspectroFFT>(Ondu_VKT1_LeerFFT),
               {"01 03 02 22 00 1E", "01 03 02 40 00 1E", "01 03 02 5E 00 1E",
                "01 03 02 7C 00 1E", "01 03 02 9A 00 1E", "01 03 02 B8 00 1E"},
               kSilenciosa});

  // Basic configuration.
  f.push_back({"LeerConfiguracionBasica",
               Lee<ConfiguracionBasica>(Ondu_VKT1_LeerConfiguracionBasica),
               {"01 04 08 02 00 16"}});
  // The empty frame list means this write sends nothing.
  f.push_back({"EscribirConfiguracionBasica",
               Escribe(Ondu_VKT1_EscribirConfiguracionBasica, ConfiguracionBasica{}), {}});
  f.push_back({"EscribirConfigPLCBR",
               Escribe(Ondu_VKT1_EscribirConfigPLCBR,
                       DatosPLCBR{0x11, 0x22, 0x33, 0x44, 0x01, 0x05, 0x02, 0x00}),
               {"01 10 08 04 00 04 08 11 22 33 44 01 05 02 00"}});
  // Six registers carry twelve data bytes, which is the 0x0C byte count.
  f.push_back({"EscribirConfigEscalas",
               Escribe(Ondu_VKT1_EscribirConfigEscalas,
                       DatosEscalas{0x00, 0x00, 0x2B, 0x5C, 0x00, 0x00, 0x01, 0xF4, 0x01, 0x90,
                                    0x00, 0x05}),
               {"01 10 08 0C 00 06 0C 00 00 2B 5C 00 00 01 F4 01 90 00 05"}});
  f.push_back({"EscribirConfigWiring",
               Escribe(Ondu_VKT1_EscribirConfigWiring, DatosWiring{0x03, 0x00}),
               {"01 10 08 0A 00 01 02 03 00"}});
  f.push_back({"EscribirConfigVarAux",
               Escribe(Ondu_VKT1_EscribirConfigVarAux,
                       DatosVarAux{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x01, 0x04, 0x02, 0x05,
                                   0xFF, 0xFF}),
               {"01 10 08 12 00 06 0C 00 01 00 02 00 03 01 04 02 05 FF FF"}});
  f.push_back({"EscribirConfigIdBaudPar",
               Escribe(Ondu_VKT1_EscribirConfigIdBaudPar, DatosIdBaudPar{0x01, 0x05, 0x02, 0x00}),
               {"01 10 08 06 00 02 04 01 05 02 00"}});
  f.push_back({"LeerModulosConectados", Lee<ModulosConectados>(Ondu_VKT1_LeerModulosConectados),
               {"01 04 08 00 00 02"}});

  // Relay outputs and digital inputs.
  f.push_back({"LeerConfigRelesVKT1", Lee<ConfigReles>(Ondu_VKT1_LeerConfigRelesVKT1),
               {"01 04 08 1D 00 09", "01 04 08 26 00 09", "01 04 01 25 00 01"}});
  // Any nonzero state becomes FF 00 and zero becomes 00 00. DO1 is coil 0 and DO2 is coil 1.
  f.push_back({"Cambia_Estado_DO1_on", Bobina(Ondu_VKT1_Cambia_Estado_DO1, 1),
               {"01 05 00 00 FF 00"}});
  f.push_back({"Cambia_Estado_DO1_off", Bobina(Ondu_VKT1_Cambia_Estado_DO1, 0),
               {"01 05 00 00 00 00"}});
  f.push_back({"Cambia_Estado_DO2_255", Bobina(Ondu_VKT1_Cambia_Estado_DO2, 255),
               {"01 05 00 01 FF 00"}});
  // State 2 gives the same frame as 255.
  f.push_back({"Cambia_Estado_DO2_2", Bobina(Ondu_VKT1_Cambia_Estado_DO2, 2),
               {"01 05 00 01 FF 00"}});
  f.push_back({"Cambia_Estado_DO2_off", Bobina(Ondu_VKT1_Cambia_Estado_DO2, 0),
               {"01 05 00 01 00 00"}});
  f.push_back({"EscribirModoDO1", Escribe(Ondu_VKT1_EscribirModoDO1, DosBytes{0x00, 0x03}),
               {"01 10 08 1D 00 01 02 00 03"}});
  f.push_back({"EscribirModoDO2", Escribe(Ondu_VKT1_EscribirModoDO2, DosBytes{0x00, 0x02}),
               {"01 10 08 26 00 01 02 00 02"}});
  // The three blocks mix input reads (function 04) with one holding read (function 03).
  f.push_back({"LeerConfigEntradas", Lee<ConfigEntradas>(Ondu_VKT1_LeerConfigEntradas),
               {"01 04 01 24 00 01", "01 04 01 26 00 04", "01 03 08 1C 00 01"}});
  f.push_back({"EscribirConfigEntradas",
               Escribe(Ondu_VKT1_EscribirConfigEntradas, DosBytes{0x01, 0x00}),
               {"01 10 08 1C 00 01 02 01 00"}});
  // Differs from LeerConfigRelesVKT1 only in its second block, which reads 0x827 instead of 0x826.
  f.push_back({"LeerConfigModuloQX6_DO_X1",
               Lee<ConfigReles>(Ondu_VKT1_LeerConfigModuloQX6_DO_X1),
               {"01 04 08 1D 00 09", "01 04 08 27 00 09", "01 04 01 25 00 01"}});
  // State 7 is nonzero, so it sends FF 00.
  f.push_back({"Cambia_Estado_DO1_X1", Bobina(Ondu_VKT1_Cambia_Estado_DO1_X1, 7),
               {"01 05 00 00 FF 00"}});
  f.push_back({"Cambia_Estado_DO2_X1", Bobina(Ondu_VKT1_Cambia_Estado_DO2_X1, 0),
               {"01 05 00 01 00 00"}});

  // Versions, Ethernet module, events.
  f.push_back({"LeerVersionesFirmware", Lee<VersionesFirmware>(Ondu_VKT1_LeerVersionesFirmware),
               {"01 04 07 00 00 04", "01 04 07 10 00 05"}});
  f.push_back({"LeerConfigModuloQX11", Lee<ConfigModuloQX11>(Ondu_VKT1_LeerConfigModuloQX11),
               {"01 04 08 2F 00 0A"}});
  // Twenty bytes are ten (0x0A) registers, so the byte count is 0x14. The bytes go out in record
  // order, for example 192 and 168 as C0 A8.
  f.push_back({"EscribirConfigModuloQX11",
               Escribe(Ondu_VKT1_EscribirConfigModuloQX11,
                       ConfigModuloQX11{192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1, 0, 0,
                                        0, 0, 0, 0, 0x00, 0x0A}),
               {"01 10 08 2F 00 0A 14 C0 A8 01 32 FF FF FF 00 C0 A8 01 01 00 00 00 00 00 00 00 0A"}});
  f.push_back({"LeerEventos", Lee<BloqueEventos>(Ondu_VKT1_LeerEventos),
               {"01 04 06 B8 00 18", "01 04 06 D6 00 01", "01 04 06 DC 00 01"}});

  // Recorder.
  f.push_back({"LeerConfigModuloQX1", Lee<ConfigModuloQX1>(Ondu_VKT1_LeerConfigModuloQX1),
               {"01 04 01 20 00 04", "01 04 08 05 00 01"}});
  // Modbus function 20 (0x14) with byte count 07 and reference type 06. The fields then give file
  // 4, record 1 and record length 38 (0x26).
  f.push_back({"LecturaHistoricosQX1",
               [](sim::Simulator& s, int tcp) {
                 s.SetFileMode(sim::FileMode::History);
                 RegistroHistorico out{};
                 return Ondu_VKT1_LecturaHistoricosQX1(kPort, kId, out, 1, 38, kPhone, tcp, kIp);
               },
               {"01 14 07 06 00 04 00 01 00 26"}});
  // Record number 2 and length 300 go out as 00 02 and 01 2C.
  f.push_back({"LecturaCurvaCarga",
               [](sim::Simulator& s, int tcp) {
                 s.SetFileMode(sim::FileMode::LoadCurve);
                 RegistroCurvaCarga out{};
                 return Ondu_VKT1_LecturaCurvaCarga(kPort, kId, out, 2, 300, kPhone, tcp, kIp);
               },
               {"01 14 07 06 00 04 00 02 01 2C"}});
  f.push_back({"LeerNumRegistros", Lee<unsigned short>(Ondu_VKT1_LeerNumRegistros),
               {"01 04 06 DC 00 01"}});
  // Each field is one byte: 24, 5, 17, 10, 30, 0 become 18 05 11 0A 1E 00.
  f.push_back({"EscribirFechaHora",
               Escribe(Ondu_VKT1_EscribirFechaHora, FechaHoraQX1{24, 5, 17, 10, 30, 0}),
               {"01 10 01 F0 00 03 06 18 05 11 0A 1E 00"}});
  return f;
}

class Trama : public Vkt1Sim, public ::testing::WithParamInterface<FilaTrama> {};

TEST_P(Trama, SendsExactlyItsRequests) {
  const FilaTrama& fila = GetParam();
  // A call with no faults queued must succeed.
  EXPECT_EQ(fila.llamada(sim, tcpPort), 1);
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), fila.tramas.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i + 1));
    const auto esperada = Hex(fila.tramas[i]);
    EXPECT_EQ(SinCrc(log[i]), esperada);
    // The logged function code must agree with the frame's second byte.
    EXPECT_EQ(log[i].function, esperada[1]);
  }
}

// An exception reply to each request in turn: the operation stops there with an error
// box, unless it is one of those polled silently by the screens. One that sends nothing
// cannot fail.
TEST_P(Trama, ShowsAnErrorBoxUnlessSilent) {
  const FilaTrama& fila = GetParam();
  // At least one pass, so that an operation that sends nothing still runs once with a fault
  // queued.
  const std::size_t bloques = std::max<std::size_t>(fila.tramas.size(), 1);
  for (std::size_t k = 1; k <= bloques; ++k) {
    SCOPED_TRACE("failing request " + std::to_string(k));
    sim.ClearLog();
    sim.ClearFaults();
    seam::ClearPopups();
    sim::Fault fault;
    fault.kind = sim::Fault::Exception;
    fault.code = 2;
    // Requests 1..k-1 pass and request k gets exception code 2.
    FallaPeticion(static_cast<int>(k), fault);
    // Error display is on only around the call and is switched off straight after, so other tests
    // see the global cleared.
    ONDU_Visualiza_errores_comunicacion = 1;
    const int resultado = fila.llamada(sim, tcpPort);
    ONDU_Visualiza_errores_comunicacion = 0;
    const bool envia = !fila.tramas.empty();
    // An operation that sends requests must not return 1 once one of them fails. One that sends
    // nothing must return 1.
    EXPECT_EQ(resultado == 1, !envia) << resultado;
    // Traffic stops at the failed request.
    EXPECT_EQ(sim.Log().size(), envia ? k : 0);
    int cajas = 0;
    // Only panel popups count as error boxes.
    for (const auto& p : seam::Popups()) {
      if (p.kind == seam::PopupKind::Panel) ++cajas;
    }
    // Exactly one box for a failing operation unless it is silent, and none when nothing was sent.
    EXPECT_EQ(cajas, envia && !fila.silenciosa ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Vkt1, Trama, ::testing::ValuesIn(Filas()),
                         [](const ::testing::TestParamInfo<FilaTrama>& info) {
                           return std::string(info.param.nombre);
                         });

// Requests that the engine cannot carry never leave the program.
TEST_F(Vkt1Sim, RefusesCountsBeyondTheEngineWithoutTraffic) {
  // 248 bytes, two per register for up to 124 registers.
  std::array<unsigned char, 2 * 124> data{};
  vkt1::Respuesta reply{};
  const vkt1::Enlace e{kPort, kId, kPhone, tcpPort, kIp};
  // The third number is the register count: 0 and 126 are refused here, while 125 is sent further
  // down.
  EXPECT_EQ(vkt1::LeerBloque(e, 3, 100, 0, 0, reply), -1);
  EXPECT_EQ(vkt1::LeerBloque(e, 3, 100, 126, 0, reply), -1);
  // Write counts of 0 and 124 are refused, and 123 goes out below.
  EXPECT_EQ(Ondu_EscribirRegistrosModbus(kPort, kId, data, 16, 0, 2072, kPhone, tcpPort, kIp), -1);
  EXPECT_EQ(Ondu_EscribirRegistrosModbus(kPort, kId, data, 16, 124, 2072, kPhone, tcpPort, kIp),
            -1);
  // Fewer data bytes than the count needs.
  EXPECT_EQ(Ondu_EscribirRegistrosModbus(kPort, kId, std::span(data).first(5), 16, 3, 2072,
                                         kPhone, tcpPort, kIp),
            -1);
  RegistroHistorico historico{};
  // Record lengths of 0 and 125 are refused.
  EXPECT_EQ(Ondu_VKT1_LecturaHistoricosQX1(kPort, kId, historico, 0, 0, kPhone, tcpPort, kIp), -1);
  EXPECT_EQ(Ondu_VKT1_LecturaHistoricosQX1(kPort, kId, historico, 0, 125, kPhone, tcpPort, kIp),
            -1);
  // A length that the caller's record cannot hold.
  EXPECT_EQ(Ondu_VKT1_LecturaHistoricosQX1(kPort, kId, historico, 0, 39, kPhone, tcpPort, kIp), -1);
  // None of the refused calls produced any traffic.
  EXPECT_TRUE(sim.Log().empty());

  // The largest ones go out.
  EXPECT_EQ(vkt1::LeerBloque(e, 3, 100, 125, 0, reply), 1);
  // 123 registers use exactly 246 bytes.
  EXPECT_EQ(Ondu_EscribirRegistrosModbus(kPort, kId, std::span(data).first(246), 16, 123, 3000,
                                         kPhone, tcpPort, kIp),
            1);
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 2u);
  // The logged counts show that the largest accepted sizes went out unchanged.
  EXPECT_EQ(log[0].count, 125);
  EXPECT_EQ(log[1].count, 123);
}

// The whole-record write is the analyzer's no-op: no traffic even with the link down.
TEST_F(Vkt1Sim, WholeConfigurationWriteSendsNothingEvenWithTheLinkClosed) {
  // Both the link and the simulator are down, so any attempt at traffic would have to fail.
  Ondu_Cerrar_Puerto(kPort);
  sim.Stop();
  EXPECT_EQ(Ondu_VKT1_EscribirConfiguracionBasica(kPort, kId, ConfiguracionBasica{}, kPhone,
                                                  tcpPort, kIp),
            1);
  // Even with an empty IP, where other operations are refused before any traffic, this write
  // returns 1.
  EXPECT_EQ(Ondu_VKT1_EscribirConfiguracionBasica(kPort, kId, ConfiguracionBasica{}, kPhone,
                                                  tcpPort, ""),
            1);
  EXPECT_TRUE(sim.Log().empty());
}

// The input-mode write gives the analyzer a second after the write, failed or not.
TEST_F(Vkt1Sim, InputModeWritePausesOneSecondAfterTheWrite) {
  for (bool falla : {false, true}) {
    SCOPED_TRACE(falla ? "failed write" : "write");
    if (falla) {
      sim::Fault exception;
      exception.kind = sim::Fault::Exception;
      exception.code = 2;
      // Only the second pass queues an exception for its single request.
      sim.QueueFault(exception);
    }
    // Uses program time, which runs on the fixture's scaled clock.
    const double antes = platform::ProgramNow();
    EXPECT_EQ(Ondu_VKT1_EscribirConfigEntradas(kPort, kId, DosBytes{0x01, 0x00}, kPhone, tcpPort,
                                               kIp),
              falla ? -1 : 1);
    // The pause of at least one second applies after both the successful and the failed write.
    EXPECT_GE(platform::ProgramNow() - antes, 1.0);
  }
  // Register 2076 (0x81C) is the target of the mode write, and it holds 01 00 from the write that
  // succeeded.
  EXPECT_EQ(sim.Holding(2076), 0x0100);
}

}  // namespace
