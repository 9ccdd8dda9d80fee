// Relay outputs DO1 and DO2, digital inputs DI1 and DI2, and the relay expansion
// module QX6 in slot X1.
#include "link/vkt1.h"
#include "link/vkt1_enlace.h"
#include "platform/clock.h"

using vkt1::Enlace;
using vkt1::Respuesta;

namespace {

constexpr int kErroresVisibles = 1;

int CambiarBobina(int coil, unsigned char state, int port, unsigned char id, const char* phone,
                  int tcpPort, const char* ip) {
  std::array<unsigned char, 6 + 2> frame{};
  Ondu_Comando_0x5(id, static_cast<unsigned short>(coil), state != 0 ? 0xFF00 : 0x0000,
                   frame.data());
  Respuesta reply{};
  return vkt1::UnoOMenosUno(Ondu_Transmitir_Modbus(port, frame.data(), 6, reply.data(), 8,
                                                   kErroresVisibles, phone, tcpPort, ip));
}

// Relay blocks of nine registers at `primero` and `segundo`, then the states register 293.
int LeerReles(const Enlace& e, int primero, int segundo, ConfigReles& out,
              bool estadosModulo) {
  const std::span registro(out);
  if (vkt1::CopiarBloque(e, primero, registro.subspan<0, 18>()) != 1) return -1;
  if (vkt1::CopiarBloque(e, segundo, registro.subspan<18, 18>()) != 1) return -1;
  Respuesta reply{};
  if (vkt1::LeerBloque(e, 4, 293, 1, kErroresVisibles, reply) != 1) return -1;
  if (estadosModulo) {
    const unsigned char bajo = reply[vkt1::kDatosLectura + 1];
    out[36] = (bajo & 0x04) ? 1 : 0;
    out[37] = (bajo & 0x08) ? 1 : 0;
  } else {
    out[36] = reply[vkt1::kDatosLectura];
    out[37] = reply[vkt1::kDatosLectura + 1];
  }
  return 1;
}

}  // namespace

int Ondu_VKT1_LeerConfigRelesVKT1(int port, unsigned char id, ConfigReles& out,
                                  const char* phone, int tcpPort, const char* ip) {
  return LeerReles(Enlace{port, id, phone, tcpPort, ip}, 2077, 2086, out, false);
}

int Ondu_VKT1_Cambia_Estado_DO1(int port, unsigned char id, unsigned char state,
                                const char* phone, int tcpPort, const char* ip) {
  return CambiarBobina(0, state, port, id, phone, tcpPort, ip);
}

int Ondu_VKT1_Cambia_Estado_DO2(int port, unsigned char id, unsigned char state,
                                const char* phone, int tcpPort, const char* ip) {
  return CambiarBobina(1, state, port, id, phone, tcpPort, ip);
}

int Ondu_VKT1_EscribirModoDO1(int port, unsigned char id, const DosBytes& data,
                              const char* phone, int tcpPort, const char* ip) {
  return vkt1::UnoOMenosUno(vkt1::EscribirBloque(Enlace{port, id, phone, tcpPort, ip}, 2077, 1,
                                                 data, kErroresVisibles));
}

int Ondu_VKT1_EscribirModoDO2(int port, unsigned char id, const DosBytes& data,
                              const char* phone, int tcpPort, const char* ip) {
  return vkt1::UnoOMenosUno(vkt1::EscribirBloque(Enlace{port, id, phone, tcpPort, ip}, 2086, 1,
                                                 data, kErroresVisibles));
}

int Ondu_VKT1_LeerConfigEntradas(int port, unsigned char id, ConfigEntradas& out,
                                 const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  Respuesta reply{};
  if (vkt1::LeerBloque(e, 4, 292, 1, kErroresVisibles, reply) != 1) return -1;
  // Only bits 0 and 1 of the low byte carry the input states.
  const unsigned char bajo = reply[vkt1::kDatosLectura + 1];
  out[0] = (bajo & 0x01) ? 1 : 0;
  out[1] = (bajo & 0x02) ? 1 : 0;
  if (vkt1::CopiarBloque(e, 294, std::span(out).subspan<2, 8>()) != 1) return -1;
  if (vkt1::LeerBloque(e, 3, 2076, 1, kErroresVisibles, reply) != 1) return -1;
  out[10] = reply[vkt1::kDatosLectura];
  out[11] = reply[vkt1::kDatosLectura + 1];
  return 1;
}

int Ondu_VKT1_EscribirConfigEntradas(int port, unsigned char id, const DosBytes& data,
                                     const char* phone, int tcpPort, const char* ip) {
  const int result = Ondu_EscribirRegistrosModbus(port, id, data, 16, 1, 2076, phone, tcpPort, ip);
  // 1.0 s for the analyzer to take the new modes, also after a failed write.
  Delay(1.0);
  return result;
}

// The analyzer's rule for the QX6 module in slot X1: its second relay block starts at
// 2087 (one register after the analyzer's own DO2 block) and its output states are
// bits 2 and 3 of register 293.
int Ondu_VKT1_LeerConfigModuloQX6_DO_X1(int port, unsigned char id, ConfigReles& out,
                                        const char* phone, int tcpPort, const char* ip) {
  return LeerReles(Enlace{port, id, phone, tcpPort, ip}, 2077, 2087, out, true);
}

// The analyzer's rule: the module's outputs switch through the same coils 0 and 1 as
// the analyzer's own DO1 and DO2.
int Ondu_VKT1_Cambia_Estado_DO1_X1(int port, unsigned char id, unsigned char state,
                                   const char* phone, int tcpPort, const char* ip) {
  return Ondu_VKT1_Cambia_Estado_DO1(port, id, state, phone, tcpPort, ip);
}

int Ondu_VKT1_Cambia_Estado_DO2_X1(int port, unsigned char id, unsigned char state,
                                   const char* phone, int tcpPort, const char* ip) {
  return Ondu_VKT1_Cambia_Estado_DO2(port, id, state, phone, tcpPort, ip);
}
