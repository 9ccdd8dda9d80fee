// The basic configuration (registers 2050-2071): read as input registers, written back
// piece by piece as holding registers of the same numbers.
#include <algorithm>

#include "link/vkt1.h"
#include "link/vkt1_enlace.h"

using vkt1::Enlace;
using vkt1::Respuesta;

int Ondu_VKT1_LeerConfiguracionBasica(int port, unsigned char id, ConfiguracionBasica& out,
                                      const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  constexpr int count = static_cast<int>(std::tuple_size_v<ConfiguracionBasica>) / 2;
  Respuesta reply{};
  const int code = vkt1::LeerBloque(e, 4, 2050, count, 1, reply);
  if (code == 1) {
    const auto datos = vkt1::Datos(reply, count);
    std::copy(datos.begin(), datos.end(), out.begin());
  }
  // Bytes 0-1 are the user password.
  vkt1::Olvidar(reply);
  return vkt1::UnoOMenosUno(code);
}

// The analyzer's rule: the basic configuration goes back in the five pieces below;
// the whole-record write sends nothing and reports success.
int Ondu_VKT1_EscribirConfiguracionBasica(int, unsigned char, const ConfiguracionBasica&,
                                          const char*, int, const char*) {
  return 1;
}

// The writes send the caller's bytes unchanged. The analyzer's rule for the bytes it
// does not interpret (record byte 11, the low byte of 2055, and byte 17, the low byte
// of 2058): they are sent as 0, which the caller packs.

int Ondu_VKT1_EscribirConfigPLCBR(int port, unsigned char id, const DatosPLCBR& data,
                                  const char* phone, int tcpPort, const char* ip) {
  return vkt1::UnoOMenosUno(
      vkt1::EscribirBloque(Enlace{port, id, phone, tcpPort, ip}, 2052, 4, data, 1));
}

int Ondu_VKT1_EscribirConfigEscalas(int port, unsigned char id, const DatosEscalas& data,
                                    const char* phone, int tcpPort, const char* ip) {
  return vkt1::UnoOMenosUno(
      vkt1::EscribirBloque(Enlace{port, id, phone, tcpPort, ip}, 2060, 6, data, 1));
}

int Ondu_VKT1_EscribirConfigWiring(int port, unsigned char id, const DatosWiring& data,
                                   const char* phone, int tcpPort, const char* ip) {
  return vkt1::UnoOMenosUno(
      vkt1::EscribirBloque(Enlace{port, id, phone, tcpPort, ip}, 2058, 1, data, 1));
}

int Ondu_VKT1_EscribirConfigVarAux(int port, unsigned char id, const DatosVarAux& data,
                                   const char* phone, int tcpPort, const char* ip) {
  return vkt1::UnoOMenosUno(
      vkt1::EscribirBloque(Enlace{port, id, phone, tcpPort, ip}, 2066, 6, data, 1));
}

int Ondu_VKT1_EscribirConfigIdBaudPar(int port, unsigned char id, const DatosIdBaudPar& data,
                                      const char* phone, int tcpPort, const char* ip) {
  return vkt1::UnoOMenosUno(
      vkt1::EscribirBloque(Enlace{port, id, phone, tcpPort, ip}, 2054, 2, data, 1));
}

int Ondu_VKT1_LeerModulosConectados(int port, unsigned char id, ModulosConectados& out,
                                    const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  Respuesta reply{};
  if (vkt1::LeerBloque(e, 4, 2048, 2, 1, reply) != 1) return -1;
  const auto datos = vkt1::Datos(reply, 2);
  out[0] = vkt1::U16(datos, 0);
  out[1] = vkt1::U16(datos, 2);
  return 1;
}
