// Energies with their time counters, tariffs, costs and emissions.
#include "link/vkt1.h"
#include "link/vkt1_enlace.h"

using vkt1::Enlace;
using vkt1::Respuesta;

namespace {

// Unsigned hundredths of a holding-register block, element i from start + i.
int LeerCentesimas(const Enlace& e, int start, ConfigTarifas& out) {
  // One register per element, so the register count equals the array's element count.
  constexpr int count = static_cast<int>(std::tuple_size_v<ConfigTarifas>);
  Respuesta reply{};
  // A failed read returns before any element is written, so out keeps its old values.
  if (vkt1::LeerBloque(e, 3, start, count, 0, reply) != 1) return -1;
  const auto datos = vkt1::Datos(reply, count);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Each value is unsigned hundredths: a raw 0x04D2 (1234) becomes 12.34.
    out[i] = static_cast<float>(vkt1::U16(datos, 2 * i) / 100.0);
  }
  return 1;
}

}  // namespace

int Ondu_VKT1_LeerEnergias_Tiempos(int port, unsigned char id, EnergiasTiempos& out,
                                   const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  Respuesta reply{};
  // Holding registers 66-109: 44 registers, or 22 four-byte values.
  if (vkt1::LeerBloque(e, 3, 66, 44, 0, reply) != 1) return -1;
  const auto datos = vkt1::Datos(reply, 44);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Two groups of eleven: nine energy floats, then two time counters in seconds.
    const bool tiempo = (i % 11) >= 9;
    out[i] = tiempo ? static_cast<double>(vkt1::S32(datos, 4 * i))
                    : static_cast<double>(vkt1::F32(datos, 4 * i));
  }
  return 1;
}

int Ondu_VKT1_LeerContadoresTarifas(int port, unsigned char id, ContadoresTarifas& out,
                                    const char* phone, int tcpPort, const char* ip) {
  // Starts at 110, where the 66-109 block read by Ondu_VKT1_LeerEnergias_Tiempos ends.
  return vkt1::LeerFloats(Enlace{port, id, phone, tcpPort, ip}, 3, 110, 0, out);
}

int Ondu_VKT1_Leer_Virtual(int port, unsigned char id, TotalesVirtual& out, const char* phone,
                           int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  Respuesta reply{};
  // P123, Q123, S123 and PF: input registers 32, 40, 48, 56 of the block 26-57.
  if (vkt1::LeerBloque(e, 4, 26, 32, 1, reply) != 1) return -1;
  auto datos = vkt1::Datos(reply, 32);
  // Byte offset 12 + 16i is register 26 + 6 + 8i. For i = 1 that is byte 28, which is register 40.
  for (std::size_t i = 0; i < 4; ++i) out[i] = vkt1::F32(datos, 12 + 16 * i);
  // A failure here returns -1 after elements 0-3 have already been overwritten.
  if (vkt1::LeerBloque(e, 4, 66, 8, 1, reply) != 1) return -1;
  datos = vkt1::Datos(reply, 8);
  // Elements 4-7 are four consecutive floats at input registers 66-73.
  for (std::size_t i = 0; i < 4; ++i) out[4 + i] = vkt1::F32(datos, 4 * i);
  return 1;
}

int Ondu_VKT1_LeerCostesTarifas(int port, unsigned char id, ValoresTarifas& out,
                                const char* phone, int tcpPort, const char* ip) {
  return vkt1::LeerFloats(Enlace{port, id, phone, tcpPort, ip}, 3, 336, 0, out);
}

int Ondu_VKT1_LeerEmisionesCO2Tarifas(int port, unsigned char id, ValoresTarifas& out,
                                      const char* phone, int tcpPort, const char* ip) {
  return vkt1::LeerFloats(Enlace{port, id, phone, tcpPort, ip}, 3, 404, 0, out);
}

int Ondu_VKT1_LeerConfigCostesTarifas(int port, unsigned char id, ConfigTarifas& out,
                                      const char* phone, int tcpPort, const char* ip) {
  // Costs configuration, holding registers from 2080.
  return LeerCentesimas(Enlace{port, id, phone, tcpPort, ip}, 2080, out);
}

int Ondu_VKT1_LeerConfigEmisionesCO2Tarifas(int port, unsigned char id, ConfigTarifas& out,
                                            const char* phone, int tcpPort, const char* ip) {
  // Emissions configuration, holding registers from 2112.
  return LeerCentesimas(Enlace{port, id, phone, tcpPort, ip}, 2112, out);
}
